#pragma once
// How a requester below the operation service asks for a request: the models and the server list request their
// own lists, yet must not lean on the service's kinds, which are built from those very models. The operation
// service implements it; the application's composition (Shell/OrvixComposition.h) names its shared instance.
#include <cstdint>
#include <functional>
#include <memory>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Value.h"

namespace orvix {

class OrvixOperationRequests {
public:
    virtual ~OrvixOperationRequests() = default;
    // Starts the request ("OperationType" and the kind's keys); the results come to serviceClient on the main
    // thread. Answers the generation its results will carry, 0 when nothing was started.
    virtual std::uint64_t performOperationWithParams(const base::Dictionary& params,
                                                     std::shared_ptr<OrvixOperationServiceClientProtocol> serviceClient) = 0;

    // The operation service's shared instance, from the source the composition named (the service makes it on
    // first use). Without a source, raises NSInternalInconsistencyException: nothing could be requested.
    using SharedSource = std::function<std::shared_ptr<OrvixOperationRequests>()>;
    static void setSharedSource(SharedSource source);
    static std::shared_ptr<OrvixOperationRequests> shared();
};

}  // namespace orvix
