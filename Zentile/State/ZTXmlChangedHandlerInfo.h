#pragma once
// One entry of a handler table: the parsed query of its key and the publisher whose subscribers are the
// (target, action) pairs registered under that key.
#include <memory>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Object.h"
#include "Zentile/State/ZTXmlQueryComponent.h"

namespace zentile {

class ZTEventPublisher;

class ZTXmlChangedHandlerInfo : public base::Object {
public:
    using QueryComponents = std::vector<std::shared_ptr<ZTXmlQueryComponent>>;

    static std::shared_ptr<ZTXmlChangedHandlerInfo> create(QueryComponents queryComponents,
                                                           std::shared_ptr<ZTEventPublisher> publisher);

    const QueryComponents& queryComponents() const { return _queryComponents; }
    void setQueryComponents(QueryComponents components);
    const std::shared_ptr<ZTEventPublisher>& publisher() const { return _publisher; }
    void setPublisher(std::shared_ptr<ZTEventPublisher> publisher) { _publisher = std::move(publisher); }

    // Whether no component is a wildcard or carries conditions: such a query matches a path by its names alone.
    bool isPlain() const { return _isPlain; }

private:
    ZTXmlChangedHandlerInfo() = default;

    QueryComponents _queryComponents;
    std::shared_ptr<ZTEventPublisher> _publisher;
    bool _isPlain = true;
};

// A handler table: entries in registration order, keyed by the normalised path. Shared immutably: a change makes a
// new table, so a dispatch keeps working on the table it started with.
struct ZTXmlChangedHandlerEntry {
    std::string key;
    std::shared_ptr<ZTXmlChangedHandlerInfo> info;
};

struct ZTXmlChangedHandlerTable {
    std::vector<ZTXmlChangedHandlerEntry> entries;

    // Positions of the entries that can fit a path by its first component: those whose query starts with that
    // name, those whose query starts with "*" or "#?", and those with no component (the key "/").
    std::unordered_map<std::string, std::vector<std::size_t>> byFirstName;
    std::vector<std::size_t> wildcardFirst;
    std::vector<std::size_t> rootEntries;

    const ZTXmlChangedHandlerEntry* find(const std::string& key) const;
    // After the entries changed.
    void rebuildIndex();
    // The positions of the entries whose query starts with this name; null when there are none.
    const std::vector<std::size_t>* startingWith(const std::string& name) const;
};
using ZTXmlChangedHandlerTableRef = std::shared_ptr<const ZTXmlChangedHandlerTable>;

}  // namespace zentile
