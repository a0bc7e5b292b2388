#pragma once
// Acknowledges the server's sequence numbers: every "SequenceId" part (content type "text/plain") is answered
// with an "UpdateSequenceId" command carrying the part's text as it came, so the server knows how far the client
// has read the response channel.
//
// One per framework, made with its web client; registered as the client's "SequenceId" handler until it is
// unregistered or destroyed. Parts arrive on the main thread.
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTMimePart;
class ZTWebClient;

class ZTFlowControl : public base::Object {
public:
    static std::shared_ptr<ZTFlowControl> create(const std::shared_ptr<ZTWebClient>& client);  // initWithWebClient:
    ~ZTFlowControl() override;

    void registerHandlersWithWebClient(const std::shared_ptr<ZTWebClient>& client);
    void unregisterHandlers();
    void sequenceIdHandlerWithMimePart(std::shared_ptr<ZTMimePart> part);

    std::shared_ptr<ZTWebClient> client() const { return _client.lock(); }
    void setClient(const std::shared_ptr<ZTWebClient>& client) { _client = client; }

private:
    ZTFlowControl() = default;

    std::weak_ptr<ZTWebClient> _client;
};

}  // namespace zentile
