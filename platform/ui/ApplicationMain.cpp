/*
 * Runs the program from launch to exit on the calling thread: the work before the main loop's run
 * prepares the application, and the work after it undoes the setup.
 */
#include "platform/ui/ApplicationMain.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRotation.h"

namespace ui {

int ApplicationMain(std::shared_ptr<Application> application, std::shared_ptr<ApplicationDelegate> delegate,
                    const base::Dictionary& launchOptions) {
    if (!application) application = Application::create();
    // Comes before the launch, so that a delegate calling sharedApplication() while launching gets
    // this object.
    Application::setSharedApplication(application);
    application->setDelegate(std::move(delegate));
    application->_runningMainLoop = true;
    InterfaceRotation::follow();
    application->finishLaunching(launchOptions);
    base::RunLoop::main().run();
    InterfaceRotation::stopFollowing();
    application->_runningMainLoop = false;
    return 0;
}

}  // namespace ui
