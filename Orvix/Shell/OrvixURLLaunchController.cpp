#include "Orvix/Shell/OrvixURLLaunchController.h"

#include <array>
#include <cstdint>
#include <utility>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Services/AppServices.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixAppWorkflowController.h"
#include "Orvix/Dictation/BaseDictationViewController.h"
#include "platform/base/Bundle.h"

namespace orvix {

using namespace zentile;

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
constexpr std::array<const char*, 3> OtherLaunchKeys = {"AccessionNumber", "StudyInstanceUID", "FolderUUID"};
constexpr const char* PathParameterKey = "path";

template <std::size_t N>
bool anyValid(const base::Dictionary& parameters, const std::array<const char*, N>& keys) {
    for (const char* key : keys)
        if (nonEmpty(parameter(parameters, key))) return true;
    return false;
}

}  // namespace

OrvixURLLaunchController::Ref OrvixURLLaunchController::create() { return Ref(new OrvixURLLaunchController); }

void OrvixURLLaunchController::send(const base::Dictionary& action) {
    auto target = delegate();
    if (target && target->respondsToPerformAction()) target->performAction(action);
}

bool OrvixURLLaunchController::isOAuthRedirect(const net::URL& url) {
    const auto& query = url.query();
    return query && query->find("code=") != std::string::npos && query->find("state=") != std::string::npos;
}

bool OrvixURLLaunchController::handleLaunchUrl(const net::URL& url) {
    // 1. The current session opens no return URL when it ends; a repeat of its own collaboration link is ignored.
    if (auto controller = sessionController()) {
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
    // 3. A new session from the URL, once the user has agreed to what it ends and to what it asks.
    askThenStartSession(url);
    return true;
}

bool OrvixURLLaunchController::isSessionRunning() const {
    auto controller = sessionController();
    if (!controller || !controller->session() || controller->session()->sessionState() == SessionState::ended)
        return false;
    const auto status = controller->authenticationStatus();
    return status == SessionAuthenticationStatus::accepted || status == SessionAuthenticationStatus::notRequired;
}

std::shared_ptr<OrvixAppController> OrvixURLLaunchController::appController() const {
    const auto workflow = std::dynamic_pointer_cast<OrvixAppWorkflowController>(delegate());
    return workflow ? std::dynamic_pointer_cast<OrvixAppController>(workflow->delegate()) : nullptr;
}

bool OrvixURLLaunchController::hasUnsavedReport() const {
    // The viewer's own check (a dictation running or its report not sent), on the dictation screen the app
    // controller reaches.
    const auto app = appController();
    const auto dictation = app ? app->dictationViewController() : nullptr;
    return dictation && (dictation->hasActiveSession() || dictation->hasUnsavedReport());
}

void OrvixURLLaunchController::askThenStartSession(const net::URL& url) {
    // The link's questions are asked on a controller of its own, which nothing else sees and which is never
    // started; the session controller made for the launch takes its answers.
    auto asking = SessionController::create(url, true);
    const std::uint64_t launch = ++_launches;
    _askingController = asking;
    _discardReport = false;
    std::weak_ptr<OrvixURLLaunchController> weak = std::static_pointer_cast<OrvixURLLaunchController>(shared_from_this());
    // Each answer counts only for the latest link: a newer link, or a decline, leaves everything as it was.
    auto current = [weak, launch]() -> Ref {
        auto self = weak.lock();
        return self && self->_launches == launch ? self : nullptr;
    };
    auto startIt = [current, url](bool accepted) {
        auto self = current();
        if (!self) return;
        auto confirmed = std::move(self->_askingController);
        const bool discard = std::exchange(self->_discardReport, false);
        if (!accepted) {
            Logger::logInfo("A link's new session was declined: " + ZTSessionAddress::forLog(url.absoluteString()));
            // With no session of its own, as at a start from the link, the application goes to server selection.
            if (!self->sessionController())
                if (auto services = AppServices::applicationDelegate())
                    services->performAction(
                        {{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionReturnToServerSelection)}});
            return;
        }
        // As the viewer's discard does: the dictation ends, the report is reset and its draft removed, so the
        // clear that ends the session has nothing to keep.
        if (discard)
            if (auto app = self->appController()) app->endDictation();
        self->startSessionFromURL(url, *confirmed);
    };
    auto askTheLinks = [current, startIt](bool agreed) {
        auto self = current();
        if (!self) return;
        if (!agreed) {
            startIt(false);
            return;
        }
        self->_askingController->confirmLaunch(startIt);
    };
    if (!isSessionRunning()) {
        askTheLinks(true);
        return;
    }
    auto askToEnd = [current, askTheLinks](bool discard) {
        auto self = current();
        if (!self) return;
        if (!discard) {
            askTheLinks(false);
            return;
        }
        // Discarded once the link goes ahead: a decline of what follows still leaves the report as it is.
        self->_discardReport = true;
        confirm(localized("End Session?"),
                localized("A link asks to open a new session. Your current session ends."), localized("End Session"),
                askTheLinks);
    };
    if (hasUnsavedReport()) {
        confirm(localized("Dictation"), localized("Do you want to discard your active report and continue?"),
                localized("OK"), askToEnd);
    } else {
        askToEnd(true);
    }
}

void OrvixURLLaunchController::confirm(const std::string& title, const std::string& message,
                                       const std::string& confirmTitle, std::function<void(bool)> then) {
    auto services = AppServices::applicationDelegate();
    if (!services) {
        then(false);
        return;
    }
    services->showConfirmationAlert(title, message, confirmTitle, std::move(then));
}

void OrvixURLLaunchController::startSessionFromURL(const net::URL& url, const SessionController& confirmed) {
    send({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionClearControllers)}});
    // Read after the clear: a session controller nothing else holds has gone with it.
    auto remaining = sessionController();
    const bool collaboration = remaining && remaining->session() && remaining->session()->launchedFromCollaborationURL();
    remaining.reset();
    send({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionRestrictNavigation)},
          {NavigationStateActionKey, static_cast<std::int64_t>(collaboration ? 1 : 0)}});
    createAndConfigureSessionControllerWithURL(url);
    if (auto controller = sessionController()) {
        controller->adoptLaunchConfirmation(confirmed);
        controller->startSession();
    } else {
        Logger::logError("No session was made for the launch URL " + ZTSessionAddress::forLog(url.absoluteString()));
    }
}

void OrvixURLLaunchController::createAndConfigureSessionControllerWithURL(const net::URL& url) {
    send({{URLLaunchActionTypeKey, URLLaunchActionLaunchURL},
          {LaunchURLActionKey, base::URLValue{url.absoluteString()}}});
    auto controller = sessionController();
    if (!controller || !controller->session()) return;
    const auto& session = controller->session();
    const bool restricted = AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureRestrictedURLLaunchMode);
    session->setRestrictedMode(restricted);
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
    const base::Dictionary parameters = *session->URLParameters();
    switch (session->urlLaunchMode()) {
        case URLLaunchMode::imageViewer: urlLaunchImageViewerWithUrlParams(parameters); break;
        case URLLaunchMode::studyList:
        case URLLaunchMode::seriesList: urlLaunchStudyBrowserWithUrlParams(parameters); break;
        default: break;
    }
}

void OrvixURLLaunchController::urlLaunchImageViewerWithUrlParams(const base::Dictionary& parameters) {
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

}  // namespace orvix
