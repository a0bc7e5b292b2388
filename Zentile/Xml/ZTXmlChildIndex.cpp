/*
 * Groups child nodes by name for quick lookup and tracks which names belong to two or more
 * non-text nodes. The index holds plain pointers and owns no node, so a node must be removed,
 * under the name it was added with, before it is renamed or destroyed.
 */
#include "Zentile/Xml/ZTXmlChildIndex.h"

#include <algorithm>

#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

ZTXmlChildIndex::ZTXmlChildIndex(const std::vector<std::shared_ptr<ZTXmlElement>>& content) {
    _byName.reserve(content.size());
    for (const auto& node : content) add(node.get());
}

void ZTXmlChildIndex::add(ZTXmlElement* node) {
    auto it = _byName.find(std::string_view(node->name()));
    if (it == _byName.end()) it = _byName.emplace(node->name(), Entry{}).first;
    it->second.nodes.push_back(node);
    // Tested for exactly 2, so a third node does not list the name again.
    if (node->type() != ZTXmlNodeKindText && ++it->second.nonText == 2) _repeated.push_back(&it->first);
}

void ZTXmlChildIndex::remove(ZTXmlElement* node) {
    auto it = _byName.find(std::string_view(node->name()));
    if (it == _byName.end()) return;
    auto& nodes = it->second.nodes;
    // Lists are emptied from either end more often than from the middle.
    auto found = nodes.back() == node ? nodes.end() - 1 : std::find(nodes.begin(), nodes.end(), node);
    if (found == nodes.end()) return;
    nodes.erase(found);
    if (node->type() != ZTXmlNodeKindText && it->second.nonText-- == 2)
        std::erase(_repeated, &it->first);
    // Dropping empty entries keeps nodes.back() above valid. _repeated points at the map's keys,
    // so its entry has to go first.
    if (nodes.empty()) _byName.erase(it);
}

const std::vector<ZTXmlElement*>* ZTXmlChildIndex::nodesNamed(std::string_view name) const {
    auto it = _byName.find(name);
    return it == _byName.end() ? nullptr : &it->second.nodes;
}

}  // namespace zentile
