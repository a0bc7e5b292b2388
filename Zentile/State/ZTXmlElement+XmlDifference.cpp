/*
 * Produces and applies scripts of Diff entries that turn one state tree into another. On the
 * producing side, difference walks the new and old trees together from the root, skips what was
 * not stamped after a version threshold, and appends an entry for each difference. On the applying
 * side, mergeInPlace and merge pass the entries one by one to applyDiff, which changes the tree,
 * stamps versions and optionally records each change. Entry order matters, because a path is
 * resolved in the tree as the entries before it left it.
 */
#include "Zentile/State/ZTXmlElement+XmlDifference.h"

#include <string_view>
#include <unordered_map>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/State/ZTStateSupport.h"
#include "Zentile/State/ZTXmlChangedEventArgs.h"
#include "Zentile/Xml/ZTXmlCreationBudget.h"
#include "Zentile/Xml/ZTXmlParentChild.h"

namespace zentile {

namespace XmlDifference {

namespace {

using Ref = ZTXmlElement::Ref;

constexpr std::string_view kModified = "Modified";
constexpr std::string_view kInserted = "Inserted";
constexpr std::string_view kRemoved = "Removed";

// A null change set means the caller wants no records, so none is built.
void record(ChangeSet* changeSet, Ref element, const std::string& path, std::optional<std::string> text,
            std::int64_t changeType) {
    if (changeSet) changeSet->push_back(ZTXmlChangedEventArgs::create(std::move(element), path, std::move(text), changeType));
}

// The first node of an element's content with a given name, as elementForName finds it. Wide elements get a
// table, so that comparing two wide lists is not quadratic.
class NameLookup {
public:
    explicit NameLookup(const ZTXmlElement& element) : _content(element.contentView()) {
        // The table starts at 33 nodes. try_emplace keeps the first node of a repeated name, which
        // is also what the linear scan finds. Keys and values point into the element's nodes and
        // content list, so the element must not change while the lookup is in use.
        if (_content.size() > kLinearLimit) {
            _table.reserve(_content.size());
            for (const auto& node : _content) _table.try_emplace(node->name(), &node);
        }
    }
    Ref find(const std::string& name) const {
        // A wide element always fills at least one slot, so an empty table means the element was
        // narrow and is scanned.
        if (_table.empty()) {
            for (const auto& node : _content)
                if (node->name() == name) return node;
            return nullptr;
        }
        auto it = _table.find(name);
        return it == _table.end() ? nullptr : *it->second;
    }

private:
    static constexpr std::size_t kLinearLimit = 32;
    const ZTXmlElement::List& _content;
    std::unordered_map<std::string_view, const Ref*> _table;
};

bool isChildNode(const Ref& node) { return node->type() != ZTXmlNodeKindText; }

// Gives a base to which names can be appended directly: "/" stays "/" and "/a" becomes "/a/".
std::string withSlash(const std::string& path) { return !path.empty() && path.back() == '/' ? path : path + "/"; }

Ref newDiff(std::string_view type, const std::string& path) {
    auto diff = ZTXmlElement::elementWithName("Diff");
    diff->addChild(ZTXmlElement::elementWithName("Type", std::string(type)));
    diff->addChild(ZTXmlElement::elementWithName("Path", path));
    return diff;
}

// resolveParent without creating anything, except that a path that cannot name anything (see
// ztstate::resolveExisting) gives no parent, or for a last position that cannot be there keeps the ordinal at -1,
// instead of raising. A path whose position cannot be told still raises resolveParent's exception.
std::shared_ptr<ZTXmlParentChild> resolveExistingParent(const Ref& target, const std::string& path) {
    // The usual resolution is tried first; only its ArgumentException leads to the fallback, which
    // splits the path by hand. For "/a/b" that gives parent path "/a" and child name "b". Callers
    // then find a null parent or a negative ordinal and decide themselves whether that is an
    // error.
    try {
        return target->resolveParent(path, false);
    } catch (const base::Exception& exception) {
        if (exception.name() != "ArgumentException") throw;
        const auto slash = path.rfind('/');
        auto unresolved = ZTXmlParentChild::create();
        unresolved->setParentPath(path.substr(0, slash));
        const std::string last = path.substr(slash + 1);
        unresolved->setChildName(last);
        Ref parent;
        try {
            parent = ztstate::resolveExisting(target, unresolved->parentPath());
            // The result is not used. The call is made for its exception, which shows that the
            // position cannot be told.
            if (parent) ztstate::resolveExisting(parent, last);
        } catch (const base::Exception&) {
            // Raises the exception of the first attempt, not the one just caught, so callers see
            // the message about the full path.
            throw exception;
        }
        unresolved->setParent(std::move(parent));
        return unresolved;
    }
}

// Refuses content that would reach below the deepest level, and spends its nodes (the "Value" element itself is
// not added, only what it holds).
void admitContent(const ZTXmlElement& element, const ZTXmlElement& value, ZTXmlCreationBudget* budget) {
    // measure counts the Value element as level 1, but the target element takes its place, hence
    // the minus one. An element at level 3 given a Value of 2 levels reaches level 4. The depth
    // test comes before the budget, so refused content spends nothing, and both come before the
    // caller replaces anything in the element.
    const TreeShape shape = measure(value);
    const std::size_t deepest = element.level() + shape.levels - 1;
    if (deepest > ZTXmlElement::kMaximumDepth)
        ztstate::raise(base::NSRangeException, fmt::format("ApplyDiff: Excessive depth in value: {} levels, the limit is {}",
                                                           deepest, ZTXmlElement::kMaximumDepth));
    if (budget) budget->spend(shape.nodes - 1);
}

// An empty Value also counts as text only. A Modified entry without text therefore replaces the
// text with nothing and leaves the attributes alone.
bool valueHoldsTextOnly(const ZTXmlElement& value) {
    if (value.hasAttributes()) return false;
    for (const auto& node : value.contentView())
        if (node->type() != ZTXmlNodeKindText) return false;
    return true;
}

}  // namespace

// Moves the attributes and content of source into target, replacing what target had and leaving
// source empty. Source must therefore be a copy that nobody else needs. The two local lists keep
// the nodes alive after removeAll.
void replaceContent(const Ref& target, const Ref& source) {
    auto attributes = source->attributes();
    auto content = source->content();
    source->removeAll();
    // Released from the private copy, so that addChild takes the nodes themselves instead of copying them again.
    for (const auto& node : attributes) node->setParent(nullptr);
    for (const auto& node : content) node->setParent(nullptr);
    target->replaceAttributes(attributes);
    target->replaceNodes(content);
}

// Walks the tree with its own stack, so a very deep tree cannot exhaust the call stack. Attributes
// and namespaces count as nodes but add no level. A root with one attribute and one child that
// holds a text node gives 4 nodes and 3 levels.
TreeShape measure(const ZTXmlElement& node) {
    TreeShape shape;
    std::vector<std::pair<const ZTXmlElement*, std::size_t>> pending{{&node, 1}};
    while (!pending.empty()) {
        // The pair is copied out before pop_back, which would leave a reference dangling.
        auto [current, level] = pending.back();
        pending.pop_back();
        shape.nodes += 1 + current->attributeCount() + current->namespaceCount();
        if (level > shape.levels) shape.levels = level;
        for (const auto& child : current->contentView()) pending.emplace_back(child.get(), level + 1);
    }
    return shape;
}

// Reads the path as applyDiff does, trimmed and normalised, but treats a missing Path element as
// empty text instead of raising.
std::string entryPath(const Ref& diff) {
    auto pathElement = diff->elementForName("Path");
    return ZTXmlElement::normalizePath(
        trimWhitespace(pathElement ? pathElement->getText().value_or(std::string()) : std::string()));
}

// ---- applying

void applyDiff(const Ref& target, const Ref& diff, ChangeSet* changeSet, ZTXmlCreationBudget* budget) {
    // Type, Path and, where needed, Value are checked before the target is touched, so a malformed
    // entry changes nothing. Surrounding whitespace is trimmed, but the type must otherwise match
    // exactly, including its case.
    auto typeElement = diff->elementForName("Type");
    if (!typeElement) ztstate::raise("ArgumentException", "ApplyDiff: Missing Type element in diff XML.");
    const std::string type = trimWhitespace(typeElement->getText().value_or(std::string()));
    if (type != kModified && type != kInserted && type != kRemoved)
        ztstate::raise("ArgumentException", "ApplyDiff: Invalid Type");

    auto pathElement = diff->elementForName("Path");
    if (!pathElement) ztstate::raise("ArgumentException", "ApplyDiff: Missing Path element in diff XML.");
    const std::string path = ZTXmlElement::normalizePath(trimWhitespace(pathElement->getText().value_or(std::string())));
    ZTLogAppState("Type: {} Path: {}", type, path);

    Ref value;
    // A removal carries no content, so only the other two types must have a Value.
    if (type != kRemoved) {
        value = diff->elementForName("Value");
        if (!value) ztstate::raise("ArgumentException", "ApplyDiff: Missing Value element in diff XML.");
    }
    const bool attribute = isAttribute(diff);

    // Changing an attribute requires that it exists. Neither the parent nor the attribute is
    // created, and a missing one raises.
    if (type == kModified && attribute) {
        auto parentChild = resolveExistingParent(target, path);
        auto parent = parentChild->parent();
        if (!parent)
            ztstate::raise("ArgumentException",
                           fmt::format("ApplyDiff: Unable to resolve diff parent path: {}", parentChild->parentPath()));
        auto node = parent->attributeForName(parentChild->childName());
        if (!node) ztstate::raise("ArgumentException", fmt::format("ApplyDiff: Unable to resolve diff path: {}", path));
        auto text = value->getText();
        // Our own scripts write an empty value this way; it comes back to us through the server's copy.
        if (text && *text == kEmptyAttributeValueText) text = std::string();
        node->setValue(text);
        record(changeSet, node, path, text, ZTXmlChangeTypeModification);
        // An attribute change is stamped on its parent, because diff decides by the element's
        // version whether to compare its attributes at all. Without the stamp a later difference
        // would pass over the change.
        parent->updateVersion();
        return;
    }

    if (type == kModified) {
        // Creation is allowed here, so a Modified entry may name an element that does not exist
        // yet, and the budget is passed along for what has to be created.
        auto element = target->resolvePath(path, true, true, budget);
        if (!element) ztstate::raise("ArgumentException", "ApplyDiff: Unable to resolve diff path.");
        std::int64_t changeType;
        // A Value with text alone replaces just the text and is recorded as a modification. One
        // with attributes or other nodes replaces everything and is recorded as an insertion,
        // which makes the dispatcher look for handlers below the path too.
        if (valueHoldsTextOnly(*value)) {
            if (budget) budget->spend(value->childCount());
            element->replaceText(value->getTextNodes());
            changeType = ZTXmlChangeTypeModification;
        } else {
            admitContent(*element, *value, budget);
            element->replaceAttributes(value->attributes());
            element->replaceNodes(value->content());
            changeType = ZTXmlChangeTypeInsertion;
        }
        // The stamp given to the element is spread over its whole subtree, so nodes that came from
        // the script count as changed together with it when a later difference compares versions
        // with its threshold.
        const std::int64_t version = element->updateVersion();
        element->setVersionRecursive(version);
        record(changeSet, element, path, element->getText(), changeType);
        return;
    }

    // Removing a missing attribute raises, while removing a missing element further down is
    // quietly accepted.
    if (type == kRemoved && attribute) {
        auto parentChild = resolveExistingParent(target, path);
        auto parent = parentChild->parent();
        auto node = parent ? parent->attributeForName(parentChild->childName()) : nullptr;
        if (!node)
            ztstate::raise("ArgumentException",
                           fmt::format("ApplyDiff: Unable to resolve attribute {} for removal with path {}",
                                       parentChild->childName(), path));
        // The local references keep the node available for the record and the parent available for
        // its stamp once the two are separated.
        node->detach();
        record(changeSet, node, path, std::nullopt, ZTXmlChangeTypeDeletion);
        parent->updateVersion();
        return;
    }

    if (type == kRemoved) {
        // The root has no parent to be detached from, so it is emptied in place and callers keep
        // the same object. The record carries the root itself, unlike that of other removed
        // elements.
        if (path == "/") {
            target->removeAll();
            target->updateVersion();
            record(changeSet, target, path, std::nullopt, ZTXmlChangeTypeDeletion);
            return;
        }
        auto parentChild = resolveExistingParent(target, path);
        auto parent = parentChild->parent();
        // An element that is already absent leaves nothing to do: no version is stamped and no
        // change recorded. The entry still counts as applied in mergeInPlace. Excluding negative
        // ordinals here also makes the conversion to an unsigned position below valid.
        if (!parent || parentChild->ordinal() < 0) return;
        auto doomed = parent->elementForName(parentChild->childName(), static_cast<std::size_t>(parentChild->ordinal()));
        if (!doomed) return;
        doomed->detach();
        parent->updateVersion();
        record(changeSet, nullptr, path, std::nullopt, ZTXmlChangeTypeDeletion);
        return;
    }

    if (attribute) {  // Inserted
        auto parentChild = resolveExistingParent(target, path);
        auto parent = parentChild->parent();
        if (!parent)
            ztstate::raise("ArgumentException",
                           fmt::format("ApplyDiff: Unable to resolve diff parent path: {}", parentChild->parentPath()));
        auto text = value->getText();
        // The name is checked before the budget is spent and the attribute set, so a refused name
        // leaves the parent as it was.
        if (parentChild->childName().empty() || !ZTXmlElement::isValidXmlName(parentChild->childName()))
            ztstate::raise("ArgumentException",
                           fmt::format("ApplyDiff: The attribute name {} is not a valid XML name", parentChild->childName()));
        if (budget) budget->spend(1);
        // A Value without text gives an empty attribute, whereas the record below keeps the text
        // as absent.
        auto node = parent->setAttribute(ZTXmlElement::attributeWithName(parentChild->childName(), text.value_or("")));
        record(changeSet, node, path, text, ZTXmlChangeTypeInsertion);
        parent->updateVersion();
        return;
    }

    // Inserting over an existing element replaces its attributes and content whole, even when the
    // Value holds only text. diff depends on this when it sends a whole element in place of single
    // changes.
    auto element = target->resolvePath(path, true, true, budget);
    if (!element) ztstate::raise("ArgumentException", "ApplyDiff: Unable to resolve diff path");
    // Has to follow the resolution, since the depth test needs the level at which the element
    // stands.
    admitContent(*element, *value, budget);
    element->replaceAttributes(value->attributes());
    element->replaceNodes(value->content());
    const std::int64_t version = element->updateVersion();
    element->setVersionRecursive(version);
    record(changeSet, element, path, element->getText(), ZTXmlChangeTypeInsertion);
}

// Changes target directly and does not undo anything when an entry raises. The count is written
// after each entry, so if the third of five fails, the caller finds 2 in appliedEntries and a
// target holding those two changes.
void mergeInPlace(const Ref& target, const Ref& diffScript, ChangeSet* changeSet, std::size_t* appliedEntries,
                  std::size_t entryLimit, ZTXmlCreationBudget* budget) {
    if (!target) ztstate::raise("ArgumentNullException", "MergeInPlace: Null Xml");
    if (!diffScript) ztstate::raise("ArgumentNullException", "MergeInPlace: Null Diffscript");
    if (diffScript->name() != "DiffScript") ztstate::raise("ArgumentException", "MergeInPlace: Invalid DiffScript XML");
    std::size_t applied = 0;
    if (appliedEntries) *appliedEntries = 0;
    const auto entries = diffScript->content();
    for (const auto& entry : entries) {
        // The limit counts applied Diff entries; other nodes of the script are skipped without
        // using it up.
        if (applied >= entryLimit) break;
        if (entry->type() != ZTXmlNodeKindElement || entry->name() != "Diff") continue;
        applyDiff(target, entry, changeSet, budget);
        ++applied;
        if (appliedEntries) *appliedEntries = applied;
    }
}

// Works on a copy, so oldXml stays as it was even if an entry raises halfway. The root is tested
// by its local name, where mergeInPlace compares the full name, and no budget applies.
Ref merge(const Ref& oldXml, const Ref& diffScript, ChangeSet* changeSet) {
    if (!oldXml) ztstate::raise("ArgumentNullException", "merge: Null oldXml");
    if (!diffScript) ztstate::raise("ArgumentNullException", "merge: Null diffscript");
    if (diffScript->localName() != "DiffScript") ztstate::raise("ArgumentException", "merge: Invalid DiffScript XML");
    auto result = oldXml->copyElement();
    const auto entries = diffScript->content();
    for (const auto& entry : entries) {
        if (entry->type() != ZTXmlNodeKindElement || entry->name() != "Diff") continue;
        applyDiff(result, entry, changeSet);
    }
    return result;
}

// ---- producing

namespace {

// Whether the new element's content list has kept its shape since the threshold: then the old tree, a copy as of
// the threshold, holds the same names and kinds in the same places (the count is checked as well).
bool keptShape(const ZTXmlElement& newXml, const ZTXmlElement& oldXml, std::int64_t versionThreshold) {
    return newXml.contentVersion() <= versionThreshold && newXml.childCount() == oldXml.childCount();
}

// Whether both elements name their ordered children alike; `orderedName` is set to the new element's name. A new
// element whose lists cannot be told apart raises; an old one gives false, so that it is replaced, not compared.
bool sameOrderedChildName(const ZTXmlElement& newXml, const ZTXmlElement& oldXml, std::int64_t versionThreshold,
                          std::optional<std::string>& orderedName) {
    orderedName = newXml.getOrderedChildName();
    // With the same names in place, the old list repeats a name exactly where the new one does: only an attribute
    // can make the two names differ.
    if (keptShape(newXml, oldXml, versionThreshold) && !newXml.attributeForName(kOrderedChildName) &&
        !oldXml.attributeForName(kOrderedChildName))
        return true;
    // Two absent names compare equal, so elements without ordered children are alike. An exception
    // from the old element must not escape, because sending the new element whole still gives a
    // correct result.
    try {
        return oldXml.getOrderedChildName() == orderedName;
    } catch (const base::Exception&) {
        return false;
    }
}

}  // namespace

// The result is a DiffScript element even when nothing changed; it then has no entries. oldXml has
// to be the state as of versionThreshold, since nodes with older stamps are assumed equal and are
// not compared.
Ref difference(const Ref& newXml, const Ref& oldXml, std::int64_t versionThreshold) {
    if (!newXml) ztstate::raise("ArgumentNullException", "difference: Null newXml");
    if (!oldXml) ztstate::raise("ArgumentNullException", "difference: Null oldXml");
    auto script = ZTXmlElement::elementWithName("DiffScript");
    diff("/", newXml, oldXml, script, versionThreshold);
    return script;
}

// Compares one pair of elements and goes on to their children through diffElements, which calls
// back here. With a threshold of 10, a node stamped 10 is skipped with all below it, and one
// stamped 11 is compared.
void diff(const std::string& path, const Ref& newXml, const Ref& oldXml, const Ref& diffScript,
          std::int64_t versionThreshold) {
    if (!newXml) ztstate::raise("ArgumentNullException", "diff: Null newXml");
    if (!oldXml) ztstate::raise("ArgumentNullException", "diff: Null oldXml");
    if (!diffScript) ztstate::raise("ArgumentNullException", "diff: Null diffscript");
    if (path.empty()) ztstate::raise("ArgumentException", "diff: Path cannont be null or empty");
    // Nothing below a node that was not stamped after the threshold was stamped after it either.
    if (newXml->version() <= versionThreshold) return;
    std::optional<std::string> orderedName;
    if (!sameOrderedChildName(*newXml, *oldXml, versionThreshold, orderedName)) {
        // Positions resolve under the name the element has when an entry is applied, which the element's own
        // entries change midway: the element is sent whole instead (an insertion over it replaces its content).
        appendInsertDiff(path, false, newXml, diffScript);
        return;
    }
    // The slash lets the helpers append names directly. diffValue writes the path with its
    // trailing slash, and applyDiff normalises it when reading.
    const std::string base = withSlash(path);
    diffValue(base, newXml, oldXml, diffScript);
    diffAttributes(base, newXml, oldXml, diffScript);
    diffElements(base, newXml, oldXml, orderedName, diffScript, versionThreshold);
}

// Compares only the element's own text; children have their own entries.
void diffValue(const std::string& path, const Ref& newXml, const Ref& oldXml, const Ref& diffScript) {
    const auto newText = newXml->getText();
    const auto oldText = oldXml->getText();
    if (!newText && !oldText) return;
    if (newText && oldText && *newText == *oldText) return;
    // Empty new text is sent as absent. appendModifyDiff would write an empty string as the
    // special empty-attribute text, which applyDiff turns back only for attributes, so an element
    // would end up showing that text.
    appendModifyDiff(path, false, newText && !newText->empty() ? newText : std::nullopt, diffScript);
}

// Removals are written first, then changes and insertions in the order of the new attributes.
// Names are compared, not positions, so reordered attributes produce nothing.
void diffAttributes(const std::string& path, const Ref& newXml, const Ref& oldXml, const Ref& diffScript) {
    for (const auto& old : oldXml->attributesView())
        if (!newXml->attributeForName(old->name())) appendRemoveDiff(path + old->name(), true, diffScript);
    for (const auto& current : newXml->attributesView()) {
        auto old = oldXml->attributeForName(current->name());
        if (old) {
            auto newValue = current->stringValue();
            if (newValue != old->stringValue()) appendModifyDiff(path + current->name(), true, newValue, diffScript);
        } else {
            // appendInsertDiff reads an attribute's value as the text of an element, so the value
            // is wrapped in a temporary one.
            appendInsertDiff(path + current->name(), true,
                             ZTXmlElement::elementWithName(current->name(), current->stringValue().value_or("")),
                             diffScript);
        }
    }
}

namespace {

// The named children of a list that kept its shape: only those stamped after the threshold are visited, each with
// the old child that a lookup by name finds (the first of its name, which stands where the new list's first of that
// name stands). The server's copy keeps the names of the client's list, though not always their order (a script
// names children, it does not place them): where the old child in that place is not the first of its name there,
// nothing is produced and false tells the caller to compare by name.
bool diffNamedChildrenInPlace(const std::string& path, const Ref& newXml, const Ref& oldXml,
                              const std::optional<std::string>& orderedName, const Ref& diffScript,
                              std::int64_t versionThreshold) {
    const auto& current = newXml->contentView();
    const auto& old = oldXml->contentView();
    // Pairs are gathered before any entry is written. If a later child does not line up, the
    // caller compares everything by name, and entries already appended would then be in the script
    // twice.
    std::vector<std::pair<const Ref*, const Ref*>> changed;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const Ref& node = current[i];
        if (node->version() <= versionThreshold || !isChildNode(node)) continue;
        if (orderedName && node->name() == *orderedName) continue;
        // Finds the place of the first child with this name. For names a, b, a with the third
        // changed, first becomes 0 and the partner is the old child at 0. The inner loop ends at i
        // at the latest, because that node has the name.
        std::size_t first = i;
        if (newXml->elementForName(node->name()).get() != node.get())
            for (first = 0; current[first]->name() != node->name(); ++first) {
            }
        const Ref& partner = old[first];
        if (partner->name() != node->name() || !isChildNode(partner) ||
            oldXml->elementForName(node->name()).get() != partner.get())
            return false;
        changed.emplace_back(&node, &old[first]);
    }
    for (const auto& [node, partner] : changed) diff(path + (*node)->name(), *node, *partner, diffScript, versionThreshold);
    return true;
}

}  // namespace

// Ordered children are compared by position, the rest by name. The quick comparison in place is
// tried when the list kept its shape, and the full one by name runs if that is not possible.
void diffElements(const std::string& path, const Ref& newXml, const Ref& oldXml,
                  const std::optional<std::string>& orderedName, const Ref& diffScript, std::int64_t versionThreshold) {
    const bool inPlace = keptShape(*newXml, *oldXml, versionThreshold);
    diffOrderedChildren(path, newXml, oldXml, orderedName, diffScript, versionThreshold);
    if (inPlace && diffNamedChildrenInPlace(path, newXml, oldXml, orderedName, diffScript, versionThreshold)) return;
    diffNamedChildren(path, newXml, oldXml, orderedName, diffScript, versionThreshold);
}

void diffOrderedChildren(const std::string& path, const Ref& newXml, const Ref& oldXml,
                         const std::optional<std::string>& orderedName, const Ref& diffScript,
                         std::int64_t versionThreshold) {
    if (!orderedName) return;
    const auto newChildren = newXml->getOrderedChildren(*orderedName);
    const auto oldChildren = oldXml->getOrderedChildren(*orderedName);
    const std::size_t n = newChildren.size();
    const std::size_t m = oldChildren.size();
    // Positions are removed from the end, so each one still exists when its entry is applied.
    // Going from 5 children to 3 gives "#4" and then "#3"; removing "#3" first would shift the
    // last child down and leave "#4" naming nothing.
    for (std::size_t i = m; i > n; --i) appendRemoveDiff(path + "#" + std::to_string(i - 1), false, diffScript);
    // Added positions go upwards, so each insertion lands just past the current end: from 3
    // children to 5 gives "#3" and then "#4".
    for (std::size_t i = m; i < n; ++i)
        appendInsertDiff(path + "#" + std::to_string(i), false, newChildren[i], diffScript);
    for (std::size_t i = 0; i < std::min(n, m); ++i) {
        // Checked here as well, so that unchanged positions of a long list cost no path text.
        if (newChildren[i]->version() <= versionThreshold) continue;
        diff(path + "#" + std::to_string(i), newChildren[i], oldChildren[i], diffScript, versionThreshold);
    }
}

void diffNamedChildren(const std::string& path, const Ref& newXml, const Ref& oldXml,
                       const std::optional<std::string>& orderedName, const Ref& diffScript,
                       std::int64_t versionThreshold) {
    // Leaves out text, which diffValue handles, and ordered children, which diffOrderedChildren
    // has already dealt with.
    auto isNamed = [&](const Ref& node) { return isChildNode(node) && (!orderedName || node->name() != *orderedName); };
    const NameLookup newNames(*newXml);
    const NameLookup oldNames(*oldXml);
    // Names that are gone are removed before anything is changed or inserted. No version test is
    // possible here, since a removed child has no counterpart in the new tree to carry a stamp.
    for (const auto& old : oldXml->contentView())
        if (isNamed(old) && !newNames.find(old->name())) appendRemoveDiff(path + old->name(), false, diffScript);
    for (const auto& current : newXml->contentView()) {
        if (!isNamed(current)) continue;
        if (auto old = oldNames.find(current->name())) {
            // diff would return at once for such a child; testing here saves building its path.
            if (current->version() <= versionThreshold) continue;
            diff(path + current->name(), current, old, diffScript, versionThreshold);
        } else {
            // Absence from the old tree is reason enough to insert, whatever the child's version.
            appendInsertDiff(path + current->name(), false, current, diffScript);
        }
    }
}

// ---- entries

void appendModifyDiff(const std::string& path, bool isAttr, const std::optional<std::string>& value,
                      const Ref& diffScript) {
    if (path.empty()) ztstate::raise("ArgumentException", "appendModifyDiff: Path cannont be null or empty");
    if (!diffScript) ztstate::raise("ArgumentNullException", "appendModifyDiff: Null diffscript");
    auto entry = newDiff(kModified, path);
    if (isAttr) markAsAttribute(entry);
    auto valueElement = ZTXmlElement::elementWithName("Value");
    // An absent value leaves the Value element empty, while an empty string is written as
    // kEmptyAttributeValueText, so that applyDiff can tell the two apart for attributes.
    if (value) valueElement->addTextContent(value->empty() ? std::string(kEmptyAttributeValueText) : *value);
    entry->addChild(valueElement);
    diffScript->addChild(entry);
}

// No Value element is added, as applyDiff does not look for one in a removal.
void appendRemoveDiff(const std::string& path, bool isAttr, const Ref& diffScript) {
    if (path.empty()) ztstate::raise("ArgumentException", "appendRemoveDiff: Path cannont be null or empty");
    if (!diffScript) ztstate::raise("ArgumentNullException", "appendRemoveDiff: Null diffscript");
    auto entry = newDiff(kRemoved, path);
    if (isAttr) markAsAttribute(entry);
    diffScript->addChild(entry);
}

// The Value element receives the attributes and content of the inserted element but not its name;
// the path alone tells where they belong.
void appendInsertDiff(const std::string& path, bool isAttr, const Ref& value, const Ref& diffScript) {
    if (path.empty()) ztstate::raise("ArgumentException", "appendInsertDiff: Path cannont be null or empty");
    if (!value) ztstate::raise("ArgumentNullException", "appendInsertDiff: Null Value");
    if (!diffScript) ztstate::raise("ArgumentNullException", "appendInsertDiff: Null diffscript");
    auto entry = newDiff(kInserted, path);
    if (isAttr) markAsAttribute(entry);
    auto valueElement = ZTXmlElement::elementWithName("Value");
    if (isAttr) {
        if (auto text = value->getText()) valueElement->addTextContent(*text);
    } else {
        // The copy is emptied into the Value element, so the script owns its nodes and the tree
        // being compared is left untouched.
        replaceContent(valueElement, value->copyElement());
    }
    entry->addChild(valueElement);
    diffScript->addChild(entry);
}

// The marker sits below the Path element, which must already exist with its text, as newDiff
// arranges. The true argument lets the missing marker be created.
void markAsAttribute(const Ref& diff) { diff->resolvePath("Path/IsAttribute", true)->setStringValue("true"); }

// Only the exact text "true" marks an attribute. A missing Path, a missing marker or any other
// text makes the entry one for an element.
bool isAttribute(const Ref& diff) {
    auto path = diff->elementForName("Path");
    auto marker = path ? path->elementForName("IsAttribute") : nullptr;
    if (!marker) return false;
    auto text = marker->getText();
    return text && *text == "true";
}

}  // namespace XmlDifference

}  // namespace zentile
