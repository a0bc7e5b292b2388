#pragma once
// Finds the handlers that one change record (or one batch of them) concerns and queues one call per matching
// handler entry to the main thread, without waiting. Lives for one dispatch; the manager makes it inside its
// monitor, on the thread that made the change.
//
// For a record with path P and change type T the calls are queued in this order: on an insertion, the
// value-changed handlers below P and the child-changed handlers at or below P; then the value-changed handlers at
// P; then the child-changed handlers of P's ancestors, nearest first, ending with those at "/". Within one pass,
// entries go in registration order, each at most once (its first matching path).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "Zentile/State/ZTXmlChangedHandlerInfo.h"

namespace zentile {

class ZTEventPublisher;
class ZTValueChangedEventArgs;
class ZTXmlChangedEventArgs;
class ZTXmlElement;
class ZTXmlState;

class ZTXmlChangeHandlerDispatcher : public base::Object {
public:
    // Match types: exact (as many components as the changed path), deeper (the query reaches below it), both.
    static constexpr int kMatchExact = 1;
    static constexpr int kMatchDeeper = 2;
    static constexpr int kMatchExactOrDeeper = 3;

    // Child-changed entries that fired during a batch, by key.
    using CompletedChildCallbacks = std::map<std::string, bool>;
    using QueryComponents = ZTXmlChangedHandlerInfo::QueryComponents;
    using Paths = std::optional<std::vector<std::string>>;

    static std::shared_ptr<ZTXmlChangeHandlerDispatcher> create(std::shared_ptr<ZTXmlState> state,
                                                                ZTXmlChangedHandlerTableRef propertyChangedHandlers,
                                                                ZTXmlChangedHandlerTableRef childChangedHandlers);

    void performCallbacks(const std::shared_ptr<ZTXmlChangedEventArgs>& record,
                          CompletedChildCallbacks* completedChildCallbacks);
    void performPropertyChangedCallbacks(const std::string& path, const std::vector<std::string>& pathComponents,
                                         int matchType, const std::string& changePath, std::int64_t changeType);
    void performChildChangedCallbacks(const std::string& path, const std::vector<std::string>& pathComponents,
                                      int matchType, CompletedChildCallbacks* completedChildCallbacks,
                                      const std::string& changePath, std::int64_t changeType);
    // The paths at or below `path` that the query matches in the current tree (the first only, with stopAfterOne);
    // nullopt when none.
    Paths queryMatchingPaths(const std::string& path, const std::vector<std::string>& pathComponents,
                             const QueryComponents& queryComponents, int matchType, bool stopAfterOne);
    void queryMatchingChildren(const std::string& path, const std::shared_ptr<ZTXmlElement>& parent,
                               const QueryComponents& queryComponents, std::int32_t level, Paths& matches,
                               bool stopAfterOne);
    bool matchesConditions(const std::shared_ptr<ZTXmlElement>& element,
                           const ZTXmlQueryComponent::Conditions* conditions);
    void fireStateChangedHandlers(const std::shared_ptr<ZTEventPublisher>& publisher,
                                  const std::shared_ptr<ZTValueChangedEventArgs>& args);

private:
    ZTXmlChangeHandlerDispatcher() = default;

    // The elements along one path's components, resolved once (lazily) for every entry of every pass.
    struct PathChain;

    void propertyChangedPass(const std::string& path, std::size_t componentCount, PathChain& chain, int matchType,
                             std::int64_t changeType);
    void childChangedPass(const std::string& path, std::size_t componentCount, PathChain& chain, int matchType,
                          CompletedChildCallbacks* completedChildCallbacks, const std::string& changePath,
                          const std::optional<std::string>& changeValue, std::int64_t changeType);
    // Visits, in registration order, the entries that can fit a path of that many components, by its first.
    template <class Visit>
    void forEachCandidate(const ZTXmlChangedHandlerTable& table, std::size_t componentCount, PathChain& chain,
                          int matchType, Visit&& visit);
    Paths match(const QueryComponents& query, const std::string& path, std::size_t componentCount, PathChain& chain,
                int matchType, bool stopAfterOne);
    // The state's text at the path; absent also when the path no longer resolves.
    std::optional<std::string> valueAt(const std::string& path) const;

    std::shared_ptr<ZTXmlState> _state;
    ZTXmlChangedHandlerTableRef _propertyChangedHandlers;
    ZTXmlChangedHandlerTableRef _childChangedHandlers;
};

}  // namespace zentile
