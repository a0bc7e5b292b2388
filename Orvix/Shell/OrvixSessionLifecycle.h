#pragma once
// The session's start and end for the app controller: connecting to a picked server (the server selection on
// display shows that row connecting while the session contacts it), the sign-in events of the session controller,
// the study-browser and image-exchange requests, the set-up from the server's configuration (idle timeout,
// restricted mode, the first screens of the launch mode), and the end of the session and its services.
//
// It holds a weak reference to the app controller (whose screens it opens and which is the requester of the
// operations), whether the signed-in session is set up, and the server entry being contacted. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/SessionControl/SessionController.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

class OrvixAppController;

class OrvixSessionLifecycle : public base::Object {
public:
    static std::shared_ptr<OrvixSessionLifecycle> create(std::weak_ptr<OrvixAppController> app);
    ~OrvixSessionLifecycle() override;

    // Workflow action 2: a new session controller for the action's "ServerEntry", started (a session with another
    // server ends first, its screens kept).
    void connectToServer(const base::Dictionary& action);
    // "authenticationStatus" and "compatibilityStatus" of the current session controller.
    void sessionStatusChanged(const std::string& keyPath, SessionController& controller);
    // Opens the session controller's identity-provider page (kept to http and https by that controller).
    void openSystemBrowserForOAuth() const;
    // The operation of that kind, with the app controller as requester.
    void requestOperation(std::int64_t kind) const;
    // Everything after the configuration is kept: the set-up, the image-exchange request, and the first screens of
    // the session's launch mode (a participant's sign-in for a collaboration).
    void startWithConfiguration(const Session::Ref& session, const StudyBrowserConfiguration::Ref& configuration,
                                std::int64_t operationStatus);
    // Status 0 for a loaded configuration, 1 for a failed request.
    void setupSessionWithSession(const Session::Ref& session, const StudyBrowserConfiguration::Ref& configuration,
                                 std::int64_t operationStatus);
    // The named actions with text "name" and "id" become the server's image-exchange names and actions.
    static void setupImageExchangeWithSession(const Session::Ref& session, const base::Array& configuration);
    // A signed-in session is set up (its study-browser configuration came); the bar's browser and search need one.
    bool isSetUp() const { return _sessionSetUp; }
    void forgetSetUp() { _sessionSetUp = false; }
    // The session's end without its screens: the session controller ends and goes, with the viewer, the imaging
    // session, the operation service and the idle timeout.
    void endSessionAndItsServices();

private:
    explicit OrvixSessionLifecycle(std::weak_ptr<OrvixAppController> app) : _app(std::move(app)) {}
    void observeContacting(const SessionController::Ref& controller);
    void contactingChanged() const;
    void authenticationStatusChanged(SessionController& controller) const;
    void compatibilityStatusChanged(SessionController& controller) const;

    std::weak_ptr<OrvixAppController> _app;
    bool _sessionSetUp = false;
    std::weak_ptr<SessionController> _contactingObserved;  // whose "contacting" is observed
    ServerEntry::Ref _connectingEntry;                      // the entry the current session was started for
};

}  // namespace orvix
