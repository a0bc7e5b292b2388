/*
 * Copies the client's server address, authorization and session address into a request, over any
 * earlier values, then sends it.
 */
#include "Zentile/Transport/ZTServiceRequestHost.h"

namespace zentile {

void ZTServiceRequestHost::queueRequest(const std::shared_ptr<ZTServiceRequest>& request) const {
    if (!request) return;
    request->setBaseAddress(href());
    request->setAuthorizationInfo(authorizationInfo());
    request->setConnectionURL(sessionUrl());
    request->queueServiceRequest();
}

}  // namespace zentile
