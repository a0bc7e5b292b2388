#pragma once
// The application's delegate and the program's AppServices. It owns the window, the root screen, the app
// controller (made on first use) and the thumbnail cache (emptied on a memory warning and when the app controller
// clears its screens).
//
// Launch: upgrades an older server list once, makes the root screen around the app controller and, unless the
// launch carries a URL, flags it to show the start-up screen; makes the window key and visible and starts the
// network activity indicator. A URL delivered later clears that flag; one whose path holds
// "return-to-foreground" only brings the application forward, any other cancels a timeout still pending from the
// background first and goes to the launch-URL controller; one it refuses while nothing is shown yet is followed by
// the start-up screen. Going to the background and terminating write the user defaults.
//
// Alerts: showModalAlert presents on the screen that the main screen presents (or on the main screen), or on the
// navigation controller's top screen when the main screen is not on top, and above whatever that one presents.
// endSessionWithTitle may be called from any thread: it copies its texts and builds and presents its alert on the
// main thread; its "OK" ends the session (opening its return URL) and returns to the server selection.
//
// Idle timeout: the application object warns with "Session Idle"; at the timeout whatever is presented is closed,
// the idle timeout is switched off, the session ends (WorkflowActionEndSession) and, when the timeout ran out in the
// foreground, "Session Expired" is shown over the server selection.
//
// Main thread only, except endSessionWithTitle.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixApplicationTimeoutDelegate.h"
#include "Orvix/Shell/OrvixRootViewController.h"
#include "Orvix/Shell/OrvixAppController.h"

namespace ui {
class AlertController;
class Window;
}

namespace orvix {

class VarnelAppDelegate : public AppServices, public OrvixApplicationTimeoutDelegate {
public:
    using Ref = std::shared_ptr<VarnelAppDelegate>;
    static Ref create();
    ~VarnelAppDelegate() override;
    // The installed delegate, when it is one.
    static Ref applicationDelegate();

    const std::shared_ptr<ui::Window>& window() const { return _window; }
    const OrvixAppController::Ref& orvixAppController();
    const OrvixRootViewController::Ref& orvixRootViewController() const { return _orvixRootViewController; }

    // ui::ApplicationDelegate
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application, const base::Dictionary& options) override;
    bool applicationOpenURL(ui::Application& application, const std::string& url, const base::Dictionary& options) override;
    void applicationDidReceiveMemoryWarning(ui::Application& application) override;
    void applicationDidEnterBackground(ui::Application& application) override;
    void applicationWillEnterForeground(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;
    // With an unsaved report the user is asked first: "Discard" drops the report and ends the application,
    // "Cancel" goes back to it.
    bool applicationShouldTerminate(ui::Application& application) override;
    unsigned long applicationSupportedInterfaceOrientationsForWindow(ui::Application& application, ui::Window* window) override;

    // OrvixApplicationTimeoutDelegate
    void applicationWillIdleTimeout(OrvixApplication& application) override;
    void applicationDidIdleTimeout(OrvixApplication& application, bool displayTimeoutAlert) override;
    void performTimeoutWorkflow(bool displayTimeoutAlert);

    // AppServices
    std::shared_ptr<Session> currentSession() const override;
    void showModalAlert(const std::string& title, const std::optional<std::string>& message) override;
    void showConfirmationAlert(const std::string& title, const std::optional<std::string>& message,
                               const std::string& confirmTitle, std::function<void(bool confirmed)> completion) override;
    void endSessionWithTitle(const std::string& title, const std::optional<std::string>& message) override;
    ThumbnailCache& thumbnailCache() override { return _thumbnailCache; }
    void clearThumbnailCache() override { _thumbnailCache.clear(); }
    bool isMultitasking() const override;
    bool isAppWindowLandscapeOrientation() const override;
    bool shouldAutorotate() const override;
    void updateIdleTimeoutSettings(double seconds) override;
    bool canOpenURL(const net::URL& url) const override;
    void openURL(const net::URL& url, std::function<void()> notOpened = {}) override;
    void performAction(const base::Dictionary& action) override;

    // Presents the alert animated by the rule above; false when there is no screen to present it on.
    bool presentAlert(const std::shared_ptr<ui::AlertController>& alert);

private:
    VarnelAppDelegate() = default;
    void init();
    void initializeUserDefaults();
    // What the main screen presents (through its navigation controller); none when the main screen is not on
    // top or presents nothing.
    std::shared_ptr<ui::ViewController> presentedOnMainViewController() const;
    bool mainViewControllerIsOnTop() const;

    std::shared_ptr<ui::Window> _window;
    ThumbnailCache _thumbnailCache;
    OrvixAppController::Ref _orvixAppController;
    OrvixRootViewController::Ref _orvixRootViewController;
};

}  // namespace orvix
