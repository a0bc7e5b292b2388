/*
 * Reads and writes text values in the application state of a weakly held framework. The typed
 * readers both go through valueForAppStatePath but treat empty text differently, while the setter
 * changes the local tree first and then queues an update for the server.
 */
#include "Orvix/ImagingSession/ClientEngineBaseModel.h"

#include "Orvix/Logging/Logger.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<ClientEngineBaseModel> ClientEngineBaseModel::create(const std::shared_ptr<ZTFramework>& framework) {
    std::shared_ptr<ClientEngineBaseModel> model(new ClientEngineBaseModel());
    model->initWithFramework(framework);
    return model;
}

void ClientEngineBaseModel::initWithFramework(const std::shared_ptr<ZTFramework>& framework) {
    _framework = framework;
}

std::optional<std::string> ClientEngineBaseModel::valueForAppStatePath(const std::string& path) const {
    auto framework = _framework.lock();
    if (!framework) return std::nullopt;
    auto state = framework->state();
    if (!state) return std::nullopt;
    return state->getValueWithAppStatePath(path);
}

bool ClientEngineBaseModel::boolForAppStatePath(const std::string& path, bool withDefault) const {
    const auto value = valueForAppStatePath(path);
    // Empty text counts as no value here, so with a default of true an empty element reads as
    // true.
    if (!value || value->empty()) return withDefault;
    return base::textBoolValue(*value);
}

std::int64_t ClientEngineBaseModel::integerForAppStatePath(const std::string& path, std::int64_t fallback) const {
    const auto value = valueForAppStatePath(path);
    if (!value) return fallback;
    // The fallback covers missing text only: with a fallback of 5, a missing element gives 5, but
    // one holding "abc" gives 0.
    return base::textIntegerValue(*value).value_or(0);
}

void ClientEngineBaseModel::setAppStatePathWithValue(const std::optional<std::string>& path,
                                                     const std::optional<std::string>& value) {
    // An empty value passes this test and is written; only the path must be non-empty.
    if (!path || path->empty() || !value) {
        Logger::logError("Internal Error: Path and Value must be specified for app state changes");
        return;
    }
    auto framework = _framework.lock();
    if (!framework) return;
    auto state = framework->state();
    if (!state) return;
    state->setAppStatePathWithValue(*path, *value);
    // Without a client the local tree keeps the new value, but no update is queued.
    if (framework->client()) framework->client()->queueServerStateUpdate();
}

}  // namespace orvix
