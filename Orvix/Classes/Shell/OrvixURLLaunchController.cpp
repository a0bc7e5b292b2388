/*
 * Turns a launch URL into a session and, in a separate step, into the screen its parameters ask
 * for. handleLaunchUrl tells a repeated collaboration link, an identity provider's return and a
 * new launch apart; parseLaunchedURL later checks the session's parameters and picks the viewer or
 * the study browser. Changes to the app are requested as action dictionaries through the delegate,
 * which may replace the session controller, so the controller is looked up again after such
 * requests instead of being kept across them.
 */
#include "Shell/OrvixURLLaunchController.h"

#include <array>
#include <cstdint>

#include "Foundation/AppConfiguration.h"
#include "Foundation/Logger.h"
#include "Services/AppServices.h"
#include "Session/ZTSessionAddress.h"
#include "Shell/OrvixAppController.h"
#include "Shell/OrvixAppWorkflowController.h"
#include "base/Bundle.h"

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// A parameter counts only as text: a number or any other kind is as good as absent.
std::optional<std::string> parameter(const base::Dictionary& parameters, const char* key) {
    const base::Value* value = parameters.find(key);
    return value ? value->text() : std::nullopt;
}

// Tested in this order.
constexpr std::array<const char*, 7> StudyListKeys = {"StudyInstanceUID", "AccessionNumber", "PatientID", "PatientName",
                                                      "ReferringPhysician", "StudyDate", "StudyDescription"};
// For the modes other than the study list. A launch with just a PatientID is therefore valid for
// the study list but not for the image viewer.
constexpr std::array<const char*, 3> OtherLaunchKeys = {"AccessionNumber", "StudyInstanceUID", "FolderUUID"};
constexpr const char* PathParameterKey = "path";

// The array length is deduced, so both key lists share this test. One non-empty text is enough; a
// key present with empty text does not count.
template <std::size_t N>
bool anyValid(const base::Dictionary& parameters, const std::array<const char*, N>& keys) {
    for (const char* key : keys)
        if (nonEmpty(parameter(parameters, key))) return true;
    return false;
}

}  // namespace

OrvixURLLaunchController::Ref OrvixURLLaunchController::create() { return Ref(new OrvixURLLaunchController); }

// An action is dropped without a word when there is no delegate or it takes no actions, so callers
// must check for the result they need, such as a session controller.
void OrvixURLLaunchController::send(const base::Dictionary& action) {
    auto target = delegate();
    if (target && target->respondsToPerformAction()) target->performAction(action);
}

// Both names must occur, in either order: "code=a&state=b" passes, "code=a" alone does not. Their
// values are not examined here.
bool OrvixURLLaunchController::isOAuthRedirect(const net::URL& url) {
    const auto& query = url.query();
    return query && query->find("code=") != std::string::npos && query->find("state=") != std::string::npos;
}

// False is returned just for an identity provider's return that no sign-in awaits. A launch that
// produced no session is logged and still counts as handled.
bool OrvixURLLaunchController::handleLaunchUrl(const net::URL& url) {
    // 1. The current session opens no return URL when it ends; a repeat of its own collaboration link is ignored.
    if (auto controller = sessionController()) {
        // Done ahead of the tests below, so it also holds when the link turns out to be a repeat.
        if (const auto& session = controller->session()) session->setReturnURL(std::nullopt);
        if (controller->isLaunchedFromSameCollaborationUrl(url)) return true;
    }
    // 2. The identity provider's return, taken only by a sign-in that waits for it. The session controller goes on
    // to check its host, port and state.
    if (isOAuthRedirect(url)) {
        auto controller = sessionController();
        if (!controller || controller->authenticationStatus() != SessionAuthenticationStatus::oAuthRequired) {
            Logger::logError("An identity provider's return that no sign-in awaits was refused (host " + url.host() + ")");
            return false;
        }
        controller->authenticateOAuthUrl(url);
        return true;
    }
    // 3. A new session from the URL.
    send({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionClearControllers)}});
    // Read after the clear: a session controller nothing else holds has gone with it.
    auto remaining = sessionController();
    // A collaboration session that survived the clear gives 1 in the next action; no controller,
    // no session or an ordinary launch gives 0.
    const bool collaboration = remaining && remaining->session() && remaining->session()->launchedFromCollaborationURL();
    // Releases this function's own hold, so that it does not keep the old controller alive while
    // the new one is made.
    remaining.reset();
    send({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionRestrictNavigation)},
          {NavigationStateActionKey, static_cast<std::int64_t>(collaboration ? 1 : 0)}});
    createAndConfigureSessionControllerWithURL(url);
    if (auto controller = sessionController()) {
        controller->startSession();
    } else {
        Logger::logError("No session was made for the launch URL " + ZTSessionAddress::forLog(url.absoluteString()));
    }
    return true;
}

void OrvixURLLaunchController::createAndConfigureSessionControllerWithURL(const net::URL& url) {
    send({{URLLaunchActionTypeKey, URLLaunchActionLaunchURL},
          {LaunchURLActionKey, base::URLValue{url.absoluteString()}}});
    auto controller = sessionController();
    // The controller is expected from the delegate's handling of the action just sent; if none
    // came, there is nothing to configure and the caller logs it.
    if (!controller || !controller->session()) return;
    const auto& session = controller->session();
    const bool restricted = AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureRestrictedURLLaunchMode);
    session->setRestrictedMode(restricted);
    // Search is off for a collaboration launch whatever the configuration says. Otherwise it is
    // the opposite of restricted mode: restricted true gives search false, restricted false gives
    // search true.
    session->setAllowSearch(session->launchedFromCollaborationURL() ? false : !restricted);
}

bool OrvixURLLaunchController::isValidString(const std::optional<std::string>& text) { return nonEmpty(text); }

bool OrvixURLLaunchController::areLaunchParametersValid(URLLaunchMode mode,
                                                         const std::optional<base::Dictionary>& parameters) {
    if (!parameters) return false;
    switch (mode) {
        case URLLaunchMode::none: return false;
        case URLLaunchMode::studyList: return anyValid(*parameters, StudyListKeys);
        case URLLaunchMode::imageViewer:
        case URLLaunchMode::seriesList:
        case URLLaunchMode::redirect:
        case URLLaunchMode::collaboration:
        case URLLaunchMode::addServer:
        case URLLaunchMode::removeServer: return anyValid(*parameters, OtherLaunchKeys);
    }
    return false;
}

// True guarantees that a session and its parameters exist, which parseLaunchedURL relies on when
// it dereferences both.
bool OrvixURLLaunchController::isUrlValid() {
    auto controller = sessionController();
    if (!controller || !controller->session()) return false;
    const auto& session = controller->session();
    return areLaunchParametersValid(session->urlLaunchMode(), session->URLParameters());
}

void OrvixURLLaunchController::parseLaunchedURL() {
    if (!isUrlValid()) {
        if (auto services = AppServices::applicationDelegate())
            services->endSessionWithTitle(localized("Access Denied"), localized("Contact your system administrator."));
        return;
    }
    // isUrlValid saw the session and its parameters.
    const auto session = sessionController()->session();
    // A copy, so the parameters stay valid while the delegate acts on them, whatever that does to
    // the session.
    const base::Dictionary parameters = *session->URLParameters();
    // Redirect, collaboration and the two server modes can pass the validity check but open no
    // screen from here.
    switch (session->urlLaunchMode()) {
        case URLLaunchMode::imageViewer: urlLaunchImageViewerWithUrlParams(parameters); break;
        case URLLaunchMode::studyList:
        case URLLaunchMode::seriesList: urlLaunchStudyBrowserWithUrlParams(parameters); break;
        default: break;
    }
}

void OrvixURLLaunchController::urlLaunchImageViewerWithUrlParams(const base::Dictionary& parameters) {
    // The path merely chooses between viewer and browser. It does not make a launch valid, so
    // parseLaunchedURL gets here with a path only if one of OtherLaunchKeys is filled as well.
    if (auto path = parameter(parameters, PathParameterKey)) {
        urlLaunchImageViewerFromPath(*path);
    } else {
        urlLaunchStudyBrowserWithUrlParams(parameters);
    }
}

void OrvixURLLaunchController::urlLaunchImageViewerFromPath(const std::string& path) {
    send({{URLLaunchActionTypeKey, URLLaunchActionImageViewer}, {URLLaunchDatasetPathActionKey, path}});
}

void OrvixURLLaunchController::urlLaunchStudyBrowserWithUrlParams(const base::Dictionary& parameters) {
    send({{URLLaunchActionTypeKey, URLLaunchActionStudyBrowser}, {URLLaunchParamsActionKey, parameters}});
}
