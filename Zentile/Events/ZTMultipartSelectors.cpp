/*
 * Pairs a weakly held target with the selector that receives a part, and performs it only while
 * the target can still be locked.
 */
#include "Zentile/Events/ZTMultipartSelectors.h"

namespace zentile {

std::shared_ptr<ZTMultipartSelectors> ZTMultipartSelectors::create(const std::weak_ptr<base::Object>& target,
                                                                   const base::Selector& multipartHandlerSelector) {
    auto selectors = std::shared_ptr<ZTMultipartSelectors>(new ZTMultipartSelectors);
    selectors->_target = target;
    selectors->_multipartHandlerSelector = multipartHandlerSelector;
    return selectors;
}

std::shared_ptr<ZTMultipartSelectors> ZTMultipartSelectors::create() {
    return std::shared_ptr<ZTMultipartSelectors>(new ZTMultipartSelectors);
}

void ZTMultipartSelectors::performMultipartHandlerSelector(const base::Value& part) const {
    // The locked pointer keeps the target alive for the whole call. An object made without a
    // target holds an empty weak pointer, so this does nothing.
    if (auto target = _target.lock()) _multipartHandlerSelector.perform(*target, part);
}

}  // namespace zentile
