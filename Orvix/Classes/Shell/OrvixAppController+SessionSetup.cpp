// The session's idle timeout, restricted mode and image-exchange actions, settled from the server's configuration.
#include <cmath>

#include "Configuration/AppConfiguration.h"
#include "Logging/Logger.h"
#include "Models/OrvixOperation.h"
#include "Services/AppServices.h"
#include "Shell/OrvixAppController.h"

void OrvixAppController::setupSessionWithSession(const Session::Ref& session,
                                                 const StudyBrowserConfiguration::Ref& configuration,
                                                 std::int64_t operationStatus) {
    if (!session) return;
    // A session opened by a launch URL becomes restricted when the server restricts such launches.
    if (session->launchedFromURL())
        session->setRestrictedMode(session->restrictedMode() || (configuration && configuration->restrictedURLLaunchMode()));

    // The server's logout timer, when it gives a usable one (none, not a number or below 0 counts as none).
    const std::optional<double> timer = configuration ? configuration->inactivityLogoutTimer() : std::nullopt;
    const bool serverTimer = operationStatus == 0 && timer && std::isfinite(*timer) && *timer >= 0;
    if (timer && !std::isnan(*timer) && !serverTimer && operationStatus == 0)
        Logger::logInfo("The server's logout timer is not a usable number of seconds");
    const double seconds = serverTimer ? *timer : AppConfiguration::sharedAppConfiguration()->clientIdleTimeout();
    if (auto services = AppServices::applicationDelegate()) services->updateIdleTimeoutSettings(seconds);
    Logger::logInfo(serverTimer ? "Load Studybrowser did finish: setting idleTimeout to server value"
                                : "Load Studybrowser did finish: setting idleTimeout to app default");

    requestOperation(static_cast<std::int64_t>(OrvixOperation::ImageExchangeConfig));

    const bool restricted =
        (session->restrictedMode() && session->launchedFromURL()) || session->launchedFromCollaborationURL();
    if (restricted) session->setAllowSearch(false);
    _sessionSetUp = true;
    // A menu opened before sign-in belonged to the screens that are gone now.
    closeImageViewerMenu();
    mainNavigationItemController()->enableNavigationBar(true);
    enableRestrictedMode(restricted);
}

void OrvixAppController::setupImageExchangeWithSession(const Session::Ref& session, const base::Array& configuration) {
    if (!session || !session->server()) return;
    std::vector<std::string> names;
    base::Array actions;
    for (const base::Value& entry : configuration) {
        const base::Dictionary* action = entry.dictionary();
        if (!action) continue;
        const base::Value& name = (*action)["name"];
        const base::Value& identifier = (*action)["id"];
        if (!name.isText() || !identifier.isText()) continue;
        names.push_back(name.textValue());
        actions.push_back(identifier);
    }
    session->server()->setImageExchangeActions(std::move(actions));
    session->server()->setImageExchangeNames(std::move(names));
}
