// The end of a session, and the test that recognises a repeated launch of the running collaboration session.
#include "Orvix/Logging/Logger.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Zentile/Session/ZTSessionAddress.h"

namespace orvix {

using namespace zentile;

void SessionController::endSession() {
    auto keep = self();
    setAuthenticationStatus(SessionAuthenticationStatus::none);
    endSessionOpenReturnURL(true);
}

void SessionController::endSessionOpenReturnURL(bool openReturnURL) {
    if (_session->sessionState() == SessionState::ended) return;
    _session->setSessionState(SessionState::ended);
    setContacting(false);
    _session->setCredentials(nullptr);
    _awaitedGenerations.clear();
    _oAuthState.reset();
    if (_session->logoutWhenSessionEnds()) request(OrvixOperation::Logout);
    _session->server()->setServerInfo(nullptr);

    const auto& returnURL = _session->returnURL();
    if (!openReturnURL || !returnURL) return;
    // The return address comes from the link: only a web address is handed to the system, never another
    // application's scheme or a local file.
    if (!returnURL->isHTTP()) {
        Logger::logWarning("Return URL not opened: it is not http or https: " +
                           ZTSessionAddress::forLog(returnURL->absoluteString()));
        return;
    }
    if (auto delegate = AppServices::applicationDelegate()) delegate->openURL(*returnURL);
}

void SessionController::abandonSession() {
    _session->setSessionState(SessionState::ended);
    setContacting(false);
    _session->setCredentials(nullptr);
    _awaitedGenerations.clear();
    _oAuthState.reset();
    _session->server()->setServerInfo(nullptr);
}

bool SessionController::isLaunchedFromSameCollaborationUrl(const net::URL& url) const {
    return _session->launchURL() && _session->launchedFromCollaborationURL() &&
           _session->sessionState() != SessionState::ended && *_session->launchURL() == url;
}

}  // namespace orvix
