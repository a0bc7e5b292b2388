/*
 * Runs a private X server for tests, looks at its windows and pixels, and plays mouse and keyboard
 * input into it. VirtualDisplay starts Xvfb and learns its display number through a pipe;
 * XDisplayReader and Hands each open a connection of their own by display name. The server must
 * outlive those connections, since Xlib ends the process when one breaks. The actions of Hands
 * finish with XSync, so the server has handled them on return, but the program under test may
 * react later, which is what eventually() is for.
 */
#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <thread>

namespace desktoptest {

namespace {

// Bounds both the start of the server and the wait for the helper window in focusAwayThenClick().
constexpr int kStartupSeconds = 30;

// Tries each PATH entry in order and takes the first executable match. An empty entry becomes
// "/Xvfb", not the working directory.
std::optional<std::string> findXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With "/a:/b", start is 0, then 3, then 6, which is past the length of 5 and ends the loop.
    // The <= also lets an empty last entry have its turn.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

bool VirtualDisplay::isInstalled() { return findXvfb().has_value(); }

// Starts one server for the whole process at the first call. A failure is kept too: later calls
// return null with the same reason and do not try again. The caller does not own the pointer.
VirtualDisplay* VirtualDisplay::shared(std::string& reason) {
    static std::string why;
    static const std::unique_ptr<VirtualDisplay> display = start(1280, 1024, why);
    reason = why;
    return display.get();
}

// Returns null and sets reason on failure; on success reason is left untouched. With -displayfd
// the server picks a free display number itself, so tests running side by side do not collide.
std::unique_ptr<VirtualDisplay> VirtualDisplay::start(int width, int height, std::string& reason,
                                                      std::optional<int> dotsPerInch) {
    // ctest gives the tests of its "unit" label this variable: a test that starts an X server is labelled "window"
    // (cmake/Helpers.cmake). An abort, as a test cannot catch it.
    if (const char* label = std::getenv("ZT_TEST_LABEL"); label && std::string_view(label) == "unit") {
        std::fputs("a test labelled unit started an X server: label it window (cmake/Helpers.cmake)\n", stderr);
        std::abort();
    }
    auto xvfb = findXvfb();
    if (!xvfb) {
        reason = "Xvfb is not installed (scripts/install-deps installs it)";
        return nullptr;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        reason = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // The pipe is made without close-on-exec, so the descriptor keeps this number in Xvfb, which
    // writes to it. The strings are built before the fork to keep allocation out of the child.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string dpi = std::to_string(dotsPerInch.value_or(96));
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execl(xvfb->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi", dpi.c_str(),
              "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only when exec failed. Exiting closes the last write end of the pipe, so the
        // parent sees its end at once instead of waiting out the 30 seconds.
        _exit(127);
    }
    // Without this the parent's own copy would keep the pipe open, and a server that died could
    // not be noticed by read().
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        reason = std::string("fork: ") + std::strerror(errno);
        return nullptr;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartupSeconds);
    // Reads byte by byte up to the newline, as the number may arrive in pieces: "9" alone could be
    // the start of "99". The time left is worked out anew for each byte, so the limit covers the
    // whole start.
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout and an error both end the wait, and the check after the loop treats either as
        // a failed start.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        // SIGKILL, as a server that hangs during its start may not act on SIGTERM. The waitpid()
        // then leaves no zombie behind.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        reason = "Xvfb did not start";
        return nullptr;
    }
    // "99\n" becomes the display name ":99".
    number.pop_back();
    return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(pid, ":" + number));
}

VirtualDisplay::~VirtualDisplay() {
    kill(_pid, SIGTERM);
    // Waits until the server has really gone, and reaps it.
    waitpid(_pid, nullptr, 0);
}

namespace {

// A window can go between listing it and asking for its name (a program starting or ending its windows); Xlib's
// default handler would end the test process for that BadWindow. The reader's calls check their results instead.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// A failed open leaves a null display, which the methods answer with an empty result. The error
// handler applies to the whole process, so it covers the connections of Hands too.
XDisplayReader::XDisplayReader(const std::string& name) : _display(XOpenDisplay(name.c_str())) {
    XSetErrorHandler(ignoreXErrors);
}

XDisplayReader::~XDisplayReader() {
    if (_display) XCloseDisplay(_display);
}

// Searches depth first for the first window whose name equals the title exactly. The position is
// given in root coordinates, ready for Hands and capture().
std::optional<XWindowInfo> XDisplayReader::findWindow(const std::string& title) {
    if (!_display) return std::nullopt;
    const Window root = DefaultRootWindow(_display);
    std::optional<XWindowInfo> found;
    // Without a window manager the program's windows are the root's children; with one, a level below.
    std::function<void(Window, int)> search = [&](Window window, int depth) {
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        // Fails when the window has gone in the meantime; that branch is then skipped and the
        // search goes on.
        if (!XQueryTree(_display, window, &rootReturn, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(_display, children[i], &name) && name) {
                if (title == name) {
                    XWindowAttributes attributes;
                    if (!XGetWindowAttributes(_display, children[i], &attributes)) {
                        // The continue passes by the XFree() below, so the name is released here.
                        XFree(name);
                        continue;
                    }
                    XWindowInfo info;
                    info.id = children[i];
                    Window child;
                    // The attributes give a position relative to the parent, which may be a window
                    // manager's frame. Translating the window's own corner (0, 0) gives its place
                    // on the screen.
                    XTranslateCoordinates(_display, children[i], root, 0, 0, &info.x, &info.y, &child);
                    info.width = attributes.width;
                    info.height = attributes.height;
                    // IsViewable also requires the ancestors to be mapped, so a mapped window
                    // inside a hidden one does not count.
                    info.viewable = attributes.map_state == IsViewable;
                    found = info;
                }
                XFree(name);
            }
            // The root is searched at depth 0, so windows up to three levels below it are looked
            // at.
            if (!found && depth < 2) search(children[i], depth + 1);
        }
        if (children) XFree(children);
    };
    search(root, 0);
    return found;
}

unsigned long XDisplayReader::focusedWindow() {
    if (!_display) return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(_display, &focus, &revert);
    // Focus on the root or following the pointer means no particular window has it, and is
    // reported as 0, like no focus at all.
    return focus == PointerRoot || focus == DefaultRootWindow(_display) ? 0 : focus;
}

// Pixels come row by row: the one at (column, row) is at row * width + column, with the top byte
// cleared. An area reaching outside the screen makes XGetImage() fail and gives an empty result.
std::vector<std::uint32_t> XDisplayReader::capture(int x, int y, int width, int height) {
    if (!_display) return {};
    XImage* image = XGetImage(_display, DefaultRootWindow(_display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

// ---- Hands

Hands::Hands(const std::string& display) : _display(XOpenDisplay(display.c_str())) {}

Hands::~Hands() {
    if (!_display) return;
    if (_other) XDestroyWindow(_display, _other);
    XCloseDisplay(_display);
}

// To be asked before the other methods, which use the connection without checking it.
bool Hands::ready() const {
    int event, error, major, minor;
    return _display && XTestQueryExtension(_display, &event, &error, &major, &minor);
}

void Hands::moveTo(int x, int y) {
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
    XSync(_display, False);
}

void Hands::click(int x, int y) {
    XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(_display, 1, False, CurrentTime);
    XSync(_display, False);
}

void Hands::wheel(int x, int y, int notches) {
    XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
    // X's buttons 4 and 5 are the wheel turned away from and towards the user, one press per notch.
    const unsigned button = notches > 0 ? 4 : 5;
    // The sign picks the direction and the size the count: -3 presses button 5 three times. Zero
    // only moves the pointer.
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        XTestFakeButtonEvent(_display, button, True, CurrentTime);
        XTestFakeButtonEvent(_display, button, False, CurrentTime);
    }
    XSync(_display, False);
}

void Hands::key(const std::string& name, bool control, bool shift) {
    keysym(XStringToKeysym(name.c_str()), control, shift);
}

void Hands::keysym(unsigned long symbol, bool control, bool shift) {
    // A keycode names a key, not a character: "a" and "A" usually share one, so the caller must
    // ask for Shift.
    const KeyCode code = XKeysymToKeycode(_display, symbol);
    const KeyCode controlCode = XKeysymToKeycode(_display, XK_Control_L);
    const KeyCode shiftCode = XKeysymToKeycode(_display, XK_Shift_L);
    // The server spaces the events a few milliseconds apart, as hands do: a release and a press of one key at one
    // instant read as the key held down (a repeat).
    if (control) XTestFakeKeyEvent(_display, controlCode, True, 5);
    if (shift) XTestFakeKeyEvent(_display, shiftCode, True, 5);
    XTestFakeKeyEvent(_display, code, True, 5);
    XTestFakeKeyEvent(_display, code, False, 5);
    // Modifiers are released in the reverse order and only after the key, so they are held for
    // both its press and its release.
    if (shift) XTestFakeKeyEvent(_display, shiftCode, False, 5);
    if (control) XTestFakeKeyEvent(_display, controlCode, False, 5);
    XSync(_display, False);
}

void Hands::type(const std::string& text) {
    for (char c : text) {
        // A newline's code is not the keysym of the Return key, so that key is pressed by name.
        if (c == '\n') {
            key("Return");
            continue;
        }
        // A printable ASCII character's keysym is its code; one that is not its key's first level takes Shift.
        const KeySym symbol = static_cast<unsigned char>(c);
        const KeyCode code = XKeysymToKeycode(_display, symbol);
        // For "A" the key's first level is "a", which differs, so Shift is held; for "a" they are
        // equal and it is not.
        keysym(symbol, false, XkbKeycodeToKeysym(_display, code, 0, 0) != symbol);
    }
}

// Takes the focus from the window, gives it back and clicks with no pause, so the program gets the
// focus change and the click close together. False means the helper window never became viewable;
// true does not prove that the program reacted.
bool Hands::focusAwayThenClick(unsigned long window, int x, int y) {
    if (!_other) {
        XSetWindowAttributes attributes{};
        // Keeps a window manager from framing or placing the helper window. It is made once and
        // used again by later calls.
        attributes.override_redirect = True;
        _other = XCreateWindow(_display, DefaultRootWindow(_display), 0, 0, 8, 8, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(_display, _other);
        XSync(_display, False);
        // Mapping takes a moment on a busy server; a window must be viewable to take the focus.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartupSeconds);
        for (;;) {
            XWindowAttributes state;
            if (XGetWindowAttributes(_display, _other, &state) && state.map_state == IsViewable) break;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
    }
    XSetInputFocus(_display, _other, RevertToPointerRoot, CurrentTime);
    // The server has carried out the first focus change before the second is sent. The second
    // needs no sync of its own, as click() ends with one.
    XSync(_display, False);
    XSetInputFocus(_display, window, RevertToPointerRoot, CurrentTime);
    click(x, y);
    return true;
}

void Hands::focus(unsigned long window) {
    XSetInputFocus(_display, window, RevertToPointerRoot, CurrentTime);
    XSync(_display, False);
}

void Hands::moveAndResize(unsigned long window, int x, int y, int width, int height) {
    XMoveResizeWindow(_display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(_display, False);
}

void Hands::setFrameExtents(unsigned long window, int left, int right, int top, int bottom) {
    // An array of long is required: for 32-bit properties Xlib reads one long per value, even
    // where a long has 64 bits.
    const long extents[4] = {left, right, top, bottom};
    XChangeProperty(_display, window, XInternAtom(_display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(_display, False);
}

void Hands::setResources(const std::string& resources) {
    const Window root = DefaultRootWindow(_display);
    if (resources.empty()) {
        // An empty string removes the property altogether, instead of leaving one with no content.
        XDeleteProperty(_display, root, XA_RESOURCE_MANAGER);
    } else {
        XChangeProperty(_display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    }
    XSync(_display, False);
}

// The condition is tried before the clock, so it runs at least once, even with 0 seconds. With
// 0.05 it is tried at about 0, 20, 40 and 60 milliseconds, and a success at the last still counts.
bool eventually(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace desktoptest
