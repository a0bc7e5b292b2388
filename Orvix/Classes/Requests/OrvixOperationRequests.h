#pragma once
// How a requester below the operation service asks for a request: the models and the server list request their
// own lists, yet must not lean on the service's kinds, which are built from those very models. The operation
// service implements it; shared() is its shared instance.
#include <cstdint>
#include <memory>

#include "Requests/OrvixOperationServiceClientProtocol.h"
#include "base/Value.h"

class OrvixOperationRequests {
public:
    virtual ~OrvixOperationRequests() = default;
    // Starts the request ("OperationType" and the kind's keys); the results come to serviceClient on the main
    // thread. Answers the generation its results will carry, 0 when nothing was started.
    virtual std::uint64_t performOperationWithParams(const base::Dictionary& params,
                                                     std::shared_ptr<OrvixOperationServiceClientProtocol> serviceClient) = 0;

    // The operation service's shared instance (made on first use).
    static std::shared_ptr<OrvixOperationRequests> shared();
};
