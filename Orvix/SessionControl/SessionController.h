#pragma once
// Starts, authenticates and ends the current session with one imaging server. The shell makes one controller per
// session (from "http(s)://" and a picked server's address, or from a launch URL), observes its
// authenticationStatus and calls startSession; from then on the controller runs on the answers of the shared
// operation service: the server information operation, the compatibility check, the authentication check operation,
// then a login on the user's behalf (the authenticate operation), a request for credentials, or the identity provider
// (the OAuth operation).
//
// authenticationStatus is observable under "authenticationStatus": every assignment is announced, a repeated value
// too, and the observers run synchronously inside the assignment, before the controller's next step. Each value
// asks the shell for something: required and rejected the login screen (authenticateSessionWithUserName with what
// the user typed), oAuthRequired the identity provider's page (oAuthUrl), accepted and notRequired the study
// browser. notRequired (a collaboration launch) is no sign-in: the server enforces the share token.
//
// Links are outside input. Before a launch URL's server is contacted for the first time, a server that is not in
// the user's list (by scheme, host and port) is confirmed by the user (the alert shows the host), and so is a plain
// link to a server listed as secure; credentials carried by a launch URL are
// used only for the server it names and, unless the user confirms, only over the secure scheme. Requests are sent
// only while the operation service still serves this session's server, so nothing of this session (credentials,
// the logout) reaches a server another session has moved the service to. The return URL is opened only when it is
// http or https, the identity provider's page only when it is http or https, and an OAuth return address only when
// it names this session's server (host and port) and carries the state the identity provider was given, when one
// was seen. Answers of requests made before the session ended, or superseded by a newer request of the same kind,
// are ignored.
//
// Main thread only; no locks. The controller owns its Session; the operation service is held weakly (a service the
// shell discarded drops the requests silently). Requests under way keep the controller alive until they report.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/SessionControl/Session.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

enum class SessionAuthenticationStatus : std::int64_t {
    none = 0,
    accepted = 1,
    pending = 2,
    notRequired = 3,
    required = 4,
    oAuthRequired = 5,
    rejected = 6,
};

inline constexpr const char* SessionControllerAuthenticationStatusKey = "authenticationStatus";
inline constexpr const char* SessionControllerContactingKey = "contacting";

class SessionController : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<SessionController>;

    // Plain initialisation is not supported: it raises.
    static Ref create();
    // initWithUrl:isUrlLaunched:
    static Ref create(const net::URL& url, bool isUrlLaunched);

    // "none", "accepted", ... as the status is named.
    static std::string nameOfStatus(SessionAuthenticationStatus status);

    const std::optional<base::Error>& backwardsCompatibilityWarning() const { return _backwardsCompatibilityWarning; }
    void setBackwardsCompatibilityWarning(std::optional<base::Error> warning) {
        _backwardsCompatibilityWarning = std::move(warning);
    }
    VersionCompatibilityStatus compatibilityStatus() const { return _compatibilityStatus; }
    void setCompatibilityStatus(VersionCompatibilityStatus status) { _compatibilityStatus = status; }
    const std::optional<net::URL>& oAuthUrl() const { return _oAuthUrl; }
    void setOAuthUrl(std::optional<net::URL> url) { _oAuthUrl = std::move(url); }
    const Session::Ref& session() const { return _session; }
    void setSession(Session::Ref session) { _session = std::move(session); }
    SessionAuthenticationStatus authenticationStatus() const { return _authenticationStatus; }
    // Announced to the observers of "authenticationStatus", also when the value repeats.
    void setAuthenticationStatus(SessionAuthenticationStatus status);
    // From startSession until the server has said what it wants (a status other than none and pending), an alert
    // told the user why it did not, or the session ended: the time a person waits on a picked server. Observable
    // under "contacting" (announced when it changes).
    bool isContacting() const { return _contacting; }
    std::shared_ptr<OrvixOperationService> operationService() const { return _operationService.lock(); }
    void setOperationService(const std::shared_ptr<OrvixOperationService>& service) { _operationService = service; }

    // A launch of the collaboration session that is running already (the shell then ignores the launch).
    virtual bool isLaunchedFromSameCollaborationUrl(const net::URL& url) const;
    // Starts or restarts the session; returns at once, the steps follow as answers arrive.
    virtual void startSession();
    // The status becomes none, then the end with the return URL opened.
    virtual void endSession();
    // Once until the next start: the credentials go, the logout is sent when the session asks for it, the server's
    // information is forgotten and, when asked, the return URL is opened.
    virtual void endSessionOpenReturnURL(bool openReturnURL);
    // The login entry point of the login screen: keeps the credentials in the session and sends the form login.
    // The status is left as it is until the answer.
    virtual void authenticateSessionWithUserName(const std::string& userName, const std::string& password);
    virtual void onAuthenticationOperationFinishedForURLWithOperationResult(const base::Dictionary& result);
    virtual void loadServerAuthCheck();
    virtual void onLoadServerAuthCheckOperationFinishedWithOperationResult(const base::Dictionary& result);
    // Counts the server's challenge; true when the user must be asked, false when a login was sent on the user's
    // behalf (the launch URL's credentials at the first challenge, a demonstration server's at every one).
    virtual bool requiresCredentials();
    // The address that brought the application back from the identity provider; refused (logged, and the OAuth
    // error shown) unless it names this session's server and carries the expected state.
    virtual void authenticateOAuthUrl(const net::URL& url);
    // The address with the application's scheme exchanged for the server's; none when that does not parse.
    virtual std::optional<net::URL> prepareOAuthURL(const net::URL& url) const;
    virtual void sendOAuthURL(const net::URL& url);
    virtual void showOAuthErrorMessage();
    virtual void onOAuthOperationFinishedWithOperationResult(const base::Dictionary& result);
    virtual void loadServerInfo();
    virtual void onLoadServerInfoOperationFinishedWithOperationResult(const base::Dictionary& result);
    virtual void startSessionWithServerInfoLoaded();
    void processOperationResult(const base::Dictionary& result) override;

    // Whether an OAuth return address (already on the server's scheme) may be sent to the server, and why not.
    bool acceptsOAuthReturnURL(const net::URL& preparedURL, std::string* reason = nullptr) const;
    // Whether the user's configured server list holds this session's server: the same scheme, host and port.
    bool isServerInConfiguredList() const;
    // Asks what a launch URL's server and credentials need (a server not in the list, a plain link to a server
    // listed as secure, the link's credentials over a plain connection) and runs then once with whether the launch
    // may go on; nothing of the session starts. The answers are kept: startSession asks nothing more.
    void confirmLaunch(std::function<void(bool accepted)> then);
    // Takes the answers a controller for the same link was given in confirmLaunch, so that its start asks nothing.
    void adoptLaunchConfirmation(const SessionController& confirmed);

private:
    SessionController() = default;
    void initWithUrl(const net::URL& url, bool isUrlLaunched);

    Ref self() { return std::static_pointer_cast<SessionController>(shared_from_this()); }
    // Sends the request through the operation service while it still serves this session's server.
    void request(OrvixOperation kind, base::Dictionary params = {});
    std::shared_ptr<OrvixOperationService> serviceForThisServer() const;
    // Whether a result answers the latest request of its kind made in this session.
    bool isAwaitedAnswer(OrvixOperation kind, const base::Dictionary& result) const;

    enum class ConfiguredListing { absent, listed, listedAsSecure };
    // How the configured list holds this session's host and port: with its scheme, only as a secure server while
    // this session's is plain, or not at all.
    ConfiguredListing configuredListing() const;
    // The questions asked before a launch URL's server is first contacted, then the rest of the start.
    void confirmLaunchThenContinue();
    void askLaunchQuestions(std::function<void(SessionController& controller, bool accepted)> done);
    void askThen(const std::string& title, const std::string& message, const std::string& confirmTitle,
                 std::function<void(SessionController& controller, bool confirmed)> then);
    void continueStart();
    // Ends a session that never reached its server: no logout, no return URL.
    void abandonSession();
    bool hasCompleteLaunchCredentials() const;

    void showConnectionAlert();
    void showAlert(const std::string& title, const std::optional<std::string>& message);
    void loginFailedWithoutVerdict(std::int64_t result);

    std::optional<base::Error> _backwardsCompatibilityWarning;
    VersionCompatibilityStatus _compatibilityStatus = VersionCompatibilityStatus::incompatible;
    std::optional<net::URL> _oAuthUrl;
    Session::Ref _session;
    SessionAuthenticationStatus _authenticationStatus = SessionAuthenticationStatus::none;
    std::weak_ptr<OrvixOperationService> _operationService;

    // The "state" the identity provider was handed in oAuthUrl, when it carried one.
    std::optional<std::string> _oAuthState;
    // The generation of the latest request of each kind, forgotten when the session ends.
    std::map<OrvixOperation, std::uint64_t> _awaitedGenerations;
    // The launch URL's questions were answered (asked once per controller); counts starts so that an answer to an
    // older start's question does not continue a newer one.
    bool _launchConfirmed = false;
    bool _launchServerConfirmed = false;
    bool _launchCredentialsAnswered = false;
    std::uint64_t _starts = 0;
    bool _contacting = false;
    void setContacting(bool contacting);
};

}  // namespace orvix
