/*
 * Guards one state tree with a monitor and turns its change records into handler calls. A write
 * enters the monitor and changes the tree, which hands each record back to `stateChanged` on the
 * same thread; the record is dispatched at once, or queued while a batch is open and dispatched
 * when the outermost batch ends. Since these calls nest, the monitor has to be recursive. Handlers
 * sit in two tables keyed by normalised path, which are replaced rather than edited, while
 * listeners for any change have a list and a lock of their own. The state lock behind the tokens
 * is separate and is taken before the monitor.
 */
#include "Zentile/State/ZTXmlStateManager.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Events/ZTValueSelector.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/State/ZTStateSupport.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlChangeHandlerDispatcher.h"
#include "Zentile/State/ZTXmlChangedEventArgs.h"
#include "Zentile/State/ZTXmlState.h"
#include "Zentile/State/ZTXmlStateLock.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

namespace {

// One get timing: begun before the read, ended after it, whichever way it returns.
class Timing {
public:
    // A null timer gives a null event, and the destructor then does nothing.
    explicit Timing(const std::shared_ptr<ZTEventTimerProfiler>& timer) : _event(timer ? timer->begin() : nullptr) {}
    ~Timing() {
        if (_event) _event->end();
    }
    // A copy would end the same event a second time.
    Timing(const Timing&) = delete;
    Timing& operator=(const Timing&) = delete;

private:
    std::shared_ptr<ZTTimedEventProfiler> _event;
};

// Builds a new table instead of erasing from the old one, because a dispatch or a clearing further
// up the stack may still be walking it. Callers look the key up first; an absent key would just
// give an equal copy.
ZTXmlChangedHandlerTableRef without(const ZTXmlChangedHandlerTable& table, const std::string& key) {
    auto copy = std::make_shared<ZTXmlChangedHandlerTable>();
    copy->entries.reserve(table.entries.size());
    for (const auto& entry : table.entries)
        if (entry.key != key) copy->entries.push_back(entry);
    copy->rebuildIndex();
    return copy;
}

}  // namespace

std::shared_ptr<ZTXmlStateManager> ZTXmlStateManager::create() {
    std::shared_ptr<ZTXmlStateManager> manager(new ZTXmlStateManager());
    // Kept out of the constructor because it calls `shared_from_this`, which needs a shared
    // pointer that already owns the object.
    manager->init();
    return manager;
}

ZTXmlStateManager::~ZTXmlStateManager() = default;

void ZTXmlStateManager::init() {
    _state = ZTXmlState::create();
    // From here on every record of the tree arrives in `stateChanged`, whether the write came
    // through the manager or through a lock token.
    _state->setChanged(ZTValueSelector::valueWithTarget(
        shared_from_this(), base::Selector(&ZTXmlStateManager::stateChanged, "stateChanged:")));
    // Empty tables rather than null ones: registration, removal and clearing dereference them
    // without a check.
    _propertyChangedHandlers = std::make_shared<const ZTXmlChangedHandlerTable>();
    _childChangedHandlers = std::make_shared<const ZTXmlChangedHandlerTable>();
    _changedHandlersTimer = ZTEventTimerProfiler::create();
    _mergeTimer = ZTEventTimerProfiler::create();
    _diffTimer = ZTEventTimerProfiler::create();
    _getTimer = ZTEventTimerProfiler::create();
    _setTimer = ZTEventTimerProfiler::create();
}

// ---- reporting

void ZTXmlStateManager::stateChanged(const std::shared_ptr<ZTXmlChangedEventArgs>& record) {
    if (!record) return;
    std::lock_guard lock(_monitor);
    // The first record of an operation ends its timing, before any handler runs, so handler time
    // is not counted. The exchange empties the slot, so later records of the same operation find
    // nothing to end.
    if (auto event = std::exchange(_activeTimedEvent, nullptr)) event->end();
    // At depth 0 the record goes out now; at depth 1 or more it waits for `finishChanges`.
    if (_suppressEventsCount.load() < 1) {
        dispatch({record}, false);
        xmlStateManagerChanged();
    } else {
        // Kept apart from the list, because `clearImplementation` drops its record from the list
        // while the listeners must still hear that something changed.
        _isChanged = true;
        _changeList.push_back(record);
    }
}

void ZTXmlStateManager::dispatch(const std::vector<std::shared_ptr<ZTXmlChangedEventArgs>>& records, bool isBatch) {
    if (records.empty()) return;
    auto dispatcher = ZTXmlChangeHandlerDispatcher::create(_state, _propertyChangedHandlers, _childChangedHandlers);
    // Carried from record to record through a whole batch; a single change has nothing to carry
    // and passes null.
    ZTXmlChangeHandlerDispatcher::CompletedChildCallbacks completed;
    for (const auto& record : records) dispatcher->performCallbacks(record, isBatch ? &completed : nullptr);
}

bool ZTXmlStateManager::isPrefix(const std::string& path, const std::string& prefix) {
    // True only for a path strictly below the prefix, on a whole component. "/A/B" is below "/A"
    // because the character at index 2 is a slash; "/AB" has a "B" there and is not, and "/A"
    // itself is not longer than the prefix.
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/';
}

// ---- batches

void ZTXmlStateManager::startChanges() { _suppressEventsCount.fetch_add(1); }

void ZTXmlStateManager::finishChanges(bool notify) {
    // Taken before the depth drops, so that a change of another thread cannot be dispatched ahead of the batch.
    std::lock_guard lock(_monitor);
    // `fetch_sub` gives the old depth, so the subtraction yields the new one. From depth 2 the
    // inner call sees 1 and returns; the outer call sees 0 and goes on. The `notify` of an inner
    // call therefore has no effect: the outermost call decides. Each `startChanges` needs exactly
    // one call here, on the failure path too.
    if (_suppressEventsCount.fetch_sub(1) - 1 != 0) return;
    if (notify) {
        // Emptied before dispatching: the depth is already 0, so a handler may open and finish a
        // batch of its own, which must not send these records again.
        auto records = std::exchange(_changeList, {});
        dispatch(records, true);
    }
    // One notice for the whole batch, however many records it had, and also when `notify` is
    // false.
    if (_isChanged.exchange(false)) xmlStateManagerChanged();
}

std::size_t ZTXmlStateManager::pendingChangeCount() {
    std::lock_guard lock(_monitor);
    return _changeList.size();
}

// ---- clearing

void ZTXmlStateManager::clear() { clearImplementation(HandlerDelivery::AtOnce); }

void ZTXmlStateManager::clearNotifyingOnMainThread() { clearImplementation(HandlerDelivery::OnMainThread); }

// Tells every registered handler of a Deletion directly instead of matching the tree's single
// record for "/" against the tables. Both public forms share this path and differ only in how a
// handler is called.
void ZTXmlStateManager::clearImplementation(HandlerDelivery delivery) {
    std::lock_guard lock(_monitor);
    beginSetTiming();
    // Opens a batch so that the record made by the clearing is queued, where it can be taken out
    // again, and not dispatched.
    startChanges();
    try {
        // Records queued by an enclosing batch must survive. With 3 already waiting, the clearing
        // makes the list 4 long and it is cut back to 3.
        const std::size_t held = _changeList.size();
        _state->clear();
        // Every handler hears of the clearing below; the tree's own record would reach them again, as a spurious
        // deletion, whenever the next batch is dispatched.
        if (_changeList.size() > held) _changeList.resize(held);

        // Only the immediate form stops a handler's `base::Exception`; whatever else is thrown, or
        // comes from the main-thread form, reaches the catch below.
        auto fire = [&](const std::shared_ptr<ZTEventPublisher>& publisher,
                        const std::shared_ptr<ZTValueChangedEventArgs>& args) {
            if (delivery == HandlerDelivery::AtOnce) {
                fireStateChangedHandlers(publisher, args);
            } else if (publisher) {
                Timing timing(_changedHandlersTimer);
                publisher->fireEventOnMainThread(args);
            }
        };
        // Holding the table keeps it alive and unchanged while handlers run: one that registers or
        // removes a path swaps the member, not this copy.
        const auto values = _propertyChangedHandlers;
        for (const auto& entry : values->entries) {
            std::optional<std::string> path;
            // Only the handler for the root is given a path; the others get none.
            if (entry.key == "/") path = "/";
            fire(entry.info->publisher(), ZTValueChangedEventArgs::create(path, std::nullopt, ZTXmlChangeTypeDeletion));
        }
        const auto children = _childChangedHandlers;
        for (const auto& entry : children->entries)
            fire(entry.info->publisher(),
                 ZTValueChangedEventArgs::create(std::nullopt, std::nullopt, ZTXmlChangeTypeDeletion));
    } catch (...) {
        // Without this the depth would never return to 0 and every later change would stay queued.
        finishChanges(false);
        throw;
    }
    // Handlers have been told already, so nothing is dispatched, but the flag set by the dropped
    // record still brings the listeners their notice once the outermost batch ends.
    finishChanges(false);
}

void ZTXmlStateManager::fireStateChangedHandlers(const std::shared_ptr<ZTEventPublisher>& publisher,
                                                 const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    if (!publisher) return;
    Timing timing(_changedHandlersTimer);
    try {
        publisher->fireEvent(args);
    } catch (const base::Exception&) {
        ZTLogError(
                     "Firing state changed on a handler that no longer exist! Make sure to set your unregister your "
                     "objects before releasing them!");
    }
}

// ---- whole-tree operations

ZTXmlStateLimits ZTXmlStateManager::limits() {
    std::lock_guard lock(_monitor);
    return _state->limits();
}

void ZTXmlStateManager::setLimits(const ZTXmlStateLimits& limits) {
    std::lock_guard lock(_monitor);
    // Only stores the bounds; the present tree is not checked against them here.
    _state->setLimits(limits);
}

std::shared_ptr<ZTXmlElement> ZTXmlStateManager::copyState() {
    std::lock_guard lock(_monitor);
    Timing timing(_getTimer);
    // The copy is the caller's own and keeps its versions, so it can serve later as the old tree
    // of `difference`.
    return _state->getTree("/");
}

std::shared_ptr<ZTXmlElement> ZTXmlStateManager::difference(const std::shared_ptr<ZTXmlElement>& oldTree,
                                                            std::int64_t versionThreshold) {
    if (!oldTree) ztstate::raise("ArgumentNullException", "Difference: state");
    std::lock_guard lock(_monitor);
    Timing timing(_diffTimer);
    return _state->difference(oldTree, versionThreshold);
}

void ZTXmlStateManager::merge(const std::shared_ptr<ZTXmlElement>& diffScript, std::size_t* appliedEntries) {
    if (!diffScript) ztstate::raise("ArgumentNullException", "merge: Null diffscript");
    std::lock_guard lock(_monitor);
    setActiveTimedEvent(_mergeTimer->begin());
    // Batched so that handlers run after the last entry and do not meet a half-merged tree. If the
    // caller has a batch open already, they wait for that one instead.
    startChanges();
    try {
        _state->merge(diffScript, appliedEntries);
    } catch (...) {
        // Entries applied before the failure stay in the tree, so their records are still
        // dispatched before the exception goes on.
        finishChanges(true);
        throw;
    }
    finishChanges(true);
}

void ZTXmlStateManager::initialize(const std::shared_ptr<ZTXmlElement>& element) {
    if (!element) ztstate::raise("ArgumentNullException", "Initialize: Null State");
    std::lock_guard lock(_monitor);
    beginSetTiming();
    // Needs no batch, as the replaced tree is reported by a single record; a refused tree makes
    // none.
    _state->initialize(element);
}

std::string ZTXmlStateManager::stringValue() {
    std::lock_guard lock(_monitor);
    return _state->stringValue();
}

// ---- the state lock

std::shared_ptr<ZTXmlStateLock> ZTXmlStateManager::acquireLock() {
    // Taken without entering the monitor. Waiting here with the monitor held could deadlock, since
    // the token holder needs the monitor for each access.
    _lock.lock();
    try {
        // The token adopts the level just taken, and its pointer keeps the manager alive until it
        // is released.
        return ZTXmlStateLock::create(std::static_pointer_cast<ZTXmlStateManager>(shared_from_this()), _state);
    } catch (...) {
        _lock.unlock();
        throw;
    }
}

bool ZTXmlStateManager::tryAcquireLock(double timeout, std::shared_ptr<ZTXmlStateLock>& stateLock) {
    // The caller sees null whenever no lock is obtained. Overwriting the variable may also destroy
    // a token it still held, which releases that token's lock.
    stateLock = nullptr;
    // Seconds become clock ticks, cut to a whole number: 1.5 waits 1500 milliseconds. A negative
    // timeout, or one that is not a number, becomes 0.
    const auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, timeout)));
    if (!_lock.tryLockFor(wait)) return false;
    try {
        stateLock = ZTXmlStateLock::create(std::static_pointer_cast<ZTXmlStateManager>(shared_from_this()), _state);
    } catch (...) {
        _lock.unlock();
        throw;
    }
    return true;
}

void ZTXmlStateManager::releaseLock() {
    // Logged rather than raised, because a token's destructor ends up here and an exception
    // leaving a destructor terminates the program.
    if (!_lock.unlock()) ZTLogError("releaseLock: the state lock was not held");
}

// ---- reads and writes

void ZTXmlStateManager::beginSetTiming() { setActiveTimedEvent(_setTimer->begin()); }

std::shared_ptr<ZTTimedEventProfiler> ZTXmlStateManager::activeTimedEvent() {
    std::lock_guard lock(_monitor);
    return _activeTimedEvent;
}

void ZTXmlStateManager::setActiveTimedEvent(std::shared_ptr<ZTTimedEventProfiler> event) {
    std::lock_guard lock(_monitor);
    // Held until the next record arrives in `stateChanged`. An operation that produces no record,
    // such as setting an identical tree, leaves its event here until a later record or a new
    // timing takes its place.
    _activeTimedEvent = std::move(event);
}

std::optional<std::string> ZTXmlStateManager::getValue(const std::string& path) {
    std::lock_guard lock(_monitor);
    // Declared after the lock, so it is destroyed first: the timing leaves out the wait for the
    // monitor and ends before the monitor is given up.
    Timing timing(_getTimer);
    return _state->getValue(path);
}

// Outside a batch the dispatch to handlers happens inside this call, with the monitor held, so the
// tree cannot be changed by another thread between the write and its handlers.
void ZTXmlStateManager::setValue(const std::string& path, const std::optional<std::string>& value) {
    std::lock_guard lock(_monitor);
    beginSetTiming();
    _state->setValue(path, value);
}

std::shared_ptr<ZTXmlElement> ZTXmlStateManager::getTree(const std::string& path) {
    std::lock_guard lock(_monitor);
    Timing timing(_getTimer);
    return _state->getTree(path);
}

std::shared_ptr<ZTXmlElement> ZTXmlStateManager::getTree(const std::string& path, bool allowCreate) {
    std::lock_guard lock(_monitor);
    Timing timing(_getTimer);
    return _state->getTree(path, allowCreate);
}

void ZTXmlStateManager::setTree(const std::string& path, const std::shared_ptr<ZTXmlElement>& node) {
    std::lock_guard lock(_monitor);
    beginSetTiming();
    // With no flag given, the change is reported like any other write.
    _state->setTree(path, node);
}

void ZTXmlStateManager::deleteTree(const std::string& path) {
    std::lock_guard lock(_monitor);
    beginSetTiming();
    _state->deleteTree(path);
}

base::Value ZTXmlStateManager::getTextAs(const std::string& typeCode, const std::string& childPath) {
    std::lock_guard lock(_monitor);
    Timing timing(_getTimer);
    return _state->getTextAs(typeCode, childPath);
}

base::Value ZTXmlStateManager::getTextAsWithChildPathAndDefault(const std::string& childPath,
                                                                const base::Value& defaultValue) {
    std::lock_guard lock(_monitor);
    Timing timing(_getTimer);
    return _state->getTextAsWithChildPathAndDefault(childPath, defaultValue);
}

void ZTXmlStateManager::remove(const std::string& path) {
    std::lock_guard lock(_monitor);
    _state->remove(path);
}

void ZTXmlStateManager::setAppStatePathWithValue(const std::string& path, const std::optional<std::string>& value) {
    std::lock_guard lock(_monitor);
    beginSetTiming();
    _state->setAppStatePathWithValue(path, value);
}

std::optional<std::string> ZTXmlStateManager::getValueWithAppStatePath(const std::string& path) {
    std::lock_guard lock(_monitor);
    Timing timing(_getTimer);
    return _state->getValueWithAppStatePath(path);
}

// ---- handler registration

void ZTXmlStateManager::addHandler(ZTXmlChangedHandlerTableRef& table, const std::string& path,
                                   const std::shared_ptr<base::Object>& target, const base::Selector& action) {
    // Normalising makes "A//B/" and "/A/B" share one entry, and removal must do the same to find
    // it. It touches no shared state, so it runs before the lock.
    const std::string key = ZTXmlElement::normalizePath(path);
    std::lock_guard lock(_monitor);
    if (auto entry = table->find(key)) {
        // Copies of a table share their publishers, so a further subscriber on a known path needs
        // no new table.
        entry->info->publisher()->addSubscriber(target, action);
        return;
    }
    // Raises on a malformed query before anything is stored, leaving the table as it was.
    auto info = ZTXmlChangedHandlerInfo::create(parseQueryComponents(key), ZTEventPublisher::eventPublisher());
    info->publisher()->addSubscriber(target, action);
    auto copy = std::make_shared<ZTXmlChangedHandlerTable>();
    copy->entries = table->entries;
    copy->entries.push_back({key, std::move(info)});
    copy->rebuildIndex();
    // The swap comes last, when the entry has its subscriber and the index is rebuilt, so a reader
    // gets either the old table or the finished new one.
    table = std::move(copy);
}

void ZTXmlStateManager::removeHandler(ZTXmlChangedHandlerTableRef& table, const std::string& path,
                                      const std::shared_ptr<base::Object>& target, const base::Selector& action) {
    const std::string key = ZTXmlElement::normalizePath(path);
    std::lock_guard lock(_monitor);
    auto entry = table->find(key);
    if (!entry) return;
    const auto& publisher = entry->info->publisher();
    publisher->removeSubscriber(target.get(), action);
    // The last subscriber takes the entry with it, so later dispatches no longer carry the path.
    // The assignment may free the old table, and `entry` and `publisher` with it, so neither may
    // be used afterwards.
    if (publisher->count() == 0) table = without(*table, key);
}

void ZTXmlStateManager::removeAllHandlers(ZTXmlChangedHandlerTableRef& table, const std::string& path) {
    const std::string key = ZTXmlElement::normalizePath(path);
    std::lock_guard lock(_monitor);
    // Drops the entry with all its subscribers, for exactly this path; entries for paths below it
    // stay.
    if (table->find(key)) table = without(*table, key);
}

void ZTXmlStateManager::removeAllHandlersForTarget(ZTXmlChangedHandlerTableRef& table,
                                                   const std::shared_ptr<base::Object>& target) {
    std::lock_guard lock(_monitor);
    // Works on the publishers in place, so the table is not replaced and the loop stays valid.
    for (const auto& entry : table->entries) entry.info->publisher()->removeSubscribersForTarget(target.get());
}

void ZTXmlStateManager::addValueChangedHandler(const std::string& path, const std::shared_ptr<base::Object>& target,
                                               const base::Selector& action) {
    // An empty path is refused here, although normalising would turn it into the root; a handler
    // for the root has to be registered as "/".
    if (path.empty()) ztstate::raise("ArgumentNullException", "AddValueChangedHandler: Empty Path");
    if (action.isNull()) ztstate::raise("ArgumentNullException", "AddValueChangedHandler: Handler");
    addHandler(_propertyChangedHandlers, path, target, action);
}

void ZTXmlStateManager::removeValueChangedHandler(const std::string& path,
                                                  const std::shared_ptr<base::Object>& target,
                                                  const base::Selector& action) {
    if (path.empty()) ztstate::raise("ArgumentNullException", "removeValueChangedHandler: Empty Path");
    if (action.isNull()) ztstate::raise("ArgumentNullException", "removeValueChangedHandler: Handler");
    removeHandler(_propertyChangedHandlers, path, target, action);
}

void ZTXmlStateManager::removeAllValueChangedHandlers(const std::string& path) {
    if (path.empty()) ztstate::raise("ArgumentNullException", "removeAllValueChangedHandlers: Empty Path");
    removeAllHandlers(_propertyChangedHandlers, path);
}

void ZTXmlStateManager::removeAllValueChangedHandlersForTarget(const std::shared_ptr<base::Object>& target) {
    if (!target) ztstate::raise("ArgumentNullException", "removeAllValueChangedHandlersForTarget: Null Target");
    removeAllHandlersForTarget(_propertyChangedHandlers, target);
}

void ZTXmlStateManager::addChildChangedHandler(const std::string& path, const std::shared_ptr<base::Object>& target,
                                               const base::Selector& action) {
    if (path.empty()) ztstate::raise("ArgumentNullException", "addChildChangedHandler: Empty Path");
    if (action.isNull()) ztstate::raise("ArgumentNullException", "addChildChangedHandler: Handler");
    // Same keys and query syntax as the value handlers but a separate table, so one path can have
    // both kinds and removing one kind leaves the other.
    addHandler(_childChangedHandlers, path, target, action);
}

void ZTXmlStateManager::removeChildChangedHandler(const std::string& path,
                                                  const std::shared_ptr<base::Object>& target,
                                                  const base::Selector& action) {
    if (path.empty()) ztstate::raise("ArgumentNullException", "removeChildChangedHandler: Empty Path");
    if (action.isNull()) ztstate::raise("ArgumentNullException", "removeChildChangedHandler: Handler");
    removeHandler(_childChangedHandlers, path, target, action);
}

void ZTXmlStateManager::removeAllChildChangedHandlers(const std::string& path) {
    if (path.empty()) ztstate::raise("ArgumentNullException", "removeAllChildChangedHandlers: Empty Path");
    removeAllHandlers(_childChangedHandlers, path);
}

void ZTXmlStateManager::removeAllChildChangedHandlersForTarget(const std::shared_ptr<base::Object>& target) {
    if (!target) ztstate::raise("ArgumentNullException", "removeAllChildChangedHandlersForTarget: Null Target");
    removeAllHandlersForTarget(_childChangedHandlers, target);
}

void ZTXmlStateManager::removeAllHandlers(const std::string& path) {
    // An empty path raises in this first call, before either table is touched.
    removeAllChildChangedHandlers(path);
    removeAllValueChangedHandlers(path);
}

void ZTXmlStateManager::removeAllHandlersForTarget(const std::shared_ptr<base::Object>& target) {
    // Likewise a null target raises here, with nothing removed yet.
    removeAllChildChangedHandlersForTarget(target);
    removeAllValueChangedHandlersForTarget(target);
}

// ---- handler queries

ZTXmlChangedHandlerInfo::QueryComponents ZTXmlStateManager::parseQueryComponents(const std::string& normalizedPath) {
    // One query component for each level of the path, in path order; a single malformed level
    // rejects the whole path.
    ZTXmlChangedHandlerInfo::QueryComponents components;
    for (const auto& component : ZTXmlElement::getPathComponents(normalizedPath))
        components.push_back(parseQueryComponent(component));
    return components;
}

// Splits a level into a name and optional conditions. For "Order[Id=5]" the brackets are at 5 and
// 10, so the name is the first 5 characters and the condition the 4 from index 6, "Id=5".
std::shared_ptr<ZTXmlQueryComponent> ZTXmlStateManager::parseQueryComponent(const std::string& component) {
    const auto open = component.find('[');
    // First opening and last closing bracket, so a value may itself contain brackets:
    // "Order[Tag=a]b]" has the condition "Tag=a]b".
    const auto close = component.rfind(']');
    // The code after each use of this relies on `raise` not returning.
    auto noName = [&] {
        ztstate::raise("ArgumentException",
                       fmt::format("parseQueryComponent: The specified query component {} does not have a valid "
                                   "child name",
                                   component));
    };
    if (open == std::string::npos && close == std::string::npos) {
        auto name = trimWhitespace(component);
        if (name.empty()) noName();
        return ZTXmlQueryComponent::create(std::move(name));
    }
    // Refuses a lone bracket, a bracket in first place as in "[Id=5]", and a closing bracket
    // before the opening one.
    if (open == std::string::npos || close == std::string::npos || open == 0 || close == 0 || close < open)
        ztstate::raise("ArgumentException",
                       fmt::format("parseQueryComponent: The specified query component {} has invalid syntax.",
                                   component));
    auto name = trimWhitespace(std::string_view(component).substr(0, open));
    // Catches a name of blanks only, as in " [Id=5]", which passes the position check above.
    if (name.empty()) noName();
    // "Order[]" means the same as "Order"; the condition parser would raise on the empty text.
    if (close == open + 1) return ZTXmlQueryComponent::create(std::move(name));
    return ZTXmlQueryComponent::create(std::move(name),
                                       parseQueryCondition(component.substr(open + 1, close - open - 1)));
}

ZTXmlQueryComponent::Conditions ZTXmlStateManager::parseQueryCondition(const std::string& condition) {
    ZTXmlQueryComponent::Conditions conditions;
    std::size_t start = 0;
    while (true) {
        const auto end = condition.find(';', start);
        const std::string chunk =
            condition.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only the first equals sign separates, so "Kind=a=b" gives the name "Kind" and the value
        // "a=b".
        const auto equals = chunk.find('=');
        // Also refuses an empty chunk: "Id=5;" leaves an empty one after the semicolon and is
        // rejected as a whole.
        if (equals == std::string::npos)
            ztstate::raise("ArgumentException",
                           fmt::format("parseQueryCondition: The specified query condition {} has invalid syntax.",
                                       chunk));
        conditions.push_back(ZTXmlQueryCondition::create(trimWhitespace(std::string_view(chunk).substr(0, equals)),
                                                         trimWhitespace(std::string_view(chunk).substr(equals + 1)),
                                                         0));
        if (end == std::string::npos) break;
        // May equal the length after a trailing semicolon; `substr` accepts that position and
        // gives an empty chunk.
        start = end + 1;
    }
    return conditions;
}

// ---- listeners

void ZTXmlStateManager::xmlStateManagerChanged() {
    std::vector<std::shared_ptr<ZTValueSelector>> listeners;
    {
        std::lock_guard lock(_listenerLock);
        // Copied so that the listeners are called without the lock and may add or remove listeners
        // themselves. One removed after the copy can still receive this round's call.
        listeners = _changedEventHandlers;
    }
    for (const auto& listener : listeners) listener->invokeOnMainThreadWithObject(base::Value());
}

void ZTXmlStateManager::removeChangedEvent(const base::Selector& action, const std::shared_ptr<base::Object>& target) {
    auto probe = ZTValueSelector::valueWithTarget(target, action);
    std::lock_guard lock(_listenerLock);
    // Removes every listener equal to the probe, so a single call undoes repeated registrations of
    // the same pair.
    std::erase_if(_changedEventHandlers, [&](const auto& listener) { return listener->isEqual(probe.get()); });
}

void ZTXmlStateManager::addChangedEvent(const base::Selector& action, const std::shared_ptr<base::Object>& target) {
    auto listener = ZTValueSelector::valueWithTarget(target, action);
    std::lock_guard lock(_listenerLock);
    // Duplicates are kept: a pair added twice is called twice for each notice. Only the listener
    // lock is taken, so adding does not wait for a long merge.
    _changedEventHandlers.push_back(std::move(listener));
}

}  // namespace zentile
