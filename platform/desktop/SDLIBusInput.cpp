#include "platform/desktop/SDLIBusInput.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <ibus.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace ui {

namespace {

// How long a key waits for the engine's answer; SDL's own client waits 300 ms.
constexpr int kAnswerMilliseconds = 500;

// X's modifier state bits are IBus's.
constexpr unsigned kChordMask = IBUS_CONTROL_MASK | IBUS_MOD1_MASK | IBUS_MOD4_MASK | IBUS_SUPER_MASK | IBUS_META_MASK;

// SDL picks fcitx over IBus when the desktop names it; the window does the same and leaves fcitx to SDL.
bool desktopChoseFcitx() {
    const char* module = std::getenv("SDL_IM_MODULE");
    if (module) return std::strcmp(module, "fcitx") == 0;
    const char* modifiers = std::getenv("XMODIFIERS");
    return modifiers && std::strstr(modifiers, "@im=fcitx");
}

// A dead key (dead_grave ... dead_greek) or the compose key anywhere on the display's keyboard.
bool keyboardComposes(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
    if (!map) return true;
    bool composes = false;
    for (int i = 0; i < (last - first + 1) * perCode && !composes; ++i)
        composes = (map[i] >= 0xfe50 && map[i] <= 0xfe8f) || map[i] == XK_Multi_key;
    XFree(map);
    return composes;
}

}  // namespace

std::unique_ptr<SDLIBusInput> SDLIBusInput::connect(SDL_Window* window, Commit commit) {
    if (desktopChoseFcitx() || keyboardComposes(window)) return nullptr;
    ibus_init();
    // Reads the daemon's address only: without one nothing is connected and no thread starts.
    if (!ibus_get_address()) return nullptr;
    std::unique_ptr<SDLIBusInput> input(new SDLIBusInput);
    input->_commit = std::move(commit);
    input->_context = g_main_context_new();
    // The bus's and the input context's signals come on the context of their own that processKey iterates, not on
    // the default one that other libraries of the process may run.
    g_main_context_push_thread_default(input->_context);
    input->_bus = ibus_bus_new();
    if (ibus_bus_is_connected(input->_bus)) input->_input = ibus_bus_create_input_context(input->_bus, "SDLDisplayBackend");
    if (input->_input) {
        g_signal_connect(input->_input, "commit-text", G_CALLBACK(+[](IBusInputContext*, IBusText* text, gpointer self) {
                             const gchar* utf8 = text ? ibus_text_get_text(text) : nullptr;
                             if (utf8 && *utf8) static_cast<SDLIBusInput*>(self)->_commit(utf8);
                         }),
                         input.get());
        // An engine may hand a key back instead of passing it on: its character is typed as if it had.
        g_signal_connect(input->_input, "forward-key-event",
                         G_CALLBACK(+[](IBusInputContext*, guint keyval, guint, guint state, gpointer self) {
                             if (state & IBUS_RELEASE_MASK) return;
                             const std::string text = keyText(keyval, state);
                             if (!text.empty()) static_cast<SDLIBusInput*>(self)->_commit(text);
                         }),
                         input.get());
        ibus_input_context_set_capabilities(input->_input, IBUS_CAP_FOCUS);
    }
    g_main_context_pop_thread_default(input->_context);
    if (!input->_input) return nullptr;
    return input;
}

SDLIBusInput::~SDLIBusInput() {
    if (_input) {
        g_signal_handlers_disconnect_by_data(_input, this);
        ibus_proxy_destroy(IBUS_PROXY(_input));
        g_object_unref(_input);
    }
    if (_bus) g_object_unref(_bus);
    if (_context) {
        // What the connection still had queued for this context goes with it.
        while (g_main_context_iteration(_context, FALSE)) {
        }
        g_main_context_unref(_context);
    }
}

std::optional<SDLIBusInput::Key> SDLIBusInput::processKeyEvent(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return std::nullopt;
    XEvent event = message.msg.x11.event;
    if (event.type != KeyPress && event.type != KeyRelease) return std::nullopt;
    // The keysym the key's level gives with the modifiers held ('A' with Shift, '!' on Shift-1).
    KeySym keysym = NoSymbol;
    char ignored[8];
    XLookupString(&event.xkey, ignored, sizeof ignored, &keysym, nullptr);
    Key key;
    key.press = event.type == KeyPress;
    key.taken = processKey(keysym, event.xkey.keycode, event.xkey.state, !key.press);
    if (key.press && !key.taken) key.text = keyText(keysym, event.xkey.state);
    return key;
}

bool SDLIBusInput::processKey(unsigned long keysym, unsigned keycode, unsigned state, bool release) {
    // IBus counts keycodes from the evdev code, X eight above it.
    const guint code = keycode >= 8 ? keycode - 8 : 0;
    const guint mask = (state & ~IBUS_RELEASE_MASK) | (release ? IBUS_RELEASE_MASK : 0);
    struct Answer {
        bool done = false;
        bool taken = false;
    } answer;
    // The answer comes on the object's context after the commits the engine made while it took the key, which are
    // handed on first, before the key's own text. An engine that does not answer in time leaves the key to the
    // window.
    g_main_context_push_thread_default(_context);
    ibus_input_context_process_key_event_async(
        _input, static_cast<guint32>(keysym), code, mask, kAnswerMilliseconds, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* reply = static_cast<Answer*>(data);
            GError* error = nullptr;
            reply->taken = ibus_input_context_process_key_event_async_finish(IBUS_INPUT_CONTEXT(source), result, &error);
            if (error) {
                reply->taken = false;
                g_error_free(error);
            }
            reply->done = true;
        },
        &answer);
    g_main_context_pop_thread_default(_context);
    while (!answer.done) g_main_context_iteration(_context, TRUE);
    deliver();
    return answer.taken;
}

void SDLIBusInput::setFocused(bool focused) {
    if (focused) ibus_input_context_focus_in(_input);
    else ibus_input_context_focus_out(_input);
    deliver();
}

void SDLIBusInput::reset() {
    ibus_input_context_reset(_input);
    deliver();
}

void SDLIBusInput::deliver() {
    while (g_main_context_iteration(_context, FALSE)) {
    }
}

std::string SDLIBusInput::keyText(unsigned long keysym, unsigned state) {
    if (state & kChordMask) return {};
    const gunichar c = ibus_keyval_to_unicode(static_cast<guint>(keysym));
    if (c < 0x20 || c == 0x7f || !g_unichar_validate(c)) return {};
    char utf8[8] = {};
    g_unichar_to_utf8(c, utf8);
    return utf8;
}

}  // namespace ui
