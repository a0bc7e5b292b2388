/*
 * Works out which registered handlers a change in the state tree concerns and fires their
 * publishers. performCallbacks splits the changed path into components, wraps them in one
 * PathChain and runs several passes over the two handler tables. A pass takes candidates from the
 * table's index, tests each with match and builds the event for those that fit. The chain is
 * shared by the passes of one record, so an element on the path is looked up once however many
 * entries ask for it. Matching reads the tree as it stands at dispatch time, after the change was
 * made.
 */
#include "Zentile/State/ZTXmlChangeHandlerDispatcher.h"

#include <fmt/format.h>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/State/ZTStateSupport.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlChangedEventArgs.h"
#include "Zentile/State/ZTXmlState.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

namespace {

using Ref = ZTXmlElement::Ref;

// One component below an element, creating nothing. A path that no longer resolves (an ordinal under an element
// that lost its ordered children) matches nothing instead of failing the dispatch of a change already made.
Ref resolveComponent(const Ref& element, const std::string& component) {
    // Passing null through lets callers resolve step by step without a test of their own. Ordinary
    // names go straight to the child lookup; only ordinals such as "#2" need path resolution, and
    // its false argument keeps it from creating elements.
    if (!element) return nullptr;
    if (!ZTXmlElement::isOrderedChildName(component)) return element->elementForName(component);
    try {
        return element->resolvePath(component, false);
    } catch (const base::Exception&) {
        return nullptr;
    }
}

// Compares names only and leaves conditions to matchesConditions. A query component that allows
// any child fits "b" as well as "#0", while one for any ordered child fits "#0" but not "b".
bool fits(const ZTXmlQueryComponent& query, const std::string& component) {
    return query.childName() == component || query.isAnyChild() ||
           (query.isAnyOrderedChild() && ZTXmlElement::isOrderedChildName(component));
}

// Avoids a doubled slash at the root: "/" with "a" gives "/a", and "/a" with "b" gives "/a/b".
std::string childPath(const std::string& path, const std::string& name) {
    return !path.empty() && path.back() == '/' ? path + name : path + "/" + name;
}

}  // namespace

// The components are held by reference, so the vector passed in must outlive the chain.
// elements[i] is the element reached after i + 1 components, and once broken is set nothing
// further is resolved, because nothing can exist below a missing element.
struct ZTXmlChangeHandlerDispatcher::PathChain {
    Ref root;
    const std::vector<std::string>& components;
    std::vector<Ref> elements;
    bool broken = false;

    PathChain(Ref r, const std::vector<std::string>& c) : root(std::move(r)), components(c) {
        elements.reserve(components.size());
    }
    // The element named by the first i + 1 components; null when it does not exist.
    Ref at(std::size_t i) {
        // Resolution goes on from the last element found. With components a, b, c, a first call
        // at(2) resolves all three and a later at(0) just returns the stored one. If b is missing,
        // at(1) and at(2) give null but at(0) still gives a.
        while (elements.size() <= i && !broken) {
            const Ref& parent = elements.empty() ? root : elements.back();
            Ref next = resolveComponent(parent, components[elements.size()]);
            if (!next) {
                broken = true;
                break;
            }
            elements.push_back(std::move(next));
        }
        return i < elements.size() ? elements[i] : nullptr;
    }
};

std::shared_ptr<ZTXmlChangeHandlerDispatcher> ZTXmlChangeHandlerDispatcher::create(
    std::shared_ptr<ZTXmlState> state, ZTXmlChangedHandlerTableRef propertyChangedHandlers,
    ZTXmlChangedHandlerTableRef childChangedHandlers) {
    std::shared_ptr<ZTXmlChangeHandlerDispatcher> dispatcher(new ZTXmlChangeHandlerDispatcher());
    dispatcher->_state = std::move(state);
    dispatcher->_propertyChangedHandlers = std::move(propertyChangedHandlers);
    dispatcher->_childChangedHandlers = std::move(childChangedHandlers);
    return dispatcher;
}

// A failed lookup becomes an absent value, so a handler still gets its event when the path has
// gone, for instance after a deletion.
std::optional<std::string> ZTXmlChangeHandlerDispatcher::valueAt(const std::string& path) const {
    try {
        return _state->getValue(path);
    } catch (const base::Exception&) {
        return std::nullopt;
    }
}

// For a modification of "/a/b" this runs the value-changed pass at "/a/b", then child-changed
// passes at "/a" and "/". An insertion first runs two more passes that look below the path. The
// optional map collects the keys of the child-changed entries that fired, for a caller that
// handles several records as one batch.
void ZTXmlChangeHandlerDispatcher::performCallbacks(const std::shared_ptr<ZTXmlChangedEventArgs>& record,
                                                    CompletedChildCallbacks* completedChildCallbacks) {
    const std::string& path = record->path();
    const std::int64_t changeType = record->changeType();
    const auto components = ZTXmlElement::getPathComponents(path);
    PathChain chain(_state->Root(), components);
    // Read once, at dispatch time: every child-changed handler of this record gets the same text.
    const auto changeValue = valueAt(path);

    // An insertion can bring a whole subtree, so queries reaching below the path may match
    // elements the record does not name. Other change types skip this step.
    if (changeType == ZTXmlChangeTypeInsertion) {
        propertyChangedPass(path, components.size(), chain, kMatchDeeper, changeType);
        childChangedPass(path, components.size(), chain, kMatchExactOrDeeper, completedChildCallbacks, path,
                         changeValue, changeType);
    }
    propertyChangedPass(path, components.size(), chain, kMatchExact, changeType);

    // The root has no ancestors. Child-changed handlers at "/" are therefore called for a change
    // of the root itself only when it is an insertion, by the pass above.
    if (path == "/") return;
    std::string ancestor = path;
    // Path and component count must shrink together, since the passes use them as two forms of the
    // same place. For "/a/b/c" the passes run with "/a/b" and 2, "/a" and 1, "/" and 0. The chain
    // needs no rebuilding, as each ancestor is a prefix of it.
    for (std::size_t count = components.size(); count > 0; --count) {
        ancestor = ZTXmlElement::getParentPath(ancestor, true).value_or("/");
        childChangedPass(ancestor, count - 1, chain, kMatchExact, completedChildCallbacks, path, changeValue,
                         changeType);
    }
}

void ZTXmlChangeHandlerDispatcher::performPropertyChangedCallbacks(const std::string& path,
                                                                   const std::vector<std::string>& pathComponents,
                                                                   int matchType, const std::string& changePath,
                                                                   std::int64_t changeType) {
    (void)changePath;  // a value-changed event names the matched path
    // Without a record at hand the pass needs a chain of its own. pathComponents must be the
    // components of path, because names are tested against the former and results are built from
    // the latter.
    PathChain chain(_state->Root(), pathComponents);
    propertyChangedPass(path, pathComponents.size(), chain, matchType, changeType);
}

void ZTXmlChangeHandlerDispatcher::performChildChangedCallbacks(const std::string& path,
                                                                const std::vector<std::string>& pathComponents,
                                                                int matchType,
                                                                CompletedChildCallbacks* completedChildCallbacks,
                                                                const std::string& changePath,
                                                                std::int64_t changeType) {
    // Matching happens at path, while the event reports changePath and the text found there; the
    // two may differ.
    PathChain chain(_state->Root(), pathComponents);
    childChangedPass(path, pathComponents.size(), chain, matchType, completedChildCallbacks, changePath,
                     valueAt(changePath), changeType);
}

// Each matching entry is told about its own first match, with the text read at that place. If "/a"
// is inserted with children b and c, an entry for any child of "/a" fires once, for "/a/b".
void ZTXmlChangeHandlerDispatcher::propertyChangedPass(const std::string& path, std::size_t componentCount,
                                                       PathChain& chain, int matchType, std::int64_t changeType) {
    if (!_propertyChangedHandlers) return;
    // The local reference keeps this table alive until the pass has visited its entries.
    const auto table = _propertyChangedHandlers;
    forEachCandidate(*table, componentCount, chain, matchType, [&](const ZTXmlChangedHandlerEntry& entry) {
        auto matches = match(entry.info->queryComponents(), path, componentCount, chain, matchType, true);
        if (!matches || matches->empty()) return;
        const std::string& matched = matches->front();
        fireStateChangedHandlers(entry.info->publisher(),
                                 ZTValueChangedEventArgs::create(matched, valueAt(matched), changeType));
    });
}

// Differs from the value-changed pass in what it reports: matching only decides whether the entry
// fires, and the event carries the path and text of the change, not the matched path.
void ZTXmlChangeHandlerDispatcher::childChangedPass(const std::string& path, std::size_t componentCount,
                                                    PathChain& chain, int matchType,
                                                    CompletedChildCallbacks* completedChildCallbacks,
                                                    const std::string& changePath,
                                                    const std::optional<std::string>& changeValue,
                                                    std::int64_t changeType) {
    if (!_childChangedHandlers) return;
    const auto table = _childChangedHandlers;
    forEachCandidate(*table, componentCount, chain, matchType, [&](const ZTXmlChangedHandlerEntry& entry) {
        auto matches = match(entry.info->queryComponents(), path, componentCount, chain, matchType, true);
        if (!matches || matches->empty()) return;
        // The mark is only written here, not tested, so an entry that fired for one record of a
        // batch fires again for the next one it matches.
        if (completedChildCallbacks) (*completedChildCallbacks)[entry.key] = true;
        fireStateChangedHandlers(entry.info->publisher(),
                                 ZTValueChangedEventArgs::create(changePath, changeValue, changeType));
    });
}

// Narrows the table by the path's first component, so that match runs on few entries. Entries
// named {0, 3} and wildcard entries {1, 2, 5} are visited as 0, 1, 2, 3, 5. It filters by that
// first name only; the visitor must still test the rest.
template <class Visit>
void ZTXmlChangeHandlerDispatcher::forEachCandidate(const ZTXmlChangedHandlerTable& table,
                                                    std::size_t componentCount, PathChain& chain, int matchType,
                                                    Visit&& visit) {
    if (componentCount == 0) {
        // At "/" an exact match needs an empty query; a deeper one may be any entry.
        if (matchType & kMatchDeeper) {
            for (const auto& entry : table.entries) visit(entry);
        } else {
            for (auto index : table.rootEntries) visit(table.entries[index]);
        }
        return;
    }
    // The two lists are each in registration order; merged, so is the visit.
    static const std::vector<std::size_t> kNone;
    const auto* named = table.startingWith(chain.components.front());
    const auto& first = named ? *named : kNone;
    const auto& wild = table.wildcardFirst;
    std::size_t i = 0, j = 0;
    while (i < first.size() || j < wild.size()) {
        // rebuildIndex puts a position in one list only, so the two values compared are never
        // equal. The exhaustion tests come first and keep both subscripts in range.
        const bool takeFirst = j == wild.size() || (i < first.size() && first[i] < wild[j]);
        visit(table.entries[takeFirst ? first[i++] : wild[j++]]);
    }
}

// Entry point for a query outside a dispatch. It resolves its own chain, so pathComponents must
// belong to path.
ZTXmlChangeHandlerDispatcher::Paths ZTXmlChangeHandlerDispatcher::queryMatchingPaths(
    const std::string& path, const std::vector<std::string>& pathComponents, const QueryComponents& queryComponents,
    int matchType, bool stopAfterOne) {
    if (path.empty()) ztstate::raise("ArgumentNullException", "Path may not be empty or null.");
    PathChain chain(_state->Root(), pathComponents);
    return match(queryComponents, path, pathComponents.size(), chain, matchType, stopAfterOne);
}

// Compares the path with the leading components of the query, then either accepts the path itself
// or searches below it. For path "/a" and a query of a, any child, c, the first component is
// checked against the path and the search starts at level 1. No match gives nullopt, not an empty
// list.
ZTXmlChangeHandlerDispatcher::Paths ZTXmlChangeHandlerDispatcher::match(const QueryComponents& query,
                                                                        const std::string& path,
                                                                        std::size_t componentCount, PathChain& chain,
                                                                        int matchType, bool stopAfterOne) {
    // A query shorter than the path names an ancestor, which no match type here accepts.
    // performCallbacks reaches ancestors by calling with a smaller count instead.
    if (componentCount > query.size()) return std::nullopt;
    if (matchType == kMatchExact && componentCount != query.size()) return std::nullopt;
    // Names first: they need no tree, and most entries of a large table fail here.
    for (std::size_t i = 0; i < componentCount; ++i)
        if (!fits(*query[i], chain.components[i])) return std::nullopt;
    // With a count of 0 the loop does not run and the root is where a deeper search begins.
    Ref current = chain.root;
    // Conditions are tested on every element along the path, not just the last, and an element
    // missing from the tree ends the match even though the names fit.
    for (std::size_t i = 0; i < componentCount; ++i) {
        current = chain.at(i);
        if (!current) return std::nullopt;
        if (!matchesConditions(current, &query[i]->conditions())) return std::nullopt;
    }
    Paths result;
    if ((matchType & kMatchExact) && componentCount == query.size()) {
        result.emplace().push_back(path);
        return result;
    }
    // With kMatchDeeper alone, a query exactly as long as the path yields nothing. On an insertion
    // this keeps the deeper value-changed pass from firing entries that the exact pass fires next.
    if ((matchType & kMatchDeeper) && query.size() > componentCount)
        queryMatchingChildren(path, current, query, static_cast<std::int32_t>(componentCount), result, stopAfterOne);
    return result;
}

// Goes down one tree level per query component, where level is the index of the component to
// satisfy next. When the components are used up, the path built so far is a match. The recursion
// is thus no deeper than the query is long.
void ZTXmlChangeHandlerDispatcher::queryMatchingChildren(const std::string& path, const Ref& parent,
                                                         const QueryComponents& queryComponents, std::int32_t level,
                                                         Paths& matches, bool stopAfterOne) {
    const auto index = static_cast<std::size_t>(level);
    if (index == queryComponents.size()) {
        if (!matches) matches.emplace();
        matches->push_back(path);
        return;
    }
    const ZTXmlQueryComponent& query = *queryComponents[index];
    const auto* conditions = &query.conditions();
    // Tested before each sibling, so with stopAfterOne the first match in content order ends the
    // search on all levels.
    auto done = [&] { return stopAfterOne && matches && !matches->empty(); };

    if (query.isAnyOrderedChild()) {
        std::optional<std::string> orderedName;
        // An element whose ordered children cannot be determined counts as having no match, so one
        // such element does not stop the whole dispatch.
        try {
            orderedName = parent->getOrderedChildName();
        } catch (const base::Exception&) {
            return;
        }
        if (!orderedName) return;
        const auto children = parent->elementsForName(*orderedName);
        // k counts all ordered children, including those that fail the conditions, because it
        // becomes the ordinal in the path. If only the second child passes, its path ends in "#1".
        for (std::size_t k = 0; k < children.size() && !done(); ++k) {
            if (!matchesConditions(children[k], conditions)) continue;
            queryMatchingChildren(childPath(path, "#" + std::to_string(k)), children[k], queryComponents, level + 1,
                                  matches, stopAfterOne);
        }
        return;
    }
    if (query.isAnyChild()) {
        const auto content = parent->content();
        for (std::size_t k = 0; k < content.size() && !done(); ++k) {
            if (!matchesConditions(content[k], conditions)) continue;
            queryMatchingChildren(childPath(path, content[k]->name()), content[k], queryComponents, level + 1, matches,
                                  stopAfterOne);
        }
        return;
    }
    // A fixed name leads to at most one child, so there is no loop and no stop test.
    auto child = resolveComponent(parent, query.childName());
    if (child && matchesConditions(child, conditions))
        queryMatchingChildren(childPath(path, query.childName()), child, queryComponents, level + 1, matches,
                              stopAfterOne);
}

// All conditions must hold, each comparing the full text of a descendant with the expected value;
// a missing descendant or absent text fails. Having no conditions is tested before the null
// element, so a null element passes when nothing is asked of it.
bool ZTXmlChangeHandlerDispatcher::matchesConditions(const Ref& element,
                                                     const ZTXmlQueryComponent::Conditions* conditions) {
    if (!conditions || conditions->empty()) return true;
    if (!element) return false;
    for (const auto& condition : *conditions) {
        Ref child;
        try {
            child = element->resolvePath(condition->childName(), false);
        } catch (const base::Exception&) {
            child = nullptr;
        }
        auto text = child ? child->getText() : std::nullopt;
        // Only operator 0, equality, is supported. The test precedes the text comparison, so
        // another operator raises even if the descendant is missing, unless an earlier condition
        // has already failed. The exception is not caught in this class and ends the dispatch.
        if (condition->getOperator() != 0)
            ztstate::raise("ArgumentException", fmt::format("The query condition contains an unexpected operator {}.",
                                                            condition->getOperator()));
        if (!text || *text != condition->value()) return false;
    }
    return true;
}

void ZTXmlChangeHandlerDispatcher::fireStateChangedHandlers(const std::shared_ptr<ZTEventPublisher>& publisher,
                                                            const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    if (publisher) publisher->fireEventOnMainThread(args);
}

}  // namespace zentile
