#include "ui/SDLDisplayBackend.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <cmath>

#include "base/Clock.h"
#include "base/RunLoop.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/DisplayChanges.h"
#include "ui/Event.h"
#include "ui/Image.h"
#include "ui/InterfaceRotation.h"
#include "ui/KeyInput.h"
#include "ui/KeyboardFocus.h"
#include "ui/SDLEventSource.h"
#include "ui/SDLScreenWindow.h"
#include "ui/Screen.h"
#include "ui/TouchSimulator.h"
#include "ui/Window.h"

namespace ui {

namespace {

// Room between the main window and another screen's window beside it.
constexpr int kWindowGap = 24;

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
    return true;
}

// The rectangle moved (not resized) so that as much of it as fits lies inside the area, its top left first.
Rect placeInside(Rect rect, const Rect& area) {
    double x = std::min(rect.x(), area.maxX() - rect.width());
    double y = std::min(rect.y(), area.maxY() - rect.height());
    return Rect::make(std::max(x, area.x()), std::max(y, area.y()), rect.width(), rect.height());
}

int pixels(double points, double scale) { return std::max(1, static_cast<int>(std::ceil(points * scale))); }

// The density of the display the windows open on, in pixels a point (a point is 1/96 inch on a desktop); 1 when
// SDL cannot tell.
double displayScale() {
    float diagonal = 0, horizontal = 0, vertical = 0;
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0 || !(horizontal > 0)) return 1;
    return std::max(1.0, std::round(horizontal / 96.0));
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
    // Frames are composited on the processor; copying them to the window needs no graphics driver (whose software
    // fallback would start a thread per core). SDL_RENDER_DRIVER in the environment still decides.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    // Nor does the window's own surface: with acceleration SDL would put it on OpenGL, which without a GPU is
    // Mesa's software rasteriser (a hundred megabytes and a thread per core). SDL_FRAMEBUFFER_ACCELERATION=1 in
    // the environment brings it back.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // The click that brings the window to the front is a click too, as in any desktop program.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!videoUp(error)) return nullptr;
    auto backend = std::shared_ptr<SDLDisplayBackend>(new SDLDisplayBackend(options));
    spdlog::info("Showing the screens on the desktop ({} video)", SDL_GetCurrentVideoDriver());
    return backend;
}

SDLDisplayBackend::~SDLDisplayBackend() { stop(); }

std::unique_ptr<SDLScreenWindow> SDLDisplayBackend::openWindow(const std::shared_ptr<Screen>& screen, std::string& error) {
    const Rect bounds = screen->bounds();
    const double scale = screen->scale();
    const bool main = screen == Screen::mainScreen();
    const int width = pixels(bounds.width(), scale), height = pixels(bounds.height(), scale);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (!main && !_shown.empty()) {
        SDL_Window* mainWindow = _shown.front().window->window();
        int mx = 0, my = 0, mw = 0, mh = 0;
        SDL_GetWindowPosition(mainWindow, &mx, &my);
        SDL_GetWindowSize(mainWindow, &mw, &mh);
        x = mx + mw + kWindowGap;
        y = my;
        SDL_Rect usable{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(mainWindow));
        if (SDL_GetDisplayUsableBounds(display, &usable) == 0) {
            const Rect placed = placeInside(Rect::make(x, y, width, height),
                                            Rect::make(usable.x, usable.y, usable.w, usable.h));
            x = static_cast<int>(placed.x());
            y = static_cast<int>(placed.y());
        }
    }
    const std::string title = main ? options().title : options().title + " (external display)";
    return SDLScreenWindow::create(title, width, height, bounds.size, x, y, error, main, width);
}

bool SDLDisplayBackend::willStart() {
    std::string error;
    auto main = Screen::mainScreen();
    // A high-density display draws more pixels a point; a normal one keeps the scale the program chose.
    if (!options().scale) {
        const double density = displayScale();
        if (density > 1) main->setScale(density);
    }
    auto window = openWindow(main, error);
    if (!window) {
        spdlog::error("The main screen's window cannot be opened: {}", error);
        return false;
    }
    _shown.push_back({main, std::move(window)});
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
    _terminated = false;
    return true;
}

void SDLDisplayBackend::didStop() {
    _pointer.cancel();
    if (_source) {
        if (base::RunLoop::main().source() == _source) base::RunLoop::main().setSource(nullptr);
        _source->close();
        _source.reset();
    }
    SDL_StopTextInput();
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
            _shown.push_back({frame.screen, std::move(window)});
            shown = &_shown.back();
        }
        if (frame.image) shown->window->show(*frame.image);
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
    _terminated = true;
    spdlog::info("{}: the application terminates", reason);
    Application::sharedApplication()->terminate();
}

void SDLDisplayBackend::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: terminate("The application was asked to quit"); break;
        case SDL_WINDOWEVENT: handleWindowEvent(event.window); break;
        case SDL_MOUSEBUTTONDOWN:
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
            if (auto window = inputWindow()) {
                announceKeyboard();
                if (!alertOnTop(window)) TouchSimulator(window).typeText(event.text.text);
            }
            break;
        case SDL_KEYDOWN: handleKey(event.key); break;
        default: break;
    }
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
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (shown->screen == Screen::mainScreen()) mainWindowResized(event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (shown->screen == Screen::mainScreen()) _pointer.cancel();
            break;
        default: break;
    }
}

void SDLDisplayBackend::mainWindowResized(int width, int height) {
    auto screen = Screen::mainScreen();
    const double scale = screen->scale();
    if (width <= 0 || height <= 0 || !(scale > 0)) return;
    const Rect old = screen->bounds();
    const Rect now = Rect::make(old.x(), old.y(), width / scale, height / scale);
    if (now == old) return;
    screen->setBounds(now);
    // The windows that filled the screen keep filling it, and lay their screens out at the new size.
    for (const auto& window : windowsShownOn(screen)) {
        if (window->frame() != old) continue;
        window->setFrame(now);
        window->layoutIfNeeded();
    }
    DisplayChanges::note();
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
                                             SDLK_LEFT,   SDLK_RIGHT,    SDLK_HOME,   SDLK_END};
    const bool editing = control && !alt && (key == SDLK_a || key == SDLK_c || key == SDLK_x || key == SDLK_v);
    if (!editing && std::find(std::begin(kTaken), std::end(kTaken), key) == std::end(kTaken)) return;
    // A held Return or Escape answers once.
    if (event.repeat && (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE)) return;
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
            else cancelTopScreen(window);
            break;
        case SDLK_BACKSPACE:
            if (input) input->deleteBackward();
            break;
        case SDLK_TAB:
            if (!alert) moveFocusToNextField(window, shift);
            break;
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_HOME:
        case SDLK_END:
            if (!input) break;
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

void SDLDisplayBackend::announceKeyboard() {
    Application::sharedApplication()->sendEvent(*Event::create({}, base::monotonicNow()));
}

std::shared_ptr<AlertController> SDLDisplayBackend::alertOnTop(const std::shared_ptr<Window>& window) {
    return std::dynamic_pointer_cast<AlertController>(topViewControllerOfWindow(window));
}

}  // namespace ui
