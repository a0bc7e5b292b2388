#pragma once
// What sending a service request needs of the web client: its server address, its authorization and its session
// address. The web client implements the three accessors and inherits queueRequest.
#include <memory>
#include <string>

#include "Zentile/Transport/ZTAuthorizationInfo.h"
#include "Zentile/Transport/ZTServiceRequest.h"

namespace zentile {

class ZTServiceRequestHost {
public:
    virtual ~ZTServiceRequestHost() = default;

    virtual std::string href() const = 0;
    virtual std::shared_ptr<ZTAuthorizationInfo> authorizationInfo() const = 0;
    virtual std::string sessionUrl() const = 0;

    // Sets the request's baseAddress to href(), its authorizationInfo and its connectionURL to sessionUrl(), and
    // sends it at once. Service requests do not count as the command channel's request in progress.
    void queueRequest(const std::shared_ptr<ZTServiceRequest>& request) const;
};

}  // namespace zentile
