// What every display backend does the same way, run against each: the headless one (its kept frames) and the
// desktop one on a real X server (Xvfb; the screen's pixels as a person would see them). A screen shows its windows
// at its size, the key window in front over black; a change is drawn and then nothing waits; a second screen shows
// while it is connected and goes when it is closed, twice over; stopping is harmless twice and a backend starts
// again, or gives way to another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "VirtualDisplay.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Color.h"
#include "platform/desktop/DisplayBackend.h"
#include "platform/desktop/DisplayOptions.h"
#include "platform/desktop/HeadlessDisplayBackend.h"
#include "platform/graphics/Image.h"
#include "platform/desktop/SDLDisplayBackend.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;

constexpr double kBound = 20;  // seconds: generous, for a loaded machine under the sanitizers
const char* const kTitle = "Backend contract";

// What a screen shows: its size in pixels and its pixels as 0xRRGGBB, rows from the top; empty when it shows
// nothing.
struct Shown {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Shown pixelsOf(const Image& image) {
    Shown shown{image.width(), image.height(), {}};
    shown.pixels.reserve(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) shown.pixels.push_back(image.pixelAt(x, y) & 0xFFFFFFu);
    return shown;
}

// The headless backend: a screen shows its last kept frame; a screen closes as the platform disconnects it.
struct HeadlessKind {
    static constexpr bool kNeedsDisplay = false;
    std::shared_ptr<DisplayBackend> make(const DisplayOptions& options, std::string&) {
        return HeadlessDisplayBackend::create(options);
    }
    Shown shown(DisplayBackend& backend, const std::shared_ptr<Screen>& screen) {
        auto frame = static_cast<HeadlessDisplayBackend&>(backend).lastFrame(screen);
        return frame ? pixelsOf(*frame) : Shown{};
    }
    void close(DisplayBackend&, const std::shared_ptr<Screen>& screen) { Screen::disconnect(screen); }
};

// The desktop backend: a screen shows what the X server shows in its window; a screen closes as a person closes
// its window.
struct DesktopKind {
    static constexpr bool kNeedsDisplay = true;
    std::shared_ptr<DisplayBackend> make(const DisplayOptions& options, std::string& error) {
        return SDLDisplayBackend::create(options, error);
    }
    Shown shown(DisplayBackend&, const std::shared_ptr<Screen>& screen) {
        desktoptest::XDisplayReader reader(std::getenv("DISPLAY"));
        const std::string title = screen == Screen::mainScreen() ? kTitle : std::string(kTitle) + " (external display)";
        auto window = reader.findWindow(title);
        if (!window || !window->viewable) return {};
        Shown shown{window->width, window->height, reader.capture(window->x, window->y, window->width, window->height)};
        if (shown.pixels.size() != static_cast<std::size_t>(shown.width) * shown.height) return {};
        return shown;
    }
    void close(DisplayBackend& backend, const std::shared_ptr<Screen>& screen) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = static_cast<SDLDisplayBackend&>(backend).windowID(screen);
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
};

template <typename Kind>
class DisplayBackendContract : public ::testing::Test {
protected:
    void SetUp() override {
        _bounds = Screen::mainScreen()->bounds();
        _scale = Screen::mainScreen()->scale();
        if (Kind::kNeedsDisplay) {
            std::string reason;
            auto* server = desktoptest::VirtualDisplay::shared(reason);
            if (!server) GTEST_SKIP() << reason;
            setenv("DISPLAY", server->name().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
        }
        Screen::mainScreen()->setBounds({0, 0, 200, 150});
        Screen::mainScreen()->setScale(1);
    }
    void TearDown() override {
        for (auto& backend : backends) backend->stop();
        backends.clear();
        base::RunLoop::main().runOnce();
        Transaction::flush();
        Window::setKeyWindow(nullptr);
        windows.clear();
        Screen::mainScreen()->setBounds(_bounds);
        Screen::mainScreen()->setScale(_scale);
        if (Kind::kNeedsDisplay) unsetenv("DISPLAY");
    }

    std::shared_ptr<DisplayBackend> start(DisplayOptions options = {}) {
        options.title = kTitle;
        options.scale = 1;
        std::string error;
        auto backend = kind.make(options, error);
        EXPECT_TRUE(backend) << error;
        if (!backend) return nullptr;
        EXPECT_TRUE(backend->start());
        backends.push_back(backend);
        return backend;
    }
    std::shared_ptr<Window> window(const Rect& frame, const Color& colour, bool key = false) {
        auto made = Window::create(frame);
        made->setBackgroundColor(colour);
        if (key) made->makeKeyAndVisible();
        else made->setHidden(false);
        windows.push_back(made);
        return made;
    }
    bool pump(const std::function<bool()>& until) { return base::RunLoop::main().runUntil(until, kBound); }
    // Pumps until the screen shows what the backend composes of it, pixel for pixel, with no frame pending.
    bool showsComposed(DisplayBackend& backend, const std::shared_ptr<Screen>& screen, Shown& shown) {
        return pump([&] {
            if (backend.isWaitingForFrame()) return false;
            auto composed = DisplayBackend::composeScreen(screen);
            shown = kind.shown(backend, screen);
            return composed && !shown.empty() && shown.pixels == pixelsOf(*composed).pixels;
        });
    }

    Kind kind;
    std::vector<std::shared_ptr<DisplayBackend>> backends;
    std::vector<std::shared_ptr<Window>> windows;

private:
    Rect _bounds;
    double _scale = 1;
};

using Kinds = ::testing::Types<HeadlessKind, DesktopKind>;
class KindNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, HeadlessKind> ? "Headless" : "Desktop";
    }
};
TYPED_TEST_SUITE(DisplayBackendContract, Kinds, KindNames);

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0x000000, kWhite = 0xFFFFFF;

TYPED_TEST(DisplayBackendContract, AScreenShowsItsWindowsAtItsSizeTheKeyWindowInFrontOverBlack) {
    this->window({0, 0, 120, 150}, Color::redColor());
    auto key = this->window({40, 30, 80, 60}, Color::blueColor(), true);
    // Newer than the key window, yet behind it.
    this->window({100, 70, 60, 60}, Color::greenColor());
    this->window({0, 0, 200, 150}, Color::whiteColor())->setHidden(true);
    auto backend = this->start();
    ASSERT_TRUE(backend);
    Shown shown;
    ASSERT_TRUE(this->showsComposed(*backend, Screen::mainScreen(), shown));
    EXPECT_EQ(shown.width, 200);
    EXPECT_EQ(shown.height, 150);
    EXPECT_EQ(shown.at(10, 10), kRed);
    EXPECT_EQ(shown.at(60, 50), kBlue);
    EXPECT_EQ(shown.at(110, 80), kBlue) << "the key window in front of a newer one";
    EXPECT_EQ(shown.at(150, 120), kGreen);
    EXPECT_EQ(shown.at(190, 10), kBlack) << "no window there, and the hidden one not shown";
}

TYPED_TEST(DisplayBackendContract, AChangeIsDrawnAndThenNothingWaits) {
    auto key = this->window({0, 0, 200, 150}, Color::blueColor(), true);
    auto box = View::create({20, 20, 40, 40});
    box->setBackgroundColor(Color::redColor());
    key->addSubview(box);
    auto backend = this->start();
    ASSERT_TRUE(backend);
    Shown shown;
    ASSERT_TRUE(this->showsComposed(*backend, Screen::mainScreen(), shown));
    ASSERT_EQ(shown.at(30, 30), kRed);
    box->setBackgroundColor(Color::whiteColor());
    box->setFrame({100, 60, 40, 40});
    ASSERT_TRUE(this->showsComposed(*backend, Screen::mainScreen(), shown));
    EXPECT_EQ(shown.at(30, 30), kBlue);
    EXPECT_EQ(shown.at(110, 70), kWhite);
    // Idle: no link waits, and turns of the loop draw nothing.
    ASSERT_TRUE(this->pump([&] { return !backend->isWaitingForFrame(); }));
    const auto frames = backend->frameCount();
    for (int i = 0; i < 20; ++i) base::RunLoop::main().runOnce();
    EXPECT_EQ(backend->frameCount(), frames);
    EXPECT_FALSE(backend->isWaitingForFrame());
}

TYPED_TEST(DisplayBackendContract, ASecondScreenShowsWhileConnectedAndGoesWhenClosedTwice) {
    this->window({0, 0, 200, 150}, Color::blueColor(), true);
    DisplayOptions options;
    options.externalDisplaySize = Size{120, 90};
    auto backend = this->start(options);
    ASSERT_TRUE(backend);
    ASSERT_TRUE(this->pump([&] { return backend->externalScreen() != nullptr; }));
    const auto external = backend->externalScreen();
    auto there = this->window({0, 0, 120, 90}, Color::greenColor());
    there->setScreen(external);
    Shown shown;
    ASSERT_TRUE(this->showsComposed(*backend, external, shown));
    EXPECT_EQ(shown.width, 120);
    EXPECT_EQ(shown.height, 90);
    EXPECT_EQ(shown.at(60, 45), kGreen);

    // Closed twice before the backend draws again, as a person's second click on a closing window.
    this->kind.close(*backend, external);
    this->kind.close(*backend, external);
    EXPECT_TRUE(this->pump([&] { return this->kind.shown(*backend, external).empty(); }));
    const auto screens = Screen::screens();
    EXPECT_EQ(std::count(screens.begin(), screens.end(), external), 0);
    EXPECT_EQ(backend->externalScreen(), nullptr) << "the option's screen is no longer connected";
    // Nor is it connected again by the frames that follow.
    this->windows.front()->setBackgroundColor(Color::whiteColor());
    ASSERT_TRUE(this->showsComposed(*backend, Screen::mainScreen(), shown));
    EXPECT_EQ(Screen::screens().size(), 1u);
    EXPECT_EQ(backend->externalScreen(), nullptr);
    // The main screen goes on showing, and a change on it.
    this->windows.front()->setBackgroundColor(Color::redColor());
    ASSERT_TRUE(this->showsComposed(*backend, Screen::mainScreen(), shown));
    EXPECT_EQ(shown.at(100, 75), kRed);
    EXPECT_TRUE(backend->isStarted());
}

TYPED_TEST(DisplayBackendContract, StoppingTwiceIsHarmlessAndABackendStartsAgainOrGivesWayToAnother) {
    auto key = this->window({0, 0, 200, 150}, Color::blueColor(), true);
    auto backend = this->start();
    ASSERT_TRUE(backend);
    Shown shown;
    ASSERT_TRUE(this->showsComposed(*backend, Screen::mainScreen(), shown));
    backend->stop();
    backend->stop();
    EXPECT_FALSE(backend->isStarted());
    EXPECT_FALSE(backend->isWaitingForFrame());
    EXPECT_TRUE(this->pump([&] { return this->kind.shown(*backend, Screen::mainScreen()).empty(); }));
    // Stopped, a change draws nothing.
    const auto frames = backend->frameCount();
    key->setBackgroundColor(Color::redColor());
    for (int i = 0; i < 20; ++i) base::RunLoop::main().runOnce();
    EXPECT_EQ(backend->frameCount(), frames);
    EXPECT_FALSE(backend->isWaitingForFrame());

    ASSERT_TRUE(backend->start());
    ASSERT_TRUE(this->showsComposed(*backend, Screen::mainScreen(), shown));
    EXPECT_EQ(shown.at(100, 75), kRed);

    // Another backend of the kind takes over the screens; the first stops.
    auto other = this->start();
    ASSERT_TRUE(other);
    EXPECT_FALSE(backend->isStarted());
    key->setBackgroundColor(Color::greenColor());
    ASSERT_TRUE(this->showsComposed(*other, Screen::mainScreen(), shown));
    EXPECT_EQ(shown.at(100, 75), kGreen);
}

}  // namespace
