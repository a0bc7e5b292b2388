#pragma once
// The UINavigationController (Orvix) category: every navigation controller of the application asks the application
// delegate whether the interface may turn (yes while there is no imaging session, no while the imaging session loads).
// installOrvixAutorotation makes the platform's navigation controllers answer so (the program's entry calls it once).
// Main thread.
namespace ui {
class NavigationController;
}

namespace orvix {

bool shouldAutorotate(const ui::NavigationController& navigationController);
void installOrvixAutorotation();

}  // namespace orvix
