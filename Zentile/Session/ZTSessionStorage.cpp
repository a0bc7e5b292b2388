/*
 * Keeps a local map of text values in step with a server: local edits go out as commands, and only
 * incoming entries alter the map. The setters and removers check their arguments and meet in
 * sendCommand, so a getValue straight after setKey still sees the old state. Incoming parts pass
 * through storageUpdateResponseHandler to applyEntry, which updates the map, tells the client's
 * delegate about a new key and then calls that key's handlers unless the entry's id is suppressed.
 * The two locks are never held together, and both are free whenever the client, its delegate or a
 * handler is called.
 */
#include "Zentile/Session/ZTSessionStorage.h"

#include "Zentile/Events/ZTValueSelector.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Session/ZTSessionStorageChangedEventArgs.h"
#include "Zentile/Session/ZTSessionSupport.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Session/ZTWebClientDelegate.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Exception.h"

namespace zentile {

namespace {

// Being [[noreturn]], it lets applyEntry leave changeType unassigned in the branch that refuses an
// unknown action.
[[noreturn]] void raise(const char* name, const char* reason) { throw base::Exception(name, reason); }

// A missing child and a child without text both give "", so callers need only one emptiness test.
std::string childText(const std::shared_ptr<ZTXmlElement>& entry, const char* name) {
    auto child = entry->childForName(name);
    return child ? child->stringValue().value_or("") : std::string();
}

}  // namespace

std::shared_ptr<ZTSessionStorage> ZTSessionStorage::create(const std::shared_ptr<ZTWebClient>& client) {
    auto storage = std::shared_ptr<ZTSessionStorage>(new ZTSessionStorage());
    // Held weakly, so the storage does not keep its client alive; each use must lock the pointer
    // and allow for null.
    storage->_client = client;
    return storage;
}

std::optional<std::string> ZTSessionStorage::getValue(const std::string& key) const {
    if (key.empty()) raise("ArgumentNullException", "getValue: Invalid Key");
    std::lock_guard guard(_storageLock);
    auto entry = _storage.find(key);
    if (entry == _storage.end()) return std::nullopt;
    // The text is copied while the lock is still held, so the caller's result is unaffected by
    // later updates.
    return entry->second;
}

bool ZTSessionStorage::containsKey(const std::string& key) const {
    if (key.empty()) raise("ArgumentNullException", "containsKey Invalid Key");
    std::lock_guard guard(_storageLock);
    return _storage.count(key) != 0;
}

// A snapshot in ascending key order, the order of the map.
std::vector<std::string> ZTSessionStorage::getKeys() const {
    std::lock_guard guard(_storageLock);
    std::vector<std::string> keys;
    for (const auto& [key, value] : _storage) {
        (void)value;
        keys.push_back(key);
    }
    return keys;
}

std::map<std::string, std::string> ZTSessionStorage::storage() const {
    std::lock_guard guard(_storageLock);
    return _storage;
}

// Ids of suppressed changes still waiting for their echo: sendCommand adds them and applyEntry
// takes them out.
std::map<std::string, bool> ZTSessionStorage::suppressedChanges() const {
    std::lock_guard guard(_storageLock);
    return _suppressedChanges;
}

// ---------------------------------------------------------------------------------------------------------------
// Sending

void ZTSessionStorage::setKey(const std::string& key, const std::string& value) { setKey(key, value, false); }

void ZTSessionStorage::setKey(const std::string& key, const std::string& value, bool withSuppression) {
    if (key.empty()) raise("ArgumentNullException", "setKey:toValue:withSuppression Invalid Key");
    if (value.empty()) raise("ArgumentNullException", "setKey:toValue:withSuppression Value cannot be empty or nil");
    sendCommand(key, value, "set", withSuppression);
}

void ZTSessionStorage::removeValue(const std::string& key) { removeValue(key, false); }

void ZTSessionStorage::removeValue(const std::string& key, bool withSuppression) {
    if (key.empty()) raise("ArgumentNullException", "removeValue:withSuppression Invalid Key");
    // The test looks at the local copy, so a key the server has not yet delivered queues no
    // command.
    if (!containsKey(key)) return;
    sendCommand(key, "", "delete", withSuppression);
}

void ZTSessionStorage::sendCommand(const std::string& key, const std::string& value, const char* action,
                                   bool withSuppression) {
    std::string suppressId;
    if (withSuppression) {
        // The id is recorded before the command is queued; otherwise a quick echo could reach
        // applyEntry first and call the handlers. Without suppression the id stays "", which
        // applyEntry never treats as suppressed.
        suppressId = ZTGuid::createGuid()->stringValue();
        std::lock_guard guard(_storageLock);
        _suppressedChanges[suppressId] = true;
    }
    base::Dictionary parameters;
    parameters.set("key", key);
    parameters.set("value", value);
    parameters.set("action", action);
    parameters.set("suppressId", suppressId);
    // When the client is gone the command is dropped without an error.
    if (auto client = _client.lock()) client->queueCommand("SessionStorage", parameters);
}

// ---------------------------------------------------------------------------------------------------------------
// Handlers

void ZTSessionStorage::addValueChangedHandler(const std::string& key, const std::shared_ptr<base::Object>& target,
                                              const base::Selector& action) {
    if (key.empty()) raise("ArgumentNullException", "AddValueChangedHandler: Invalid Key");
    if (action.isNull()) raise("ArgumentNullException", "AddValueChangedHandler: Handler");
    std::lock_guard guard(_handlersLock);
    // Equal registrations are not merged: adding the same target and action twice makes the
    // handler run twice per change.
    _sessionChangedHandlers[key].push_back(ZTValueSelector::valueWithTarget(target, action));
}

void ZTSessionStorage::removeValueChangedHandler(const std::string& key, const std::shared_ptr<base::Object>& target,
                                                 const base::Selector& action) {
    if (key.empty()) raise("ArgumentNullException", "removeValueChangedHandler: Invalid Key");
    if (action.isNull()) raise("ArgumentNullException", "removeValueChangedHandler: Handler");
    std::lock_guard guard(_handlersLock);
    auto entry = _sessionChangedHandlers.find(key);
    if (entry == _sessionChangedHandlers.end()) return;
    // Handlers are matched by isEqual against a temporary selector, so one call removes every
    // equal registration.
    auto probe = ZTValueSelector::valueWithTarget(target, action);
    auto& handlers = entry->second;
    std::erase_if(handlers, [&](const std::shared_ptr<ZTValueSelector>& handler) {
        return handler->isEqual(probe.get());
    });
    // Must come last, because handlers refers into the entry being erased.
    if (handlers.empty()) _sessionChangedHandlers.erase(entry);
}

void ZTSessionStorage::removeAllValueChangedHandlers(const std::string& key) {
    if (key.empty()) raise("ArgumentNullException", "removeAllValueChangedHandlers: Invalid Key");
    std::lock_guard guard(_handlersLock);
    _sessionChangedHandlers.erase(key);
}

std::size_t ZTSessionStorage::handlerCount(const std::string& key) const {
    std::lock_guard guard(_handlersLock);
    auto entry = _sessionChangedHandlers.find(key);
    return entry == _sessionChangedHandlers.end() ? 0 : entry->second.size();
}

// ---------------------------------------------------------------------------------------------------------------
// Receiving (main thread)

void ZTSessionStorage::storageUpdateResponseHandler(std::shared_ptr<ZTMimePart> part) {
    ZTLogNetwork("Handling Session Storage Response");
    if (!part) return;
    // A mismatch is only reported; the part is still parsed below.
    ztsession::internalCheckFailed(part->contentDescription() == std::optional<std::string>("SessionStorage"),
                                   this, "storageUpdateResponseHandler:", "Internal Error", "storageUpdateResponseHandler called with wrong Mime Part");

    auto root = ZTXmlElement::parse(part->data().view());
    if (!root) return;
    // Every entry is applied on its own: one refused or suppressed entry does not hold back the entries after it.
    for (const auto& entry : root->elementsForName("SessionStorageParams")) {
        try {
            applyEntry(entry);
        } catch (const base::Exception& refused) {
            ZTLogError("Session storage entry refused: {}", refused.reason());
        }
    }
}

// Key and action are checked before the copy is touched, so an entry refused for either leaves it
// unchanged.
void ZTSessionStorage::applyEntry(const std::shared_ptr<ZTXmlElement>& entry) {
    const std::string key = childText(entry, "key");
    const std::string action = childText(entry, "action");
    const std::string suppressId = childText(entry, "suppressId");
    const std::string value = childText(entry, "value");
    if (key.empty()) raise("ArgumentNullException", "storageUpdateResponseHandler: Could not parse key from contentParameters");
    if (action.empty()) {
        raise("ArgumentNullException", "storageUpdateResponseHandler: Could not parse action from contentParameters");
    }

    std::uint64_t changeType;
    bool added = false;
    if (action == "delete") {
        std::lock_guard guard(_storageLock);
        // Erasing an absent key does nothing, yet the change is still announced as a deletion.
        _storage.erase(key);
        changeType = ZTSessionStorageChangedEventArgs::Deletion;
    } else if (action == "set") {
        std::lock_guard guard(_storageLock);
        // Must be read before the assignment, which inserts the key. A first "set" of "a" gives
        // added = true, a second gives false; both report Set.
        added = _storage.count(key) == 0;
        _storage[key] = value;
        changeType = ZTSessionStorageChangedEventArgs::Set;
    } else if (action == "nochange") {
        changeType = ZTSessionStorageChangedEventArgs::NoChange;
    } else {
        raise("IllegalArgumentException", "storageUpdateResponseHandler: Did not understand action type");
    }

    // This precedes the suppression test, so the delegate hears of a new key even when the
    // handlers are skipped. The storage lock is already released, so the delegate may call
    // getValue; the mutex is not recursive and would otherwise deadlock.
    if (added) {
        auto client = _client.lock();
        if (auto listener = client ? client->delegate() : nullptr) {
            listener->sessionStorageKeyAdded(
                ZTSessionStorageChangedEventArgs::create(key, value, ZTSessionStorageChangedEventArgs::Set));
        }
    }

    {
        std::lock_guard guard(_storageLock);
        // Erasing uses the id up: the first entry carrying it returns here, while a later one with
        // the same id would reach the handlers. An id that this object did not issue is not in the
        // table and suppresses nothing.
        if (!suppressId.empty() && _suppressedChanges.erase(suppressId) != 0) return;  // our own echo
    }

    std::vector<std::shared_ptr<ZTValueSelector>> handlers;
    {
        std::lock_guard guard(_handlersLock);
        auto found = _sessionChangedHandlers.find(key);
        // The list is copied so that handlers can be added or removed during the calls; one
        // removed after this point is still called for this change.
        if (found != _sessionChangedHandlers.end()) handlers = found->second;
    }
    if (handlers.empty()) return;
    auto args = ZTSessionStorageChangedEventArgs::create(key, value, changeType);
    for (const auto& handler : handlers) handler->invokeOnMainThreadWithObject(base::Value(args));
}

}  // namespace zentile
