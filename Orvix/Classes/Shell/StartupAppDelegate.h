#pragma once
// The program's application delegate until the application shell's delegate exists: at launch it upgrades an
// older server list, makes the window on the main screen with a plain root screen, makes it key and visible,
// starts the network activity indicator and has the app controller (StartupAppController) present its main
// navigation controller and the start-up screen. It is also the
// program's AppServices: alerts go on the screen on top, URLs to the platform's application object, the current
// session is that of the app controller's session controller, workflow actions go to the app controller.
//
// Memory warnings empty the thumbnail cache; going to the background and terminating write the user defaults.
// There is no idle timer yet (the shell's application object brings it), so updateIdleTimeoutSettings only keeps
// the value.
//
// Main thread only, except endSessionWithTitle, which hands its alert to the main thread. The delegate owns the
// window and the app controller.
#include <memory>
#include <optional>
#include <string>

#include "Services/AppServices.h"
#include "Shell/StartupAppController.h"
#include "ui/ApplicationDelegate.h"

namespace ui {
class AlertController;
class Window;
}

class StartupAppDelegate : public AppServices, public ui::ApplicationDelegate {
public:
    using Ref = std::shared_ptr<StartupAppDelegate>;
    static Ref create();

    const std::shared_ptr<ui::Window>& window() const { return _window; }
    const StartupAppController::Ref& appController() const { return _appController; }
    double idleTimeout() const { return _idleTimeout; }

    // ui::ApplicationDelegate
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application, const base::Dictionary& options) override;
    void applicationDidReceiveMemoryWarning(ui::Application& application) override;
    void applicationDidEnterBackground(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;

    // AppServices
    std::shared_ptr<Session> currentSession() const override;
    void showModalAlert(const std::string& title, const std::optional<std::string>& message) override;
    void showConfirmationAlert(const std::string& title, const std::optional<std::string>& message,
                               const std::string& confirmTitle, std::function<void(bool confirmed)> completion) override;
    void endSessionWithTitle(const std::string& title, const std::optional<std::string>& message) override;
    ThumbnailCache& thumbnailCache() override { return _thumbnailCache; }
    void clearThumbnailCache() override { _thumbnailCache.clear(); }
    bool isMultitasking() const override { return false; }
    bool isAppWindowLandscapeOrientation() const override;
    bool shouldAutorotate() const override { return true; }
    void updateIdleTimeoutSettings(double seconds) override { _idleTimeout = seconds; }
    bool canOpenURL(const net::URL& url) const override;
    void openURL(const net::URL& url) override;
    void performAction(const base::Dictionary& action) override;

private:
    StartupAppDelegate() = default;
    bool presentAlert(const std::shared_ptr<ui::AlertController>& alert);

    std::shared_ptr<ui::Window> _window;
    StartupAppController::Ref _appController;
    ThumbnailCache _thumbnailCache;
    double _idleTimeout = 0;
};
