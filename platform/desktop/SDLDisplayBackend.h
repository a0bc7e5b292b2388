#pragma once
// The display backend on a desktop, over SDL2 (X11 or Wayland, as SDL finds them): the main screen is one window of
// its size in points times its scale, every connected screen another window beside it, each showing its frames.
//
// Input: the main screen's window feeds its front window (the key window, else the topmost visible window of the
// main screen that takes input): the mouse and touch screen through PointerTouches (a click that focuses the
// window counts too), typed text (SDL's text input, so any language's characters and composed ones arrive as
// UTF-8) to the first responder, and the keys a desktop program takes: Return (or keypad Enter) and Backspace as
// a line feed and a deletion; Tab and Shift-Tab move between the fields of the screen on top; Left, Right, Home
// and End move the caret, with Shift selecting; Control-A, -C, -X and -V select all, copy, cut and paste through
// the desktop's clipboard. On X11 a printable key whose text input never follows its press (an input method that
// swallowed it) still types its character; where the desktop's IBus input method answers and the keyboard has no
// dead keys, the window hands IBus each key itself (SDLIBusInput), so what the engine composed comes before the
// keys it passes on. Over an alert, Return answers its preferred (or only) button and
// Escape its cancel button, and typing goes nowhere; Escape closes what lies over the screen on top (a menu's
// panel), else dismisses a popover, else taps a presented screen's "Cancel", "Close" or "Done" item. With no field focused, Up, Down, Page Up, Page Down, Home, End, Delete (and Backspace) and an
// Escape that closed nothing are key commands (Responder::pressKey) for the view under the pointer and up its
// responder chain, then for the screen on top's controllers. Each key press and typed
// text first passes through the application's sendEvent, as an event without touches standing for the on-screen
// keyboard's, so an application that watches its events sees typing as activity. Control-Q, closing the main
// window or a quit request (such as an interrupt) end the application through its terminate path, once, unless its
// delegate wants to ask the user first (applicationShouldTerminate) and then ends it itself; closing
// another screen's window disconnects that screen. Losing the focus cancels the touches that are down.
//
// The main window opens at the main screen's size in pixels (the screen's scale: the --scale option, else the
// display's density where it is above one pixel a point) and is resizable, no narrower than it opened: the main
// screen and its full-screen windows follow its size. A screen that changes its own size (a turn of the device)
// resizes the window, fitted to the work area as the first window is, the screen then laid out at the fitted size.
// Another screen's window opens beside the main one, inside the desktop's usable area together with its window
// manager's decorations; where the area has no room beside it, it goes where it covers the least of the main window,
// and not the main window's bar. A click in a window gives it the keyboard.
//
// Events come through SDLEventSource, installed on the main run loop while started, so the loop sleeps in SDL when
// idle. SDL's video subsystem comes up with the first create and stays up for the life of the process. Main thread
// only.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/DisplayBackend.h"
#include "platform/ui/PointerTouches.h"
#include "platform/ui/Responder.h"
#include "platform/desktop/SDLIBusInput.h"
#include "platform/desktop/SDLScreenWindow.h"

namespace ui {

class AlertController;
class SDLEventSource;

class SDLDisplayBackend : public DisplayBackend {
public:
    // nullptr and SDL's reason when its video cannot start.
    static std::shared_ptr<SDLDisplayBackend> create(const DisplayOptions& options, std::string& error);
    ~SDLDisplayBackend() override;

    bool isHeadless() const override { return false; }
    // The usable area of the first display (without panels and docks).
    std::optional<Size> desktopRoom() const override;
    // The SDL window of a screen while it has one, else 0 / nullptr.
    std::uint32_t windowID(const std::shared_ptr<Screen>& screen) const;
    SDL_Window* sdlWindow(const std::shared_ptr<Screen>& screen) const;
    // The window that the main screen's input goes to; nullptr when none takes it.
    static std::shared_ptr<Window> inputWindow();

    // One SDL event, as the run loop hands it on.
    void handleEvent(const SDL_Event& event);

protected:
    bool willStart() override;
    void didStop() override;
    void present(const std::vector<ScreenFrame>& frames) override;

private:
    explicit SDLDisplayBackend(DisplayOptions options) : DisplayBackend(std::move(options)) {}

    struct Shown {
        std::shared_ptr<Screen> screen;
        std::unique_ptr<SDLScreenWindow> window;
        std::string title;
    };
    // The title of the screen's window: the main screen's own title, else the display's; a second screen's is
    // the main window's, marked as the external display.
    std::string titleFor(const std::shared_ptr<Screen>& screen) const;
    Shown* shownFor(std::uint32_t windowID);
    bool isMainScreenWindow(std::uint32_t windowID);
    std::unique_ptr<SDLScreenWindow> openWindow(const std::shared_ptr<Screen>& screen, std::string& error);
    void handleWindowEvent(const SDL_WindowEvent& event);
    // A click in one of the windows: that window takes the keyboard (and comes to the front), as a window manager
    // would do.
    void giveKeyboardTo(std::uint32_t windowID);
    void handleKey(const SDL_KeyboardEvent& event);
    // A key of the main window through the desktop's IBus engine, before SDL's own event for it.
    void handleSystemEvent(const SDL_SysWMEvent& event);
    // Typed text to the front window's first responder (none over an alert), through sendEvent first.
    void typeText(const char* text);
    // The text a printable key types without an input method ('a', 'A', ' '), empty for others.
    static std::string printableText(const SDL_Keysym& keysym);
    bool pressKey(const std::shared_ptr<Window>& window, KeyCommand key);
    // The main screen follows its window's size; false when that changed nothing.
    bool mainWindowResized(int width, int height);
    // The main screen's size (in points) is not the one its window last had: the application changed it (a turn
    // of the device). Each change is answered once.
    bool mainScreenChangedItsSize();
    // The main window takes its screen's size, fitted to the work area with its decorations; true when the screen
    // had to take a smaller size, whose frame is still to come.
    bool fitMainWindow();
    // Moves the window inside the desktop's work area, with its decorations; with fit, makes it smaller first where
    // it is larger than that area.
    static void keepOnDesktop(SDL_Window* window, bool fit = false);
    Point mainScreenPoint(double x, double y);
    void terminate(const char* reason);
    // The keyboard's press, through the application's sendEvent.
    static void announceKeyboard();
    static std::shared_ptr<AlertController> alertOnTop(const std::shared_ptr<Window>& window);

    std::vector<Shown> _shown;  // the main screen first
    std::shared_ptr<SDLEventSource> _source;
    PointerTouches _pointer;
    std::string _untypedKey;  // the text of the last printable key pressed, until its text input comes
    std::unique_ptr<SDLIBusInput> _ibus;  // on X11 where an IBus daemon answers; SDL's text input is off then
    bool _keyTaken = false;  // the engine took the last key pressed: its key-down acts no further
    bool _textFollowsKeys = false;  // the video driver sends a key's text right after its press
    bool _terminated = false;
    bool _firstFrameShown = false;
    Size _mainScreenSize;  // the main screen's size that its window was last given or fitted to
};

}  // namespace ui
