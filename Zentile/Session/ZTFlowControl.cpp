/*
 * Turns each plain-text "SequenceId" part into a command queued on the same web client. The client
 * is held weakly, so a part that arrives after it is gone is dropped, and unregistering then has
 * nothing to do.
 */
#include "Zentile/Session/ZTFlowControl.h"

#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Session/ZTWebClient.h"
#include "platform/base/Selector.h"

namespace zentile {

std::shared_ptr<ZTFlowControl> ZTFlowControl::create(const std::shared_ptr<ZTWebClient>& client) {
    auto flowControl = std::shared_ptr<ZTFlowControl>(new ZTFlowControl());
    // Done after construction because weak_from_this() needs an owning shared_ptr.
    flowControl->registerHandlersWithWebClient(client);
    return flowControl;
}

ZTFlowControl::~ZTFlowControl() {
    if (auto client = _client.lock()) client->removeMultipartHandler("SequenceId");
}

void ZTFlowControl::registerHandlersWithWebClient(const std::shared_ptr<ZTWebClient>& client) {
    _client = client;
    if (!client) return;
    client->addMultipartHandler("SequenceId", weak_from_this(),
                                base::Selector(&ZTFlowControl::sequenceIdHandlerWithMimePart));
}

void ZTFlowControl::unregisterHandlers() {
    if (auto client = _client.lock()) client->removeMultipartHandler("SequenceId");
    // Forgetting the client keeps the destructor from removing the handler a second time, which by
    // then could be another object's, as removal goes by name alone.
    _client.reset();
}

void ZTFlowControl::sequenceIdHandlerWithMimePart(std::shared_ptr<ZTMimePart> part) {
    if (!part) return;
    if (part->contentType() != std::optional<std::string>("text/plain")) {
        ZTLogWarn("Ignoring a SequenceId part of content type {}",
                       part->contentType().value_or("(null)"));
        return;
    }
    auto client = _client.lock();
    if (!client) return;
    base::Dictionary parameters;
    parameters.set("SequenceId", part->data().toString());
    client->queueCommand("UpdateSequenceId", parameters);
}

}  // namespace zentile
