// The headless display backend: frames drawn only when something changed, what a screen shows, the screenshot
// and the external screen of the command line, and the choice of backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/UiTestSupport.h"
#include "platform/base/Data.h"
#include "platform/base/Files.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "support/TemporaryDirectory.h"
#include "platform/desktop/DisplayBackend.h"
#include "platform/ui/DisplayLink.h"
#include "platform/desktop/DisplayOptions.h"
#include "platform/desktop/HeadlessDisplayBackend.h"
#include "platform/ui/Label.h"
#include "platform/graphics/ScreenMode.h"
#include "platform/ui/ViewAnimation.h"

namespace {

using namespace ui;
using uitest::ARGB;

// Channels go alpha, red, green, blue, so the leading 255 makes these opaque. Black is what a
// screen shows where no window covers it.
const ARGB kRed{255, 255, 0, 0};
const ARGB kBlue{255, 0, 0, 255};
const ARGB kBlack{255, 0, 0, 0};

// Tests build windows, call start, then drive refreshes one at a time through frameDrawn. The
// frame counter and the pixels of the last kept frame tell what the backend did, so no test waits
// for a real display.
class DisplayBackendTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // Stepping by hand must be on before a backend starts, so that a refresh comes from
        // frameDrawn and not in between two checks. TearDown turns it off again because the
        // setting is shared by the whole process.
        DisplayLink::setSteppedByHand(true);
        // At scale 1 a point is one pixel, so the coordinates given to mainPixel are the same as
        // those in the window frames.
        Screen::mainScreen()->setBounds({0, 0, 200, 100});
        Screen::mainScreen()->setScale(1);
    }
    void TearDown() override {
        // A test that did not call start has no backend here. Otherwise it is stopped and released
        // first, and one turn of the loop then runs what it had posted, before the toolkit's own
        // teardown.
        if (backend) backend->stop();
        backend.reset();
        base::RunLoop::main().runOnce();
        DisplayLink::setSteppedByHand(false);
        ToolkitTest::TearDown();
    }
    // ASSERT_TRUE needs a function returning void, so the backend is handed over through the
    // member and not as a result.
    void start(DisplayOptions options = {}) {
        backend = HeadlessDisplayBackend::create(options);
        ASSERT_TRUE(backend->start());
    }
    // One refresh, after the posted work of the changes before it.
    bool frameDrawn() {
        // A change asks for its frame through work posted to the main loop, so the loop turns
        // before the refresh. The count is read after that turn, so what is compared is the effect
        // of the single step.
        base::RunLoop::main().runOnce();
        const auto before = backend->frameCount();
        DisplayLink::stepDisplay();
        return backend->frameCount() > before;
    }
    // Steps until the backend lets its link go (an unchanged frame); false if it never does.
    bool settles() {
        // A step that finds nothing new is what releases the link, so a drawn frame usually needs
        // one more step after it. The limit of five turns a backend that keeps its link into a
        // false result and not an endless loop.
        for (int i = 0; i < 5 && backend->isWaitingForFrame(); ++i) frameDrawn();
        return !backend->isWaitingForFrame();
    }
    // Needs a frame already drawn for the main screen, since the result of lastFrame is used
    // without a check.
    ARGB mainPixel(int x, int y) { return uitest::unpack(backend->lastFrame(Screen::mainScreen())->pixelAt(x, y)); }

    // Covers the whole main screen and is the key window, so any pixel not hidden by a subview is
    // red.
    std::shared_ptr<Window> redWindow() {
        auto window = Window::create({0, 0, 200, 100});
        window->setBackgroundColor(Color::redColor());
        window->makeKeyAndVisible();
        return window;
    }

    // Null until start is called.
    std::shared_ptr<HeadlessDisplayBackend> backend;
};

TEST_F(DisplayBackendTest, DrawsOnlyAfterAChangeAndKeepsNoLinkWhileNothingChanges) {
    auto window = redWindow();
    auto box = View::create({10, 10, 20, 20});
    window->addSubview(box);
    start();
    ASSERT_TRUE(frameDrawn()) << "the first frame comes on the first refresh";
    EXPECT_TRUE(uitest::closeTo(mainPixel(100, 50), kRed));
    // This second refresh finds the picture unchanged, and that is when the backend gives up its
    // link.
    EXPECT_FALSE(frameDrawn()) << "nothing changed";
    EXPECT_FALSE(backend->isWaitingForFrame());
    EXPECT_EQ(DisplayLink::activeLinkCount(), 0u) << "an idle backend keeps no link, so the loop can sleep";

    // The box spans 10 to 30 both ways, so pixel (20, 20) below lies inside it.
    box->setBackgroundColor(Color::blueColor());
    box->setBackgroundColor(Color::blueColor());
    EXPECT_TRUE(frameDrawn());
    EXPECT_TRUE(uitest::closeTo(mainPixel(20, 20), kBlue));
    EXPECT_TRUE(settles());
    box->setBackgroundColor(Color::blueColor());
    // One turn is enough for a posted request to arrive, so a backend still not waiting afterwards
    // was not asked for a frame.
    base::RunLoop::main().runOnce();
    EXPECT_FALSE(backend->isWaitingForFrame()) << "setting the same colour again changes nothing";

    // Every kind of change that alters what is shown brings a frame.
    auto other = Window::create({0, 0, 200, 100});
    // Made and added before the table runs, so that the redraw case changes nothing about the
    // label and merely asks for it to be drawn again.
    auto label = Label::create({0, 60, 100, 20});
    label->setText("drawn");
    window->addSubview(label);
    // The cases run in order on the same objects and do not undo their change. The box stays
    // hidden from the second case on, so the alpha, corner and border cases show that a change to
    // a hidden view still brings a frame. Cases that use the box belong before the one that
    // removes it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"frame", [&] { box->setFrame({12, 10, 20, 20}); }},
        {"hidden", [&] { box->setHidden(true); }},
        {"alpha", [&] { box->setAlpha(0.5); }},
        {"corner radius", [&] { box->layer()->setCornerRadius(4); }},
        {"border width", [&] { box->layer()->setBorderWidth(2); }},
        {"border colour", [&] { box->layer()->setBorderColor(Color::whiteColor()); }},
        {"clipping", [&] { box->setClipsToBounds(true); }},
        {"contents gravity", [&] { box->layer()->setContentsGravity(ContentsGravity::Center); }},
        {"a new subview", [&] { window->addSubview(View::create({0, 0, 5, 5})); }},
        {"removing a view", [&] { box->removeFromSuperview(); }},
        {"redraw asked", [&] { label->setNeedsDisplay(); }},
        {"another key window", [&] { other->makeKeyWindow(); }},
        {"the window's screen", [&] { window->setScreen(Screen::create({0, 0, 10, 10}, 1)); }},
        {"a screen connects", [&] { Screen::connect(Screen::create({0, 0, 10, 10}, 1)); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Without this the link left from the case before would still be waiting, and the check
        // after the change would pass whatever the change did.
        ASSERT_TRUE(settles());
        change();
        base::RunLoop::main().runOnce();
        EXPECT_TRUE(backend->isWaitingForFrame());
        EXPECT_TRUE(frameDrawn());
    }
    // The last case connected a second screen. The list of screens is shared by all tests, and
    // others count on finding the main one alone.
    for (const auto& screen : Screen::screens())
        if (screen != Screen::mainScreen()) Screen::disconnect(screen);
}

TEST_F(DisplayBackendTest, DrawsEveryRefreshWhileAnAnimationRunsAndStopsAfterIt) {
    // Time moves by advance alone, so the box's place at each refresh is exact however slow the
    // machine is.
    auto clock = installVirtualClock();
    auto window = redWindow();
    auto box = View::create({0, 0, 20, 20});
    box->setBackgroundColor(Color::blueColor());
    window->addSubview(box);
    start();
    ASSERT_TRUE(frameDrawn());
    ASSERT_TRUE(settles());

    ViewAnimation::animateWithDuration(1.0, 0, {AnimationCurve::Linear}, [&] { box->setFrame({180, 0, 20, 20}); });
    EXPECT_TRUE(frameDrawn());
    for (double at : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(at);
        advance(clock, 0.25);
        ASSERT_TRUE(frameDrawn()) << "no model change, but the animation moves";
        // The box is 20 wide and its left edge goes from 0 to 180, so this is its centre: at 0.25
        // the box spans 45 to 65 and x is 55.
        const int x = static_cast<int>(10 + 180 * at);
        EXPECT_TRUE(uitest::closeTo(mainPixel(x, 10), kBlue));
    }
    // The clock stood at 0.75, so this brings it to 1.05, just past the end. The box then rests at
    // 180 to 200, with 190 in its middle.
    advance(clock, 0.3);
    EXPECT_TRUE(frameDrawn());
    EXPECT_TRUE(uitest::closeTo(mainPixel(190, 10), kBlue));
    EXPECT_TRUE(settles()) << "idle again once the animation is over";
}

// A wait must be seen to go on: a spinner on screen turns (a frame at each of its twelve steps a second, none in
// between), a hidden or stopped one costs no frame and no link.
TEST_F(DisplayBackendTest, ASpinnerOnScreenTurnsAndAHiddenOrStoppedOneDrawsNothing) {
    // The spinner's steps follow this clock, so a refresh without an advance falls within the same
    // step.
    auto clock = installVirtualClock();
    auto window = redWindow();
    auto panel = View::create({0, 0, 100, 100});
    window->addSubview(panel);
    auto spinner = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame({20, 20, 60, 60});
    panel->addSubview(spinner);
    start();
    spinner->startAnimating();
    ASSERT_TRUE(frameDrawn());
    // The whole frame as PNG bytes in a string, so that a set can tell different pictures apart.
    auto picture = [&] {
        const auto png = backend->lastFrame(Screen::mainScreen())->pngData();
        return std::string(reinterpret_cast<const char*>(png.bytes()), png.length());
    };
    // Holds the picture at the start; the eleven turns of the loop add the others to make twelve.
    std::set<std::string> seen{picture()};
    for (int step = 1; step < 12; ++step) {
        SCOPED_TRACE(step);
        advance(clock, 1.0 / 12);
        ASSERT_TRUE(frameDrawn()) << "the spinner moved on";
        seen.insert(picture());
        // The clock has not moved since the last refresh. Unlike an idle backend, this one keeps
        // its link after an unchanged frame, because the animation is still running.
        EXPECT_FALSE(frameDrawn()) << "nothing new within a step";
        EXPECT_TRUE(backend->isWaitingForFrame()) << "the link stays while it turns";
    }
    EXPECT_EQ(seen.size(), 12u) << "twelve different pictures in a turn";

    // The panel is hidden and not the spinner itself, so the backend has to notice that a parent
    // is out of sight. Hiding it costs one frame; the steps after it cost none.
    panel->setHidden(true);
    EXPECT_TRUE(frameDrawn());
    advance(clock, 1.0 / 12);
    EXPECT_FALSE(frameDrawn()) << "a hidden spinner does not turn";
    EXPECT_TRUE(settles());
    // Both changes come before the same refresh, so one frame shows the spinner again, already at
    // rest.
    panel->setHidden(false);
    spinner->stopAnimating();
    EXPECT_TRUE(frameDrawn());
    advance(clock, 1.0 / 12);
    EXPECT_FALSE(frameDrawn());
    EXPECT_TRUE(settles()) << "a stopped spinner keeps no link";
}

TEST_F(DisplayBackendTest, AScreenShowsItsVisibleWindowsWithTheKeyWindowInFront) {
    auto key = redWindow();
    auto label = View::create({20, 20, 40, 30});
    label->setBackgroundColor(Color::greenColor());
    key->addSubview(label);
    auto later = Window::create({100, 0, 100, 100});  // made after the key window, shown behind it
    later->setBackgroundColor(Color::blueColor());
    later->setHidden(false);
    auto hidden = Window::create({0, 0, 50, 50});
    hidden->setBackgroundColor(Color::whiteColor());
    // Narrowed to 150, the key window overlaps the later one from 100 to 150. Pixel 120 tests who
    // is in front, and 175 lies where the later window is alone.
    key->setFrame({0, 0, 150, 100});
    start();
    ASSERT_TRUE(frameDrawn());

    EXPECT_TRUE(uitest::closeTo(mainPixel(120, 50), kRed)) << "the key window covers the later one";
    EXPECT_TRUE(uitest::closeTo(mainPixel(175, 50), kBlue));
    EXPECT_TRUE(uitest::closeTo(mainPixel(10, 10), kRed)) << "a hidden window shows nothing";
    // Where the key window is, the screen is the key window's own picture, pixel for pixel.
    auto snapshot = key->snapshotImage(1);
    auto frame = backend->lastFrame(Screen::mainScreen());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 200);
    EXPECT_EQ(frame->height(), 100);
    // The key window sits at the origin and the snapshot is taken at the screen's scale of 1, so
    // the same x and y mean the same pixel in both. Columns from 150 on belong to the later window
    // and are left out.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) ASSERT_EQ(frame->pixelAt(x, y), snapshot->pixelAt(x, y)) << x << "," << y;

    // Hiding everything leaves the screen black.
    key->setHidden(true);
    later->setHidden(true);
    ASSERT_TRUE(frameDrawn());
    EXPECT_TRUE(uitest::closeTo(mainPixel(120, 50), kBlack));
}

TEST_F(DisplayBackendTest, WritesTheKeyWindowAfterTheNextChange) {
    testsupport::TemporaryDirectory directory;
    const std::string path = directory.file("shot.png");
    DisplayOptions options;
    options.screenshotPath = path;
    start(options);
    // A frame without a key window writes no file and leaves the request standing for a later
    // frame.
    ASSERT_TRUE(frameDrawn());
    EXPECT_FALSE(std::filesystem::exists(path)) << "no key window yet";

    // The 200 by 100 window becomes 400 by 200 pixels, and pixel (300, 150) read below is the
    // point (150, 75).
    Screen::mainScreen()->setScale(2);
    auto window = redWindow();
    ASSERT_TRUE(frameDrawn());
    ASSERT_TRUE(std::filesystem::exists(path));
    auto data = base::readFile(path);
    ASSERT_TRUE(data);
    auto written = Image::imageWithData(*data);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->width(), 400) << "at the screen's scale";
    EXPECT_TRUE(uitest::closeTo(uitest::unpack(written->pixelAt(300, 150)), kRed));

    // Once only.
    std::filesystem::remove(path);
    // The file was removed first, so its return after this change would show a second write.
    window->setBackgroundColor(Color::blueColor());
    ASSERT_TRUE(frameDrawn());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DisplayBackendTest, TheExternalDisplayConnectsOnceAWindowShowsAndGoesWithTheBackend) {
    DisplayOptions options;
    options.externalDisplaySize = Size{320, 180};
    start(options);
    ASSERT_TRUE(frameDrawn());
    EXPECT_EQ(Screen::screens().size(), 1u) << "nothing to mirror before a key window shows";

    auto window = redWindow();
    // The external screen is connected within this refresh, so it can be looked up straight after.
    ASSERT_TRUE(frameDrawn());
    ASSERT_EQ(Screen::screens().size(), 2u);
    auto external = backend->externalScreen();
    ASSERT_TRUE(external);
    EXPECT_EQ(external->bounds(), (Rect{0, 0, 320, 180}));
    EXPECT_EQ(external->availableModes(), (std::vector<ScreenMode>{ScreenMode::make(320, 180)}));

    // A window placed on it shows there, and not on the main screen.
    auto mirror = Window::create({0, 0, 320, 180});
    mirror->setScreen(external);
    mirror->setBackgroundColor(Color::blueColor());
    mirror->setHidden(false);
    ASSERT_TRUE(frameDrawn());
    auto externalFrame = backend->lastFrame(external);
    ASSERT_TRUE(externalFrame);
    EXPECT_EQ(externalFrame->width(), 320);
    EXPECT_TRUE(uitest::closeTo(uitest::unpack(externalFrame->pixelAt(160, 90)), kBlue));
    EXPECT_TRUE(uitest::closeTo(mainPixel(100, 50), kRed));

    // Stopping is enough to disconnect the external screen; the backend need not be destroyed.
    backend->stop();
    EXPECT_EQ(Screen::screens().size(), 1u);
}

// extract edits the vector it is given: it takes out its own options with their values and keeps
// the order of the others. From "--set a=b --headless x" it leaves "--set a=b x".
TEST(DisplayOptions, TakesItsOwnArgumentsAndLeavesTheRest) {
    // The later fields default to an option that was not given, so a row names no more than it
    // expects. Refused rows leave them alone, as they are not compared.
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        std::vector<std::string> rest;
        bool headless = false;
        std::optional<std::string> screenshot = std::nullopt;
        std::optional<Size> external = std::nullopt;
        std::optional<double> scale = std::nullopt;
    };
    // A value may follow as the next argument or after an equals sign, and a size takes a small or
    // a capital x. A number must be the whole value, so "2x" and "1280x720px" are refused, and
    // another option's name is not taken as a missing value.
    const std::vector<Case> cases = {
        {{}, true, {}},
        {{"--scale", "2", "x"}, true, {"x"}, false, std::nullopt, std::nullopt, 2.0},
        {{"--scale=1.5"}, true, {}, false, std::nullopt, std::nullopt, 1.5},
        {{"--scale"}, false, {}},
        {{"--scale", "0"}, false, {}},
        {{"--scale", "5"}, false, {}},
        {{"--scale", "2x"}, false, {}},
        {{"--scale", "nan"}, false, {}},
        {{"--set", "a=b", "--headless", "x"}, true, {"--set", "a=b", "x"}, true},
        {{"--screenshot", "out/a.png", "--set", "k=v"}, true, {"--set", "k=v"}, false, "out/a.png"},
        {{"--screenshot=s.png"}, true, {}, false, "s.png"},
        {{"--external-display", "1280x720"}, true, {}, false, std::nullopt, Size{1280, 720}},
        {{"--external-display=640X480", "--headless"}, true, {}, true, std::nullopt, Size{640, 480}},
        {{"--screenshot"}, false, {}},
        {{"--screenshot", "--headless"}, false, {}},
        {{"--screenshot="}, false, {}},
        {{"--headless=yes"}, false, {}},
        {{"--external-display"}, false, {}},
        {{"--external-display", "1280"}, false, {}},
        {{"--external-display", "0x720"}, false, {}},
        {{"--external-display", "-5x720"}, false, {}},
        {{"--external-display", "1280x720px"}, false, {}},
        {{"--external-display", "99999x720"}, false, {}},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& a : c.arguments) trace += a + " ";
        SCOPED_TRACE(trace);
        // A copy, because extract changes its argument and the original is needed to prove that a
        // refusal changed nothing.
        auto arguments = c.arguments;
        std::string error;
        auto options = DisplayOptions::extract(arguments, error);
        // Stops the test on a mismatch, so the options read further down are known to exist.
        ASSERT_EQ(options.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(arguments, c.arguments) << "a refused command line stays as it was";
            continue;
        }
        EXPECT_EQ(arguments, c.rest);
        EXPECT_EQ(options->headless, c.headless);
        EXPECT_EQ(options->screenshotPath, c.screenshot);
        EXPECT_EQ(options->externalDisplaySize, c.external);
        EXPECT_EQ(options->scale, c.scale);
    }
}

// The environment is passed in as a lookup function, so the cases need not touch the variables of
// the running process.
TEST(DisplayOptions, ADisplayIsThereWhenTheEnvironmentNamesOne) {
    struct Case {
        std::map<std::string, std::string> environment;
        bool available;
    };
    // A variable set to an empty text counts as not set, and naming a video driver for SDL is
    // enough without either display variable.
    const std::vector<Case> cases = {
        {{}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"SDL_VIDEODRIVER", "offscreen"}}, true},
        {{{"HOME", "/root"}}, false},
    };
    for (const auto& c : cases) {
        // Answers as getenv does, with null for a name that is not there. The pointer stays valid
        // because the case outlives the call.
        auto lookup = [&](const char* name) -> const char* {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(DisplayOptions::displayAvailable(lookup), c.available) << c.environment.size();
    }
}

// These backends are created but not started, so the fixture's own stays null and TearDown has
// nothing to stop.
TEST_F(DisplayBackendTest, HeadlessWhenAskedOrWithoutADisplay) {
    DisplayOptions options;
    options.headless = true;
    // Asking for headless decides the matter whether or not a display is named.
    EXPECT_TRUE(DisplayBackend::create(options)->isHeadless());
    // The tests run with no display named unless a test names one.
    if (!DisplayOptions::displayAvailable()) {
        // With default options the environment decides, so this is checked only where no display
        // is available.
        EXPECT_TRUE(DisplayBackend::create({})->isHeadless());
    }
}

}  // namespace
