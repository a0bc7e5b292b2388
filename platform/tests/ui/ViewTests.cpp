/*
 * Exercises the view tree: window and superview notices, layer order, geometry, layout, hit
 * testing, touches, autoresizing, tint and drawing. Recorder views write a line for each callback
 * into a log owned by the test, which compares whole sequences and clears the log after steps that
 * are only setup. A resize leaves layout and redrawing to a later pass, so tests that depend on
 * one call Transaction::flush before they look. Touches enter through a TouchSimulator on the
 * window and reach a view by hit testing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/PixelTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Event.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using uitest::near;

namespace {

// A visible window (a new window is hidden until shown), and a view that records what happens to it.
std::shared_ptr<ui::Window> shownWindow(const ui::Rect& frame) {
    auto window = ui::Window::create(frame);
    // Only unhides the window and does not ask for it to become key, as these tests have no
    // fixture that would reset a key window.
    window->setHidden(false);
    return window;
}

// Turns callbacks into log lines. The log is a raw pointer to the test's vector, which each test
// declares before its views so that it outlives them. The overrides do not call the base class, so
// a touch that arrives here is recorded and goes no further.
class Recorder : public ui::View {
public:
    static std::shared_ptr<Recorder> create(const ui::Rect& frame, std::vector<std::string>* log, std::string name) {
        // The constructor is private, which rules out make_shared; callers get a finished view
        // only through create.
        auto r = std::shared_ptr<Recorder>(new Recorder);
        // The log pointer is still null during this call, so initWithFrame must not reach any of
        // the overrides that write to it.
        r->initWithFrame(frame);
        r->_log = log;
        r->_name = std::move(name);
        return r;
    }
    // The window is already the new one when this runs, so null means the view has just left.
    void didMoveToWindow() override { _log->push_back(_name + (window() ? " in window" : " out of window")); }
    void didMoveToSuperview() override { _log->push_back(_name + " moved"); }
    void layoutSubviews() override { _log->push_back(_name + " layout"); }
    void touchesBegan(const ui::TouchSet& touches, const ui::Event&) override { record("began", touches); }
    void touchesMoved(const ui::TouchSet& touches, const ui::Event&) override { record("moved", touches); }
    void touchesEnded(const ui::TouchSet& touches, const ui::Event&) override { record("ended", touches); }
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event&) override { record("cancelled", touches); }

private:
    Recorder() = default;
    // Writes name, phase, number of touches and the place of the first touch in this view's own
    // coordinates, such as "t began 1 @5,5". The set must not be empty, and fractions of a
    // coordinate are cut off.
    void record(const char* phase, const ui::TouchSet& touches) {
        std::string line = _name + " " + phase + " " + std::to_string(touches.size());
        ui::Point p = touches.front()->locationInView(this);
        line += " @" + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
        _log->push_back(line);
    }
    std::vector<std::string>* _log = nullptr;
    std::string _name;
};

TEST(View, MovingIntoAndOutOfAWindowTellsTheWholeBranch) {
    std::vector<std::string> log;
    auto window = shownWindow({0, 0, 320, 480});
    auto parent = Recorder::create({0, 0, 100, 100}, &log, "parent");
    auto child = Recorder::create({0, 0, 10, 10}, &log, "child");
    parent->addSubview(child);
    EXPECT_EQ(log, (std::vector<std::string>{"child moved"}));  // no window yet
    log.clear();

    window->addSubview(parent);
    EXPECT_EQ(parent->window(), window);
    EXPECT_EQ(child->window(), window);
    // The window notice goes down the branch, parent before child, and the superview notice
    // follows. The child gets no "moved" line because its own superview stayed the same.
    EXPECT_EQ(log, (std::vector<std::string>{"parent in window", "child in window", "parent moved"}));
    log.clear();

    auto other = ui::View::create({0, 0, 50, 50});
    window->addSubview(other);
    other->addSubview(child);  // same window: only the superview changes
    EXPECT_EQ(log, (std::vector<std::string>{"child moved"}));
    log.clear();

    parent->removeFromSuperview();
    // The child now sits under other, so it is no longer part of the branch that leaves and logs
    // nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"parent out of window", "parent moved"}));
    EXPECT_EQ(parent->window(), nullptr);
    EXPECT_EQ(child->window(), window);
    // The child is already inside other, so adding other to it would close a loop in the tree;
    // that is refused with an exception.
    EXPECT_THROW(child->addSubview(other), base::Exception);
}

TEST(View, SubviewLayersFollowSubviewOrderAboveOtherSublayers) {
    auto view = ui::View::create({0, 0, 100, 100});
    // A sublayer that belongs to no subview; it has to stay below the layers of all subviews
    // whatever their order.
    auto content = ui::Layer::create();
    view->layer()->addSublayer(content);
    auto a = ui::View::create(), b = ui::View::create();
    view->addSubview(a);
    // Index 0 counts among subviews only: b goes below a, yet its layer still lands above content.
    view->insertSubview(b, 0);
    EXPECT_EQ(view->subviews(), (std::vector<std::shared_ptr<ui::View>>{b, a}));
    EXPECT_EQ(view->layer()->sublayers(), (std::vector<std::shared_ptr<ui::Layer>>{content, b->layer(), a->layer()}));
    view->bringSubviewToFront(b);
    EXPECT_EQ(view->layer()->sublayers(), (std::vector<std::shared_ptr<ui::Layer>>{content, a->layer(), b->layer()}));
}

TEST(View, GeometryIsTheLayersAndNeverAnimates) {
    auto window = shownWindow({0, 0, 320, 480});
    auto view = ui::View::create({10, 20, 100, 50});
    window->addSubview(view);
    // The centre is the origin plus half the size: 10 + 50 = 60 and 20 + 25 = 45. Setting it to
    // (100, 100) moves the origin to 100 - 50 = 50 and 100 - 25 = 75.
    EXPECT_EQ(view->center(), (ui::Point{60, 45}));
    view->setCenter({100, 100});
    EXPECT_EQ(view->frame(), (ui::Rect{50, 75, 100, 50}));
    view->setBounds({0, 0, 200, 50});
    view->setAlpha(0.5);
    view->setHidden(true);
    view->setBackgroundColor(ui::Color::redColor());
    EXPECT_EQ(view->layer()->opacity(), 0.5);
    EXPECT_TRUE(view->layer()->isHidden());
    // Bounds, opacity, hiding and colour have all changed by now, and none of them has left an
    // animation on the layer.
    EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST(View, LayoutSubviewsRunsInTheLayoutPassAfterAResize) {
    std::vector<std::string> log;
    auto view = Recorder::create({0, 0, 100, 100}, &log, "v");
    // Runs the layout still due from creation, so that the log afterwards holds only what the
    // changes below cause.
    ui::Transaction::flush();
    log.clear();
    // The same frame again and a new centre both leave the size alone, so no layout becomes due.
    view->setFrame({0, 0, 100, 100});
    view->setCenter({10, 10});
    ui::Transaction::flush();
    EXPECT_TRUE(log.empty());
    view->setFrame({0, 0, 120, 100});
    EXPECT_TRUE(log.empty());  // not inside the change
    ui::Transaction::flush();
    EXPECT_EQ(log, (std::vector<std::string>{"v layout"}));
    view->setNeedsLayout();
    // Runs the layout that was just marked at once, without a flush, which adds the second line to
    // the log.
    view->layoutIfNeeded();
    EXPECT_EQ(log.size(), 2u);
}

TEST(View, HitTestingFindsTheTopmostVisibleEnabledView) {
    auto root = shownWindow({0, 0, 100, 100});
    auto left = ui::View::create({0, 0, 50, 100});
    auto right = ui::View::create({50, 0, 50, 100});
    auto overlay = ui::View::create({25, 0, 50, 50});
    auto inner = ui::View::create({10, 10, 10, 10});
    root->addSubview(left);
    root->addSubview(right);
    root->addSubview(overlay);
    overlay->addSubview(inner);
    // The overlay covers x 25 to 75 and y 0 to 50, so this point meets only left.
    EXPECT_EQ(root->hitTest({10, 80}, nullptr), left);
    // In the overlay's coordinates this is (5, 10), just left of inner, which starts at x 10. The
    // next point becomes (15, 15) and falls inside inner.
    EXPECT_EQ(root->hitTest({30, 10}, nullptr), overlay);
    EXPECT_EQ(root->hitTest({40, 15}, nullptr), inner);
    overlay->setHidden(true);
    EXPECT_EQ(root->hitTest({30, 10}, nullptr), left);
    overlay->setHidden(false);
    overlay->setUserInteractionEnabled(false);
    // Turning off interaction on the overlay takes its subviews out too: inner is under this point
    // but left answers.
    EXPECT_EQ(root->hitTest({40, 15}, nullptr), left);
    overlay->setUserInteractionEnabled(true);
    overlay->setAlpha(0);
    // A view with alpha 0 is passed over like a hidden one, so right is found beneath it.
    EXPECT_EQ(root->hitTest({60, 10}, nullptr), right);
    EXPECT_EQ(root->hitTest({150, 10}, nullptr), nullptr);
    // A scaled view hit-tests through its transform.
    overlay->setAlpha(1);
    overlay->setTransform(ui::AffineTransform::makeScale(2, 2));  // now covers 0..100 x -25..75
    // Scaling keeps the centre (50, 25). The point goes back through the transform to (5 - 50) / 2
    // + 25 = 2.5 and (70 - 25) / 2 + 25 = 47.5, which is inside the 50 x 50 bounds.
    EXPECT_EQ(root->hitTest({5, 70}, nullptr), overlay);
}

TEST(View, TouchesArriveThroughHitTestingInViewCoordinates) {
    std::vector<std::string> log;
    auto root = shownWindow({0, 0, 320, 480});
    auto target = Recorder::create({100, 200, 100, 100}, &log, "t");
    auto passive = ui::View::create({10, 10, 20, 20});  // forwards to its superview, the target
    root->addSubview(target);
    target->addSubview(passive);
    // Drops the notices from joining the window, leaving only touch lines to compare.
    log.clear();
    // Time stands still at 50 until it is advanced, so the timestamps can be compared exactly.
    auto clock = base::VirtualClock::create(50);
    base::Clock::install(clock);
    ui::TouchSimulator touches(root);
    auto touch = touches.touchDown({105, 205});
    EXPECT_EQ(touch->view(), target);
    EXPECT_EQ(touch->timestamp(), 50);
    clock->advance(0.25);
    touches.touchMove(touch, {150, 250});
    EXPECT_EQ(touch->timestamp(), 50.25);
    // The previous place is where the finger was before this move: (105, 205) less the target's
    // origin (100, 200).
    EXPECT_EQ(touch->previousLocationInView(target.get()), (ui::Point{5, 5}));
    base::Clock::install(nullptr);
    touches.touchUp(touch);
    // The point is (15, 15) in the target and (5, 5) in passive. The log shows the first, since a
    // location is given for the view that asks.
    touches.tap({115, 215});  // lands on the passive child
    EXPECT_EQ(log, (std::vector<std::string>{"t began 1 @5,5", "t moved 1 @50,50", "t ended 1 @50,50",
                                             "t began 1 @15,15", "t ended 1 @15,15"}));
    EXPECT_EQ(touches.activeTouchCount(), 0u);

}

TEST(View, MultipleTouchFlagDecidesWhetherASecondFingerArrives) {
    for (bool multiple : {false, true}) {
        std::vector<std::string> log;
        auto root = shownWindow({0, 0, 320, 480});
        auto target = Recorder::create({0, 0, 320, 480}, &log, "t");
        target->setMultipleTouchEnabled(multiple);
        root->addSubview(target);
        log.clear();
        ui::TouchSimulator touches(root);
        auto first = touches.touchDown({10, 10});
        auto second = touches.touchDown({20, 20});
        // Both fingers move in one call. A view that takes several gets one event with two
        // touches, and the log gives the place of the first.
        touches.touchesMove({{first, {11, 11}}, {second, {21, 21}}});
        touches.cancelAll();
        if (multiple)
            EXPECT_EQ(log, (std::vector<std::string>{"t began 1 @10,10", "t began 1 @20,20", "t moved 2 @11,11",
                                                     "t cancelled 2 @11,11"}));
        else
            EXPECT_EQ(log, (std::vector<std::string>{"t began 1 @10,10", "t moved 1 @11,11", "t cancelled 1 @11,11"}));
        // A second finger that is not let in belongs to no view.
        EXPECT_EQ(second->view() != nullptr, multiple);
    }
}

TEST(View, LabelDrawsItsTextAndImageViewShowsItsPicture) {
    auto root = shownWindow({0, 0, 200, 60});
    root->setBackgroundColor(ui::Color::whiteColor());
    auto label = ui::Label::create({0, 0, 200, 30});
    label->setText("Zoom 100%");
    label->setFont(ui::Font::boldSystemFont(20));
    label->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(label);
    EXPECT_GT(label->sizeThatFits({}).width, 40);
    // The fitting width is the measured text width rounded up to a whole number.
    EXPECT_EQ(label->sizeThatFits({}).width, std::ceil(label->font().sizeOfText("Zoom 100%").width));

    auto picture = ui::BitmapContext::createWithPixels(4, 4);
    picture->setFillColor(ui::Color::blueColor());
    picture->fillRect({0, 0, 4, 4});
    auto imageView = ui::ImageView::createWithImage(picture->makeImage()->withScale(2));
    // Four pixels at scale 2 make a frame of 2 x 2 points.
    EXPECT_EQ(imageView->frame(), (ui::Rect{0, 0, 2, 2}));
    imageView->setFrame({0, 30, 200, 30});
    // A square picture fitted into 200 x 30 becomes 30 x 30 and is centred, covering x 85 to 115.
    // That is why (100, 45) is blue below and (20, 45) shows the white background.
    imageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    root->addSubview(imageView);

    ui::Transaction::flush();
    auto ctx = ui::BitmapContext::create({200, 60});
    root->layer()->renderInContext(*ctx);
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            if (uitest::unpack(ctx->pixelAt(x, y)).r < 128) ++dark;
    EXPECT_GT(dark, 30);  // some glyphs
    EXPECT_TRUE(near(ctx->pixelAt(2, 2), {255, 255, 255, 255}));  // centred: the left edge stays white
    EXPECT_TRUE(near(ctx->pixelAt(100, 45), {255, 0, 0, 255}));    // aspect-fit square in the middle
    EXPECT_TRUE(near(ctx->pixelAt(20, 45), {255, 255, 255, 255}));
}

TEST(View, AutoresizingMasksShareASuperviewsChangeAmongTheFlexibleParts) {
    // Growth along an axis is shared among the flexible parts in proportion to their sizes. With
    // left margin 50, width 100 and right margin 50 all flexible, 200 more gives 50, 100 and 50,
    // so x is 100 and the width 200. Height 40 with a bottom margin of 60 takes 40/100 of 300,
    // which is 120, and becomes 160.
    struct Case {
        unsigned mask;
        ui::Rect after;
    };
    // A 100 x 40 view at (50, 200) in a 200 x 300 superview that grows to 400 x 600.
    const Case cases[] = {
        {ui::AutoresizingNone, {50, 200, 100, 40}},
        {ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin, {150, 200, 100, 40}},
        {ui::AutoresizingFlexibleWidth, {50, 200, 300, 40}},
        {ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleRightMargin,
         {100, 200, 200, 40}},
        {ui::AutoresizingFlexibleTopMargin, {50, 500, 100, 40}},
        {ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleTopMargin,
         {150, 500, 100, 40}},
        {ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleBottomMargin, {50, 200, 100, 160}},
    };
    for (const auto& c : cases) {
        auto super = ui::View::create({0, 0, 200, 300});
        auto view = ui::View::create({50, 200, 100, 40});
        view->setAutoresizingMask(c.mask);
        super->addSubview(view);
        super->setFrame({0, 0, 400, 600});
        EXPECT_EQ(view->frame(), c.after) << "mask " << c.mask;
        // Shrinking uses the same shares, so the view has to return to its exact starting frame.
        super->setFrame({0, 0, 200, 300});
        EXPECT_EQ(view->frame(), (ui::Rect{50, 200, 100, 40})) << "and back, mask " << c.mask;
    }
    auto super = ui::View::create({0, 0, 200, 300});
    auto fixed = ui::View::create({0, 0, 200, 300});
    fixed->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // With this off, the flexible width in the subview's mask has no effect and it stays 200 wide
    // in a superview of 50.
    super->setAutoresizesSubviews(false);
    super->addSubview(fixed);
    super->setFrame({0, 0, 50, 50});
    EXPECT_EQ(fixed->frame().width(), 200);
}

TEST(View, TintComesFromTheNearestViewWithOneAndTemplatePicturesFollowIt) {
    auto root = ui::View::create({0, 0, 20, 20});
    auto middle = ui::View::create({0, 0, 20, 20});
    auto picture = ui::BitmapContext::createWithPixels(4, 4);
    picture->setFillColor(ui::Color::black());
    picture->fillRect({0, 0, 4, 4});
    // A template picture gives only its shape: the black pixels are drawn in the tint colour.
    auto icon = ui::ImageView::createWithImage(picture->makeImage()->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate));
    root->addSubview(middle);
    middle->addSubview(icon);
    EXPECT_EQ(icon->tintColor(), ui::View::defaultTintColor());
    root->setTintColor(ui::Color::redColor());
    EXPECT_EQ(icon->tintColor(), ui::Color::redColor());
    // Colours are written alpha, red, green, blue. The contents are read without a flush, so the
    // new tint must already show in them.
    EXPECT_TRUE(near(icon->layer()->contents()->pixelAt(1, 1), {255, 255, 0, 0})) << "redrawn in the new tint";
    middle->setTintColor(ui::Color::greenColor());
    // Changes a tint further up, which must not reach the icon because middle has its own.
    root->setTintColor(ui::Color::blueColor());
    EXPECT_TRUE(near(icon->layer()->contents()->pixelAt(1, 1), {255, 0, 255, 0})) << "the nearer tint wins";
    icon->removeFromSuperview();
    EXPECT_TRUE(near(icon->layer()->contents()->pixelAt(1, 1), {255, 0, 122, 255})) << "alone: the default again";
}

}  // namespace

namespace {

// Every pixel of two pictures of one size alike.
bool samePixels(const std::shared_ptr<ui::Image>& a, const std::shared_ptr<ui::Image>& b) {
    // Two missing pictures count as different, so snapshots that both failed cannot pass for a
    // match.
    if (!a || !b || a->width() != b->width() || a->height() != b->height()) return false;
    for (int y = 0; y < a->height(); ++y)
        for (int x = 0; x < a->width(); ++x)
            if (a->pixelAt(x, y) != b->pixelAt(x, y)) return false;
    return true;
}

}  // namespace

// A view that draws itself draws again at its new size, rather than showing its old picture stretched or
// squeezed; one whose picture was set from outside keeps it.
TEST(View, AViewThatDrawsItselfRedrawsWhenItsSizeChanges) {
    auto make = [](const ui::Rect& frame) {
        auto label = ui::Label::create(frame);
        label->setText("Reference server");
        label->setBackgroundColor(ui::Color::whiteColor());
        return label;
    };
    // One size is wider than the first, one narrower and one taller.
    for (ui::Rect to : {ui::Rect{0, 0, 260, 30}, ui::Rect{0, 0, 60, 30}, ui::Rect{0, 0, 140, 44}}) {
        auto resized = make({0, 0, 140, 30});
        ui::Transaction::flush();
        // Makes sure there is an old picture to replace; without one the resize would prove
        // nothing about redrawing.
        ASSERT_TRUE(resized->layer()->contents());
        resized->setFrame(to);
        ui::Transaction::flush();
        // This label has only ever had the new size, so equal pixels mean nothing of the old
        // picture is left in the resized one.
        auto fresh = make(to);
        ui::Transaction::flush();
        EXPECT_TRUE(samePixels(resized->snapshotImage(1), fresh->snapshotImage(1))) << to.width() << " x " << to.height();
    }

    auto picture = ui::BitmapContext::create({2, 2});
    auto shown = ui::View::create({0, 0, 2, 2});
    auto image = picture->makeImage();
    shown->layer()->setContents(image);
    shown->setFrame({0, 0, 20, 20});
    ui::Transaction::flush();
    EXPECT_EQ(shown->layer()->contents(), image) << "contents set from outside are not redrawn";
}
