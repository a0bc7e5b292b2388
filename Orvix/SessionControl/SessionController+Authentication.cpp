// Credentials, the form login and its answer, and the OAuth completion.
#include "Orvix/Logging/Logger.h"
#include "Orvix/URLs/QueryParameters.h"
#include "Orvix/Conversions/OrvixLocalizedStringUtil.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Operations/OrvixAuthenticationOperation.h"
#include "Orvix/Operations/OrvixOAuthOperation.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "platform/base/Bundle.h"
#include "platform/net/URLCredential.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

std::shared_ptr<net::URLCredential> credential(const std::string& user, const std::string& password) {
    // For the application session only: never written to a key store or a file.
    return net::URLCredential::credentialWithUser(user, password, net::URLCredentialPersistence::ForSession);
}

// Once this returns true, the caller may dereference both optionals; an absent value and an empty
// one count alike as incomplete.
bool isComplete(const std::optional<std::string>& user, const std::optional<std::string>& password) {
    return user && !user->empty() && password && !password->empty();
}

}  // namespace

// Returns true when the user has to be asked. False means a login was already sent with
// credentials at hand; the caller then leaves the status alone until that login is answered.
bool SessionController::requiresCredentials() {
    // Counted before the test below, so the first challenge is number 1. startSession does not
    // reset the count, so a later authentication check of the same session no longer tries the
    // link's credentials.
    _session->setAuthenticationChallenges(_session->authenticationChallenges() + 1);
    std::shared_ptr<net::URLCredential> candidate;
    // The link's credentials passed the launch questions at the start (they are gone when the user declined).
    if (_session->authenticationChallenges() == 1 && _session->launchedFromURL() && _launchConfirmed &&
        hasCompleteLaunchCredentials()) {
        candidate = credential(_session->credentials()->user(), _session->credentials()->password());
    }
    // Looked at after the link's credentials, so complete demo credentials replace them when both
    // are there.
    const Server::Ref& server = _session->server();
    if (UserPreferences::showDemoServers() && isComplete(server->demoUsername(), server->demoPassword()))
        candidate = credential(*server->demoUsername(), *server->demoPassword());
    if (!candidate) return true;
    authenticateSessionWithUserName(candidate->user(), candidate->password());
    return false;
}

// The answer to this request brings back only a verdict. The name and password are read from the
// session again when it arrives, so they have to be stored there before the request goes out. The
// log line names the user but not the password.
void SessionController::authenticateSessionWithUserName(const std::string& userName, const std::string& password) {
    const auto url = _session->server()->url();
    Logger::logInfo("authenticateSessionWithUserName: " + userName +
                    ", url: " + (url ? url->absoluteString() : std::string("(null)")));
    _session->setCredentials(credential(userName, password));
    request(OrvixOperation::Authenticate, {{"Credentials", _session->credentials()}});
}

// Turns the verdict on a login into the session's credentials, its authenticated flag and the
// status. Observers run inside setAuthenticationStatus, so each branch brings the session up to
// date first and sets the status last.
void SessionController::onAuthenticationOperationFinishedForURLWithOperationResult(const base::Dictionary& result) {
    // An observer of the status may let go of the last other reference to this controller; this
    // one keeps it alive until the method returns.
    auto keep = self();
    // The session may have ended while the login was under way: its credentials are gone, and signing the ended
    // session in would make a credential of nothing.
    if (_session->sessionState() == SessionState::ended) {
        Logger::logInfo("onAuthenticationOperationFinishedForURL: the session has ended; the answer is ignored");
        return;
    }
    const base::Value* value = result.find(SessionAuthenticationResultKey);
    // An answer without an integer verdict changes neither credentials nor status.
    if (!value || !value->isInteger()) return;
    switch (static_cast<SessionAuthenticationResult>(value->integerValue())) {
        case SessionAuthenticationResult::credentialsAccepted: {
            // A copy of the pointer, not a reference to the session's member: the old credential
            // stays alive while its strings are used to build the one that replaces it.
            const auto sent = _session->credentials();
            if (!sent) {
                Logger::logError("onAuthenticationOperationFinishedForURL: accepted, but the session holds no credentials");
                return;
            }
            Logger::logInfo("onAuthenticationOperationFinishedForURL: AuthenticationResultCredentialsAccepted");
            _session->setCredentials(credential(sent->user(), sent->password()));
            _session->setAuthenticated(true);
            setAuthenticationStatus(SessionAuthenticationStatus::accepted);
            return;
        }
        case SessionAuthenticationResult::credentialsRejected:
            Logger::logInfo("onAuthenticationOperationFinishedForURL: AuthenticationResultCredentialsRejected");
            // Cleared before the status changes, so an observer that reacts to the rejection no
            // longer finds the refused credentials in the session.
            _session->setCredentials(nullptr);
            setAuthenticationStatus(SessionAuthenticationStatus::rejected);
            return;
        case SessionAuthenticationResult::serverError:
        case SessionAuthenticationResult::connectionFailed:
            loginFailedWithoutVerdict(value->integerValue());
            return;
    }
}

// The server never judged the credentials: the user is told what went wrong (not "Login incorrect") and asked
// again, with the login screen of a plain request for credentials.
void SessionController::loginFailedWithoutVerdict(std::int64_t result) {
    const bool connectionFailed = result == static_cast<std::int64_t>(SessionAuthenticationResult::connectionFailed);
    Logger::logInfo(connectionFailed ? "onAuthenticationOperationFinishedForURL: the server could not be reached"
                                     : "onAuthenticationOperationFinishedForURL: the server failed to answer the login");
    // Dropped although nobody rejected them, so the session holds no credentials while the user is
    // asked again.
    _session->setCredentials(nullptr);
    if (connectionFailed) {
        showConnectionAlert();
    } else {
        showAlert(localized("Error"), localized("The server could not complete the login. Please try again later."));
    }
    // Both alerts above have already cleared the contacting flag through showAlert, so this call
    // notifies only the observers of the status.
    setAuthenticationStatus(SessionAuthenticationStatus::required);
}

// ---- OAuth

std::optional<net::URL> SessionController::prepareOAuthURL(const net::URL& url) const {
    // Exchanges the scheme and keeps the rest as it is: with a secure server "orvixs:REST" becomes
    // "https:REST", with a plain one "orvix:REST" becomes "http:REST". The session's server
    // decides, not the scheme that came in.
    const std::string& text = url.absoluteString();
    // The first colon ends the scheme; a later one, such as that before a port, stays in the text
    // that is kept.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return net::URL::parse((_session->server()->secureConnection() ? "https" : "http") + text.substr(colon));
}

// Expects an address that prepareOAuthURL has already rewritten. The reason may be null and is
// written only on refusal.
bool SessionController::acceptsOAuthReturnURL(const net::URL& preparedURL, std::string* reason) const {
    const auto server = _session->server()->url();
    if (!server || preparedURL.host() != server->host() || preparedURL.effectivePort() != server->effectivePort()) {
        if (reason) *reason = "it names another server than the session's";
        return false;
    }
    // Held only when the identity provider's address carried a state; otherwise host and port
    // decide alone.
    if (_oAuthState) {
        const auto state = tovDecodeURLParameters(preparedURL.query())["state"].text();
        // An address without a state yields no value, which differs from the one held and is
        // refused as well.
        if (state != _oAuthState) {
            if (reason) *reason = "its state is not the one the identity provider was given";
            return false;
        }
    }
    return true;
}

void SessionController::authenticateOAuthUrl(const net::URL& url) {
    auto keep = self();
    const auto prepared = prepareOAuthURL(url);
    // Stands for a failed prepareOAuthURL, in which case the second test is not run;
    // acceptsOAuthReturnURL overwrites it with its own reason.
    std::string reason = "it does not read as an address on the server's scheme";
    if (!prepared || !acceptsOAuthReturnURL(*prepared, &reason)) {
        Logger::logWarning("OAuth return address refused (" + reason + "): " +
                           ZTSessionAddress::forLog(url.absoluteString()));
        // A refusal sends nothing and leaves the authentication status as it was, so the address
        // of a later attempt can still be accepted.
        showOAuthErrorMessage();
        return;
    }
    sendOAuthURL(*prepared);
}

void SessionController::sendOAuthURL(const net::URL& url) { request(OrvixOperation::OAuth, {{"URL", url.value()}}); }

void SessionController::showOAuthErrorMessage() {
    showAlert(localized("Error"), localized("Unable to connect to session"));
}

// Success does not sign the session in by itself. It starts the session again, and the new
// authentication check decides; server information that is still held is not loaded a second time.
// A missing value or one that is not a boolean counts as failure.
void SessionController::onOAuthOperationFinishedWithOperationResult(const base::Dictionary& result) {
    const base::Value* successful = result.find(OAuthSuccessfulKey);
    if (successful && successful->isBool() && successful->boolValue()) {
        startSession();
    } else {
        showOAuthErrorMessage();
    }
}

}  // namespace orvix
