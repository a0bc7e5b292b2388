/*
 * Builds, searches, detaches and prints a tree of named elements. Child lists own downward while
 * the parent link is weak, so insertNode and removeNode change both sides together. Lookups scan
 * the children in order, and a path lookup repeats that scan for each segment. The one-argument
 * insertNode and removeNode use shared_from_this, so a shared_ptr must already hold the node.
 */
#include "Orvix/XMLReading/TreeNode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/base/TextValues.h"

namespace orvix {

namespace {

bool hasKey(const TreeNode& node, std::string_view name) { return node.key() && *node.key() == name; }

}  // namespace

TreeNode::Ref TreeNode::create() { return std::make_shared<TreeNode>(Private{}); }

void TreeNode::appendLeafvalue(std::string_view text) {
    if (!_leafvalue) {
        // Even an empty first part makes the value present, as an empty text instead of none.
        _leafvalue.emplace(text);
        return;
    }
    // Text that arrives in parts is mostly the indentation between children: grow it in a few steps rather than many.
    if (_leafvalue->capacity() < _leafvalue->size() + text.size()) _leafvalue->reserve(2 * (_leafvalue->size() + text.size()) + 32);
    // With 10 characters held, room for 15 and 6 more arriving, the reserve asks for 2 * 16 + 32 =
    // 64, so the next parts fit without another allocation.
    _leafvalue->append(text);
}

std::vector<TreeNode::Ref> TreeNode::allChildren(std::string_view name) const {
    std::vector<Ref> found;
    for (const auto& child : _children)
        if (hasKey(*child, name)) found.push_back(child);
    return found;
}

void TreeNode::enumerateChildElements(std::string_view name,
                                      const std::function<void(const Ref& child, bool& stop)>& block) const {
    // Calling an empty std::function would throw.
    if (!block) return;
    // A copy, so a block that edits this node's children cannot invalidate the walk.
    for (const auto& child : allChildren(name)) {
        bool stop = false;
        block(child, stop);
        if (stop) return;
    }
}

TreeNode::Ref TreeNode::objectForKeyAt(std::string_view name, std::size_t index) const {
    for (const auto& child : _children) {
        if (!hasKey(*child, name)) continue;
        if (index == 0) return child;
        // Counts down over matching children only: index 1 becomes 0 at the first match, and the
        // second match is returned.
        --index;
    }
    return nullptr;
}

TreeNode::Ref TreeNode::objectForKey(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Outer slashes are gone by now, so "/A/" is also a single name. Brackets have no meaning
    // here: "Series[1]" looks for a child with exactly that name.
    if (path.find('/') == std::string_view::npos) return objectForKeyAt(path, 0);

    const TreeNode* node = this;
    Ref step;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('/', start);
        std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string_view name = segment;
        std::size_t index = 0;
        if (auto open = segment.find('['); open != std::string_view::npos) {
            name = segment.substr(0, open);
            // The index runs from after "[" to the segment's last character (its "]").
            const std::size_t from = open + 1;
            // For "Series[1]", from is 7 and to is 8, which leaves "1". The max keeps the length
            // from wrapping below zero when a segment ends right after its "[".
            const std::size_t to = std::max(from, segment.size() - 1);
            auto number = base::textIntegerValue(segment.substr(from, to - from));
            if (!number || *number < 0) return nullptr;
            index = static_cast<std::size_t>(*number);
        }
        step = node->objectForKeyAt(name, index);
        if (!step) return nullptr;
        node = step.get();
        if (end == std::string_view::npos) return step;
        start = end + 1;
    }
}

std::optional<std::string> TreeNode::leafForKey(std::string_view name) const {
    // Stops at the first child of the name even if it has no text; a later one with text is not
    // consulted.
    for (const auto& child : _children)
        if (hasKey(*child, name)) return child->_leafvalue;
    return std::nullopt;
}

void TreeNode::insertNode(const Ref& node) {
    if (node) insertNode(node, std::static_pointer_cast<TreeNode>(shared_from_this()));
}

void TreeNode::insertNode(const Ref& node, const Ref& self) {
    if (!node) return;
    // Parents usually hold several children; growing from eight saves most reallocations of a list document.
    if (_children.empty()) _children.reserve(8);
    // The node is not taken out of an earlier parent's list, so call removeNode first when moving
    // one.
    _children.push_back(node);
    node->_parent = self;
}

TreeNode::Ref TreeNode::removeNode() {
    // This reference keeps the node alive once the parent's list, perhaps its last owner, lets go
    // of it.
    auto self = std::static_pointer_cast<TreeNode>(shared_from_this());
    if (auto parent = _parent.lock()) {
        auto& siblings = parent->_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    }
    _parent.reset();
    return self;
}

TreeNode::Ref TreeNode::removeObjectForKey(std::string_view path) {
    auto node = objectForKey(path);
    return node ? node->removeNode() : nullptr;
}

std::string TreeNode::description() const {
    std::string out;
    describe(out);
    return out;
}

void TreeNode::describe(std::string& out) const {
    const std::string_view leaf = _leafvalue ? base::trimmed(*_leafvalue) : std::string_view{};
    if (_key) {
        out += "<" + *_key + " ";
        if (_attributes)
            for (const auto& [name, value] : *_attributes) out += name + "=\"" + value + "\" ";
        // Tests the raw text, not the trimmed one: an element holding only blanks is printed with
        // an opening and a closing tag, but no text between them.
        if (_children.empty() && (!_leafvalue || _leafvalue->empty())) {
            out += "/>\n";
            return;
        }
        out += ">\n";
    }
    if (!leaf.empty()) {
        out += leaf;
        out += "\n";
    }
    for (const auto& child : _children) child->describe(out);
    if (_key) out += "</" + *_key + ">\n";
}

void TreeNode::dumpAtIndent(int indent) const {
    std::string line;
    for (int i = 0; i < indent; ++i) line += "--";
    char number[16];
    // The buffer fits any int: at most 11 characters, two brackets and the terminator. Level 2
    // starts its line with "----[ 2]".
    std::snprintf(number, sizeof number, "[%2d]", indent);
    line += number;
    line += " Key: " + (_key ? *_key : std::string("(null)")) + " ";
    if (_leafvalue) line += "(" + *_leafvalue + ")";
    line += "\n";
    std::fputs(line.c_str(), stdout);
    for (const auto& child : _children) child->dumpAtIndent(indent + 1);
    std::fflush(stdout);
}

}  // namespace orvix
