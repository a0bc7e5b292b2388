/*
 * Forwards commands to the web client of a weakly held framework and posts notifications on the
 * default centre. Derived controllers must pass their framework through initWithFramework before
 * queueCommand can deliver anything.
 */
#include "Orvix/ImagingSession/ClientEngineBaseController.h"

#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Session/ZTWebClient.h"
#include "platform/base/NotificationCenter.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<ClientEngineBaseController> ClientEngineBaseController::create(
    const std::shared_ptr<ZTFramework>& framework) {
    // The constructor is protected, so make_shared could not reach it.
    std::shared_ptr<ClientEngineBaseController> controller(new ClientEngineBaseController());
    controller->initWithFramework(framework);
    return controller;
}

void ClientEngineBaseController::initWithFramework(const std::shared_ptr<ZTFramework>& framework) {
    _framework = framework;
}

void ClientEngineBaseController::queueCommand(const std::string& command,
                                              const std::optional<base::Dictionary>& parameters) {
    auto framework = _framework.lock();
    // The locked pointer keeps the framework alive for the rest of the call. A dropped command
    // leaves no log line or result.
    if (!framework || !framework->client()) return;
    framework->client()->queueCommand(command, parameters, false, nullptr);
}

void ClientEngineBaseController::postNotificationName(const std::string& name,
                                                      const std::shared_ptr<base::Object>& object) {
    base::NotificationCenter::defaultCenter()->postNotification(name, object);
}

}  // namespace orvix
