/*
 * Builds a session from the URL that launched the application and works out what that URL asks
 * for. Initialisation creates the server, points the operation service at it, then takes the
 * return address, credentials and share token from the URL. The launch mode is derived later, on
 * request, from the stored URL and the collaboration flag.
 */
#include "Orvix/SessionControl/Session.h"

#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "Orvix/URLs/QueryParameters.h"
#include "platform/base/Exception.h"
#include "platform/net/PercentEncoding.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kSharePath = "/zentile/share/";

}  // namespace

Session::Ref Session::create() {
    // A session needs a server, and description() uses it without a null test, so the only way to
    // get one is createWithURL.
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[Session init] not supported. Use initWithURL instead!");
}

Session::Ref Session::createWithURL(const net::URL& url) {
    Ref session(new Session);
    session->initWithURL(url);
    return session;
}

void Session::initWithURL(const net::URL& url) {
    _sessionState = SessionState::active;
    _launchURL.reset();
    _returnURL.reset();
    _credentials.reset();
    _mutableURLParameters.reset();

    _server = Server::createWithURL(url);  // named after the host; the address is the host and the port
    // The platform's URL keeps its scheme in lower case, so "ORVIXS" counts as the secure scheme too.
    _server->setSecureConnection(url.scheme() == Utilities::urlSchemeSecure() || url.scheme() == "https");

    // Cancelling comes before the new base address is set, so operations begun for the previous
    // server are stopped before the service is pointed at this one.
    OrvixOperationService::cancelAllOperations();
    OrvixOperationService::setBaseURLWithBaseURL(_server->url());

    _launchURL = url;
    _logoutWhenSessionEnds = true;

    if (url.query()) _mutableURLParameters = tovDecodeURLParameters(url.query());
    if (_mutableURLParameters) {
        base::Dictionary& parameters = *_mutableURLParameters;
        if (auto returnText = parameters["returnUrl"].text()) _returnURL = net::URL::parse(*returnText);
        auto user = parameters["username"].text();
        auto password = parameters["password"].text();
        // Credentials need both values; a user name without a password, or the reverse, leaves
        // them unset.
        if (user && password)
            _credentials = net::URLCredential::credentialWithUser(*user, *password,
                                                                   net::URLCredentialPersistence::ForSession);
        // Removed whether or not credentials were made, so later readers of the parameters do not
        // find them there.
        parameters.remove("username");
        parameters.remove("password");
        // Set after the query has been decoded, so a token in the path replaces one that the query
        // gave under the same key.
        if (auto token = shareTokenOfPath(decodedPath(url))) parameters.set(SessionCollaborationTokenKey, *token);
    }
    _launchedFromCollaborationURL = _mutableURLParameters && _mutableURLParameters->contains(SessionCollaborationTokenKey);

    _authenticated = false;
    _launchedFromURL = true;
    _authenticationChallenges = 0;
    _restrictedMode = true;
    _allowSearch = false;
}

URLLaunchMode Session::urlLaunchMode() const {
    if (!_launchURL) return URLLaunchMode::none;
    if (_launchedFromCollaborationURL) return URLLaunchMode::collaboration;
    const std::string path = decodedPath(*_launchURL);
    static const std::pair<const char*, URLLaunchMode> rules[] = {
        {"/studylist", URLLaunchMode::studyList},       {"/serieslist", URLLaunchMode::seriesList},
        {"/imageviewer", URLLaunchMode::imageViewer},   {"/addserver", URLLaunchMode::addServer},
        {"/removeserver", URLLaunchMode::removeServer},
    };
    // The first fragment found anywhere in the decoded path wins, in table order and with case
    // respected: "/app/serieslist/7" gives seriesList. A collaboration launch has already returned
    // above, whatever its path.
    for (const auto& [fragment, mode] : rules)
        if (path.find(fragment) != std::string::npos) return mode;
    return URLLaunchMode::none;
}

std::optional<std::string> Session::shareTokenOfPath(const std::string& path) {
    const std::size_t at = path.find(kSharePath);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + std::char_traits<char>::length(kSharePath);
    // Nothing after the marker means no token. The marker is 15 characters long, so
    // "/zentile/share/" ends at 15 and gives none, while "/zentile/share/abc" gives "abc". Further
    // slashes stay part of the token.
    if (start >= path.size()) return std::nullopt;
    return path.substr(start);
}

std::string Session::decodedPath(const net::URL& url) {
    // If the percent encoding cannot be decoded, the path is used as it stands, so callers always
    // have a text to search.
    return net::removingPercentEncoding(url.path()).value_or(url.path());
}

std::string Session::description() const {
    return "<Session " + std::string(_sessionState == SessionState::active ? "active" : "ended") +
           ", server: " + _server->address().value_or("(none)") +
           ", launch URL: " + (_launchURL ? ZTSessionAddress::forLog(_launchURL->absoluteString()) : "(none)") + ">";
}

}  // namespace orvix
