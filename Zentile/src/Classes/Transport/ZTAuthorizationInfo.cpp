/*
 * Creates authorization objects whose setAuthorizationHeader leaves the request untouched and
 * raises an exception carrying the name that className() returns.
 */
#include "Transport/ZTAuthorizationInfo.h"

#include "base/Exception.h"

std::shared_ptr<ZTAuthorizationInfo> ZTAuthorizationInfo::create() {
    return std::shared_ptr<ZTAuthorizationInfo>(new ZTAuthorizationInfo());
}

void ZTAuthorizationInfo::setAuthorizationHeader(ZTHTTPRequest&) {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[" + className() + " setAuthorizationHeader:] not supported");
}
