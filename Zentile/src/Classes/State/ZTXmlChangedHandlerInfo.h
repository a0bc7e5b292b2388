#pragma once
// One entry of a handler table: the parsed query of its key and the publisher whose subscribers are the
// (target, action) pairs registered under that key.
#include <memory>
#include <string>
#include <vector>

#include "base/Object.h"
#include "State/ZTXmlQueryComponent.h"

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
using ZTXmlChangedHandlerTable = std::vector<ZTXmlChangedHandlerEntry>;
using ZTXmlChangedHandlerTableRef = std::shared_ptr<const ZTXmlChangedHandlerTable>;
