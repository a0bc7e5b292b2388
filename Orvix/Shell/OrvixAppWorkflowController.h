#pragma once
// The objects of the current session that outlive its screens, under the app controller: the session controller
// (whose "authenticationStatus" and "compatibilityStatus" the app controller observes, always on the current one
// only) and the time-to-first-slice logger (whose measurements go to the app controller as workflow actions). It
// makes the login screen, and passes the actions of the screens it makes on to the app controller: a launch
// action URLLaunchActionLaunchURL ("launchURL") it takes itself by making the session controller of that URL; any other
// action goes to the app controller's performAction, or, when the app controller takes no actions, only closes the
// screen.
//
// It owns the launch-URL controller (made on first access, with this controller as its delegate), which it hands
// out with the current session controller, and which it gives the session controller it makes for a launch URL.
//
// It makes the help screens (through the information display it owns, made on first access, which reports its
// closing to this controller) and the application-state viewer.
//
// It also holds the session's one imaging service controller, made on first access, and the viewer screen, which the
// app controller makes and sets (never made here). The interface may turn while
// there is no imaging session or while it is not loading. Main thread only; the delegate is held weakly.
#include <cstdint>
#include <memory>
#include <string>

#include "Orvix/Logging/TtfsLogger.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixURLLaunchController.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {
class ZTFramework;
}  // namespace zentile
namespace ui {
class ViewController;
}

namespace orvix {

class AppStateViewController;
class ImageExchangeFormViewController;
class ImagingServiceController;
class InformationDisplay;
class OrvixCollaborationLoginViewController;
class ImagingViewController;
class TovLoginViewController;

inline constexpr const char* SessionControllerCompatibilityStatusKey = "compatibilityStatus";
inline constexpr const char* LaunchURLActionKey = "launchURL";
inline constexpr std::int64_t URLLaunchActionLaunchURL = 2;

class OrvixAppWorkflowController : public base::Object,
                                   public TovPresentedViewControllerDelegate,
                                   public TtfsLoggerDelegate {
public:
    using Ref = std::shared_ptr<OrvixAppWorkflowController>;
    static Ref create();
    ~OrvixAppWorkflowController() override;

    std::shared_ptr<OrvixWorkflowControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixWorkflowControllerDelegate> delegate) { _delegate = std::move(delegate); }
    const SessionController::Ref& sessionController() const { return _sessionController; }
    // Moves the delegate's observation to the new controller (none ends it).
    void setSessionController(SessionController::Ref controller);
    const std::shared_ptr<TtfsLogger>& ttfsLogger() const { return _ttfsLogger; }
    // Made on first access; given the current session controller on every access.
    const OrvixURLLaunchController::Ref& urlLaunchController();
    // Made on first access for the current session controller's session (none without a session controller).
    const std::shared_ptr<ImagingServiceController>& imagingServiceController();
    // The one made so far, without making one.
    const std::shared_ptr<ImagingServiceController>& imagingServiceController() const { return _imagingServiceController; }
    void setImagingServiceController(std::shared_ptr<ImagingServiceController> controller) {
        _imagingServiceController = std::move(controller);
    }
    const std::shared_ptr<ImagingViewController>& imagingViewController() const { return _imagingViewController; }
    void setImagingViewController(std::shared_ptr<ImagingViewController> controller) {
        _imagingViewController = std::move(controller);
    }

    // The help pages' builder: made on first access, with this controller as its delegate.
    const std::shared_ptr<InformationDisplay>& informationDisplay();
    // A new help screen.
    std::shared_ptr<ui::ViewController> getHelpPagesViewController();
    // A new application-state viewer of the framework's session, reporting to this controller.
    std::shared_ptr<AppStateViewController> getAppStateViewControllerWithFramework(const std::shared_ptr<zentile::ZTFramework>& framework);
    // A form-sheet login screen for the server, reporting to this controller.
    std::shared_ptr<TovLoginViewController> getLoginViewControllerForServer(const std::string& serverName);
    // A form-sheet image-exchange form with the actions of the viewer's server (the server information is not
    // read), reporting to this controller.
    std::shared_ptr<ImageExchangeFormViewController> getImageExchangeViewControllerForServer(
        const std::optional<base::Dictionary>& serverInfo);
    // A form-sheet collaboration sign-in screen, reporting to this controller.
    std::shared_ptr<OrvixCollaborationLoginViewController> getCollaborationLoginViewController();
    // True without an imaging session; while one loads, false.
    bool shouldAutorotate() const;

    // TovPresentedViewControllerDelegate and TtfsLoggerDelegate
    void dismissPresentedViewController(ui::ViewController& controller) override;
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override;
    void performURLLaunchAction(const base::Dictionary& action);
    void sendActionToDelegate(const base::Dictionary& action);

private:
    OrvixAppWorkflowController() = default;
    void init();

    std::weak_ptr<OrvixWorkflowControllerDelegate> _delegate;
    SessionController::Ref _sessionController;
    OrvixURLLaunchController::Ref _urlLaunchController;
    std::shared_ptr<TtfsLogger> _ttfsLogger;
    std::shared_ptr<ImagingServiceController> _imagingServiceController;
    std::shared_ptr<InformationDisplay> _informationDisplay;
    std::shared_ptr<ImagingViewController> _imagingViewController;
    // The delegate as it was registered with the session controller, so that the same one is removed.
    std::weak_ptr<base::Object> _observer;
    const base::Object* _observerAddress = nullptr;
};

}  // namespace orvix
