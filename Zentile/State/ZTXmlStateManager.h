#pragma once
// The state tree for use from several threads, with its change handlers and state-changed listeners.
//
// Threads and locks:
// - The monitor (a recursive mutex of the manager) serialises every operation on the tree and on the handler
//   tables. Reporting a change made through the manager (matching handlers, queueing their calls) runs inside it,
//   on the thread that made the change.
// - The state lock (recursive, with a bounded wait) is held only by ZTXmlStateLock tokens; manager operations neither take
//   it nor wait for it. When both are taken the order is: state lock, then ZTApplicationState's monitor, then this
//   monitor; never the reverse.
// Guarantees:
// - Value-changed and child-changed handlers never run inside a change: each call is posted to the main run loop,
//   in dispatch order, and runs in a later pass, after the change (or the whole batch) has been applied, also when
//   the change was made on the main thread. The one exception is `clear`, which calls every handler synchronously
//   on the calling thread; `clearNotifyingOnMainThread` clears the same way but posts those calls instead.
// - State-changed listeners are told once per change, or once per batch, after that change's handler calls, by a
//   call posted to the main thread.
// - Batches nest: records are held while any batch is open and dispatched, in arrival order, when the outermost
//   batch closes with notification.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"
#include "Zentile/State/ZTRecursiveTimedLock.h"
#include "Zentile/State/ZTXmlChangedHandlerInfo.h"
#include "Zentile/State/ZTXmlStateLimits.h"

namespace zentile {

class ZTEventPublisher;
class ZTEventTimerProfiler;
class ZTTimedEventProfiler;
class ZTValueChangedEventArgs;
class ZTValueSelector;
class ZTXmlChangedEventArgs;
class ZTXmlElement;
class ZTXmlState;
class ZTXmlStateLock;

class ZTXmlStateManager : public base::Object {
public:
    static std::shared_ptr<ZTXmlStateManager> create();
    ~ZTXmlStateManager() override;

    // The state's change notifier: dispatches the record at once, or holds it while a batch is open.
    void stateChanged(const std::shared_ptr<ZTXmlChangedEventArgs>& record);
    // True when the path is longer than the prefix, begins with it, and a "/" follows the prefix.
    static bool isPrefix(const std::string& path, const std::string& prefix);

    // ---- handlers (the action takes one std::shared_ptr<ZTValueChangedEventArgs>); keys are normalised paths
    void addValueChangedHandler(const std::string& path, const std::shared_ptr<base::Object>& target,
                                const base::Selector& action);
    void removeValueChangedHandler(const std::string& path, const std::shared_ptr<base::Object>& target,
                                   const base::Selector& action);
    void removeAllValueChangedHandlers(const std::string& path);
    void removeAllValueChangedHandlersForTarget(const std::shared_ptr<base::Object>& target);
    void addChildChangedHandler(const std::string& path, const std::shared_ptr<base::Object>& target,
                                const base::Selector& action);
    void removeChildChangedHandler(const std::string& path, const std::shared_ptr<base::Object>& target,
                                   const base::Selector& action);
    void removeAllChildChangedHandlers(const std::string& path);
    void removeAllChildChangedHandlersForTarget(const std::shared_ptr<base::Object>& target);
    void removeAllHandlers(const std::string& path);
    void removeAllHandlersForTarget(const std::shared_ptr<base::Object>& target);

    // Empties the tree. Every value-changed handler gets a Deletion (path "/" for the entry under "/", absent for
    // the others), then every child-changed handler (path absent), synchronously on the calling thread, inside the
    // monitor. The tree's own Deletion record for "/" is dropped with it: it does not reach handlers later.
    void clear();
    // The same, except that the handler calls are posted to the main thread (in the same order, before the
    // listeners' call): for a thread other than the main thread, such as one that saw the connection drop.
    void clearNotifyingOnMainThread();

    // Opens a batch.
    void startChanges();
    // Closes a batch. When the outermost closes: with `notify`, its records are dispatched in arrival order (without,
    // they stay held for a later close with notification); listeners are told once when anything changed.
    void finishChanges(bool notify);

    std::shared_ptr<ZTXmlElement> copyState();
    std::shared_ptr<ZTXmlElement> difference(const std::shared_ptr<ZTXmlElement>& oldTree,
                                             std::int64_t versionThreshold);
    // Applies a server's diff script in one batch; the batch is closed (and what was applied is dispatched) also
    // when the script fails part-way. `appliedEntries`, when given, receives the number of entries applied.
    void merge(const std::shared_ptr<ZTXmlElement>& diffScript, std::size_t* appliedEntries = nullptr);
    void initialize(const std::shared_ptr<ZTXmlElement>& element);
    std::string stringValue();
    // The bounds received scripts and documents are held to (ZTXmlStateLimits).
    ZTXmlStateLimits limits();
    void setLimits(const ZTXmlStateLimits& limits);

    // ---- the state lock
    std::shared_ptr<ZTXmlStateLock> acquireLock();
    // Waits at most `timeout` seconds (real time); false and a null token on time-out.
    bool tryAcquireLock(double timeout, std::shared_ptr<ZTXmlStateLock>& stateLock);
    // Tokens call it; once per acquisition.
    void releaseLock();

    // ---- reads and writes
    std::optional<std::string> getValue(const std::string& path);
    void setValue(const std::string& path, const std::optional<std::string>& value);
    std::shared_ptr<ZTXmlElement> getTree(const std::string& path);
    std::shared_ptr<ZTXmlElement> getTree(const std::string& path, bool allowCreate);
    void setTree(const std::string& path, const std::shared_ptr<ZTXmlElement>& node);
    void deleteTree(const std::string& path);
    base::Value getTextAs(const std::string& typeCode, const std::string& childPath);
    base::Value getTextAsWithChildPathAndDefault(const std::string& childPath, const base::Value& defaultValue);
    void remove(const std::string& path);
    void setAppStatePathWithValue(const std::string& path, const std::optional<std::string>& value);
    std::optional<std::string> getValueWithAppStatePath(const std::string& path);

    // Used by clear: fires the publisher at once, timed; a handler's base::Exception is logged and contained.
    void fireStateChangedHandlers(const std::shared_ptr<ZTEventPublisher>& publisher,
                                  const std::shared_ptr<ZTValueChangedEventArgs>& args);

    // ---- handler queries
    ZTXmlChangedHandlerInfo::QueryComponents parseQueryComponents(const std::string& normalizedPath);
    std::shared_ptr<ZTXmlQueryComponent> parseQueryComponent(const std::string& component);
    ZTXmlQueryComponent::Conditions parseQueryCondition(const std::string& condition);

    // ---- state-changed listeners (no argument), told by calls posted to the main thread
    void xmlStateManagerChanged();
    void removeChangedEvent(const base::Selector& action, const std::shared_ptr<base::Object>& target);
    void addChangedEvent(const base::Selector& action, const std::shared_ptr<base::Object>& target);

    const std::shared_ptr<ZTEventTimerProfiler>& changeHandlersTimer() const { return _changedHandlersTimer; }
    const std::shared_ptr<ZTEventTimerProfiler>& mergeTimer() const { return _mergeTimer; }
    const std::shared_ptr<ZTEventTimerProfiler>& diffTimer() const { return _diffTimer; }
    const std::shared_ptr<ZTEventTimerProfiler>& getTimer() const { return _getTimer; }
    const std::shared_ptr<ZTEventTimerProfiler>& setTimer() const { return _setTimer; }
    std::shared_ptr<ZTTimedEventProfiler> activeTimedEvent();
    void setActiveTimedEvent(std::shared_ptr<ZTTimedEventProfiler> event);

    // The tree, for tokens and tests; use only under the monitor or a token.
    const std::shared_ptr<ZTXmlState>& state() const { return _state; }
    // Open batches (tests).
    std::int32_t batchDepth() const { return _suppressEventsCount.load(); }
    // Records held by open batches (tests).
    std::size_t pendingChangeCount();

private:
    friend class ZTXmlStateLock;

    ZTXmlStateManager() = default;
    void init();

    enum class HandlerDelivery { AtOnce, OnMainThread };
    void clearImplementation(HandlerDelivery delivery);
    void beginSetTiming();
    // Copy-on-write of one table: the change runs on a copy that then replaces it.
    void addHandler(ZTXmlChangedHandlerTableRef& table, const std::string& path,
                    const std::shared_ptr<base::Object>& target, const base::Selector& action);
    void removeHandler(ZTXmlChangedHandlerTableRef& table, const std::string& path,
                       const std::shared_ptr<base::Object>& target, const base::Selector& action);
    void removeAllHandlers(ZTXmlChangedHandlerTableRef& table, const std::string& path);
    void removeAllHandlersForTarget(ZTXmlChangedHandlerTableRef& table, const std::shared_ptr<base::Object>& target);
    void dispatch(const std::vector<std::shared_ptr<ZTXmlChangedEventArgs>>& records, bool isBatch);

    ZTRecursiveTimedLock _lock;
    std::shared_ptr<ZTXmlState> _state;
    std::atomic<std::int32_t> _suppressEventsCount{0};
    std::atomic<bool> _isChanged{false};
    ZTXmlChangedHandlerTableRef _propertyChangedHandlers;
    ZTXmlChangedHandlerTableRef _childChangedHandlers;
    std::vector<std::shared_ptr<ZTXmlChangedEventArgs>> _changeList;
    std::vector<std::shared_ptr<ZTValueSelector>> _changedEventHandlers;
    std::shared_ptr<ZTEventTimerProfiler> _changedHandlersTimer;
    std::shared_ptr<ZTEventTimerProfiler> _mergeTimer;
    std::shared_ptr<ZTEventTimerProfiler> _diffTimer;
    std::shared_ptr<ZTEventTimerProfiler> _getTimer;
    std::shared_ptr<ZTEventTimerProfiler> _setTimer;
    std::shared_ptr<ZTTimedEventProfiler> _activeTimedEvent;

    // The manager's monitor (see the header comment), and the guard of the listener list.
    std::recursive_mutex _monitor;
    std::mutex _listenerLock;
};

}  // namespace zentile
