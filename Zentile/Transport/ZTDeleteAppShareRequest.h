#pragma once
// Withdraws a share address: a DELETE to the session's server (its scheme, host and port) with the path and query
// of the share address. The body holds only the service request's "connectionUrl". The completion receives the
// outcome's error (none after any status from 200 to 299) once, on the shared URL session's callback queue.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Zentile/Transport/ZTServiceRequest.h"

namespace zentile {

class ZTDeleteAppShareRequest : public ZTServiceRequest {
public:
    using DeleteAppShareCompletion = std::function<void(const std::optional<base::Error>& error)>;

    static std::shared_ptr<ZTDeleteAppShareRequest> create();
    // initWithShareUrl:completion:
    static std::shared_ptr<ZTDeleteAppShareRequest> create(const std::string& shareURL,
                                                           DeleteAppShareCompletion completion);

    ZTXmlElement::Ref body() override;

    // Nothing reads it; the initialiser does not set it.
    const std::string& shareURL() const { return _shareURL; }
    void setShareURL(std::string url) { _shareURL = std::move(url); }
    DeleteAppShareCompletion deleteAppShareCompletion() const;
    void setDeleteAppShareCompletion(DeleteAppShareCompletion completion);

private:
    ZTDeleteAppShareRequest() = default;
    void init();

    std::string _shareURL;
    DeleteAppShareCompletion _deleteAppShareCompletion;
    mutable std::mutex _completionLock;
};

}  // namespace zentile
