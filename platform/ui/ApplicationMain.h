#pragma once
// The program's entry into the application loop: installs the application object, gives it its delegate, runs
// the launch (the delegate's didFinishLaunching, then becoming active), turns the interface with the device
// (InterfaceRotation) and runs the main run loop until the application terminates. Answers the exit status (0). On the main thread.
#include <memory>

#include "platform/base/Value.h"

namespace ui {

class Application;
class ApplicationDelegate;

int ApplicationMain(std::shared_ptr<Application> application, std::shared_ptr<ApplicationDelegate> delegate,
                    const base::Dictionary& launchOptions = {});

}  // namespace ui
