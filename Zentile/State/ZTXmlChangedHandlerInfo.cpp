/*
 * Holds a handler's parsed query with its publisher, and the index that narrows a table by a
 * path's first component.
 */
#include "Zentile/State/ZTXmlChangedHandlerInfo.h"

#include "Zentile/Events/ZTEventPublisher.h"

namespace zentile {

std::shared_ptr<ZTXmlChangedHandlerInfo> ZTXmlChangedHandlerInfo::create(QueryComponents queryComponents,
                                                                         std::shared_ptr<ZTEventPublisher> publisher) {
    std::shared_ptr<ZTXmlChangedHandlerInfo> info(new ZTXmlChangedHandlerInfo());
    info->setQueryComponents(std::move(queryComponents));
    info->_publisher = std::move(publisher);
    return info;
}

// The plain flag is derived here and nowhere else, so it stays in step with the components. An
// empty query counts as plain.
void ZTXmlChangedHandlerInfo::setQueryComponents(QueryComponents components) {
    _queryComponents = std::move(components);
    _isPlain = true;
    for (const auto& component : _queryComponents)
        if (component->isAnyChild() || component->isAnyOrderedChild() || !component->conditions().empty())
            _isPlain = false;
}

// The pointer leads into entries and is valid only while that vector is unchanged.
const ZTXmlChangedHandlerEntry* ZTXmlChangedHandlerTable::find(const std::string& key) const {
    for (const auto& entry : entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

// Each position goes into exactly one list, in ascending order. The dispatcher's merge relies on
// both facts to visit entries once and in registration order.
void ZTXmlChangedHandlerTable::rebuildIndex() {
    byFirstName.clear();
    wildcardFirst.clear();
    rootEntries.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& query = entries[i].info->queryComponents();
        if (query.empty())
            rootEntries.push_back(i);
        else if (query.front()->isAnyChild() || query.front()->isAnyOrderedChild())
            wildcardFirst.push_back(i);
        else
            byFirstName[query.front()->childName()].push_back(i);
    }
}

const std::vector<std::size_t>* ZTXmlChangedHandlerTable::startingWith(const std::string& name) const {
    auto it = byFirstName.find(name);
    return it == byFirstName.end() ? nullptr : &it->second;
}

}  // namespace zentile
