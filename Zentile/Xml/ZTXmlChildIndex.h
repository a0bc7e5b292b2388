#pragma once
// The content of one wide element by name: for each name, its nodes in document order, and the names that occur
// more than once among the nodes that are not text nodes. With it a path step, a name lookup and the ordered-child
// name cost the same whatever the element's width, so a script that appends thousands of children costs in
// proportion to its entries.
//
// The index points at the nodes without owning them; the element that holds it keeps it in step with its content
// list (appends and single removals update it, every other change of the list drops it).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zentile {

class ZTXmlElement;

class ZTXmlChildIndex {
public:
    explicit ZTXmlChildIndex(const std::vector<std::shared_ptr<ZTXmlElement>>& content);

    void add(ZTXmlElement* node);
    void remove(ZTXmlElement* node);

    // The nodes of that name in document order; null when there is none.
    const std::vector<ZTXmlElement*>* nodesNamed(std::string_view name) const;
    // The names that repeat among the nodes other than text nodes, in no particular order.
    const std::vector<const std::string*>& repeatedNames() const { return _repeated; }

private:
    struct Entry {
        std::vector<ZTXmlElement*> nodes;
        std::size_t nonText = 0;  // nodes that are not text nodes
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    using Map = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;

    Map _byName;
    std::vector<const std::string*> _repeated;  // keys of _byName (stable while their entry exists)
};

}  // namespace zentile
