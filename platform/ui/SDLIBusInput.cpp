#include "ui/SDLIBusInput.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <ibus.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace ui {

namespace {

// X's modifier state bits are IBus's.
constexpr unsigned kChordMask = IBUS_CONTROL_MASK | IBUS_MOD1_MASK | IBUS_MOD4_MASK | IBUS_SUPER_MASK | IBUS_META_MASK;

// SDL picks fcitx over IBus when the desktop names it; the window does the same and leaves fcitx to SDL.
bool desktopChoseFcitx() {
    const char* module = std::getenv("SDL_IM_MODULE");
    if (module) return std::strcmp(module, "fcitx") == 0;
    const char* modifiers = std::getenv("XMODIFIERS");
    return modifiers && std::strstr(modifiers, "@im=fcitx");
}

}  // namespace

std::unique_ptr<SDLIBusInput> SDLIBusInput::connect(Commit commit) {
    if (desktopChoseFcitx()) return nullptr;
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
    if (ibus_bus_is_connected(input->_bus)) input->_input = ibus_bus_create_input_context(input->_bus, "Orvix");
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
    const bool taken = ibus_input_context_process_key_event(_input, static_cast<guint>(keysym), code, mask);
    // The engine's commits reached the connection before its answer: they are typed before the key's own text.
    deliver();
    return taken;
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
