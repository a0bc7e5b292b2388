/*
 * Keeps one process-wide factory and calls it on each request for the instance, so the source must
 * be set first.
 */
#include "Orvix/OperationRequests/OrvixOperationRequests.h"

#include "platform/base/Exception.h"

namespace orvix {

namespace {

OrvixOperationRequests::SharedSource& sharedSource() {
    static OrvixOperationRequests::SharedSource source;
    return source;
}

}  // namespace

void OrvixOperationRequests::setSharedSource(SharedSource source) { sharedSource() = std::move(source); }

std::shared_ptr<OrvixOperationRequests> OrvixOperationRequests::shared() {
    // An unset source and a source that returns null both end in the exception below.
    auto requests = sharedSource() ? sharedSource()() : nullptr;
    if (!requests)
        throw base::Exception(base::NSInternalInconsistencyException,
                              "No operation service takes requests: the application's composition did not name one");
    return requests;
}

}  // namespace orvix
