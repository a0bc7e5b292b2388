/*
 * Keeps the application state as one XML document and carries out reads and changes on its root
 * element. Changes come as single texts, whole subtrees or diff scripts; replacing an existing
 * subtree is itself turned into a script and merged. A change stamps what it touched with a
 * version, which `difference` later uses to skip unchanged subtrees, and then hands a record to
 * the notifier. Alongside runs a node count that growth raises and that may run high; it is
 * measured anew when a received script might not fit the limit.
 */
#include "Zentile/State/ZTXmlState.h"

#include <limits>

#include "Zentile/Events/ZTValueSelector.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/State/ZTStateSupport.h"
#include "Zentile/State/ZTXmlChangedEventArgs.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/Xml/ZTXmlCreationBudget.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

namespace {

// The level an element at the normalised path below `from` has: one more for every component that adds a level.
std::size_t levelOfPath(const ZTXmlElement& from, const std::string& normalizedPath) {
    // Starts from the level `from` already has: at level 1, a path with two counting components
    // gives 3. Components whose parsed ordinal is below -1 leave the level as it is.
    std::size_t level = from.level();
    for (const auto& component : ZTXmlElement::getPathComponents(normalizedPath))
        if (ZTXmlElement::parseOrdinal(component) >= -1) ++level;
    return level;
}

}  // namespace

std::shared_ptr<ZTXmlState> ZTXmlState::create() {
    std::shared_ptr<ZTXmlState> state(new ZTXmlState());
    state->init();
    return state;
}

void ZTXmlState::init() {
    _xml = ZTXmlDocument::document();
    // `Root()` is dereferenced without a check throughout the class, so this element has to exist
    // before the stamp below and before any other call.
    _xml->addChild(ZTXmlElement::elementWithName("ApplicationState"));
    Root()->updateVersion();
}

void ZTXmlState::changed(const std::shared_ptr<ZTXmlChangedEventArgs>& record) {
    // Copied first: the notifier may be swapped while it runs (setTree without notification).
    auto notifier = _changed;
    if (notifier) notifier->invokeWithObject(record);
}

void ZTXmlState::report(std::shared_ptr<ZTXmlElement> element, const std::string& path,
                        std::optional<std::string> text, std::int64_t changeType) {
    // Leaves before a record is built, which is also how `setTree` keeps a change silent: it
    // empties the notifier for the duration.
    if (!_changed) return;
    changed(ZTXmlChangedEventArgs::create(std::move(element), path, std::move(text), changeType));
}

std::shared_ptr<ZTXmlElement> ZTXmlState::Root() const { return _xml->root(); }

std::optional<std::string> ZTXmlState::getValue(const std::string& path) const { return Root()->getText(path); }

base::Value ZTXmlState::getTextAs(const std::string& typeCode, const std::string& childPath) const {
    return Root()->getTextAs(typeCode, childPath);
}

base::Value ZTXmlState::getTextAsWithChildPathAndDefault(const std::string& childPath,
                                                         const base::Value& defaultValue) const {
    return Root()->getTextAsWithChildPathAndDefault(childPath, defaultValue);
}

void ZTXmlState::setValue(const std::string& path, const std::optional<std::string>& value) { modify(path, value); }

std::shared_ptr<ZTXmlElement> ZTXmlState::getTree(const std::string& path) { return getTree(path, true); }

// The caller gets a copy, so editing it does not change the state. With `allowCreate`, which the
// one-argument overload passes, a read can still grow the tree: missing path elements are made and
// counted, but no change is reported.
std::shared_ptr<ZTXmlElement> ZTXmlState::getTree(const std::string& path, bool allowCreate) {
    auto found = element(path, allowCreate);
    return found ? found->copyElement() : nullptr;
}

void ZTXmlState::setTree(const std::string& path, const std::shared_ptr<ZTXmlElement>& tree,
                         bool fireClientNotification) {
    if (fireClientNotification) {
        setTreeImplementation(path, tree);
        return;
    }
    // Puts the notifier back on every way out, including an exception from the change itself;
    // otherwise one failed silent change would leave the state without notifications.
    struct Restore {
        ZTXmlState& state;
        std::shared_ptr<ZTValueSelector> notifier;
        ~Restore() { state._changed = std::move(notifier); }
    } restore{*this, std::move(_changed)};
    _changed = nullptr;
    setTreeImplementation(path, tree);
}

void ZTXmlState::setTree(const std::string& path, const std::shared_ptr<ZTXmlElement>& tree) {
    setTree(path, tree, true);
}

void ZTXmlState::deleteTree(const std::string& path) { setTree(path, nullptr, true); }

// Chooses by what is there: no tree means removal, a free path means insertion, and an existing
// element is compared with the given tree so that only the differences are applied, stamped and
// reported.
void ZTXmlState::setTreeImplementation(const std::string& path, const std::shared_ptr<ZTXmlElement>& tree) {
    if (!tree) {
        remove(path);
        return;
    }
    const std::string normalized = ZTXmlElement::normalizePath(path);
    auto existing = Root()->resolvePath(normalized, false, true);
    if (!existing) {
        insert(normalized, tree);
        return;
    }
    // The difference below walks the given tree level by level.
    admitSubtree(existing->level(), *tree, "SetTree");
    // Every node carries a version of at least 1, so threshold 0 compares the whole given tree.
    auto script = XmlDifference::difference(tree, existing, 0);
    // The script's paths start at `existing`, so its own path goes along to turn the reported ones
    // into paths from the root.
    merge(script, existing, normalized);
}

std::shared_ptr<ZTXmlElement> ZTXmlState::element(const std::string& path) { return element(path, true); }

std::shared_ptr<ZTXmlElement> ZTXmlState::element(const std::string& path, bool allowCreate) {
    ZTXmlCreationBudget counted;
    // Adds the created elements to the count on leaving, also when `resolvePath` throws after
    // making some of them. `counted` is declared first because it must outlive this object, whose
    // destructor reads it.
    struct Count {
        std::size_t& bound;
        ZTXmlCreationBudget& budget;
        ~Count() { bound += budget.spent; }
    } count{_nodeCountBound, counted};
    return Root()->resolvePath(path, allowCreate, false, &counted);
}

// Refuses a subtree that would reach too deep before anything is changed, and returns its node
// count for callers that add it to the bound. The subtree's top takes the target's own level,
// hence the minus one: a target at level 4 and a subtree of 3 levels reach level 6.
std::size_t ZTXmlState::admitSubtree(std::size_t targetLevel, const ZTXmlElement& subtree, const char* operation) {
    const auto shape = XmlDifference::measure(subtree);
    const std::size_t deepest = targetLevel + shape.levels - 1;
    if (deepest > ZTXmlElement::kMaximumDepth)
        ztstate::raise(base::NSRangeException, std::string(operation) + ": The subtree would reach " +
                                                   std::to_string(deepest) + " levels, the limit is " +
                                                   std::to_string(ZTXmlElement::kMaximumDepth));
    return shape.nodes;
}

ZTXmlCreationBudget ZTXmlState::receivedBudget() {
    ZTXmlCreationBudget budget;
    // Measuring walks the whole tree, so it is done only when a full script might not fit. With
    // limits of 100 nodes and 30 per script, a bound of 80 triggers it; if 60 are found, the room
    // is 40 and the script limit of 30 applies, while 90 found leaves 10 and the tree limit
    // applies.
    if (_nodeCountBound + _limits.maximumNodesPerScript > _limits.maximumNodes)
        _nodeCountBound = XmlDifference::measure(*Root()).nodes;
    // Local inserts and texts are counted but not bounded, so the count can exceed the limit; the
    // comparison keeps the unsigned subtraction from wrapping to a huge allowance.
    const std::size_t room = _limits.maximumNodes > _nodeCountBound ? _limits.maximumNodes - _nodeCountBound : 0;
    if (_limits.maximumNodesPerScript <= room) {
        budget.remaining = _limits.maximumNodesPerScript;
        budget.reason = "ApplyDiff: The diff script adds more than " + std::to_string(_limits.maximumNodesPerScript) +
                        " nodes";
    } else {
        budget.remaining = room;
        budget.reason = "ApplyDiff: The state tree would hold more than " + std::to_string(_limits.maximumNodes) +
                        " nodes";
    }
    return budget;
}

void ZTXmlState::clear() { remove("/"); }

void ZTXmlState::merge(const std::shared_ptr<ZTXmlElement>& diffScript,
                       const std::shared_ptr<ZTXmlElement>& parentElement,
                       const std::optional<std::string>& parentPath, std::size_t* appliedEntries) {
    if (!parentElement) ztstate::raise("ArgumentNullException", "Merge: Null Parent");
    if (!parentPath) ztstate::raise("ArgumentNullException", "Merge: Null Parent Path");
    if (!diffScript) ztstate::raise("ArgumentNullException", "Merge: Null Diffscript");
    ZTXmlCreationBudget counted;  // the application's own trees: counted, not bounded
    mergeWithBudget(diffScript, parentElement, *parentPath, appliedEntries, counted);
}

void ZTXmlState::merge(const std::shared_ptr<ZTXmlElement>& diffScript, std::size_t* appliedEntries) {
    if (!diffScript) ztstate::raise("ArgumentNullException", "Merge: Null Diffscript");
    // Fetched before the merge, since this may correct the count; the nodes the script spends are
    // added to the corrected figure afterwards.
    auto budget = receivedBudget();
    mergeWithBudget(diffScript, Root(), std::string(), appliedEntries, budget);
}

void ZTXmlState::mergeWithBudget(const std::shared_ptr<ZTXmlElement>& diffScript,
                                 const std::shared_ptr<ZTXmlElement>& parentElement, const std::string& parentPath,
                                 std::size_t* appliedEntries, ZTXmlCreationBudget& budget) {
    // Records are collected while the entries run and sent only afterwards, so handlers see the
    // tree with all applied entries in place, not a state halfway through the script.
    std::vector<std::shared_ptr<ZTXmlChangedEventArgs>> changeSet;
    changeSet.reserve(5);
    auto reportAll = [&] {
        // Comes before the early return, so the count stays right without a notifier, and before
        // the handlers, which may change the state themselves.
        _nodeCountBound += budget.spent;
        if (!_changed) return;
        for (const auto& record : changeSet) {
            ZTLogAppState("Event Path: {}", record->path());
            // Joined and normalised: a subtree replaced at "/" would otherwise give "//A".
            std::string full = record->path() == "/" ? parentPath : parentPath + record->path();
            // Parent `/A/B` and record `/x` give `/A/B/x`; a record at `/` means the parent itself
            // and takes its path alone. The path is set before sending, so handlers only see the
            // full one.
            record->setPath(ZTXmlElement::normalizePath(full));
            changed(record);
        }
    };
    try {
        XmlDifference::mergeInPlace(parentElement, diffScript, &changeSet, appliedEntries,
                                    std::numeric_limits<std::size_t>::max(), &budget);
    } catch (...) {
        // The entries applied before the failing one stay applied; their handlers must hear of them.
        reportAll();
        throw;
    }
    reportAll();
}

std::shared_ptr<ZTXmlElement> ZTXmlState::difference(const std::shared_ptr<ZTXmlElement>& oldTree,
                                                     std::int64_t versionThreshold) const {
    if (!oldTree) ztstate::raise("ArgumentNullException", "Difference: state");
    // The live root is the new side. Subtrees not stamped above the threshold are left out even
    // where they differ from `oldTree`, so the threshold must not be higher than the version
    // `oldTree` stands for.
    return XmlDifference::difference(Root(), oldTree, versionThreshold);
}

void ZTXmlState::initialize(const std::shared_ptr<ZTXmlElement>& element) {
    if (!element) ztstate::raise("ArgumentNullException", "Initialize: Null State");
    // Both limits are checked before anything is replaced, so a refused state leaves the current
    // tree and its count as they were.
    const auto shape = XmlDifference::measure(*element);
    if (shape.levels > ZTXmlElement::kMaximumDepth)
        ztstate::raise(base::NSRangeException, "Initialize: The state has " + std::to_string(shape.levels) +
                                                   " levels, the limit is " +
                                                   std::to_string(ZTXmlElement::kMaximumDepth));
    if (shape.nodes > _limits.maximumNodes)
        ztstate::raise(base::NSRangeException, "Initialize: The state has " + std::to_string(shape.nodes) +
                                                   " nodes, the limit is " + std::to_string(_limits.maximumNodes));
    auto document = ZTXmlDocument::createWithRootElement(element);
    auto root = document->root();
    // A fresh stamp: above the threshold of the next difference, and below every later change.
    const std::int64_t version = root->updateVersion();
    document->setVersionRecursive(version);
    root->addTypelessNamespace();
    // Swapped in only once fully stamped. Elements fetched from the earlier root belong to the old
    // document and no longer follow the state.
    _xml = document;
    // The extra one is for the namespace declaration added above, after the measuring;
    // declarations count as nodes.
    _nodeCountBound = shape.nodes + 1;
    report(root, "/", root->getText(), ZTXmlChangeTypeInsertion);
}

void ZTXmlState::remove(const std::string& path) {
    const std::string normalized = ZTXmlElement::normalizePath(path);
    auto root = Root();
    // A position that cannot be there is reported like any other missing path.
    auto element = ztstate::resolveExisting(root, normalized);
    // Stays null unless the root was emptied: for a removed element, as for a path that matched
    // nothing, handlers get the path without an element.
    std::shared_ptr<ZTXmlElement> reported;
    if (element == root) {
        // The root is emptied but kept, since the rest of the class relies on having one; the
        // count therefore restarts at 1.
        root->removeAll();
        root->updateVersion();
        reported = root;
        _nodeCountBound = 1;
    } else if (element) {
        if (auto parent = element->parent()) {
            // A removed node leaves no version behind, so the parent carries the stamp; without it
            // `difference` would skip the parent and the removal would not be sent.
            const std::int64_t version = parent->updateVersion();
            // The later children of this name move up a position: each must be compared again, whole, with what
            // stood at its new position.
            bool later = false;
            for (const auto& sibling : parent->elementsForName(element->name())) {
                if (later) sibling->setVersionRecursive(version);
                // Set after the stamping step, so the removed element itself is passed over: with
                // the second of four `A` children removed, the third and fourth are stamped and
                // the first keeps its version.
                later = later || sibling == element;
            }
        }
        // Detached last, because the parent lookup and the search among the siblings need the
        // element still in place.
        element->detach();
    }
    report(reported, normalized, std::nullopt, ZTXmlChangeTypeDeletion);
}

void ZTXmlState::insert(const std::string& path, const std::shared_ptr<ZTXmlElement>& node) {
    if (!node) ztstate::raise("ArgumentNullException", "Insert: node");
    const std::string normalized = ZTXmlElement::normalizePath(path);
    // Measured before anything is made, at the level the target will have.
    const std::size_t nodes = admitSubtree(levelOfPath(*Root(), normalized), *node, "Insert");
    auto target = element(normalized, true);
    // Includes the subtree's top node, whose place the target already fills, so the count errs
    // high rather than low.
    _nodeCountBound += nodes;
    // `replaceContent` empties its source, so it is given a copy and the caller's node stays
    // whole. The target keeps its own name and takes over attributes and children only.
    XmlDifference::replaceContent(target, node->copyElement());
    const std::int64_t version = target->updateVersion();
    // Spreads the new version to every inserted node, so that a later `difference` does not skip
    // parts of the subtree as unchanged.
    target->setVersionRecursive(version);
    report(target, normalized, target->getText(), ZTXmlChangeTypeInsertion);
}

void ZTXmlState::modify(const std::string& path, const std::optional<std::string>& value) {
    const std::string normalized = ZTXmlElement::normalizePath(path);
    auto element = this->element(normalized, true);
    auto current = element->getText();
    // Writing the same text neither stamps nor reports. A null on either side does not count as
    // equal, so writing null goes through even where there was no text.
    if (current && value && *current == *value) return;
    // Allows for a text node that may be added; replacing existing text raises the count too,
    // which keeps it on the high side.
    ++_nodeCountBound;
    element->replaceText(value);
    element->updateVersion();
    report(element, normalized, element->getText(), ZTXmlChangeTypeModification);
}

std::string ZTXmlState::stringValue() const { return _xml->stringValue().value_or(std::string()); }

std::int64_t ZTXmlState::version() const { return Root()->version(); }

void ZTXmlState::setAppStatePathWithValue(const std::string& path, const std::optional<std::string>& value) {
    modify(path, value);
}

std::optional<std::string> ZTXmlState::getValueWithAppStatePath(const std::string& path) const {
    // Looks up without creating, unlike `getTree` with its default, so asking for a missing path
    // gives no value and leaves the tree as it is.
    auto element = Root()->resolvePath(path, false);
    return element ? element->getText() : std::nullopt;
}

}  // namespace zentile
