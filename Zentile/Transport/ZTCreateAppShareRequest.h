#pragma once
// Asks the server for a share address of the session: an address another person opens to join it as a guest,
// protected by an optional password and valid for the given time. A POST of "/zentile/share" on the session's
// server whose body is "Share" with "shareUrl" (empty), "password" and "descriptor" (each only when given),
// "criteria" (empty), "shareMethod" ("Response"), "timeout" (the low 32 bits, signed) and the service request's
// "connectionUrl". The password travels only in this body.
//
// The completion runs once, on the shared URL session's callback queue: the address of the answer's "shareUrl"
// and no error; neither when the answer holds no usable "shareUrl"; or no address and the error.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Zentile/Transport/ZTServiceRequest.h"
#include "platform/net/URL.h"

namespace zentile {

class ZTCreateAppShareRequest : public ZTServiceRequest {
public:
    using CreateAppShareCompletion =
        std::function<void(const std::optional<net::URL>& shareURL, const std::optional<base::Error>& error)>;

    static std::shared_ptr<ZTCreateAppShareRequest> create();
    // initWithPassword:shareDescriptor:shareTimeout:completion:
    static std::shared_ptr<ZTCreateAppShareRequest> create(std::optional<std::string> password,
                                                           std::optional<std::string> shareDescriptor,
                                                           std::int64_t shareTimeout,
                                                           CreateAppShareCompletion completion);

    ZTXmlElement::Ref body() override;

    const std::optional<std::string>& sharePassword() const { return _sharePassword; }
    void setSharePassword(std::optional<std::string> password) { _sharePassword = std::move(password); }
    const std::optional<std::string>& shareDescriptor() const { return _shareDescriptor; }
    void setShareDescriptor(std::optional<std::string> descriptor) { _shareDescriptor = std::move(descriptor); }
    std::int64_t shareTimeout() const { return _shareTimeout; }
    void setShareTimeout(std::int64_t timeout) { _shareTimeout = timeout; }
    CreateAppShareCompletion createAppShareCompletion() const;
    void setCreateAppShareCompletion(CreateAppShareCompletion completion);

private:
    ZTCreateAppShareRequest() = default;
    void init();
    void answered(const ZTXmlElement::Ref& element, const std::optional<base::Error>& error);

    std::optional<std::string> _sharePassword;
    std::optional<std::string> _shareDescriptor;
    std::int64_t _shareTimeout = 0;
    CreateAppShareCompletion _createAppShareCompletion;
    mutable std::mutex _completionLock;
};

}  // namespace zentile
