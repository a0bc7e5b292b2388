#pragma once
// What every requester of the operation service answers: the result of a request it made, on the main thread,
// once per result (a thumbnail request yields one per item). The result's one key names the kind of result
// (usually a dictionary with "Status"); "OperationGeneration" is the generation the request was given.
#include "platform/base/Value.h"

namespace orvix {

class OrvixOperationServiceClientProtocol {
public:
    virtual ~OrvixOperationServiceClientProtocol() = default;
    virtual void processOperationResult(const base::Dictionary& result) = 0;
};

}  // namespace orvix
