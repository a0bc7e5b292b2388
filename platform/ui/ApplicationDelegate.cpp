/*
 * Gives each delegate operation a default body, so that a subclass overrides just the ones it
 * needs and the application can call any of them without asking first whether it is there.
 */
#include "platform/ui/ApplicationDelegate.h"

namespace ui {

bool ApplicationDelegate::applicationDidFinishLaunchingWithOptions(Application&, const base::Dictionary&) { return true; }
bool ApplicationDelegate::applicationOpenURL(Application&, const std::string&, const base::Dictionary&) { return true; }
void ApplicationDelegate::applicationDidBecomeActive(Application&) {}
void ApplicationDelegate::applicationWillResignActive(Application&) {}
void ApplicationDelegate::applicationDidEnterBackground(Application&) {}
void ApplicationDelegate::applicationWillEnterForeground(Application&) {}
void ApplicationDelegate::applicationWillTerminate(Application&) {}
// A delegate that has nothing to ask the user agrees to quitting by inheriting this.
bool ApplicationDelegate::applicationShouldTerminate(Application&) { return true; }
void ApplicationDelegate::applicationDidReceiveMemoryWarning(Application&) {}
unsigned long ApplicationDelegate::applicationSupportedInterfaceOrientationsForWindow(Application&, Window*) { return 0; }

}  // namespace ui
