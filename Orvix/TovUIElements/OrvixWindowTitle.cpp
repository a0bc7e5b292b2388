/*
 * Holds one name, window number and role for the whole process and writes the composed title to
 * the main screen. Both setters change that shared state and then call show, so each keeps what
 * the other has set.
 */
#include "Orvix/TovUIElements/OrvixWindowTitle.h"

#include <vector>

#include "platform/graphics/Screen.h"

namespace orvix {

namespace OrvixWindowTitle {

namespace {

struct Current {
    std::string name = "Orvix";
    int windowNumber = 1;
    Role role = Role::none;
};

Current& current() {
    static Current state;
    return state;
}

void show() {
    const auto& now = current();
    ui::Screen::mainScreen()->setTitle(compose(now.name, now.windowNumber, now.role));
}

}  // namespace

// Pure function of its arguments: "Orvix", 3 and host collect the marks "host" and "window 3" and
// give "Orvix (host, window 3)".
std::string compose(const std::string& name, int windowNumber, Role role) {
    std::vector<std::string> marks;
    if (role == Role::host) marks.push_back("host");
    if (role == Role::participant) marks.push_back("participant");
    if (windowNumber > 1) marks.push_back("window " + std::to_string(windowNumber));
    if (marks.empty()) return name;
    std::string title = name + " (";
    for (std::size_t i = 0; i < marks.size(); ++i) title += (i ? ", " : "") + marks[i];
    return title + ")";
}

void setApplication(const std::string& name, int windowNumber) {
    current().name = name;
    current().windowNumber = windowNumber;
    show();
}

void setRole(Role role) {
    // An unchanged role writes nothing, so setting none at the start leaves the title alone.
    if (current().role == role) return;
    current().role = role;
    show();
}

}  // namespace OrvixWindowTitle

}  // namespace orvix
