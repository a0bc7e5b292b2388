#pragma once
// The "DELETE" of a session address. Sent by the web client, it goes to the client's scheme, host and port with
// the session address's path and query; its body is "connectionUrl" holding the session address, with a further
// "connectionUrl" child holding the client's session address. The completion receives the outcome's error (none
// after any status from 200 to 299), on the shared URL session's callback queue.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Zentile/Transport/ZTServiceRequest.h"

namespace zentile {

class ZTDisconnectRequest : public ZTServiceRequest {
public:
    using DisconnectCompletion = std::function<void(const std::optional<base::Error>& error)>;

    // init: the empty path, "DELETE", and a completion that hands the error to disconnectCompletion.
    static std::shared_ptr<ZTDisconnectRequest> create();
    static std::shared_ptr<ZTDisconnectRequest> create(const std::string& sessionURL, DisconnectCompletion completion);

    ZTXmlElement::Ref body() override;

    const std::string& sessionURL() const { return _sessionURL; }
    void setSessionURL(std::string url) { _sessionURL = std::move(url); }
    DisconnectCompletion disconnectCompletion() const;
    void setDisconnectCompletion(DisconnectCompletion completion);

private:
    ZTDisconnectRequest() = default;
    void init();
    void initWithSessionURL(const std::string& sessionURL, DisconnectCompletion completion);

    std::string _sessionURL;
    DisconnectCompletion _disconnectCompletion;
    mutable std::mutex _completionLock;
};

}  // namespace zentile
