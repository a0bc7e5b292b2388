/*
 * Lets the base authorization be created, yet raises an exception whenever it is asked to put a
 * header on a request.
 */
#include "Zentile/Transport/ZTAuthorizationInfo.h"

#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTAuthorizationInfo> ZTAuthorizationInfo::create() {
    return std::shared_ptr<ZTAuthorizationInfo>(new ZTAuthorizationInfo());
}

void ZTAuthorizationInfo::setAuthorizationHeader(ZTHTTPRequest&) {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[" + className() + " setAuthorizationHeader:] not supported");
}

}  // namespace zentile
