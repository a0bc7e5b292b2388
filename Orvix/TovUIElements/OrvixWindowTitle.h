#pragma once
// The desktop window's title: the application's name, with this window's role in a collaboration (host or
// participant) and its number where other windows of the program were open before it, so that two windows on one
// desktop tell themselves apart: "Orvix", "Orvix (window 2)", "Orvix (host)", "Orvix (participant, window 2)".
// Never a patient's name or id: titles show in task bars and on shared screens. Written to the main screen's
// title, which the window shows. Main thread only.
#include <string>

namespace orvix {

namespace OrvixWindowTitle {

enum class Role { none, host, participant };

// The name and this window's number (1 for the first), set once at the start.
void setApplication(const std::string& name, int windowNumber);
void setRole(Role role);
// The title for the name, number and role.
std::string compose(const std::string& name, int windowNumber, Role role);

}  // namespace OrvixWindowTitle

}  // namespace orvix
