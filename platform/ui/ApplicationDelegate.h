#pragma once
// The delegate of the application object: every operation is optional (the defaults do nothing, launch and
// URL opening answer true). Called on the main thread, before the matching notification is posted.
#include <string>

#include "platform/base/Value.h"

namespace ui {

class Application;
class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool applicationDidFinishLaunchingWithOptions(Application& application, const base::Dictionary& options);
    virtual bool applicationOpenURL(Application& application, const std::string& url, const base::Dictionary& options);
    virtual void applicationDidBecomeActive(Application& application);
    virtual void applicationWillResignActive(Application& application);
    virtual void applicationDidEnterBackground(Application& application);
    virtual void applicationWillEnterForeground(Application& application);
    virtual void applicationWillTerminate(Application& application);
    // The user asked to quit (closed the main window, pressed Control-Q): true lets the application end now; false
    // keeps it running, and the delegate then asks the user and ends it itself (Application::terminate) if they
    // agree. A signal to end never asks.
    virtual bool applicationShouldTerminate(Application& application);
    virtual void applicationDidReceiveMemoryWarning(Application& application);
    // 0: no opinion (the controllers decide).
    virtual unsigned long applicationSupportedInterfaceOrientationsForWindow(Application& application, Window* window);
};

}  // namespace ui
