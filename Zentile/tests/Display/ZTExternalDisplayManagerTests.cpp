// Mirroring to a simulated second screen: the widest mode, a centred mirror, the TV-safe scale, rotation by the
// device's orientation, eight pictures a second of the main screen's windows, and the screen coming and going.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Zentile/Display/ZTExternalDisplayManager.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Renderers/RendererTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Window.h"

using namespace zentile;

namespace {

using renderertest::blue;
using renderertest::green;
using renderertest::red;
using ui::ScreenMode;

constexpr double kPi = std::numbers::pi;

// The manager comes from sharedInstance() and the main screen, device and key window are global
// too, so whatever one test leaves set would reach the next. SetUp fixes those inputs and TearDown
// puts them back.
class ZTExternalDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before any output starts, so that the update timer is created and fired in
        // simulated time and the tests need no real waiting.
        base::Clock::install(clock);
        auto main = ui::Screen::mainScreen();
        savedBounds = main->bounds();
        main->setBounds({0, 0, 320, 568});
        ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
        manager = ZTExternalDisplayManager::sharedInstance();

        // Solid colours make the mirrored picture checkable by single pixels: red for the window,
        // green for the badge, which covers 10 to 60 in both directions.
        deviceWindow = ui::Window::create();
        deviceWindow->setBackgroundColor(ui::Color::redColor());
        auto badge = ui::View::create({10, 10, 50, 50});
        badge->setBackgroundColor(ui::Color::greenColor());
        deviceWindow->addSubview(badge);
        // Output refuses to start without a key window, so this has to come before a test connects
        // a screen.
        deviceWindow->makeKeyAndVisible();

        // Created but left unconnected: connecting is what starts output, and several tests must
        // first set the orientation or the TV-safe mode.
        tv = ui::Screen::create({0, 0, 1280, 720}, 1.0);
        // Two modes share the width 1920 on purpose, to settle that the earlier one wins a tie and
        // height is not compared.
        tv->setAvailableModes({ScreenMode::make(1280, 720), ScreenMode::make(1920, 1080), ScreenMode::make(1920, 1200)});
    }

    void TearDown() override {
        // Runs even for tests that leave tv unconnected or have already disconnected it, so both
        // this call and disableOutput() must tolerate having nothing to stop.
        ui::Screen::disconnect(tv);
        manager->disableOutput();
        // The setting outlives a stop of output and applies at the next start, so a test that left
        // it on would shrink the window of the next one.
        manager->setTvSafeMode(false);
        ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
        ui::Window::setKeyWindow(nullptr);
        ui::Screen::mainScreen()->setBounds(savedBounds);
        // Lets work that is already due run while the virtual clock is still installed.
        base::RunLoop::main().runFor(0);
        base::Clock::install(nullptr);
    }

    // The next picture of the mirror: runs the main loop for one update interval.
    std::shared_ptr<ui::Image> nextPicture() {
        // Advancing by exactly one interval makes the timer fire once per call. The result is null
        // when output is off, since there is then no mirror view.
        base::RunLoop::main().runFor(ZTExternalDisplayManager::kUpdateInterval);
        return manager->mirrorView() ? manager->mirrorView()->image() : nullptr;
    }

    // Compares the scale and rotation terms with a tolerance, because the sine and cosine of
    // multiples of pi / 2 do not come out as exact zeros in doubles.
    static void expectTransform(const ui::AffineTransform& actual, const ui::AffineTransform& expected,
                                const std::string& what) {
        EXPECT_NEAR(actual.a, expected.a, 1e-9) << what;
        EXPECT_NEAR(actual.b, expected.b, 1e-9) << what;
        EXPECT_NEAR(actual.c, expected.c, 1e-9) << what;
        EXPECT_NEAR(actual.d, expected.d, 1e-9) << what;
    }

    std::shared_ptr<base::VirtualClock> clock = base::VirtualClock::create(2000);
    ui::Rect savedBounds;
    std::shared_ptr<ZTExternalDisplayManager> manager;
    std::shared_ptr<ui::Window> deviceWindow;
    std::shared_ptr<ui::Screen> tv;
};

TEST_F(ZTExternalDisplay, AConnectedScreenGetsItsWidestModeAndACentredMirror) {
    ui::Screen::connect(tv);
    ASSERT_TRUE(manager->externalDisplayWindow());
    EXPECT_EQ(tv->currentMode(), ScreenMode::make(1920, 1080));  // the first of the two widest

    const auto& window = manager->externalDisplayWindow();
    EXPECT_EQ(window->screen(), tv);
    EXPECT_EQ(window->frame(), (ui::Rect{0, 0, 1920, 1080}));
    EXPECT_FALSE(window->isUserInteractionEnabled());
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->backgroundColor(), ui::Color::black());
    EXPECT_TRUE(deviceWindow->isKeyWindow());  // input stays on the device
    EXPECT_EQ(manager->deviceWindow(), deviceWindow);

    // 320 x 568 points scaled by min(1920 / 320, 1080 / 568): about 608 x 1080, centred.
    const auto& mirror = manager->mirrorView();
    ASSERT_TRUE(mirror);
    EXPECT_EQ(mirror->superview(), window);
    // Height is the limiting side: 1920 / 320 is 6, but 1080 / 568 is about 1.901. The mirror is
    // thus about 608.5 wide, leaving some 656 black pixels on its left and right.
    const double s = 1080.0 / 568.0;
    EXPECT_NEAR(mirror->bounds().width(), 320 * s, 1e-9);
    EXPECT_NEAR(mirror->bounds().height(), 1080, 1e-9);
    EXPECT_EQ(mirror->center(), (ui::Point{960, 540}));
    EXPECT_TRUE(manager->updateTimer() && manager->updateTimer()->isValid());
}

// An empty optional means that output must not start: no mode is set on the screen, and neither a
// window nor a timer appears. A list holding just a 0 x 0 mode counts the same as an empty list.
TEST_F(ZTExternalDisplay, ChoosesTheWidestModeOrNoneAtAll) {
    struct Case {
        std::string name;
        std::vector<ScreenMode> modes;
        std::optional<ScreenMode> chosen;
    };
    const Case cases[] = {
        {"one", {ScreenMode::make(800, 600)}, ScreenMode::make(800, 600)},
        {"the first of equals", {ScreenMode::make(1024, 768), ScreenMode::make(1024, 600)}, ScreenMode::make(1024, 768)},
        {"widest last", {ScreenMode::make(640, 480), ScreenMode::make(3840, 2160)}, ScreenMode::make(3840, 2160)},
        {"no modes", {}, std::nullopt},
        {"only empty modes", {ScreenMode::make(0, 0)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = ui::Screen::create({0, 0, 100, 100}, 1.0);
        screen->setAvailableModes(c.modes);
        ui::Screen::connect(screen);
        EXPECT_EQ(screen->currentMode(), c.chosen);
        EXPECT_EQ(manager->externalDisplayWindow() != nullptr, c.chosen.has_value());
        EXPECT_EQ(manager->updateTimer() != nullptr, c.chosen.has_value());
        // Output must stop before the next case, or a window and timer left from this one would
        // hide a failed start or spoil the cases that expect none.
        ui::Screen::disconnect(screen);
    }
}

// Each precondition is broken on its own: first a key window but one screen, then two screens but
// no key window. In both cases the start is refused quietly, without an exception.
TEST_F(ZTExternalDisplay, NothingStartsWithoutAKeyWindowOrASecondScreen) {
    manager->enableOutput();  // one screen
    EXPECT_FALSE(manager->externalDisplayWindow());
    ui::Window::setKeyWindow(nullptr);
    ui::Screen::connect(tv);
    EXPECT_FALSE(manager->externalDisplayWindow());
    EXPECT_FALSE(manager->updateTimer());

    // The facade's switch starts and stops output on the shared manager.
    deviceWindow->makeKeyAndVisible();
    // tv is still connected from the refused start above and the key window is back, so both
    // preconditions hold and switching output on by hand is enough.
    auto framework = ZTFramework::create();
    framework->enableExternalDisplay();
    EXPECT_TRUE(manager->externalDisplayWindow());
    framework->disableExternalDisplay();
    EXPECT_FALSE(manager->externalDisplayWindow());
    EXPECT_FALSE(manager->updateTimer());
}

TEST_F(ZTExternalDisplay, TvSafeModeShrinksTheExternalWindowToEightyPercent) {
    manager->setTvSafeMode(true);  // output off: takes effect at the next start
    EXPECT_TRUE(manager->tvSafeMode());
    ui::Screen::connect(tv);
    expectTransform(manager->externalDisplayWindow()->transform(), ui::AffineTransform::makeScale(0.8, 0.8), "start");

    manager->setTvSafeMode(false);
    expectTransform(manager->externalDisplayWindow()->transform(), ui::AffineTransform::identity(), "off");
    // The scale has to be set outright rather than multiplied in. Were switching off done by a
    // factor of 1 / 0.8, this repeated call would enlarge the window to 1.25.
    manager->setTvSafeMode(false);  // no change
    expectTransform(manager->externalDisplayWindow()->transform(), ui::AffineTransform::identity(), "off again");
    manager->setTvSafeMode(true);
    expectTransform(manager->externalDisplayWindow()->transform(), ui::AffineTransform::makeScale(0.8, 0.8), "on");
    manager->setTvSafeMode(false);
    expectTransform(manager->externalDisplayWindow()->transform(), ui::AffineTransform::identity(), "on and off");
}

// Start and turn follow different rules: upside down gives an unrotated mirror at the start but
// half a turn when the device turns that way while output runs. The two landscape angles, 3 pi / 2
// and -3 pi / 2, are quarter turns in opposite directions.
TEST_F(ZTExternalDisplay, TheMirrorTurnsWithTheDevice) {
    struct Case {
        ui::DeviceOrientation orientation;
        // In the second table below this field holds the rotation expected after the turn.
        ui::AffineTransform atStart;
    };
    const Case starts[] = {
        {ui::DeviceOrientation::Portrait, ui::AffineTransform::identity()},
        {ui::DeviceOrientation::PortraitUpsideDown, ui::AffineTransform::identity()},
        {ui::DeviceOrientation::LandscapeLeft, ui::AffineTransform::makeRotation(3 * kPi / 2)},
        {ui::DeviceOrientation::LandscapeRight, ui::AffineTransform::makeRotation(-3 * kPi / 2)},
        {ui::DeviceOrientation::FaceUp, ui::AffineTransform::identity()},
    };
    for (const auto& c : starts) {
        // Set before connecting, because the starting rotation is taken from the orientation at
        // that moment. The disconnect at the end of the pass gives the next case a new start.
        ui::Device::currentDevice()->setOrientation(c.orientation);
        ui::Screen::connect(tv);
        expectTransform(manager->mirrorView()->transform(), c.atStart,
                        "start " + std::to_string(static_cast<long>(c.orientation)));
        ui::Screen::disconnect(tv);
    }

    // While output runs, each turn sets the rotation; face up and face down leave it as it was.
    ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::PortraitUpsideDown);
    // Starting upside down makes the first entry of the table, Portrait, a real change of
    // orientation.
    ui::Screen::connect(tv);
    // The order matters: FaceDown comes right after a half turn, so expecting pi again tells "left
    // as it was" apart from "reset to identity".
    const Case turns[] = {
        {ui::DeviceOrientation::Portrait, ui::AffineTransform::identity()},
        {ui::DeviceOrientation::PortraitUpsideDown, ui::AffineTransform::makeRotation(kPi)},
        {ui::DeviceOrientation::FaceDown, ui::AffineTransform::makeRotation(kPi)},
        {ui::DeviceOrientation::LandscapeLeft, ui::AffineTransform::makeRotation(3 * kPi / 2)},
        {ui::DeviceOrientation::LandscapeRight, ui::AffineTransform::makeRotation(-3 * kPi / 2)},
    };
    for (const auto& c : turns) {
        ui::Device::currentDevice()->setOrientation(c.orientation);
        expectTransform(manager->mirrorView()->transform(), c.atStart,
                        "turn " + std::to_string(static_cast<long>(c.orientation)));
    }
    // Stopped, it no longer follows.
    auto mirror = manager->mirrorView();
    // The local pointer keeps the old mirror within reach after the stop. If it still followed the
    // device, the turn to Portrait would reset it to identity instead of leaving the last
    // landscape rotation.
    manager->disableOutput();
    ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
    expectTransform(mirror->transform(), ui::AffineTransform::makeRotation(-3 * kPi / 2), "stopped");
}

// The overlay is visible but is not the key window, so finding its blue in the picture shows that
// the main screen's other windows are drawn too.
TEST_F(ZTExternalDisplay, PicturesTheMainScreensWindowsEightTimesASecond) {
    auto overlay = ui::Window::create({200, 400, 100, 100});
    overlay->setBackgroundColor(ui::Color::blueColor());
    overlay->setHidden(false);
    ui::Screen::connect(tv);
    const auto& mirror = manager->mirrorView();
    EXPECT_FALSE(mirror->image());

    base::RunLoop::main().runFor(ZTExternalDisplayManager::kUpdateInterval / 2);
    EXPECT_FALSE(mirror->image());  // not due yet
    std::shared_ptr<ui::Image> previous;
    // The half interval already spent means the first pass ends 1.5 intervals after the start,
    // with one firing behind it, and each later pass adds one more. Comparing pointers shows that
    // every firing makes a new image rather than reusing the last.
    for (int update = 0; update < 8; ++update) {
        auto picture = nextPicture();
        ASSERT_TRUE(picture) << update;
        EXPECT_NE(picture, previous) << update;
        previous = picture;
    }

    // One pixel per point, of the device window's size; the external window (on the other screen, black, drawn
    // after the others) is not in it.
    EXPECT_EQ(previous->width(), 320);
    EXPECT_EQ(previous->height(), 568);
    // The points lie in the badge (10 to 60), in the bare window, and in the overlay (x 200 to
    // 300, y 400 to 500).
    const std::uint32_t badge = previous->pixelAt(30, 30), background = previous->pixelAt(150, 300),
                        corner = previous->pixelAt(250, 450);
    // Had the black external window been drawn into the picture, the three checks for a value
    // above 200 would fail.
    EXPECT_GT(green(badge), 200);
    EXPECT_LT(red(badge), 50);
    EXPECT_GT(red(background), 200);
    EXPECT_LT(green(background), 50);
    EXPECT_GT(blue(corner), 200);
    EXPECT_LT(red(corner), 50);
}

TEST_F(ZTExternalDisplay, OutputFollowsTheScreenComingGoingAndChangingMode) {
    ui::Screen::connect(tv);
    auto firstTimer = manager->updateTimer();
    // Holding the old window and timer keeps them alive, so a new object cannot reuse their
    // address and the inequality checks below mean something.
    auto firstWindow = manager->externalDisplayWindow();
    ASSERT_TRUE(firstTimer);

    // A mode change while output runs: a new window and timer, the old ones stopped, exactly one running.
    tv->setAvailableModes({ScreenMode::make(1280, 720)});
    // The list of modes was narrowed first so that choosing the widest on the restart also gives
    // 1280 x 720. With 1920 still on offer the two could disagree.
    tv->setCurrentMode(ScreenMode::make(1280, 720));
    ASSERT_TRUE(manager->updateTimer());
    EXPECT_NE(manager->updateTimer(), firstTimer);
    EXPECT_FALSE(firstTimer->isValid());
    EXPECT_NE(manager->externalDisplayWindow(), firstWindow);
    EXPECT_EQ(manager->externalDisplayWindow()->frame(), (ui::Rect{0, 0, 1280, 720}));
    auto before = nextPicture();
    auto after = nextPicture();
    EXPECT_NE(before, after);

    // Gone: the timer stops and the window goes; no more pictures.
    auto timer = manager->updateTimer();
    auto mirror = manager->mirrorView();
    ui::Screen::disconnect(tv);
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(manager->updateTimer());
    EXPECT_FALSE(manager->externalDisplayWindow());
    EXPECT_FALSE(manager->mirrorView());
    // A full second spans several update intervals, so a timer that had survived the disconnect
    // would have replaced the mirror's last image by now.
    base::RunLoop::main().runFor(1.0);
    EXPECT_EQ(mirror->image(), after);

    // Back: output starts again.
    ui::Screen::connect(tv);
    EXPECT_TRUE(manager->externalDisplayWindow());
    EXPECT_TRUE(manager->updateTimer() && manager->updateTimer()->isValid());
}

}  // namespace
