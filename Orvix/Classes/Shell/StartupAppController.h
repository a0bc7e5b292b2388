#pragma once
// The program's screens until the application shell's app controller exists: the start-up screen (server
// selection, then the login for the default server unless the user asked to be prompted for a server), the
// session of a picked server and its login screens. It takes the workflow actions that reach it: 2 connects to
// the entry under "ServerEntry", 8 signs in with "UserName" and "Password", 11 and 13 end the session and show the
// server selection again; any other value is only logged.
//
// While the session of a picked server contacts it, the server selection (when on display) shows that row
// connecting, with a "Cancel" that ends the attempt (action 11).
//
// It is the delegate of the app workflow controller, which holds the session controller and has this controller
// observe the current one's authenticationStatus: required and rejected show a login screen
// (the first challenge with the server's compatibility warning, if any; later ones and a rejection with "Error" /
// "Login incorrect"), oAuthRequired opens the identity provider's page, accepted and notRequired close the login
// screen and log that the session is signed in: the study browser that comes next is not built yet, so the window
// then shows the root screen.
//
// The window's root screen presents the main navigation controller (the brand's bars, titled "Orvix", its buttons
// arranged by the navigation item controller in the normal state) over the main screen (OrvixMainViewController);
// the start-up's screens are presented on it, one at a time, and after the sign-in the window shows that bar and
// the main screen. It holds the navigation controller and the app workflow controller; the root screen holds it
// weakly, and the screens it presents report to it and hold it weakly. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "Session/SessionController.h"
#include "Shell/OrvixAppWorkflowController.h"
#include "Shell/OrvixMainNavigationItemController.h"
#include "Shell/OrvixWorkflowControllerDelegate.h"
#include "base/Object.h"
#include "base/Value.h"

class TovLoginViewController;
namespace ui {
class NavigationController;
class ViewController;
}

// The workflow actions the start-up takes besides those of the server screens.
inline constexpr std::int64_t WorkflowActionAuthenticate = 8;
inline constexpr std::int64_t WorkflowActionReturnToServerSelection = 11;
inline constexpr std::int64_t WorkflowActionEndSession = 13;

class StartupAppController : public base::Object, public OrvixWorkflowControllerDelegate {
public:
    using Ref = std::shared_ptr<StartupAppController>;
    static Ref create();
    ~StartupAppController() override;

    // The window's root screen, from which the screen on top is found (held weakly: the delegate owns it).
    std::shared_ptr<ui::ViewController> rootViewController() const { return _rootViewController.lock(); }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) { _rootViewController = std::move(root); }
    // Made on first use: the brand's style, the main screen as its root.
    const std::shared_ptr<ui::NavigationController>& orvixMainNavigationController();
    const OrvixMainNavigationItemController::Ref& mainNavigationItemController();
    const OrvixAppWorkflowController::Ref& appWorkflowController() const { return _appWorkflowController; }
    // The app workflow controller's.
    const SessionController::Ref& sessionController() const { return _appWorkflowController->sessionController(); }
    // The login screen shown last (kept after it closes; it then holds no password).
    const std::shared_ptr<TovLoginViewController>& loginViewController() const { return _loginViewController; }
    // The screen on top: what the root presents at the end of the chain, else the root.
    std::shared_ptr<ui::ViewController> topViewController() const;

    void showStartupScreen();
    void showServerSelection();
    void showLoginForDefaultServer();
    // Ends the current session (its logout and return URL as the session asks) and forgets its controller.
    void clearSession();

    // OrvixWorkflowControllerDelegate
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void dismissPresentedViewController(ui::ViewController& controller) override;
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override;
    void observeValueForKeyPath(const std::string& keyPath, base::Object& object) override;

private:
    StartupAppController() = default;
    void init();
    Ref self() { return std::static_pointer_cast<StartupAppController>(shared_from_this()); }
    const OrvixServerSelectionWorkflowController::Ref& serverSelectionWorkflowController();
    void connectToServer(const ServerEntry::Ref& entry);
    void setSessionController(SessionController::Ref controller);
    void authenticationStatusChanged();
    // The server selection on display shows the attempt to reach the picked server while the session contacts it.
    void contactingChanged();
    void showLogin(const std::string& serverName, std::optional<std::string> title, std::optional<std::string> message);

    std::weak_ptr<ui::ViewController> _rootViewController;
    std::shared_ptr<ui::NavigationController> _orvixMainNavigationController;
    OrvixMainNavigationItemController::Ref _mainNavigationItemController;
    OrvixServerSelectionWorkflowController::Ref _serverSelectionWorkflowController;
    OrvixAppWorkflowController::Ref _appWorkflowController;
    std::shared_ptr<TovLoginViewController> _loginViewController;
    ServerEntry::Ref _connectingEntry;  // the entry the current session was started for
    std::weak_ptr<SessionController> _contactingObserved;  // whose attempt to reach its server is shown
};
