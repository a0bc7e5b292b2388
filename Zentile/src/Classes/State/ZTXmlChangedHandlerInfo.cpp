/*
 * Builds handler table entries and keeps the plain flag in step with the query: create stores the
 * components through setQueryComponents, which recomputes the flag on each call.
 */
#include "State/ZTXmlChangedHandlerInfo.h"

#include "Events/ZTEventPublisher.h"

std::shared_ptr<ZTXmlChangedHandlerInfo> ZTXmlChangedHandlerInfo::create(QueryComponents queryComponents,
                                                                         std::shared_ptr<ZTEventPublisher> publisher) {
    std::shared_ptr<ZTXmlChangedHandlerInfo> info(new ZTXmlChangedHandlerInfo());
    info->setQueryComponents(std::move(queryComponents));
    info->_publisher = std::move(publisher);
    return info;
}

void ZTXmlChangedHandlerInfo::setQueryComponents(QueryComponents components) {
    _queryComponents = std::move(components);
    // Reset first, because the loop can only clear the flag; an empty query stays plain.
    _isPlain = true;
    for (const auto& component : _queryComponents)
        if (component->isAnyChild() || component->isAnyOrderedChild() || !component->conditions().empty())
            _isPlain = false;
}
