// Construction, the start of a session up to the authentication check, and the dispatch of results.
#include "Orvix/SessionControl/SessionController.h"

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/URLs/QueryParameters.h"
#include "Orvix/Conversions/OrvixLocalizedStringUtil.h"
#include "Orvix/Operations/LoadServerAuthCheckOperation.h"
#include "Orvix/Operations/LoadServerInfoOperation.h"
#include "Orvix/Operations/OrvixAuthenticationOperation.h"
#include "Orvix/Operations/OrvixOAuthOperation.h"
#include "Orvix/Services/AppServices.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "platform/base/Bundle.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// The identity provider's address of an "oauth" answer, when it is one a browser may be sent to.
std::optional<net::URL> identityProviderURLOf(const base::Dictionary& result) {
    // The address may come as a URL value or as text; both end in the same check of the scheme,
    // and a value that is neither gives none.
    const base::Value& value = result[OAuthUrlKey];
    std::optional<net::URL> url;
    if (const auto* address = value.url()) url = net::URL::fromValue(*address);
    else if (auto text = value.text()) url = net::URL::parse(*text);
    if (!url || !url->isHTTP()) return std::nullopt;
    return url;
}

}  // namespace

// A controller needs an address to build its session from, so this form only raises; the form with
// a URL is the way in.
SessionController::Ref SessionController::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[SessionController init] not supported. Use initWithUrl:isUrlLaunched: instead!");
}

// Only builds the controller. Nothing is sent to the server until startSession is called.
SessionController::Ref SessionController::create(const net::URL& url, bool isUrlLaunched) {
    Ref controller(new SessionController);
    controller->initWithUrl(url, isUrlLaunched);
    return controller;
}

// Sets the state before the first start. The session is made first because the lines after it
// write into it.
void SessionController::initWithUrl(const net::URL& url, bool isUrlLaunched) {
    _backwardsCompatibilityWarning.reset();
    _session = Session::createWithURL(url);
    // The two flags are opposites at the start: a session from a link begins without search, one
    // picked in the application with it.
    _session->setAllowSearch(!isUrlLaunched);
    _session->setLaunchedFromURL(isUrlLaunched);
    _authenticationStatus = SessionAuthenticationStatus::none;  // nobody observes yet
    // Counts as incompatible until startSessionWithServerInfoLoaded has checked the server.
    _compatibilityStatus = VersionCompatibilityStatus::incompatible;
    // Holds the session's own address for now; an "oauth" answer replaces it with the identity
    // provider's.
    _oAuthUrl = url;
    // Kept as a weak reference, which serviceForThisServer has to lock for each request.
    _operationService = OrvixOperationService::getSharedInstance();
}

std::string SessionController::nameOfStatus(SessionAuthenticationStatus status) {
    switch (status) {
        case SessionAuthenticationStatus::none: return "none";
        case SessionAuthenticationStatus::accepted: return "accepted";
        case SessionAuthenticationStatus::pending: return "pending";
        case SessionAuthenticationStatus::notRequired: return "notRequired";
        case SessionAuthenticationStatus::required: return "required";
        case SessionAuthenticationStatus::oAuthRequired: return "oAuthRequired";
        case SessionAuthenticationStatus::rejected: return "rejected";
    }
    return "unknown";
}

// Notifies observers even when the status is set to the value it already has, unlike
// setContacting, so a second "required" in a row is seen too.
void SessionController::setAuthenticationStatus(SessionAuthenticationStatus status) {
    auto keep = self();
    // "none" and "pending" are stages of a start still under way; the others are outcomes, so the
    // contacting flag falls before observers hear of the new status.
    if (status != SessionAuthenticationStatus::none && status != SessionAuthenticationStatus::pending)
        setContacting(false);
    willChangeValueForKey(SessionControllerAuthenticationStatusKey);
    _authenticationStatus = status;
    didChangeValueForKey(SessionControllerAuthenticationStatusKey);
}

void SessionController::setContacting(bool contacting) {
    // Several paths clear the flag one after the other, such as an alert followed by a status;
    // only a real change is announced.
    if (contacting == _contacting) return;
    willChangeValueForKey(SessionControllerContactingKey);
    _contacting = contacting;
    didChangeValueForKey(SessionControllerContactingKey);
}

// ---- requests

std::shared_ptr<OrvixOperationService> SessionController::serviceForThisServer() const {
    // The service is shared and may have been pointed at another server by a newer session.
    // Handing it out only while the addresses match keeps this session's requests, credentials
    // included, from going to that server.
    auto service = _operationService.lock();
    if (!service) return nullptr;
    const auto mine = _session->server()->url();
    const auto& target = service->baseURL();
    // Equal when both have no address or both have the same text; the texts are compared only when
    // both exist.
    const bool same = mine.has_value() == target.has_value() && (!mine || mine->absoluteString() == target->absoluteString());
    if (!same) {
        Logger::logError("The operation service serves another server now; the request of the session with " +
                         (mine ? mine->stringWithoutQuery() : std::string("no server")) + " is not sent");
        return nullptr;
    }
    return service;
}

// The parameters are taken by value, so adding the operation type does not touch the caller's
// dictionary. Without a matching service nothing is sent and no answer follows.
void SessionController::request(OrvixOperation kind, base::Dictionary params) {
    auto service = serviceForThisServer();
    if (!service) return;
    params.set(OperationTypeKey, static_cast<unsigned long long>(kind));
    const std::uint64_t generation = service->performOperationWithParams(params, self());
    // Only the latest request of a kind is awaited: if an authentication check goes out as 4 and
    // again as 7, the answer to 4 is ignored. A generation of 0 is not recorded.
    if (generation != 0) _awaitedGenerations[kind] = generation;
}

bool SessionController::isAwaitedAnswer(OrvixOperation kind, const base::Dictionary& result) const {
    const base::Value* generation = result.find(OperationGenerationKey);
    if (!generation) return true;  // handed in directly, not by the service
    // A kind without an entry has no awaited answer. Ending a session empties the map, so answers
    // to its requests are still turned away when the same controller starts again.
    auto awaited = _awaitedGenerations.find(kind);
    return awaited != _awaitedGenerations.end() &&
           static_cast<std::uint64_t>(generation->integerValue()) == awaited->second;
}

// ---- start

void SessionController::startSession() {
    auto keep = self();
    // Makes the answer to a question still open from an earlier start count for nothing.
    ++_starts;
    setAuthenticationStatus(SessionAuthenticationStatus::none);
    _session->setSessionState(SessionState::active);
    // Stays set until an outcome, an alert or the end of the session clears it.
    setContacting(true);
    if (_session->server()->host().empty() || !_session->server()->url()) {
        Logger::logError("The session's address names no server: " +
                         (_session->launchURL() ? ZTSessionAddress::forLog(_session->launchURL()->absoluteString())
                                                : std::string("(none)")));
        // Abandoned rather than ended, as there is no server that a logout could be sent to.
        abandonSession();
        showAlert(localized("Unable to contact server"), localized("The link does not name a server."));
        return;
    }
    // Comes before any request, so the server is not contacted until the user has agreed. A
    // restart after the identity provider's return finds the launch confirmed and asks nothing.
    if (_session->launchedFromURL() && !_launchConfirmed) {
        confirmLaunchThenContinue();
        return;
    }
    continueStart();
}

// Information from an earlier start is used again. Ending or abandoning the session removes it, so
// a start after that loads it anew.
void SessionController::continueStart() {
    if (!_session->server()->serverInfo()) {
        loadServerInfo();
    } else {
        startSessionWithServerInfoLoaded();
    }
}

void SessionController::loadServerInfo() { request(OrvixOperation::ServerInfo); }

// The status sits in a dictionary nested in the result. An answer without that dictionary or
// without a numeric status changes nothing.
void SessionController::onLoadServerInfoOperationFinishedWithOperationResult(const base::Dictionary& result) {
    const base::Dictionary* answer = result[ServerInfoResultKey].dictionary();
    if (!answer) return;
    const base::Value* status = answer->find(OperationStatusKey);
    if (!status || !status->isNumber()) return;
    switch (status->integerValue()) {
        case static_cast<std::int64_t>(TOVOperationStatus::Success): {
            auto info = (*answer)[ServerInfoInfoKey].objectAs<ServerInfo>();
            if (!info) {
                // A success without information is no answer the session can go on with.
                Logger::logError("The server's information answer holds no information");
                showConnectionAlert();
                return;
            }
            // Stored first, because the next step reads the information and the compatibility from
            // the server, not from this answer.
            _session->server()->setServerInfo(std::move(info));
            startSessionWithServerInfoLoaded();
            return;
        }
        case static_cast<std::int64_t>(TOVOperationStatus::Failure):
            // Only tells the user; the session is not ended.
            showConnectionAlert();
            return;
        default:
            return;
    }
}

// The hint about HTTPS is added as a third point only when the session's address uses it.
void SessionController::showConnectionAlert() {
    const auto url = _session->server()->url();
    const std::string addition = url && url->scheme() == "https" ? "\n" + localized("3. Server supports HTTPS") : "";
    showAlert(localized("Unable to contact server"),
              OrvixLocalizedStringUtil::localizedStringForUrl(url ? url->absoluteString() : std::string(), addition));
}

void SessionController::showAlert(const std::string& title, const std::optional<std::string>& message) {
    // Done before looking for the delegate, so the flag falls even when nobody can show the alert.
    setContacting(false);
    if (auto delegate = AppServices::applicationDelegate()) delegate->showModalAlert(title, message);
}

// Goes on from known server information: check the versions, then either stop, skip the sign-in
// for a collaboration link, or ask the server whether it wants one.
void SessionController::startSessionWithServerInfoLoaded() {
    auto keep = self();
    // A copy of the pointer, as is the compatibility below, so both objects last through
    // endSession, which takes the server information away.
    const Server::Ref server = _session->server();
    if (!server->versionCompatibility()) server->setServerInfo(server->serverInfo());
    const OrvixVersionCompatibility::Ref compatibility = server->versionCompatibility();

    base::Error error;
    _compatibilityStatus = compatibility->checkClientServerCompatibility(&error);
    // The check can report an error together with a usable result. With an incompatible server it
    // ends the session and is shown; otherwise it is at most kept as a warning.
    if (!error.domain.empty()) {
        if (_compatibilityStatus == VersionCompatibilityStatus::incompatible) {
            // Ended before the alert is shown, so the session is already over when the user reads
            // why.
            endSession();
            showAlert(OrvixVersionCompatibility::titleForError(error), error.localizedDescription);
        } else if (!compatibility->delayBrackwellOlderServerAlert()) {
            _backwardsCompatibilityWarning = error;
        }
    }
    // Keeps a session that was just ended from moving on to a new status or another request.
    if (_compatibilityStatus == VersionCompatibilityStatus::incompatible) return;
    if (_session->launchedFromCollaborationURL()) {
        // Not a sign-in: the session's authenticated flag stays as it is.
        setAuthenticationStatus(SessionAuthenticationStatus::notRequired);
    } else {
        loadServerAuthCheck();
    }
}

// A status that is already accepted needs no request; only the session's own flag is brought into
// line.
void SessionController::loadServerAuthCheck() {
    if (_authenticationStatus == SessionAuthenticationStatus::accepted) {
        _session->setAuthenticated(true);
        return;
    }
    // Set before the request, so that the answer finds the status pending and its own change comes
    // last.
    setAuthenticationStatus(SessionAuthenticationStatus::pending);
    request(OrvixOperation::AuthCheck);
}

// Three ways on: already signed in, sign-in at an identity provider, or credentials. A missing or
// unknown status text matches neither word and ends with credentials, as does "oauth" when the
// feature is off.
void SessionController::onLoadServerAuthCheckOperationFinishedWithOperationResult(const base::Dictionary& result) {
    auto keep = self();
    const auto answer = result[AuthCheckStatusKey].text();
    if (answer == "authenticated" && _authenticationStatus != SessionAuthenticationStatus::accepted) {
        _session->setAuthenticated(true);
        setAuthenticationStatus(SessionAuthenticationStatus::accepted);
        return;
    }
    if (answer == "oauth" && AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureHasOAuth)) {
        if (auto identityProvider = identityProviderURLOf(result)) {
            _session->setAuthenticated(false);
            // Kept for acceptsOAuthReturnURL, which compares it with the state that comes back. An
            // address without a state clears an older one. It has to be read before the next line
            // moves the address away.
            _oAuthState = tovDecodeURLParameters(identityProvider->query())["state"].text();
            _oAuthUrl = std::move(identityProvider);
            setAuthenticationStatus(SessionAuthenticationStatus::oAuthRequired);
            return;
        }
        Logger::logError("The server sends its users to an identity provider whose address is not http or https; "
                         "asking for credentials instead");
    }
    _session->setAuthenticated(false);
    // When requiresCredentials has sent a login itself, the status stays as it is until that
    // answer arrives, and no login screen is called for.
    if (requiresCredentials()) setAuthenticationStatus(SessionAuthenticationStatus::required);
}

// ---- results

void SessionController::processOperationResult(const base::Dictionary& result) {
    auto keep = self();
    // The key recognises the answer, and the kind finds the generation awaited for it.
    struct Route {
        const char* key;
        OrvixOperation kind;
        void (SessionController::*handler)(const base::Dictionary&);
    };
    static const Route routes[] = {
        {SessionAuthenticationResultKey, OrvixOperation::Authenticate,
         &SessionController::onAuthenticationOperationFinishedForURLWithOperationResult},
        {ServerInfoResultKey, OrvixOperation::ServerInfo,
         &SessionController::onLoadServerInfoOperationFinishedWithOperationResult},
        {AuthCheckStatusKey, OrvixOperation::AuthCheck,
         &SessionController::onLoadServerAuthCheckOperationFinishedWithOperationResult},
        {OAuthSuccessfulKey, OrvixOperation::OAuth, &SessionController::onOAuthOperationFinishedWithOperationResult},
    };
    // The first key found decides, so a result goes to one handler at most; one with none of the
    // keys is passed over silently.
    for (const auto& route : routes) {
        if (!result.contains(route.key)) continue;
        // Once the session has ended, even a result handed in directly without a generation is
        // ignored; the handlers can therefore count on an active session.
        if (_session->sessionState() == SessionState::ended || !isAwaitedAnswer(route.kind, result)) {
            Logger::logVerbose("INFO", std::string("Ignoring an answer (") + route.key +
                                           ") of a request made before the session ended or asked again");
            return;
        }
        (this->*route.handler)(result);
        return;
    }
}

}  // namespace orvix
