#pragma once
// Adds an authorization to a request. This base class answers nothing itself: a subclass says how.
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTHTTPRequest;

class ZTAuthorizationInfo : public base::Object {
public:
    static std::shared_ptr<ZTAuthorizationInfo> create();

    // Raises NSInternalInconsistencyException "-[ZTAuthorizationInfo setAuthorizationHeader:] not supported" here;
    // subclasses add their header to the request.
    virtual void setAuthorizationHeader(ZTHTTPRequest& request);

protected:
    ZTAuthorizationInfo() = default;
};

}  // namespace zentile
