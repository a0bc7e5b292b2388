#include "platform/desktop/SDLDisplayBackend.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/DisplayChanges.h"
#include "platform/ui/Event.h"
#include "platform/graphics/Image.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/SizeTransition.h"
#include "platform/desktop/SDLDesktopDensity.h"
#include "platform/desktop/SDLEventSource.h"
#include "platform/desktop/SDLScreenWindow.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "platform/desktop/XConnectionLoss.h"

namespace ui {

namespace {

// Room between the main window and another screen's window beside it.
constexpr int kWindowGap = 24;
constexpr int kCascadeStep = 32;  // pixels down and to the right of the window opened before

// SDL's video, started by the first desktop backend and kept for the life of the process: quitting it unloads the
// window system's libraries that SDL opened (their allocations then show as leaks of unknown code), and the
// process's exit closes the connection anyway.
bool videoUp(std::string& error) {
    static bool up = false;
    if (up) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    up = true;
    XConnectionLoss::install();
    return true;
}

// The rectangle moved (not resized) so that as much of it as fits lies inside the area, its top left first.
Rect placeInside(Rect rect, const Rect& area) {
    double x = std::min(rect.x(), area.maxX() - rect.width());
    double y = std::min(rect.y(), area.maxY() - rect.height());
    return Rect::make(std::max(x, area.x()), std::max(y, area.y()), rect.width(), rect.height());
}

// The decorations a window manager put round a window (none without one).
struct Borders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

Borders bordersOf(SDL_Window* window) {
    Borders b;
    if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return {};
    return b;
}

// Where a window's content of that size goes, near (x, y), so that the window with its decorations lies inside the
// usable area of the display `near` is on.
Point placeOnDesktop(SDL_Window* near, int x, int y, int width, int height, const Borders& borders) {
    SDL_Rect usable{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(near));
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return {static_cast<double>(x), static_cast<double>(y)};
    const Rect frame = placeInside(Rect::make(x - borders.left, y - borders.top, width + borders.left + borders.right,
                                              height + borders.top + borders.bottom),
                                   Rect::make(usable.x, usable.y, usable.w, usable.h));
    return {frame.x() + borders.left, frame.y() + borders.top};
}

// Where another screen's window of that size goes: beside the main window (to its right, left, below or above) where
// the work area has room for it with its decorations; else inside the work area where it covers the least of the
// main window, and not its bar (the top 44 points, where its menu button and its sheets' titles are) where a place
// does not. The main window's decorations stand for those the new one will get. Its content's top left.
Point placeBesideMainWindow(SDL_Window* main, int width, int height, double scale) {
    const Borders b = bordersOf(main);
    int mx = 0, my = 0, mw = 0, mh = 0;
    SDL_GetWindowPosition(main, &mx, &my);
    SDL_GetWindowSize(main, &mw, &mh);
    const Rect mainFrame = Rect::make(mx - b.left, my - b.top, mw + b.left + b.right, mh + b.top + b.bottom);
    const Rect bar = Rect::make(mx, my, mw, std::ceil(44 * scale));
    const double w = width + b.left + b.right, h = height + b.top + b.bottom;
    SDL_Rect usable{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(main));
    const bool known = SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0;
    const Rect area = known ? Rect::make(usable.x, usable.y, usable.w, usable.h) : Rect::make(0, 0, 1e6, 1e6);
    const std::vector<Rect> candidates{
        Rect::make(mainFrame.maxX() + kWindowGap, mainFrame.y(), w, h),
        Rect::make(mainFrame.x() - kWindowGap - w, mainFrame.y(), w, h),
        Rect::make(mainFrame.x(), mainFrame.maxY() + kWindowGap, w, h),
        Rect::make(mainFrame.x(), mainFrame.y() - kWindowGap - h, w, h),
        Rect::make(area.maxX() - w, area.maxY() - h, w, h),
        Rect::make(area.x(), area.maxY() - h, w, h),
        Rect::make(area.maxX() - w, area.y(), w, h),
        Rect::make(area.x(), area.y(), w, h),
    };
    auto covered = [](const Rect& a, const Rect& c) {
        const double x = std::min(a.maxX(), c.maxX()) - std::max(a.x(), c.x());
        const double y = std::min(a.maxY(), c.maxY()) - std::max(a.y(), c.y());
        return x > 0 && y > 0 ? x * y : 0.0;
    };
    Rect best;
    double bestCost = -1;
    for (const Rect& candidate : candidates) {
        const Rect placed = placeInside(candidate, area);
        // Covering the bar costs more than covering all of the rest.
        const double cost = covered(placed, mainFrame) + (covered(placed, bar) > 0 ? mainFrame.width() * mainFrame.height() : 0);
        if (bestCost < 0 || cost < bestCost) {
            best = placed;
            bestCost = cost;
        }
        if (cost == 0) break;
    }
    return {best.x() + b.left, best.y() + b.top};
}

int pixels(double points, double scale) { return std::max(1, static_cast<int>(std::ceil(points * scale))); }

// The usable area of the first display (the desktop without its panels), when SDL knows it.
std::optional<SDL_Rect> workArea() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return std::nullopt;
    return usable;
}

unsigned modifiersNow() {
    const SDL_Keymod mod = SDL_GetModState();
    unsigned modifiers = PointerTouches::ModifierNone;
    if (mod & KMOD_CTRL) modifiers |= PointerTouches::ModifierControl;
    if (mod & KMOD_SHIFT) modifiers |= PointerTouches::ModifierShift;
    return modifiers;
}

}  // namespace

std::shared_ptr<SDLDisplayBackend> SDLDisplayBackend::create(const DisplayOptions& options, std::string& error) {
    // A program that shows patient data must not keep the screen from locking.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Touches come as touches, not also as a mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // A window of an application, not a game: the desktop's compositor stays on.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Frames are composited on the processor and copied into the window's own surface, which needs no graphics
    // driver: with acceleration SDL would put that surface behind a renderer on OpenGL, which without a GPU is
    // Mesa's software rasteriser (a hundred megabytes and a thread per core). SDL_FRAMEBUFFER_ACCELERATION=1 in
    // the environment brings it back, on the renderer SDL_RENDER_DRIVER names.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // The click that brings the window to the front is a click too, as in any desktop program.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!videoUp(error)) return nullptr;
    auto backend = std::shared_ptr<SDLDisplayBackend>(new SDLDisplayBackend(options));
    spdlog::info("Showing the screens on the desktop ({} video)", SDL_GetCurrentVideoDriver());
    return backend;
}

SDLDisplayBackend::~SDLDisplayBackend() { stop(); }

std::optional<Size> SDLDisplayBackend::desktopRoom() const {
    const auto usable = workArea();
    if (!usable) return std::nullopt;
    const double scale = options().scale.value_or(SDLDesktopDensity::current());
    return Size{usable->w / scale, usable->h / scale};
}

std::unique_ptr<SDLScreenWindow> SDLDisplayBackend::openWindow(const std::shared_ptr<Screen>& screen, std::string& error) {
    const Rect bounds = screen->bounds();
    const double scale = screen->scale();
    const bool main = screen == Screen::mainScreen();
    int width = pixels(bounds.width(), scale), height = pixels(bounds.height(), scale);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (main) {
        // Not larger than the work area (a high scale on a small desktop): its screen is laid out at the size the
        // window gets, as after a person's resize; the decorations are taken off once they are known.
        if (const auto usable = workArea()) {
            width = std::min(width, usable->w);
            height = std::min(height, usable->h);
            // A later window of the program opens a step down and to the right of an earlier one, within the work
            // area (the window manager may still place it).
            if (const int earlier = std::max(0, options().earlierWindows); earlier > 0) {
                const int step = kCascadeStep * earlier;
                x = usable->x + std::clamp((usable->w - width) / 2 + step, 0, std::max(0, usable->w - width));
                y = usable->y + std::clamp((usable->h - height) / 2 + step, 0, std::max(0, usable->h - height));
            }
        }
    }
    if (!main && !_shown.empty()) {
        const Point placed =
            placeBesideMainWindow(_shown.front().window->window(), width, height, Screen::mainScreen()->scale());
        x = static_cast<int>(placed.x);
        y = static_cast<int>(placed.y);
    }
    return SDLScreenWindow::create(titleFor(screen), width, height, bounds.size, x, y, error, main, width);
}

std::string SDLDisplayBackend::titleFor(const std::shared_ptr<Screen>& screen) const {
    std::string title = Screen::mainScreen()->title();
    if (title.empty()) title = options().title;
    return screen == Screen::mainScreen() ? title : title + " (external display)";
}

bool SDLDisplayBackend::willStart() {
    std::string error;
    auto main = Screen::mainScreen();
    // A high-density display draws more pixels a point; a normal one keeps the scale the program chose.
    if (!options().scale) {
        const double density = SDLDesktopDensity::current();
        if (density > 1) main->setScale(density);
    }
    auto window = openWindow(main, error);
    if (!window) {
        spdlog::error("The main screen's window cannot be opened: {}", error);
        return false;
    }
    int openedWidth = 0, openedHeight = 0;
    SDL_GetWindowSize(window->window(), &openedWidth, &openedHeight);
    _shown.push_back({main, std::move(window), titleFor(main)});
    // A window made smaller than its screen to fit the desktop lays its screen out at its own size.
    if (openedWidth < pixels(main->bounds().width(), main->scale()) ||
        openedHeight < pixels(main->bounds().height(), main->scale()))
        mainWindowResized(openedWidth, openedHeight);
    _mainScreenSize = main->bounds().size;
    std::weak_ptr<SDLDisplayBackend> weak = std::static_pointer_cast<SDLDisplayBackend>(shared_from_this());
    _source = SDLEventSource::create([weak](const SDL_Event& event) {
        if (auto backend = weak.lock()) backend->handleEvent(event);
    });
    if (!_source) {
        spdlog::error("SDL has no event number left for waking the run loop");
        _shown.clear();
        return false;
    }
    base::RunLoop::main().setSource(_source);
    SDL_StartTextInput();
    const char* driver = SDL_GetCurrentVideoDriver();
    _textFollowsKeys = driver && std::string_view(driver) == "x11";
    // SDL's own IBus client types a key the engine passed on before the text the engine committed with it: the
    // window speaks to IBus itself, and SDL's text input (which is what hands SDL's client the keys) stays off.
    if (_textFollowsKeys)
        _ibus = SDLIBusInput::connect(_shown.front().window->window(), [this](const std::string& text) { typeText(text.c_str()); });
    if (_ibus) {
        SDL_StopTextInput();
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        _textFollowsKeys = false;
        SDL_Window* focus = SDL_GetKeyboardFocus();
        if (focus && isMainScreenWindow(SDL_GetWindowID(focus))) _ibus->setFocused(true);
        spdlog::info("Typing goes through the desktop's IBus input method");
    }
    _terminated = false;
    return true;
}

void SDLDisplayBackend::didStop() {
    _pointer.cancel();
    _untypedKey.clear();
    if (_source) {
        if (base::RunLoop::main().source() == _source) base::RunLoop::main().setSource(nullptr);
        _source->close();
        _source.reset();
    }
    SDL_StopTextInput();
    if (_ibus) SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    _ibus.reset();
    _keyTaken = false;
    _shown.clear();
}

std::uint32_t SDLDisplayBackend::windowID(const std::shared_ptr<Screen>& screen) const {
    for (const auto& shown : _shown)
        if (shown.screen == screen) return shown.window->windowID();
    return 0;
}

SDL_Window* SDLDisplayBackend::sdlWindow(const std::shared_ptr<Screen>& screen) const {
    for (const auto& shown : _shown)
        if (shown.screen == screen) return shown.window->window();
    return nullptr;
}

SDLDisplayBackend::Shown* SDLDisplayBackend::shownFor(std::uint32_t windowID) {
    for (auto& shown : _shown)
        if (shown.window->windowID() == windowID) return &shown;
    return nullptr;
}

bool SDLDisplayBackend::isMainScreenWindow(std::uint32_t windowID) {
    return !_shown.empty() && _shown.front().window->windowID() == windowID;
}

// ---- frames

void SDLDisplayBackend::present(const std::vector<ScreenFrame>& frames) {
    // Windows of screens that went away close.
    std::erase_if(_shown, [&](const Shown& shown) {
        return std::none_of(frames.begin(), frames.end(), [&](const ScreenFrame& f) { return f.screen == shown.screen; });
    });
    for (const auto& frame : frames) {
        auto found = std::find_if(_shown.begin(), _shown.end(), [&](const Shown& s) { return s.screen == frame.screen; });
        Shown* shown = found == _shown.end() ? nullptr : &*found;
        if (!shown) {
            std::string error;
            auto window = openWindow(frame.screen, error);
            if (!window) {
                spdlog::error("A window for {} cannot be opened: {}", frame.screen->description(), error);
                continue;
            }
            _shown.push_back({frame.screen, std::move(window), titleFor(frame.screen)});
            shown = &_shown.back();
        }
        if (std::string title = titleFor(frame.screen); title != shown->title) {
            SDL_SetWindowTitle(shown->window->window(), title.c_str());
            shown->title = std::move(title);
        }
        // The main screen turned (a tablet's quarter turn): its window takes the new size where the desktop has room
        // for it, else the largest that fits, and the screen lays out at that size first.
        if (shown == &_shown.front() && mainScreenChangedItsSize() && fitMainWindow()) continue;
        if (frame.image && shown->window->show(*frame.image) && !_firstFrameShown) {
            _firstFrameShown = true;
            // How long the start took, for whoever reads the log (the memory and start benchmark does).
            spdlog::info("The first frame is on the desktop");
        }
    }
}

// ---- input

std::shared_ptr<Window> SDLDisplayBackend::inputWindow() {
    auto windows = windowsShownOn(Screen::mainScreen());
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->isUserInteractionEnabled()) return *it;
    return nullptr;
}

Point SDLDisplayBackend::mainScreenPoint(double x, double y) {
    return _shown.empty() ? Point{x, y} : _shown.front().window->pointFromWindow(x, y);
}

void SDLDisplayBackend::terminate(const char* reason) {
    if (_terminated) return;
    // The user's own ask: the application may want to ask back first (unsaved work), and then ends itself.
    auto application = Application::sharedApplication();
    if (auto delegate = application->delegate(); delegate && !delegate->applicationShouldTerminate(*application)) {
        spdlog::info("{}: the application asks first", reason);
        return;
    }
    _terminated = true;
    spdlog::info("{}: the application terminates", reason);
    application->terminate();
}

void SDLDisplayBackend::handleEvent(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT || event.type == SDL_TEXTEDITING) {
        // The key's text came, or an input method composes with it.
        _untypedKey.clear();
    } else if (!_untypedKey.empty()) {
        // A printable key whose text never came (an input method or a keyboard set-up that swallowed it): a field
        // does not drop what was typed.
        const std::string text = std::exchange(_untypedKey, std::string());
        typeText(text.c_str());
    }
    switch (event.type) {
        case SDL_QUIT: terminate("The application was asked to quit"); break;
        case SDL_WINDOWEVENT: handleWindowEvent(event.window); break;
        case SDL_MOUSEBUTTONDOWN:
            giveKeyboardTo(event.button.windowID);
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
                !isMainScreenWindow(event.button.windowID))
                break;
            _pointer.mouseDown(inputWindow(), mainScreenPoint(event.button.x, event.button.y), modifiersNow(),
                               std::max<int>(1, event.button.clicks));
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID || !isMainScreenWindow(event.motion.windowID)) break;
            _pointer.mouseMoved(mainScreenPoint(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
                !isMainScreenWindow(event.button.windowID))
                break;
            _pointer.mouseUp(mainScreenPoint(event.button.x, event.button.y));
            break;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID || !isMainScreenWindow(event.wheel.windowID)) break;
            double steps = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            _pointer.wheel(inputWindow(), mainScreenPoint(event.wheel.mouseX, event.wheel.mouseY), steps, modifiersNow());
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const auto& f = event.tfinger;
            if (f.windowID != 0 && !isMainScreenWindow(f.windowID)) break;
            if (_shown.empty()) break;
            const Point p = _shown.front().window->pointFromFraction(f.x, f.y);
            // Finger numbers are per device.
            const std::int64_t finger = (static_cast<std::int64_t>(f.touchId) << 20) ^ static_cast<std::int64_t>(f.fingerId);
            if (event.type == SDL_FINGERDOWN) _pointer.fingerDown(inputWindow(), finger, p);
            else if (event.type == SDL_FINGERMOTION) _pointer.fingerMoved(finger, p);
            else _pointer.fingerUp(finger, p);
            break;
        }
        case SDL_TEXTINPUT:
            if (!isMainScreenWindow(event.text.windowID)) break;
            typeText(event.text.text);
            break;
        case SDL_SYSWMEVENT: handleSystemEvent(event.syswm); break;
        case SDL_KEYDOWN:
            if (std::exchange(_keyTaken, false)) break;
            handleKey(event.key);
            // On X11 the text of a printable key follows its press at once, or never (elsewhere an input method's
            // text may come later, and typing it here too would double it).
            if (isMainScreenWindow(event.key.windowID) && _textFollowsKeys) _untypedKey = printableText(event.key.keysym);
            break;
        default: break;
    }
}

void SDLDisplayBackend::handleSystemEvent(const SDL_SysWMEvent& event) {
    if (!_ibus || !event.msg) return;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (!focus || !isMainScreenWindow(SDL_GetWindowID(focus))) return;
    const auto key = _ibus->processKeyEvent(*event.msg);
    if (!key || !key->press) return;
    // SDL's key-down for the press follows this message.
    _keyTaken = key->taken;
    if (!key->text.empty()) typeText(key->text.c_str());
}

void SDLDisplayBackend::typeText(const char* text) {
    auto window = inputWindow();
    if (!window) return;
    announceKeyboard();
    if (!alertOnTop(window)) TouchSimulator(window).typeText(text);
}

std::string SDLDisplayBackend::printableText(const SDL_Keysym& keysym) {
    if (keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return {};
    const SDL_Keycode key = keysym.sym;
    if (key < SDLK_SPACE || key > '~') return {};
    char c = static_cast<char>(key);
    const bool shift = keysym.mod & KMOD_SHIFT, caps = keysym.mod & KMOD_CAPS;
    if (c >= 'a' && c <= 'z') {
        if (shift != caps) c = static_cast<char>(c - 'a' + 'A');
    } else if (shift && c != ' ') {
        return {};  // what Shift makes of it depends on the keyboard's layout
    }
    return std::string(1, c);
}

void SDLDisplayBackend::handleWindowEvent(const SDL_WindowEvent& event) {
    Shown* shown = shownFor(event.windowID);
    if (!shown) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (shown->screen == Screen::mainScreen()) {
                terminate("The main window was closed");
            } else {
                // Its window closes with the next frame, which the disconnection asks for.
                Screen::disconnect(shown->screen);
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED: shown->window->showAgain(); break;
        case SDL_WINDOWEVENT_SHOWN:
            // Its own decorations are known once it shows: the window goes on the desktop with them, the main one
            // made smaller where it would not fit.
            keepOnDesktop(shown->window->window(), shown->screen == Screen::mainScreen());
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (shown->screen == Screen::mainScreen()) mainWindowResized(event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (_ibus && shown->screen == Screen::mainScreen()) _ibus->setFocused(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (shown->screen == Screen::mainScreen()) {
                _pointer.cancel();
                if (_ibus) _ibus->setFocused(false);
            }
            break;
        default: break;
    }
}

void SDLDisplayBackend::giveKeyboardTo(std::uint32_t windowID) {
    Shown* shown = shownFor(windowID);
    if (!shown) return;
    SDL_Window* window = shown->window->window();
    // Without a window manager nothing else moves the focus, and it would stay with the window opened last.
    if (SDL_GetKeyboardFocus() == window) return;
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

void SDLDisplayBackend::keepOnDesktop(SDL_Window* window, bool fit) {
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    if (const auto usable = workArea(); fit && usable) {
        const Borders borders = bordersOf(window);
        const int room = std::max(1, usable->w - borders.left - borders.right);
        const int tall = std::max(1, usable->h - borders.top - borders.bottom);
        if (width > room || height > tall) {
            width = std::min(width, room);
            height = std::min(height, tall);
            int minimumWidth = 0, minimumHeight = 0;
            SDL_GetWindowMinimumSize(window, &minimumWidth, &minimumHeight);
            SDL_SetWindowMinimumSize(window, std::min(minimumWidth, width), std::min(minimumHeight, height));
            SDL_SetWindowSize(window, width, height);
        }
    }
    const Point placed = placeOnDesktop(window, x, y, width, height, bordersOf(window));
    if (static_cast<int>(placed.x) != x || static_cast<int>(placed.y) != y)
        SDL_SetWindowPosition(window, static_cast<int>(placed.x), static_cast<int>(placed.y));
}

bool SDLDisplayBackend::mainWindowResized(int width, int height) {
    auto screen = Screen::mainScreen();
    const double scale = screen->scale();
    if (width <= 0 || height <= 0 || !(scale > 0)) return false;
    const Rect old = screen->bounds();
    const Rect now = Rect::make(old.x(), old.y(), width / scale, height / scale);
    // The windows that filled the screen keep filling it, and their screens hear of the new size around the
    // layout at it.
    if (!transitionMainScreenToBounds(now)) return false;
    _mainScreenSize = screen->bounds().size;
    DisplayChanges::note();
    return true;
}

bool SDLDisplayBackend::mainScreenChangedItsSize() {
    const Size now = Screen::mainScreen()->bounds().size;
    if (now.width == _mainScreenSize.width && now.height == _mainScreenSize.height) return false;
    _mainScreenSize = now;
    return true;
}

bool SDLDisplayBackend::fitMainWindow() {
    auto screen = Screen::mainScreen();
    const int width = pixels(screen->bounds().width(), screen->scale());
    const int height = pixels(screen->bounds().height(), screen->scale());
    SDL_Window* window = _shown.front().window->window();
    int fitWidth = width, fitHeight = height;
    if (const auto usable = workArea()) {
        const Borders borders = bordersOf(window);
        fitWidth = std::min(width, std::max(1, usable->w - borders.left - borders.right));
        fitHeight = std::min(height, std::max(1, usable->h - borders.top - borders.bottom));
    }
    // A window no narrower than it opened would keep a turned tablet's landscape width.
    int minimumWidth = 0, minimumHeight = 0;
    SDL_GetWindowMinimumSize(window, &minimumWidth, &minimumHeight);
    SDL_SetWindowMinimumSize(window, std::min(minimumWidth, fitWidth), std::min(minimumHeight, fitHeight));
    SDL_SetWindowSize(window, fitWidth, fitHeight);
    keepOnDesktop(window);
    // Smaller than the screen: the screen takes the window's size, and its next frame is drawn at it (this one
    // would be squeezed into the window).
    return (fitWidth < width || fitHeight < height) && mainWindowResized(fitWidth, fitHeight);
}

void SDLDisplayBackend::handleKey(const SDL_KeyboardEvent& event) {
    if (!isMainScreenWindow(event.windowID)) return;
    const unsigned mod = event.keysym.mod;
    const bool control = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT, alt = mod & (KMOD_ALT | KMOD_GUI);
    const SDL_Keycode key = event.keysym.sym;
    if (control && !alt && key == SDLK_q) {
        if (!event.repeat) terminate("Control-Q was pressed");
        return;
    }
    if (control && !alt && key == SDLK_r) {
        // Control-R turns the device a quarter; the window follows where the interface allows it.
        if (!event.repeat) {
            auto device = Device::currentDevice();
            device->setOrientation(InterfaceRotation::quarterTurn(device->orientation()));
        }
        return;
    }
    auto window = inputWindow();
    if (!window) return;
    static constexpr SDL_Keycode kTaken[] = {SDLK_RETURN, SDLK_KP_ENTER, SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_TAB,
                                             SDLK_LEFT,   SDLK_RIGHT,    SDLK_HOME,   SDLK_END,       SDLK_UP,
                                             SDLK_DOWN,   SDLK_PAGEUP,   SDLK_PAGEDOWN, SDLK_DELETE};
    const bool editing = control && !alt && (key == SDLK_a || key == SDLK_c || key == SDLK_x || key == SDLK_v);
    if (!editing && std::find(std::begin(kTaken), std::end(kTaken), key) == std::end(kTaken)) return;
    // A held Return, Escape or Delete acts once.
    if (event.repeat && (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE || key == SDLK_DELETE ||
                         (key == SDLK_BACKSPACE && !window->keyInput())))
        return;
    announceKeyboard();
    const auto alert = alertOnTop(window);
    // Over an alert the keys go to it; the field behind takes none.
    KeyInput* input = alert ? nullptr : window->keyInput();
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (alert) alert->answerReturn();
            else TouchSimulator(window).pressReturn();
            break;
        case SDLK_ESCAPE:
            if (alert) alert->answerEscape();
            else if (!pressKeyAboveTopScreen(window, KeyCommand::Escape) && !dismissTopPopover(window) &&
                     !cancelTopScreen(window))
                pressKey(window, KeyCommand::Escape);
            break;
        case SDLK_BACKSPACE:
            // Outside a field it is the Delete of a keyboard that has no other.
            if (input) input->deleteBackward();
            else if (!alert) pressKey(window, KeyCommand::Delete);
            break;
        case SDLK_UP:
        case SDLK_DOWN:
        case SDLK_PAGEUP:
        case SDLK_PAGEDOWN:
        case SDLK_DELETE:
            // A field keeps the keys while it has the focus.
            if (alert || window->keyInput()) break;
            pressKey(window, key == SDLK_UP         ? KeyCommand::Up
                             : key == SDLK_DOWN     ? KeyCommand::Down
                             : key == SDLK_PAGEUP   ? KeyCommand::PageUp
                             : key == SDLK_PAGEDOWN ? KeyCommand::PageDown
                                                    : KeyCommand::Delete);
            break;
        case SDLK_TAB:
            if (!alert) moveFocusToNextField(window, shift);
            break;
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_HOME:
        case SDLK_END:
            if (!input) {
                if (!alert && !window->keyInput()) pressKey(window, key == SDLK_HOME ? KeyCommand::Home : KeyCommand::End);
                break;
            }
            input->moveCaret(key == SDLK_LEFT    ? CaretMovement::Left
                             : key == SDLK_RIGHT ? CaretMovement::Right
                             : key == SDLK_HOME  ? CaretMovement::Home
                                                 : CaretMovement::End,
                             shift);
            break;
        default: {
            if (!input) break;
            if (key == SDLK_a) {
                input->selectAll();
            } else if (key == SDLK_c || key == SDLK_x) {
                auto selection = input->copyableSelection();
                if (!selection || SDL_SetClipboardText(selection->c_str()) != 0) break;
                if (key == SDLK_x) input->deleteSelection();
            } else if (SDL_HasClipboardText()) {
                char* text = SDL_GetClipboardText();
                std::string pasted = text ? text : "";
                SDL_free(text);
                // One line: a line break in what was copied is no return key.
                std::erase_if(pasted, [](char c) { return c == '\n' || c == '\r'; });
                if (!pasted.empty()) input->insertText(pasted);
            }
            break;
        }
    }
}

bool SDLDisplayBackend::pressKey(const std::shared_ptr<Window>& window, KeyCommand key) {
    // To what the mouse pointer is over, when it is over the main window.
    std::optional<Point> point;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (SDL_Window* focus = SDL_GetMouseFocus(); focus && isMainScreenWindow(SDL_GetWindowID(focus)))
        point = window->layer()->convertPointFromSuperlayer(mainScreenPoint(x, y));
    return pressKeyCommand(window, point, key);
}

void SDLDisplayBackend::announceKeyboard() {
    Application::sharedApplication()->sendEvent(*Event::createPresses(base::monotonicNow()));
}

std::shared_ptr<AlertController> SDLDisplayBackend::alertOnTop(const std::shared_ptr<Window>& window) {
    return std::dynamic_pointer_cast<AlertController>(topViewControllerOfWindow(window));
}

}  // namespace ui
