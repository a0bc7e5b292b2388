#pragma once
// Hands a URL to the desktop: xdg-open opens it with the user's browser, or with the application registered for
// its scheme. The URL goes to the program as one argument, never through a shell; a text that starts with "-"
// (the program would read an option) or holds a control character is refused. The program runs in the background
// with its input from /dev/null and is reaped when it exits; the call returns at once, answering whether the
// program could be started. When the program exits failing within ten seconds (xdg-open found nothing to open the
// address with; later it is the browser it became that ends), `failed` is called on the reaping thread. Any
// thread.
#include <functional>
#include <string>

namespace ui {

class DesktopURLOpener {
public:
    static bool open(const std::string& url, std::function<void()> failed = {});
    // The same with another program (a test's stand-in that records its arguments).
    static bool openWithProgram(const std::string& program, const std::string& url, std::function<void()> failed = {});

    DesktopURLOpener() = delete;
};

}  // namespace ui
