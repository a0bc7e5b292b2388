// The cine view: its layer and label, the rate read-out over windows of eleven frames, and the single touch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTCineViewDelegate.h"
#include "Renderers/RendererTestSupport.h"
#include "platform/base/Bundle.h"
#include "platform/base/Clock.h"
#include "platform/ui/Event.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

using namespace zentile;

namespace {

// Puts the test on a clock that moves only when told to, so frame rates come out exact. The
// destructor uninstalls it, since an installed clock would otherwise carry over into later tests.
struct VirtualTime {
    std::shared_ptr<base::VirtualClock> clock = base::VirtualClock::create(500);
    VirtualTime() { base::Clock::install(clock); }
    ~VirtualTime() { base::Clock::install(nullptr); }
};

class TouchCounter : public ZTCineViewDelegate {
public:
    void cineViewSingleTouch() override { ++touches; }
    int touches = 0;
};

// The tests compare this picture by pointer or merely count it, so its size and colour do not
// matter.
std::shared_ptr<ui::Image> picture() {
    return ui::Image::imageWithData(renderertest::solidPNG(8, 8, 0, 200, 0));
}

TEST(ZTCineView, ShowsFramesInAStillLayerUnderTheRateLabel) {
    auto view = ZTCineView::create({10, 20, 320, 240});
    const auto& layer = view->cineImageLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->superlayer(), view->layer());
    EXPECT_EQ(layer->frame(), (ui::Rect{0, 0, 320, 240}));
    // A null action stored under a key stops the layer from animating that change, so a new
    // picture replaces the old one at once. A missing key would not do that, so presence and null
    // are checked separately.
    for (const char* key : {"onOrderIn", "onOrderOut", "sublayers", "contents", "bounds"}) {
        const base::Value* action = layer->actions().find(key);
        ASSERT_NE(action, nullptr) << key;
        EXPECT_TRUE(action->isNull()) << key;
    }
    const auto& label = view->fpsLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->superview().get(), view.get());
    // In the view's own coordinates, at the bottom left: 240 high less the label's 25 gives y =
    // 215. The view's origin (10, 20) plays no part.
    EXPECT_EQ(label->frame(), (ui::Rect{5, 215, 200, 25}));
    EXPECT_TRUE(label->backgroundColor().isClear());
    EXPECT_TRUE(label->text().empty());

    // The view does not lay them out again.
    view->setFrame({0, 0, 640, 480});
    view->layoutIfNeeded();
    EXPECT_EQ(layer->frame(), (ui::Rect{0, 0, 320, 240}));
    EXPECT_EQ(label->frame(), (ui::Rect{5, 215, 200, 25}));

    auto image = picture();
    view->showCineImage(image);
    EXPECT_EQ(layer->contents(), image);
    view->showCineImage(nullptr);  // clears the picture, and still counts
    EXPECT_EQ(layer->contents(), nullptr);
    EXPECT_EQ(view->frameCount(), 2u);
}

TEST(ZTCineView, ReportsTheRateOnceEveryElevenFrames) {
    VirtualTime time;
    auto view = ZTCineView::create({0, 0, 100, 100});
    auto image = picture();
    const auto& label = view->fpsLabel();

    // First window: eleven frames 0.05 s apart (ten intervals in 0.5 s).
    for (int frame = 1; frame <= 10; ++frame) {
        view->showCineImage(image);
        time.clock->advance(0.05);
    }
    // Ten frames leave the window open, so there is no text yet. The eleventh, shown at 500.5,
    // closes it: 10 intervals / 0.5 s = 20.
    EXPECT_TRUE(label->text().empty());
    view->showCineImage(image);
    EXPECT_EQ(label->text(), "fps: 20");
    EXPECT_EQ(view->frameCount(), 0u);

    // Frames 12 to 22 form the next window: 0.1 s apart.
    for (int frame = 12; frame <= 21; ++frame) {
        // The clock moves before each frame here, so frame 12 comes 0.1 s after frame 11. Timed
        // from frame 12 to frame 22, ten intervals take 1.0 s and give 10; ten over the 1.1 s
        // since frame 11 would round to 9.
        time.clock->advance(0.1);
        view->showCineImage(image);
        EXPECT_EQ(label->text(), "fps: 20");
    }
    time.clock->advance(0.1);
    view->showCineImage(image);
    EXPECT_EQ(label->text(), "fps: 10");
}

// The read-out's text comes from the application's translations; whatever a translation holds, only its
// placeholder is filled in.
TEST(ZTCineView, FillsTheTranslatedReadOutWithoutTakingItAsAFormat) {
    VirtualTime time;
    const auto bundle = std::filesystem::temp_directory_path() / ("cine-view-bundle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(bundle / "en.lproj");
    // The key must equal the view's untranslated text. Taken as a printf format, %s and %n would
    // read arguments nobody passed. The temporary stream closes at the end of the statement, so
    // the file is complete before the bundle is used.
    std::ofstream(bundle / "en.lproj" / "Localizable.strings") << "\"fps: %.0f\" = \"%s %n %.0f Bilder/s\";\n";
    base::Bundle::setPreferredLanguage("en");
    base::Bundle::setMainBundlePath(bundle.string());

    auto view = ZTCineView::create({0, 0, 100, 100});
    for (int frame = 0; frame < 11; ++frame) {
        view->showCineImage(nullptr);
        time.clock->advance(0.04);
    }
    // Ten intervals of 0.04 s take 0.4 s, hence 25; the advance after the last frame is not
    // measured.
    EXPECT_EQ(view->fpsLabel()->text(), "%s %n 25 Bilder/s");

    // These settings are static and would outlast the test, leaving later read-outs with this
    // translation.
    base::Bundle::setMainBundlePath("");
    base::Bundle::setPreferredLanguage("");
    std::filesystem::remove_all(bundle);
}

TEST(ZTCineView, TellsTheDelegateOfEachSingleTouchOnly) {
    auto view = ZTCineView::create({0, 0, 100, 100});
    auto delegate = std::make_shared<TouchCounter>();
    view->setDelegate(delegate);
    auto touch = [&] { return ui::Touch::create(view, {10, 10}, 0); };

    // Two touches ending in one call are not a single touch, so the count stays at 0.
    auto two = ui::TouchSet{touch(), touch()};
    view->touchesEnded(two, *ui::Event::create(two, 0));
    EXPECT_EQ(delegate->touches, 0);
    // Two fingers lifted one after the other.
    for (int i = 0; i < 2; ++i) {
        auto one = ui::TouchSet{touch()};
        view->touchesEnded(one, *ui::Event::create(one, 0));
    }
    EXPECT_EQ(delegate->touches, 2);

    // The view must not keep its delegate alive: once the test lets go, the delegate is gone and a
    // further touch has to pass without a call.
    std::weak_ptr<TouchCounter> gone = delegate;
    delegate.reset();
    auto one = ui::TouchSet{touch()};
    view->touchesEnded(one, *ui::Event::create(one, 0));  // nobody to tell
    EXPECT_TRUE(gone.expired());
}

}  // namespace
