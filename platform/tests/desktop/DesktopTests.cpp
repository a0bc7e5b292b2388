// The desktop backend on a real X server (Xvfb, started per test program): the window opens at the screen's size,
// input pushed through SDL's queue reaches the views, the display shows the headless picture pixel for pixel, an
// idle window costs no CPU, and closing windows ends the application or the external screen. What a person does
// with the mouse and the keyboard goes through the X server (XTest): the wheel, a click on a window not in front,
// Tab, the caret keys and the clipboard, Return and Escape on alerts, Control-Q; and the window resized or drawn
// at another scale shows what a fresh headless render at that size and scale does.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VirtualDisplay.h"
#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/desktop/SDLDesktopDensity.h"
#include "platform/desktop/SDLDisplayBackend.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;
using desktoptest::Hands;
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

// Counts the events that pass through sendEvent without touches: the keyboard's.
class WatchingApplication : public Application {
public:
    static std::shared_ptr<WatchingApplication> create() {
        return std::shared_ptr<WatchingApplication>(new WatchingApplication);
    }
    void sendEvent(const Event& event) override {
        if (event.allTouches().empty()) ++keyboardEvents;
        Application::sendEvent(event);
    }
    int keyboardEvents = 0;
};

// Records the key commands that reach it.
class KeyView : public View {
public:
    static std::shared_ptr<KeyView> create(const Rect& frame) {
        auto view = std::shared_ptr<KeyView>(new KeyView);
        view->initWithFrame(frame);
        return view;
    }
    bool pressKey(KeyCommand key) override {
        keys.push_back(key);
        return true;
    }
    std::vector<KeyCommand> keys;

private:
    KeyView() = default;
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

// Asks the user before a quit the user asked for, and ends the application itself once they answer.
class AskingDelegate : public LaunchingDelegate {
public:
    std::function<void()> asked;
    bool applicationShouldTerminate(Application&) override {
        ++asks;
        asked();
        return false;
    }
    int asks = 0;
};

class DesktopTest : public ::testing::Test {
protected:
    // The test program's one X server, also when the tests repeat.
    static void SetUpTestSuite() {
        static std::string reason;
        server = VirtualDisplay::shared(reason);
        skipReason = &reason;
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
    // The application's main loop with the delegate; true when it did not end by itself within the bound (a
    // guard ended it, and the test fails).
    static bool runApplicationMain(const std::shared_ptr<ApplicationDelegate>& delegate) {
        bool timedOut = false;
        auto guard = base::Timer::scheduledTimer(kBound, false, [&](base::Timer&) {
            timedOut = true;
            base::RunLoop::main().stop();
        });
        EXPECT_EQ(ApplicationMain(nullptr, delegate), 0);
        guard->invalidate();
        return timedOut;
    }

    // Where a point of a view lies on the X screen, in pixels.
    std::pair<int, int> onScreen(const std::shared_ptr<View>& view, Point point) {
        auto shown = reader->findWindow(kTitle);
        const Point p = view->convertPointToView(point, nullptr);
        const double scale = Screen::mainScreen()->scale();
        return {shown->x + static_cast<int>(p.x * scale), shown->y + static_cast<int>(p.y * scale)};
    }
    std::pair<int, int> centreOnScreen(const std::shared_ptr<View>& view) {
        return onScreen(view, view->bounds().center());
    }
    // The window's pixels on the X display equal the headless picture of the window at the screen's scale.
    bool displayShowsWholeWindow() {
        return pump([&] {
            auto shown = reader->findWindow(kTitle);
            if (!shown || backend->isWaitingForFrame()) return false;
            const double scale = Screen::mainScreen()->scale();
            auto picture = window->snapshotImage(scale);
            if (!picture || picture->width() != shown->width || picture->height() != shown->height) return false;
            auto pixels = reader->capture(shown->x, shown->y, shown->width, shown->height);
            if (pixels.size() != static_cast<std::size_t>(shown->width) * shown->height) return false;
            for (int y = 0; y < shown->height; ++y)
                for (int x = 0; x < shown->width; ++x)
                    if (pixels[static_cast<std::size_t>(y) * shown->width + x] != (picture->pixelAt(x, y) & 0xFFFFFFu))
                        return false;
            return true;
        });
    }

    // The window's views that keep are drawn again in a fresh window of that size, made by fill, headless.
    std::shared_ptr<Image> freshRender(Size size, const std::function<void(const std::shared_ptr<Window>&)>& fill,
                                       const std::function<bool(const std::shared_ptr<View>&)>& keep) {
        auto fresh = Window::create({0, 0, size.width, size.height});
        fresh->setBackgroundColor(window->backgroundColor());
        for (const auto& view : window->subviews())
            if (!keep(view)) view->setHidden(true);
        fill(fresh);
        fresh->setHidden(false);  // a hidden window draws nothing
        Transaction::flush();
        auto picture = fresh->snapshotImage(Screen::mainScreen()->scale());
        fresh->setHidden(true);
        return picture;
    }
    // The window shows the picture pixel for pixel once no frame is pending; how many pixels differ in the end.
    bool windowShows(const Image& expected, std::size_t& differing) {
        const int width = expected.width(), height = expected.height();
        return pump([&] {
            auto placed = reader->findWindow(kTitle);
            if (!placed || placed->width != width || placed->height != height || backend->isWaitingForFrame())
                return false;
            auto pixels = reader->capture(placed->x, placed->y, width, height);
            if (pixels.size() != static_cast<std::size_t>(width) * height) return false;
            differing = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (pixels[static_cast<std::size_t>(y) * width + x] != (expected.pixelAt(x, y) & 0xFFFFFFu)) ++differing;
            return differing == 0;
        });
    }

    // Opened from one pixel a point, the window of the 320 x 240 point screen draws two, the headless picture
    // at that scale.
    void expectTwoPixelsAPoint(DisplayOptions options = {}) {
        Screen::mainScreen()->setScale(1);
        open(options);
        EXPECT_EQ(Screen::mainScreen()->scale(), 2);
        auto shown = reader->findWindow(kTitle);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, 640);
        EXPECT_EQ(shown->height, 480);
        EXPECT_TRUE(displayShowsWholeWindow());
    }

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
    // A key's press (or its release), without the text input the window system may add.
    void pushKey(SDL_Keycode key, bool down = true) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = mainWindowID();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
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

// Typed through the window system as a person types: blanks, capitals and punctuation all arrive, in order.
TEST_F(DesktopTest, TypedSentencesArriveWholeThroughTheWindowSystem) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    open();
    hands.focus(reader->findWindow(kTitle)->id);
    pushClick({160, 108});
    ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));
    const std::string sentence = "No acute cardiopulmonary abnormality. Doe* (2 x 3 cm)";
    hands.type(sentence);
    ASSERT_TRUE(pump([&] { return field->text().size() >= sentence.size(); })) << field->text();
    EXPECT_EQ(field->text(), sentence);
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
    const bool timedOut = runApplicationMain(delegate);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(timedOut) << "closing the window did not end the main loop";
    EXPECT_EQ(delegate->terminations, 1) << "terminated once for the close and the quit request";
    EXPECT_EQ(notifications, 1);
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(DesktopTest, ADelegateThatAsksFirstKeepsTheApplicationUntilItEndsItself) {
    auto delegate = std::make_shared<AskingDelegate>();
    delegate->launched = [&] {
        open();
        pushClose(mainWindowID());
    };
    int terminationsWhenAsked = -1;
    delegate->asked = [&] {
        terminationsWhenAsked = delegate->terminations;
        // The user's answer comes in a later pass.
        base::RunLoop::main().post([] { Application::sharedApplication()->terminate(); });
    };
    EXPECT_FALSE(runApplicationMain(delegate));
    EXPECT_EQ(delegate->asks, 1);
    EXPECT_EQ(terminationsWhenAsked, 0) << "the close itself did not end it";
    EXPECT_EQ(delegate->terminations, 1);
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
    // Beside the main window (320 x 240 at scale 2, centred) there is no room on the 1280-pixel screen: it moves in.
    EXPECT_TRUE(pump([&] {
        shown = reader->findWindow(title);
        return shown && shown->x >= 0 && shown->x + shown->width <= 1280;
    })) << "the external window opened partly off the screen, at x " << shown->x;

    pushClose(backend->windowID(external));
    ASSERT_TRUE(pump([&] { return Screen::screens().size() == 1 && !reader->findWindow(title); }));
    EXPECT_TRUE(reader->findWindow(kTitle)) << "the main window stays";
}

// A window manager's decorations count: the external display's window, frame and all, stays on the desktop.
TEST_F(DesktopTest, TheExternalDisplaysWindowAndItsFrameStayOnTheDesktop) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    open();
    constexpr int kLeft = 3, kRight = 5, kTop = 20, kBottom = 3;
    hands.setFrameExtents(reader->findWindow(kTitle)->id, kLeft, kRight, kTop, kBottom);
    ASSERT_TRUE(pump([&] {
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(backend->sdlWindow(Screen::mainScreen()), &top, &left, &bottom, &right);
        return right == kRight;
    })) << "SDL heard of the main window's frame";
    auto external = Screen::create({{0, 0}, {320, 180}}, 1.0);
    Screen::connect(external);
    auto mirror = Window::create({0, 0, 320, 180});
    mirror->setScreen(external);
    mirror->setHidden(false);
    const std::string title = std::string(kTitle) + " (external display)";
    std::optional<XWindowInfo> shown;
    ASSERT_TRUE(pump([&] {
        shown = reader->findWindow(title);
        return shown && shown->viewable;
    }));
    EXPECT_GE(shown->x - kLeft, 0);
    EXPECT_LE(shown->x + shown->width + kRight, 1280) << "the frame ends past the desktop's edge";
    EXPECT_GE(shown->y - kTop, 0);
    Screen::disconnect(external);
    ASSERT_TRUE(pump([&] { return !reader->findWindow(title); }));
}

// A wheel notch scrolls the list under the pointer and taps nothing, neither a row nor an alert's button.
TEST_F(DesktopTest, TheWheelScrollsTheListUnderItAndTapsNothing) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    auto list = ScrollView::create({0, 0, 320, 240});
    list->setContentSize({320, 2000});
    auto row = Button::create(ButtonType::System, {0, 0, 320, 2000});
    row->addTarget(actions, base::Selector(&Actions::tapped), ControlEventTouchUpInside);
    list->addSubview(row);
    window->addSubview(list);
    open();
    const auto [x, y] = centreOnScreen(list);
    hands.wheel(x, y, -1);  // towards the person: the list moves on
    ASSERT_TRUE(pump([&] { return list->contentOffset().y == ScrollView::kWheelStep; })) << list->contentOffset().y;
    hands.wheel(x, y, 1);
    ASSERT_TRUE(pump([&] { return list->contentOffset().y == 0; }));
    EXPECT_EQ(actions->taps, 0) << "the wheel tapped the row";

    // Over an alert's only button.
    auto root = ViewController::create();
    window->setRootViewController(root);
    int answered = 0;
    auto alert = AlertController::alertControllerWithTitle("Unable to contact server", std::nullopt,
                                                          AlertControllerStyle::Alert);
    alert->addAction(AlertAction::actionWithTitle("OK", AlertActionStyle::Cancel, [&](AlertAction&) { ++answered; }));
    root->presentViewController(alert, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(displayShows({0, 0, 320, 240}));
    const auto [bx, by] = centreOnScreen(alert->buttonForAction(0));
    hands.wheel(bx, by, 1);
    hands.wheel(bx, by, -1);
    hands.moveTo(bx + 1, by);
    // The pointer's move comes after the wheel's events, so once it is seen the wheel's have been handled.
    ASSERT_TRUE(pump([&] { return !backend->isWaitingForFrame(); }));
    base::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(answered, 0) << "the wheel answered the alert";
    EXPECT_EQ(root->presentedViewController(), alert);
}

// The click that brings the window to the front (from another program) acts, as in any desktop program.
TEST_F(DesktopTest, TheClickThatFocusesTheWindowActs) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    open();
    auto shown = reader->findWindow(kTitle);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto [x, y] = centreOnScreen(button);
        ASSERT_TRUE(hands.focusAwayThenClick(shown->id, x, y));
        ASSERT_TRUE(pump([&] { return actions->taps == attempt; })) << "click " << attempt << " after a focus change";
    }
}

// Tab and Shift-Tab go round the fields; the caret keys and Control-A, -C, -X, -V edit through the desktop's
// clipboard, a password field never gives its text to it; every key passes through the application's sendEvent.
TEST_F(DesktopTest, TheKeyboardMovesBetweenFieldsEditsAndUsesTheClipboard) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    auto application = WatchingApplication::create();
    Application::setSharedApplication(application);
    auto secret = TextField::create({20, 190, 280, 36});
    secret->setSecureTextEntry(true);
    window->addSubview(secret);
    open();
    hands.focus(reader->findWindow(kTitle)->id);
    const auto [fx, fy] = centreOnScreen(field);
    hands.click(fx, fy);
    ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));

    hands.key("Tab");
    ASSERT_TRUE(pump([&] { return secret->isFirstResponder(); })) << "Tab goes to the next field";
    hands.key("Tab");
    ASSERT_TRUE(pump([&] { return field->isFirstResponder(); })) << "and round to the first";
    hands.key("Tab", false, true);
    ASSERT_TRUE(pump([&] { return secret->isFirstResponder(); })) << "Shift-Tab goes back";
    hands.key("Tab", false, true);
    ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));

    ASSERT_EQ(SDL_SetClipboardText("reader"), 0) << SDL_GetError();
    hands.key("v", true);
    ASSERT_TRUE(pump([&] { return field->text() == "reader"; })) << field->text();
    hands.key("Home");
    hands.key("Right", false, true);
    hands.key("Right", false, true);
    hands.key("x", true);  // "re" to the clipboard
    ASSERT_TRUE(pump([&] { return field->text() == "ader"; })) << field->text();
    hands.key("End");
    hands.key("v", true);
    ASSERT_TRUE(pump([&] { return field->text() == "aderre"; })) << field->text();
    hands.key("a", true);
    hands.key("c", true);
    ASSERT_TRUE(pump([&] {
        char* text = SDL_GetClipboardText();
        const bool copied = text && std::string(text) == "aderre";
        SDL_free(text);
        return copied;
    }));

    hands.key("Tab");
    ASSERT_TRUE(pump([&] { return secret->isFirstResponder(); }));
    hands.type("pw");
    hands.key("a", true);
    hands.key("c", true);
    hands.key("x", true);
    hands.key("End");  // seen after the copies and the cut
    ASSERT_TRUE(pump([&] { return secret->caretOffset() == 2 && secret->selectionStart() == 2; }));
    EXPECT_EQ(secret->text(), "pw") << "a password field cut its text";
    char* text = SDL_GetClipboardText();
    EXPECT_EQ(std::string(text ? text : ""), "aderre") << "a password field copied its text";
    SDL_free(text);
    EXPECT_GE(application->keyboardEvents, 16) << "keys that did not pass through sendEvent";
}

// Return answers an alert's preferred (or only) button, Escape its cancel button; Escape on a presented screen
// taps its "Cancel".
TEST_F(DesktopTest, ReturnAndEscapeAnswerAlerts) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    auto root = ViewController::create();
    window->setRootViewController(root);
    open();
    hands.focus(reader->findWindow(kTitle)->id);
    struct Case {
        const char* key;
        std::vector<AlertActionStyle> styles;
        int preferred;  // -1: none
        int answer;     // the action the key taps; -1: none
    };
    for (const Case& c : {Case{"Return", {AlertActionStyle::Cancel}, -1, 0},
                          Case{"Escape", {AlertActionStyle::Cancel}, -1, 0},
                          Case{"Return", {AlertActionStyle::Cancel, AlertActionStyle::Default}, 1, 1},
                          Case{"Escape", {AlertActionStyle::Cancel, AlertActionStyle::Default}, 1, 0},
                          Case{"Escape", {AlertActionStyle::Default}, -1, -1},
                          Case{"Return", {AlertActionStyle::Cancel, AlertActionStyle::Default}, -1, -1}}) {
        SCOPED_TRACE(std::string(c.key) + " with " + std::to_string(c.styles.size()) + " buttons");
        std::vector<int> tapped;
        auto alert = AlertController::alertControllerWithTitle("Question", std::nullopt, AlertControllerStyle::Alert);
        for (std::size_t i = 0; i < c.styles.size(); ++i)
            alert->addAction(AlertAction::actionWithTitle("Button " + std::to_string(i), c.styles[i],
                                                          [&tapped, i](AlertAction&) { tapped.push_back(int(i)); }));
        if (c.preferred >= 0) alert->setPreferredAction(alert->actions()[static_cast<std::size_t>(c.preferred)]);
        root->presentViewController(alert, false);
        hands.key(c.key);
        if (c.answer >= 0) {
            ASSERT_TRUE(pump([&] { return !tapped.empty(); }));
            EXPECT_EQ(tapped, std::vector<int>{c.answer});
            EXPECT_EQ(root->presentedViewController(), nullptr);
        } else {
            hands.key("End");  // a key the alert ignores, seen after the one under test
            base::RunLoop::main().runUntil([] { return false; }, 0.3);
            EXPECT_TRUE(tapped.empty());
            EXPECT_EQ(root->presentedViewController(), alert);
            root->dismissViewControllerAnimated(false);
        }
    }
}

// Without a field in focus the viewer's keys are commands for the view under the pointer; a field keeps them;
// Escape dismisses a popover before anything else.
TEST_F(DesktopTest, KeysOutsideAFieldGoToTheViewUnderThePointerAndEscapeDismissesAPopover) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    auto root = ViewController::create();
    window->setRootViewController(root);
    auto keys = KeyView::create({0, 0, 320, 240});
    root->view()->addSubview(keys);
    auto input = TextField::create({20, 20, 280, 36});
    root->view()->addSubview(input);
    open();
    hands.focus(reader->findWindow(kTitle)->id);
    const auto [x, y] = onScreen(keys, {160, 200});
    hands.moveTo(x, y);
    using K = KeyCommand;
    const std::vector<std::pair<const char*, K>> presses = {
        {"Up", K::Up},     {"Down", K::Down},      {"Prior", K::PageUp},  {"Next", K::PageDown},
        {"Home", K::Home}, {"End", K::End},        {"Delete", K::Delete}, {"BackSpace", K::Delete},
        {"Escape", K::Escape}};
    std::vector<K> expected;
    for (const auto& [name, key] : presses) {
        hands.key(name);
        expected.push_back(key);
    }
    ASSERT_TRUE(pump([&] { return keys->keys.size() >= expected.size(); }));
    EXPECT_EQ(keys->keys, expected);

    // A field in focus keeps them (its caret moves), and Escape still reaches the view.
    const auto [fx, fy] = centreOnScreen(input);
    hands.click(fx, fy);
    ASSERT_TRUE(pump([&] { return input->isFirstResponder(); }));
    hands.moveTo(x, y);
    for (const char* name : {"Up", "Home", "Delete", "Escape"}) hands.key(name);
    ASSERT_TRUE(pump([&] { return keys->keys.size() > expected.size(); }));
    EXPECT_EQ(keys->keys.back(), K::Escape);
    EXPECT_EQ(keys->keys.size(), expected.size() + 1);
    input->resignFirstResponder();

    auto popover = ViewController::create();
    popover->setModalPresentationStyle(ModalPresentationStyle::Popover);
    root->presentViewController(popover, false);
    ASSERT_EQ(root->presentedViewController(), popover);
    keys->keys.clear();
    hands.key("Escape");
    ASSERT_TRUE(pump([&] { return root->presentedViewController() == nullptr; })) << "the popover stayed";
    hands.key("Up");  // seen after the Escape
    ASSERT_TRUE(pump([&] { return !keys->keys.empty(); }));
    EXPECT_EQ(keys->keys, std::vector<K>{K::Up}) << "the Escape that closed the popover went on";
}

// Escape takes one thing away at a time, from the top: what was raised over the screen on top (the viewer's menu),
// then a popover, then the presented screen's Cancel, and only then the view under the pointer; each press leaves
// what lies below as it is.
TEST_F(DesktopTest, EscapeClosesWhatLiesOnTopFirstThenThePopoverThenTheScreensCancel) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    auto root = ViewController::create();
    window->setRootViewController(root);
    auto rootKeys = KeyView::create({0, 0, 320, 240});
    root->view()->addSubview(rootKeys);
    // The presented screen: its bar's Cancel, and a view of its own under the pointer that takes keys too.
    auto screen = ViewController::create();
    int cancelled = 0;
    auto cancel = BarButtonItem::create("Cancel", BarButtonItemStyle::Plain, actions, base::Selector(&Actions::tapped));
    auto bar = NavigationBar::create({0, 0, 320, 44});
    auto item = NavigationItem::create();
    item->setLeftBarButtonItem(cancel);
    bar->pushNavigationItem(item, false);
    screen->view()->addSubview(bar);
    auto screenKeys = KeyView::create({0, 44, 320, 196});
    screen->view()->addSubview(screenKeys);
    root->presentViewController(screen, false);
    // A popover with a bar of its own: Escape dismisses it rather than tap its Done.
    auto popover = ViewController::create();
    popover->setModalPresentationStyle(ModalPresentationStyle::Popover);
    auto popoverActions = std::make_shared<Actions>();
    auto popoverBar = NavigationBar::create({0, 0, 200, 44});
    auto popoverItem = NavigationItem::create();
    popoverItem->setRightBarButtonItem(
        BarButtonItem::create("Done", BarButtonItemStyle::Plain, popoverActions, base::Selector(&Actions::tapped)));
    popoverBar->pushNavigationItem(popoverItem, false);
    popover->view()->addSubview(popoverBar);
    screen->presentViewController(popover, false);
    // Raised over all of it, as the viewer's menu is: it takes Escape while it is open.
    auto panel = KeyView::create({200, 44, 120, 120});
    window->addSubview(panel);
    open();
    hands.focus(reader->findWindow(kTitle)->id);
    const auto [x, y] = onScreen(screenKeys, {60, 150});
    hands.moveTo(x, y);
    const int tapsBefore = actions->taps;
    auto stillThere = [&](bool popoverShown) {
        EXPECT_EQ(screen->presentedViewController() == popover, popoverShown);
        EXPECT_EQ(actions->taps, tapsBefore + cancelled);
        EXPECT_TRUE(screenKeys->keys.empty()) << "the view under the pointer took an Escape meant for what lies on it";
        EXPECT_TRUE(rootKeys->keys.empty());
        EXPECT_EQ(popoverActions->taps, 0) << "the popover's Done was tapped";
    };

    hands.key("Escape");
    ASSERT_TRUE(pump([&] { return !panel->keys.empty(); })) << "what lies on top did not take it";
    panel->removeFromSuperview();  // the menu closed
    stillThere(true);

    hands.key("Escape");
    ASSERT_TRUE(pump([&] { return screen->presentedViewController() == nullptr; })) << "the popover stayed";
    stillThere(false);

    hands.key("Escape");
    ASSERT_TRUE(pump([&] { return actions->taps == tapsBefore + 1; })) << "the screen's Cancel was not tapped";
    cancelled = 1;
    stillThere(false);
    EXPECT_EQ(panel->keys.size(), 1u);

    // With the screen gone, Escape is a key command for the view under the pointer.
    root->dismissViewControllerAnimated(false);
    hands.key("Escape");
    ASSERT_TRUE(pump([&] { return !rootKeys->keys.empty(); }));
    EXPECT_EQ(rootKeys->keys, std::vector<KeyCommand>{KeyCommand::Escape});
    EXPECT_EQ(actions->taps, tapsBefore + 1);
}

// A printable key whose text input never follows (an input method that swallowed it) still types its character;
// one whose text comes types it once.
TEST_F(DesktopTest, APrintableKeyWithoutItsTextInputStillTypes) {
    open();
    field->becomeFirstResponder();
    pushText("x");
    pushKey(SDLK_SPACE);  // no text follows
    pushKey(SDLK_SPACE, false);
    pushKey(SDLK_y);
    pushText("y");
    pushKey(SDLK_y, false);
    pushKey(SDLK_z);  // the last one: its text is typed when the next event comes
    pushKey(SDLK_RETURN);
    ASSERT_TRUE(pump([&] { return field->text().size() >= 4; })) << field->text();
    EXPECT_EQ(field->text(), "x yz");
}

// A resized window lays its screen out at the new size: what it shows is what a fresh render at that size shows
// (text drawn at its new width, not stretched).
TEST_F(DesktopTest, AResizedWindowShowsAFreshRenderAtTheNewSize) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    // Rows of a list, as wide as their window.
    auto fill = [](const std::shared_ptr<Window>& into) {
        std::vector<std::shared_ptr<Label>> rows;
        for (int i = 0; i < 4; ++i) {
            auto row = Label::create({0, 40.0 * i, into->bounds().width(), 40});
            row->setText("Reference server " + std::to_string(i));
            row->setBackgroundColor(Color::white(i % 2 ? 0.9 : 1.0));
            row->setAutoresizingMask(AutoresizingFlexibleWidth);
            into->addSubview(row);
            rows.push_back(row);
        }
        return rows;
    };
    auto rows = fill(window);
    open();
    ASSERT_TRUE(displayShowsWholeWindow());
    const auto shown = reader->findWindow(kTitle);
    hands.moveAndResize(shown->id, 0, 0, 800, 1000);
    ASSERT_TRUE(pump([&] { return Screen::mainScreen()->bounds().size == Size{400, 500}; }))
        << "the screen follows the window (scale 2)";
    EXPECT_EQ(window->frame(), (Rect{0, 0, 400, 500}));
    EXPECT_EQ(rows[0]->frame().width(), 400) << "the screen was laid out";

    // The same screen made at the new size, drawn headless.
    auto expected = freshRender({400, 500}, fill, [&](const std::shared_ptr<View>& view) {
        return std::find(rows.begin(), rows.end(), view) != rows.end();
    });
    ASSERT_TRUE(expected);
    std::size_t differing = 0;
    EXPECT_TRUE(windowShows(*expected, differing)) << differing << " pixels differ from a fresh render at 800 x 1000";
}

// A window made so narrow that its labels have no width left (a window manager that ignores the minimum size)
// shows them again when it widens: what it shows then is what a fresh render at that size shows.
TEST_F(DesktopTest, LabelsNarrowedToNothingShowAgainWhenTheWindowWidens) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    auto fill = [](const std::shared_ptr<Window>& into) {
        auto label = Label::create({20, 200, into->bounds().width() - 40, 30});
        label->setText("Reference server");
        label->setTextColor(Color::whiteColor());
        label->setAutoresizingMask(AutoresizingFlexibleWidth);
        into->addSubview(label);
        return label;
    };
    auto label = fill(window);
    open();
    ASSERT_TRUE(displayShowsWholeWindow());
    const auto shown = reader->findWindow(kTitle);
    const auto framesBefore = backend->frameCount();
    hands.moveAndResize(shown->id, shown->x, shown->y, 40, 480);
    ASSERT_TRUE(pump([&] {
        return Screen::mainScreen()->bounds().width() == 20 && label->frame().width() == 0 &&
               backend->frameCount() > framesBefore && !backend->isWaitingForFrame();
    })) << "the narrow window was drawn (scale 2)";
    hands.moveAndResize(shown->id, shown->x, shown->y, 640, 480);
    ASSERT_TRUE(pump([&] { return Screen::mainScreen()->bounds().width() == 320; }));
    ASSERT_GT(label->frame().width(), 150) << "the label widened with its window";

    auto expected = freshRender({320, 240}, fill, [&](const std::shared_ptr<View>& view) { return view == label; });
    ASSERT_TRUE(expected);
    std::size_t differing = 0;
    EXPECT_TRUE(windowShows(*expected, differing))
        << differing << " pixels differ from a fresh render: the label did not come back";
}

// --scale draws that many pixels a point: a window twice the size, showing the headless picture at scale 2.
TEST_F(DesktopTest, TheScaleOptionDrawsThatManyPixelsAPoint) {
    DisplayOptions options;
    options.scale = 2;
    expectTwoPixelsAPoint(options);
}

// The desktop's own density: the "Xft.dpi" resource that a high-density desktop loads with xrdb, else the screen's
// physical size; the resource is the desktop's word over the size.
TEST_F(DesktopTest, TheDesktopsDensityIsReadFromItsResourceThenFromItsScreensSize) {
    const struct {
        const char* name;
        std::optional<int> dotsPerInch;
        std::string resources;
        std::optional<double> scale;
    } cases[] = {
        {"a 96-dpi screen", std::nullopt, "", 1},
        {"Xft.dpi 192", std::nullopt, "Xft.antialias:\t1\nXft.dpi:\t192\n", 2},
        {"Xft.dpi 288", std::nullopt, "Xft.dpi: 288\n", 3},
        {"a 192-dpi screen", 192, "", 2},
        {"Xft.dpi 96 on a 192-dpi screen", 192, "Xft.dpi:\t96\n", 1},
        {"an Xft.dpi that is no number", 192, "Xft.dpi:\thigh\n", 2},
    };
    for (const auto& c : cases) {
        std::string reason;
        auto display = VirtualDisplay::start(320, 240, reason, c.dotsPerInch);
        ASSERT_TRUE(display) << reason;
        // Held open while the density is read: the server resets, its resources gone, when its last client leaves.
        Hands hands(display->name());
        hands.setResources(c.resources);
        EXPECT_EQ(SDLDesktopDensity::fromXDisplay(display->name()), c.scale) << c.name;
    }
    EXPECT_EQ(SDLDesktopDensity::fromXDisplay(":65000"), std::nullopt) << "no display there";
}

// Told by its desktop that it draws 192 dots an inch, the window draws two pixels a point unasked.
TEST_F(DesktopTest, OnAHighDensityDesktopTheWindowDrawsTwoPixelsAPoint) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    struct Restore {
        Hands& hands;
        ~Restore() { hands.setResources(""); }
    } restore{hands};
    hands.setResources("Xft.dpi:\t192\n");
    expectTwoPixelsAPoint();
}

// A screen larger than the desktop at its scale (here 300 x 400 points at four pixels a point on a 1280 x 1024
// desktop) opens in a window that fits the desktop, its screen laid out at the size the window got.
TEST_F(DesktopTest, AWindowLargerThanTheDesktopIsMadeToFitIt) {
    Screen::mainScreen()->setBounds({0, 0, 300, 400});
    window->setFrame({0, 0, 300, 400});
    DisplayOptions options;
    options.scale = 4;
    open(options);
    std::optional<XWindowInfo> shown;
    ASSERT_TRUE(pump([&] {
        shown = reader->findWindow(kTitle);
        return shown && shown->viewable;
    }));
    EXPECT_GE(shown->x, 0);
    EXPECT_GE(shown->y, 0) << "the window's top is off the desktop";
    EXPECT_LE(shown->x + shown->width, 1280);
    EXPECT_LE(shown->y + shown->height, 1024);
    EXPECT_EQ(Screen::mainScreen()->bounds().size, (Size{shown->width / 4.0, shown->height / 4.0}));
    EXPECT_EQ(window->frame().size, Screen::mainScreen()->bounds().size);
    EXPECT_TRUE(displayShowsWholeWindow());
}

// Control-Q ends the program as closing its window does.
TEST_F(DesktopTest, ControlQEndsTheApplicationThroughTerminate) {
    Hands hands(server->name());
    ASSERT_TRUE(hands.ready());
    auto delegate = std::make_shared<LaunchingDelegate>();
    delegate->launched = [&] {
        open();
        hands.focus(reader->findWindow(kTitle)->id);
        hands.key("q", true);
    };
    EXPECT_FALSE(runApplicationMain(delegate)) << "Control-Q did not end the main loop";
    EXPECT_EQ(delegate->terminations, 1);
}

}  // namespace
