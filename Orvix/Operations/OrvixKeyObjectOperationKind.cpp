/*
 * Connects the key objects kind to its operation: the registered step checks the request's input,
 * builds the operation, has the service keep it and starts it.
 */
#include "Orvix/Operations/OrvixKeyObjectOperationKind.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Operations/LoadKeyObjectListOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"

namespace orvix {

namespace {

void keyObjects(OrvixOperationService::Request& request) {
    const base::Dictionary& keys = request.params();
    const base::Dictionary* params = keys[OperationParamsKey].dictionary();
    const base::Array* series = keys["Series"].array();
    // Both inputs are required; without them the step only logs, and the requester gets no answer
    // from here.
    if (!params || !series) {
        Logger::logError("Key object list request without parameters or series");
        return;
    }
    // The identifier is passed on as found, without a check that it is there.
    auto operation = LoadKeyObjectListOperation::create(request.resourceURL(OrvixOperationUrls::DicomKeyObjects),
                                                        request.requester(), *params, keys["Identifier"].text(),
                                                        *series);
    request.keep(operation);
    operation->getKeyObjectList();
}

}  // namespace

void registerKeyObjectOperationKind() {
    OrvixOperationService::registerKind(OrvixOperation::KeyObjects, keyObjects);
}

}  // namespace orvix
