#pragma once
// Hands a URL to the desktop: xdg-open opens it with the user's browser, or with the application registered for
// its scheme. The URL goes to the program as one argument, never through a shell; a text that starts with "-"
// (the program would read an option) or holds a control character is refused. The program runs in the background
// in a session of its own, without the terminal: its input from /dev/null, what it prints (and what the programs
// it starts print) to the log, a line at a time on the main loop, with the address cut before its query wherever it
// shows, so that a share link's token in a "mailto:" body never reaches the terminal or the log. It is reaped when it exits; the
// call returns at once, answering whether the program could be started.
//
// `settled` is called once, on a thread of the opener's: false when the program exits failing within ten seconds
// (xdg-open found nothing to open the address with; later it is the browser it became that ends), true when it
// exits succeeding, or at the end of those ten seconds while it still runs. Any thread.
#include <functional>
#include <string>

namespace ui {

class DesktopURLOpener {
public:
    static bool open(const std::string& url, std::function<void(bool opened)> settled = {});
    // The same with another program (a test's stand-in that records its arguments).
    static bool openWithProgram(const std::string& program, const std::string& url,
                                std::function<void(bool opened)> settled = {});
    // A line the program printed, as it is logged: each occurrence of the address, as given or percent-decoded,
    // cut before its query and fragment.
    static std::string loggedLine(const std::string& line, const std::string& url);

    DesktopURLOpener() = delete;
};

}  // namespace ui
