#pragma once
// The desktop's IBus input method, spoken to by the X11 window itself, one key at a time and in order.
//
// SDL 2.26 talks to IBus on its own when text input is on, but it hands a key the engine passes on to the program
// at once, and what the engine committed while it took that key (the word it was composing) only after every key of
// the batch: with an engine that composes, a field got "  pm bm. * (2 x 3 m)Noacutecardioulonary" for "No acute
// cardiopulmonary ...", and Return or Tab acted before the last composed letter came. Here each press and release
// goes to the engine synchronously; its commits (and the keys it forwards) are handed on first, then whether it took
// the key, so the caller types the key's own text after them, or nothing when the engine took it. The caller turns
// SDL's text input off meanwhile (it is what hands SDL's own client the keys) and passes on SDL's window-system
// message of each key, which comes before SDL's key-down for it.
//
// Main thread only. The engine's signals are delivered on a GLib main context of its own, which only processKey and
// the focus calls iterate.
#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _IBusBus IBusBus;
typedef struct _IBusInputContext IBusInputContext;
typedef struct _GMainContext GMainContext;

namespace ui {

class SDLIBusInput {
public:
    using Commit = std::function<void(const std::string& text)>;

    // nullptr when no IBus daemon answers for the window's display (none runs, or the desktop chose another input
    // method), and where the keyboard has dead keys or a compose key: the X input method composes those before a
    // key's message comes, and only SDL's text input reads what it composed, so SDL keeps the keys there.
    static std::unique_ptr<SDLIBusInput> connect(SDL_Window* window, Commit commit);
    ~SDLIBusInput();
    SDLIBusInput(const SDLIBusInput&) = delete;
    SDLIBusInput& operator=(const SDLIBusInput&) = delete;

    // What the engine made of an X key event of the window's (SDL's window-system message).
    struct Key {
        bool press = false;
        bool taken = false;  // the engine took it: the key acts no further
        std::string text;    // a press the engine passed on: the key's own character (after the engine's commits)
    };
    // An X key press or release goes to the engine, and its commits are handed on before this returns; nothing for
    // other messages.
    std::optional<Key> processKeyEvent(const SDL_SysWMmsg& message);
    void setFocused(bool focused);
    // What the engine composes is dropped (the focus moved to another field).
    void reset();

    // The text a key types without an input method: its character, none for control keys and chords.
    static std::string keyText(unsigned long keysym, unsigned state);

private:
    SDLIBusInput() = default;
    // An X key (its keysym after the modifiers, X keycode and state): true when the engine took it.
    bool processKey(unsigned long keysym, unsigned keycode, unsigned state, bool release);
    void deliver();

    Commit _commit;
    GMainContext* _context = nullptr;
    IBusBus* _bus = nullptr;
    IBusInputContext* _input = nullptr;
};

}  // namespace ui
