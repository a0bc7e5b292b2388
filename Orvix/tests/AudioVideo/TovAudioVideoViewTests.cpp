// The floating video window: its tool strip and resize button per corner and size, the centred publish button,
// the touches it lets through, the fading drag on its strip and the delegate's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvix/AudioVideo/TovAudioVideoView.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace orvixtest {
namespace {

// One flag answers all three questions, so a test can have a delegate that is present but declines
// everything. The calls are kept in order, which lets a test check their sequence as well as their
// number.
class RecordingDelegate : public TovAudioVideoViewDelegate {
public:
    explicit RecordingDelegate(bool answers) : answers(answers) {}
    bool respondsToPanGesture() const override { return answers; }
    bool respondsToDidResizeView() const override { return answers; }
    bool respondsToDidPublish() const override { return answers; }
    void panGesture(const std::shared_ptr<TovAudioVideoView>&, const std::shared_ptr<ui::PanGestureRecognizer>&) override {
        calls.push_back("pan");
    }
    void didResizeView(const std::shared_ptr<TovAudioVideoView>&) override { calls.push_back("resize"); }
    void didPublish(const std::shared_ptr<TovAudioVideoView>&) override { calls.push_back("publish"); }
    bool answers;
    std::vector<std::string> calls;
};

// A view under the windows that counts the touches reaching it.
class Beneath : public ui::View {
public:
    static std::shared_ptr<Beneath> create(const ui::Rect& frame) {
        auto view = std::shared_ptr<Beneath>(new Beneath());
        view->initWithFrame(frame);
        return view;
    }
    // Only the beginning of a touch is counted, so a whole drag adds one, however many moves it
    // has.
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { ++touches; }
    int touches = 0;
};

class TovAudioVideoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = ScopedUiState::keyWindow({0, 0, 1024, 768});
        beneath = Beneath::create(window->bounds());
        // This view is added first, so each floating window added later lies above it and it
        // receives only what they let through.
        window->addSubview(beneath);
    }
    // Size and corner are set before the frame, so they are already in place when the view lays
    // itself out for that frame. Earlier windows stay in place, and the newest lies on top.
    std::shared_ptr<TovAudioVideoView> floating(unsigned long quadrant, bool large, const ui::Rect& frame) {
        auto view = TovAudioVideoView::create();
        view->setIsLarge(large);
        view->setQuadrant(quadrant);
        view->setFrame(frame);
        window->addSubview(view);
        return view;
    }

    // Members are destroyed in reverse order, so the views and the window are released before this
    // state ends.
    ScopedUiState ui;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Beneath> beneath;
};

TEST_F(TovAudioVideoViewTest, TheToolStripRunsAlongTheEdgeFacingTheMiddle) {
    struct Case {
        unsigned long quadrant;
        bool large;
        ui::Rect strip;
        double buttonX;
    };
    // The strip is 30 high and lies at the lower edge for the upper corners, 90 - 30 = 60 or 180 -
    // 30 = 150, and at 0 for the lower ones. The button takes the inner end: 120 - 30 = 90 or 210
    // for the left corners, 0 for the right.
    const Case cases[] = {
        {0, false, {0, 60, 120, 30}, 90},  {1, false, {0, 60, 120, 30}, 0}, {2, false, {0, 0, 120, 30}, 90},
        {3, false, {0, 0, 120, 30}, 0},    {0, true, {0, 150, 240, 30}, 210}, {1, true, {0, 150, 240, 30}, 0},
        {2, true, {0, 0, 240, 30}, 210},   {3, true, {0, 0, 240, 30}, 0},
    };
    for (const Case& c : cases) {
        const double w = c.large ? 240 : 120, h = c.large ? 180 : 90;
        auto view = floating(c.quadrant, c.large, {10, 10, w, h});
        SCOPED_TRACE("corner " + std::to_string(c.quadrant) + (c.large ? " large" : " small"));
        EXPECT_EQ(view->toolView()->frame(), c.strip);
        EXPECT_EQ(view->resizeButton()->frame(), (ui::Rect{c.buttonX, 0, 30, 30}));
        EXPECT_EQ(view->subviews().back(), view->toolView()) << "the strip is brought to the front";
    }
    // Any other corner lays nothing out.
    auto view = floating(0, false, {0, 0, 120, 90});
    // The frame is copied, so the comparison below is with the old value even after the view has
    // changed.
    const ui::Rect before = view->toolView()->frame();
    view->setQuadrant(7);
    EXPECT_EQ(view->quadrant(), 7u);
    // The corner 7 is stored but matches no layout, so even a change of size leaves the strip
    // where it was.
    view->setFrame({0, 0, 240, 180});
    EXPECT_EQ(view->toolView()->frame(), before);
}

TEST_F(TovAudioVideoViewTest, ThePublishButtonStaysInTheMiddleInEveryCorner) {
    for (unsigned long quadrant = 0; quadrant < 4; ++quadrant)
        for (bool large : {false, true}) {
            // The window starts at one point square, so the expected place of the button can only
            // come from the later change of frame.
            auto view = floating(quadrant, large, {0, 0, 1, 1});
            view->publishButton()->setHidden(false);
            const double w = large ? 240 : 120, h = large ? 180 : 90;
            view->setFrame({500, 300, w, h});
            // For the small window this gives (120 - 30) / 2 = 45 and (90 - 30) / 2 = 30, for the
            // large one 105 and 75. The corner plays no part.
            EXPECT_EQ(view->publishButton()->frame(), (ui::Rect{(w - 30) / 2, (h - 30) / 2, 30, 30}));
            EXPECT_EQ(view->subviews().back(), view->publishButton());
        }
}

TEST_F(TovAudioVideoViewTest, ATouchOnTheBareWindowReachesTheViewerBeneath) {
    auto delegate = std::make_shared<RecordingDelegate>(true);
    auto view = floating(0, false, {100, 100, 120, 90});
    view->setDelegate(delegate);
    auto picture = ui::View::create({0, 0, 60, 90});  // the left half holds a picture
    // Index 0 puts the picture behind the strip and the buttons, which must stay reachable above
    // it.
    view->insertSubview(picture, 0);
    ui::TouchSimulator touches(window);

    // The window starts at (100, 100), so this point is (90, 30) inside it: right of the 60 points
    // of picture and above the strip, which begins at 60.
    EXPECT_EQ(window->hitTest({190, 130}, nullptr), beneath) << "the bare right half";
    touches.drag({190, 130}, {260, 200});
    EXPECT_EQ(beneath->touches, 1);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(view->frame().origin, (ui::Point{100, 100}));

    EXPECT_EQ(window->hitTest({130, 130}, nullptr), picture);
    touches.drag({130, 130}, {200, 200});
    EXPECT_EQ(beneath->touches, 1) << "a drag on the picture is the window's";
    EXPECT_FALSE(delegate->calls.empty());
    // How many pan calls arrive depends on the moves of the drag, so only their kind is checked.
    for (const auto& call : delegate->calls) EXPECT_EQ(call, "pan");
}

TEST_F(TovAudioVideoViewTest, FadingOnTheStripStaysWithinItsBounds) {
    auto view = floating(0, true, {100, 100, 240, 180});
    view->toolView()->setHidden(false);
    ui::TouchSimulator touches(window);
    // Inside the window this is (100, 165): on the strip, which runs from 150 to 180, and well
    // left of the resize button at 210.
    const ui::Point start{200, 265};  // on the strip along the bottom
    auto finger = touches.touchDown(start);
    touches.touchMove(finger, {start.x - 15, start.y});  // begins the drag
    for (int i = 1; i <= 40; ++i) touches.touchMove(finger, {start.x - 15 - i * 0.5, start.y});
    EXPECT_DOUBLE_EQ(view->alpha(), 0.2) << "stops at 0.2";
    // The finger now moves right, from 181 to 185, but does not pass the 185 where the drag began.
    // The side of that point decides, not the direction of the latest move, so the opacity must
    // not rise.
    for (int i = 1; i <= 5; ++i) touches.touchMove(finger, {start.x - 20 + i, start.y});
    EXPECT_DOUBLE_EQ(view->alpha(), 0.2) << "left of where the drag began it keeps lowering";
    // These forty moves lie right of the beginning and must lift the opacity from 0.2 to 1.0, so
    // each has to add at least 0.02.
    for (int i = 1; i <= 40; ++i) touches.touchMove(finger, {start.x + i, start.y});
    touches.touchUp(finger);
    EXPECT_DOUBLE_EQ(view->alpha(), 1.0) << "stops at 1.0";
    EXPECT_EQ(view->frame().origin, (ui::Point{100, 100})) << "the strip's drag does not move the window";
}

TEST_F(TovAudioVideoViewTest, TheButtonsActOnlyWhenTheDelegateAnswers) {
    struct Case {
        const char* what;
        std::shared_ptr<RecordingDelegate> delegate;
        bool largeAfter;
        std::vector<std::string> calls;
    };
    // The size changes only together with a delegate that answers; without one, both taps leave
    // the window small and nothing is recorded.
    const Case cases[] = {
        {"no delegate", nullptr, false, {}},
        {"a delegate that does not answer", std::make_shared<RecordingDelegate>(false), false, {}},
        {"a delegate that answers", std::make_shared<RecordingDelegate>(true), true, {"resize", "publish"}},
    };
    for (const Case& c : cases) {
        auto view = floating(3, false, {600, 500, 120, 90});
        view->setDelegate(c.delegate);
        view->toolView()->setHidden(false);
        ui::TouchSimulator touches(window);
        touches.tapView(view->resizeButton());
        view->publishButton()->setHidden(false);
        // No change of frame follows the unhiding, so the button is placed by hand before it is
        // tapped. The recording delegate does not resize the window, which keeps its 120 by 90
        // points even after the first tap.
        view->setPublishButtonFrame();
        touches.tapView(view->publishButton());
        EXPECT_EQ(view->isLarge(), c.largeAfter) << c.what;
        if (c.delegate) {
            EXPECT_EQ(c.delegate->calls, c.calls) << c.what;
        }
    }
}

}  // namespace
}  // namespace orvixtest
