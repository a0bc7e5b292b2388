// The desktop backend on a real X server (Xvfb, started per test program): the window opens at the screen's size,
// input pushed through SDL's queue reaches the views, the display shows the headless picture pixel for pixel, an
// idle window costs no CPU, and closing windows ends the application or the external screen.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VirtualDisplay.h"
#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/Timer.h"
#include "ui/Application.h"
#include "ui/ApplicationDelegate.h"
#include "ui/ApplicationMain.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/SDLDisplayBackend.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/TextFieldDelegate.h"
#include "ui/Transaction.h"
#include "ui/Window.h"

namespace {

using namespace ui;
using desktoptest::VirtualDisplay;
using desktoptest::XDisplayReader;
using desktoptest::XWindowInfo;

constexpr double kBound = 20;  // seconds: generous, for a loaded machine under the sanitizers
const char* const kTitle = "Desktop test";

class Actions : public base::Object {
public:
    void tapped() { ++taps; }
    int taps = 0;
};

class ReturnWatcher : public base::Object, public TextFieldDelegate {
public:
    bool textFieldShouldReturn(TextField&) override {
        ++returns;
        return true;
    }
    int returns = 0;
};

// Opens the backend when the application has launched, as a program's delegate would, and counts terminations.
class LaunchingDelegate : public ApplicationDelegate {
public:
    std::function<void()> launched;
    bool applicationDidFinishLaunchingWithOptions(Application&, const base::Dictionary&) override {
        launched();
        return true;
    }
    void applicationWillTerminate(Application&) override { ++terminations; }
    int terminations = 0;
};

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string reason;
        server = VirtualDisplay::start(1280, 1024, reason).release();
        if (!server) skipReason = new std::string(reason);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!server) GTEST_SKIP() << *skipReason;
        setenv("DISPLAY", server->name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        _bounds = Screen::mainScreen()->bounds();
        _scale = Screen::mainScreen()->scale();
        Screen::mainScreen()->setBounds({0, 0, 320, 240});
        Screen::mainScreen()->setScale(2);
        reader = std::make_unique<XDisplayReader>(server->name());
        ASSERT_TRUE(reader->isOpen());

        window = Window::create();
        window->setBackgroundColor(Color::rgba(0.2, 0.3, 0.4));
        actions = std::make_shared<Actions>();
        button = Button::create(ButtonType::System, {20, 20, 120, 44});
        button->setTitle("Sign in");
        button->setBackgroundColor(Color::whiteColor());
        button->addTarget(actions, base::Selector(&Actions::tapped), ControlEventTouchUpInside);
        window->addSubview(button);
        field = TextField::create({20, 90, 280, 36});
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setPlaceholder("User name");
        window->addSubview(field);
        auto label = Label::create({20, 150, 280, 30});
        label->setText("Grüße aus dem Fenster");
        label->setTextColor(Color::whiteColor());
        window->addSubview(label);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        if (backend) backend->stop();
        backend.reset();
        base::RunLoop::main().runOnce();
        Transaction::flush();
        Window::setKeyWindow(nullptr);
        Application::setSharedApplication(nullptr);
        if (server) {
            Screen::mainScreen()->setBounds(_bounds);
            Screen::mainScreen()->setScale(_scale);
        }
        unsetenv("DISPLAY");
    }

    // The desktop backend, started, with its first frame on the screen.
    void open(DisplayOptions options = {}) {
        options.title = kTitle;
        std::string error;
        backend = SDLDisplayBackend::create(options, error);
        ASSERT_TRUE(backend) << error;
        ASSERT_TRUE(backend->start());
        ASSERT_TRUE(pump([&] { return backend->frameCount() > 0 && reader->findWindow(kTitle).has_value(); }));
    }

    bool pump(const std::function<bool()>& until) { return base::RunLoop::main().runUntil(until, kBound); }

    std::uint32_t mainWindowID() { return backend->windowID(Screen::mainScreen()); }

    // SDL's events as the window system would send them, in the main window's coordinates (pixels).
    void pushClick(Point points) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = mainWindowID();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = static_cast<Sint32>(points.x * 2);
            event.button.y = static_cast<Sint32>(points.y * 2);
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
    }
    void pushText(const char* utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = mainWindowID();
        SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void pushKey(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = mainWindowID();
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void pushClose(std::uint32_t windowID) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowID;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // Whether the X display comes to show the key window's headless picture in that rectangle (points), pixel for
    // pixel.
    bool displayShows(const Rect& points) {
        auto shown = reader->findWindow(kTitle);
        if (!shown) return false;
        const int rx = static_cast<int>(points.x() * 2), ry = static_cast<int>(points.y() * 2);
        const int rw = static_cast<int>(points.width() * 2), rh = static_cast<int>(points.height() * 2);
        std::shared_ptr<Image> picture;
        return pump([&] {
            if (backend->isWaitingForFrame()) return false;
            picture = window->snapshotImage(2);
            auto pixels = reader->capture(shown->x + rx, shown->y + ry, rw, rh);
            if (!picture || pixels.size() != static_cast<std::size_t>(rw) * rh) return false;
            for (int y = 0; y < rh; ++y)
                for (int x = 0; x < rw; ++x)
                    if (pixels[static_cast<std::size_t>(y) * rw + x] != (picture->pixelAt(rx + x, ry + y) & 0xFFFFFFu))
                        return false;
            return true;
        });
    }

    static double cpuSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    static VirtualDisplay* server;
    static std::string* skipReason;

    std::unique_ptr<XDisplayReader> reader;
    std::shared_ptr<SDLDisplayBackend> backend;
    std::shared_ptr<Window> window;
    std::shared_ptr<Actions> actions;
    std::shared_ptr<Button> button;
    std::shared_ptr<TextField> field;

private:
    Rect _bounds;
    double _scale = 2;
};

VirtualDisplay* DesktopTest::server = nullptr;
std::string* DesktopTest::skipReason = nullptr;

TEST_F(DesktopTest, OpensAWindowOfTheScreensPixelsShowingTheHeadlessPicture) {
    open();
    auto shown = reader->findWindow(kTitle);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->viewable);
    EXPECT_EQ(shown->width, 640) << "320 points at scale 2";
    EXPECT_EQ(shown->height, 480);

    // The button, the field and the text, as the headless platform draws them, on the X display.
    EXPECT_TRUE(displayShows({20, 20, 280, 160})) << "the display differs from the headless render";
}

TEST_F(DesktopTest, AClickReachesTheButtonAndTypedTextTheField) {
    open();
    pushClick({80, 42});
    ASSERT_TRUE(pump([&] { return actions->taps == 1; }));

    auto watcher = std::make_shared<ReturnWatcher>();
    field->setDelegate(watcher);
    pushClick({160, 108});
    ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));
    pushText("Grüße, Ελλάδα");
    pushKey(SDLK_BACKSPACE);
    pushText("!");
    pushKey(SDLK_RETURN);
    ASSERT_TRUE(pump([&] { return watcher->returns == 1; }));
    EXPECT_EQ(field->text(), "Grüße, Ελλάδ!") << "text arrives as typed, and backspace takes one whole character";

    // The field's new text is on the screen.
    EXPECT_TRUE(displayShows(field->frame()));
}

TEST_F(DesktopTest, AnIdleWindowUsesNoProcessorTime) {
    open();
    ASSERT_TRUE(pump([&] { return !backend->isWaitingForFrame(); })) << "the backend keeps drawing an unchanged screen";
    const auto frames = backend->frameCount();
    const double before = cpuSeconds();
    // Five seconds of the main loop as an idle program runs it: sleeping in SDL's wait.
    base::RunLoop::main().runFor(5.0);
    const double used = cpuSeconds() - before;
    EXPECT_LT(used / 5.0, 0.01) << used << " s of processor time in 5 s";
    EXPECT_EQ(backend->frameCount(), frames);
}

TEST_F(DesktopTest, ClosingTheMainWindowEndsTheApplicationsMainLoopThroughTerminate) {
    int notifications = 0;
    auto observer = std::make_shared<Actions>();
    base::NotificationCenter::defaultCenter()->addObserver(observer, ApplicationWillTerminateNotification, nullptr,
                                                           [&](const base::Notification&) { ++notifications; });
    auto delegate = std::make_shared<LaunchingDelegate>();
    bool closed = false;
    delegate->launched = [&] {
        open();
        pushClose(mainWindowID());
        SDL_Event quit{};
        quit.type = SDL_QUIT;  // SDL's own request that follows the last window's close
        SDL_PushEvent(&quit);
        closed = true;
    };
    // Should the loop not end, this ends it and the test fails.
    bool timedOut = false;
    auto guard = base::Timer::scheduledTimer(kBound, false, [&](base::Timer&) {
        timedOut = true;
        base::RunLoop::main().stop();
    });
    EXPECT_EQ(ApplicationMain(nullptr, delegate), 0);
    guard->invalidate();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(timedOut) << "closing the window did not end the main loop";
    EXPECT_EQ(delegate->terminations, 1) << "terminated once for the close and the quit request";
    EXPECT_EQ(notifications, 1);
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(DesktopTest, TheExternalDisplayIsASecondWindowThatClosesWithItsScreen) {
    DisplayOptions options;
    options.externalDisplaySize = Size{320, 180};
    open(options);
    ASSERT_TRUE(pump([&] { return backend->externalScreen() != nullptr; }));
    auto external = backend->externalScreen();
    auto mirror = Window::create({0, 0, 320, 180});
    mirror->setScreen(external);
    mirror->setBackgroundColor(Color::rgba(0, 1, 0));
    mirror->setHidden(false);

    const std::string title = std::string(kTitle) + " (external display)";
    ASSERT_TRUE(pump([&] {
        auto shown = reader->findWindow(title);
        if (!shown || !shown->viewable) return false;
        auto pixels = reader->capture(shown->x + 160, shown->y + 90, 1, 1);
        return pixels.size() == 1 && pixels[0] == 0x00FF00u;
    })) << "the external screen's window shows the window placed on it";
    auto shown = reader->findWindow(title);
    EXPECT_EQ(shown->width, 320);
    EXPECT_EQ(shown->height, 180);

    pushClose(backend->windowID(external));
    ASSERT_TRUE(pump([&] { return Screen::screens().size() == 1 && !reader->findWindow(title); }));
    EXPECT_TRUE(reader->findWindow(kTitle)) << "the main window stays";
}

}  // namespace
