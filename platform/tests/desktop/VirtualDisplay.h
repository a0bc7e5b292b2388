#pragma once
// An X server of the test's own (Xvfb) on a display number the server picks (-displayfd), stopped with the object;
// and a reader of that display: its windows by title, and the pixels of the screen as a person would see them.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace desktoptest {

class VirtualDisplay {
public:
    // nullptr and the reason when Xvfb is not installed or does not come up within the bound. With dotsPerInch the
    // screen tells the physical size of a screen of that density.
    static std::unique_ptr<VirtualDisplay> start(int width, int height, std::string& reason,
                                                 std::optional<int> dotsPerInch = std::nullopt);
    // One 1280 x 1024 server for the test program's life, made when first asked for, shared by its suites: SDL's
    // video keeps its connection to the first display it opened for the life of the process, as a real program
    // has one display. nullptr and the reason when it cannot start.
    static VirtualDisplay* shared(std::string& reason);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N"
    const std::string& name() const { return _name; }
    static bool isInstalled();

private:
    VirtualDisplay(pid_t pid, std::string name) : _pid(pid), _name(std::move(name)) {}
    pid_t _pid;
    std::string _name;
};

struct XWindowInfo {
    unsigned long id = 0;
    int x = 0, y = 0;  // on the screen
    int width = 0, height = 0;
    bool viewable = false;
};

class XDisplayReader {
public:
    explicit XDisplayReader(const std::string& name);
    ~XDisplayReader();
    XDisplayReader(const XDisplayReader&) = delete;
    XDisplayReader& operator=(const XDisplayReader&) = delete;

    bool isOpen() const { return _display != nullptr; }
    // A top-level window whose title is exactly that.
    std::optional<XWindowInfo> findWindow(const std::string& title);
    // The window that has the keyboard's focus (0 for none, or for the root).
    unsigned long focusedWindow();
    // 0xRRGGBB pixels of a rectangle of the screen, rows from the top; empty when it cannot be read.
    std::vector<std::uint32_t> capture(int x, int y, int width, int height);

private:
    Display* _display = nullptr;
};

// A person's hands on the X server: the pointer and the keyboard through XTest, so input reaches a program as the
// window system's own events; and what a window manager would do with the program's windows.
class Hands {
public:
    explicit Hands(const std::string& display);
    ~Hands();
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;

    // The display is open and has XTest.
    bool ready() const;
    void moveTo(int x, int y);
    void click(int x, int y);
    // Notches of the wheel with the pointer at the point: away from the user for notches > 0.
    void wheel(int x, int y, int notches);
    // A key by its X name ("Tab", "Return", "Escape", "a"), with Control and Shift held as asked.
    void key(const std::string& name, bool control = false, bool shift = false);
    // A key by its keysym, as key() does.
    void keysym(unsigned long symbol, bool control = false, bool shift = false);
    // Printable ASCII (Shift held where the character needs it) and Return ('\n').
    void type(const std::string& text);
    // The keyboard focus goes to a window of the hands' own (another program), then to the window, and a click
    // at the point follows at once: a person clicking a window that was not in front.
    bool focusAwayThenClick(unsigned long window, int x, int y);
    // The keyboard's focus goes to the window, as a window manager gives it to a window that opens.
    void focus(unsigned long window);
    // The window's place and size change as a window manager would change them when a person drags it.
    void moveAndResize(unsigned long window, int x, int y, int width, int height);
    // The decorations a window manager says it put round the window (left, right, top, bottom, in pixels).
    void setFrameExtents(unsigned long window, int left, int right, int top, int bottom);
    // The display's resource database, as xrdb loads it ("Xft.dpi:\t192\n"); empty text removes it.
    void setResources(const std::string& resources);

private:
    Display* _display = nullptr;
    unsigned long _other = 0;  // the hands' own window
};

// Waits for a condition that another process brings about, checking it often, up to the bound in seconds.
bool eventually(const std::function<bool()>& condition, double seconds = 60);
// A whole text file (empty when it cannot be read).
std::string readText(const std::string& path);

}  // namespace desktoptest
