#pragma once
// One element of the application's own parsed XML tree (XMLParser builds it): the element's name as written
// (prefix included), its attributes, the character data found directly inside it, and its child elements in
// document order. Comments, processing instructions and CDATA sections are not part of the tree.
//
// A node owns its children; the link to the parent is weak, so releasing the top node releases the whole tree.
// Lookups that find nothing answer none and never raise. A tree belongs to the thread that uses it.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Object.h"

namespace orvix {

class TreeNode : public base::Object {
public:
    using Ref = std::shared_ptr<TreeNode>;
    using Attributes = std::map<std::string, std::string>;

    // A node with every property absent.
    static Ref create();

    Ref parent() const { return _parent.lock(); }
    void setParent(const Ref& parent) { _parent = parent; }
    const std::vector<Ref>& children() const { return _children; }
    std::vector<Ref>& mutableChildren() { return _children; }
    // The element's name as written ("a:b" keeps its prefix); none for the unnamed node above a document. Nodes of
    // one name share one copy of it (a parse makes each name once).
    std::optional<std::string_view> key() const {
        return _key ? std::optional<std::string_view>(*_key) : std::nullopt;
    }
    void setKey(const std::optional<std::string>& key) {
        _key = key ? std::make_shared<const std::string>(*key) : nullptr;
    }
    void setSharedKey(std::shared_ptr<const std::string> key) { _key = std::move(key); }
    // All character data directly inside the element, in document order, whitespace included; none when there
    // is none.
    const std::optional<std::string>& leafvalue() const { return _leafvalue; }
    void setLeafvalue(std::optional<std::string> value) { _leafvalue = std::move(value); }
    void appendLeafvalue(std::string_view text);
    // None when the element has no attribute (never an empty dictionary).
    const Attributes* attributes() const { return _attributes.get(); }
    void setAttributes(std::optional<Attributes> attributes) {
        _attributes = attributes ? std::make_unique<Attributes>(std::move(*attributes)) : nullptr;
    }

    bool isLeaf() const { return _children.empty(); }
    // The children of that name, in document order.
    std::vector<Ref> allChildren(std::string_view name) const;
    // Calls the block for each child of that name in document order until the block sets its stop flag.
    void enumerateChildElements(std::string_view name, const std::function<void(const Ref& child, bool& stop)>& block) const;
    // The child at the index (from 0) among the children of that name; none beyond the last.
    Ref objectForKeyAt(std::string_view name, std::size_t index) const;
    // A descendant by slash path. A path of one segment is that child's name, read literally. With several
    // segments each step is a name with an optional index in brackets ("Series[1]"), 0 without one.
    Ref objectForKey(std::string_view path) const;
    // The leafvalue of the first child of that name.
    std::optional<std::string> leafForKey(std::string_view name) const;

    // Appends the node to the children and makes this node its parent.
    void insertNode(const Ref& node);
    // The same for a caller that holds this node: no second reference to it is made.
    void insertNode(const Ref& node, const Ref& self);
    // Takes this node out of its parent's children, clears its parent and answers it.
    Ref removeNode();
    // removeNode of objectForKey of the path; none when nothing is there.
    Ref removeObjectForKey(std::string_view path);

    // An XML-like text of the subtree, for diagnostics.
    std::string description() const override;
    // Writes the subtree to standard output, one line per node ("--" per level, "[%2d] Key: %s ", "(leaf)").
    void dump() const { dumpAtIndent(0); }
    void dumpAtIndent(int indent) const;

    struct Private {
        explicit Private() = default;
    };
    explicit TreeNode(Private) {}

private:
    void describe(std::string& out) const;

    std::weak_ptr<TreeNode> _parent;
    std::vector<Ref> _children;
    std::shared_ptr<const std::string> _key;
    std::optional<std::string> _leafvalue;
    std::unique_ptr<Attributes> _attributes;
};

}  // namespace orvix
