#pragma once
// The client's copy of the session's store of text values by text key, which the server keeps for the session
// and shares with every client of it.
//
// The copy never changes directly: setKey and removeValue queue a "SessionStorage" command, and the copy changes
// when the server's "SessionStorage" part arrives (main thread), which also tells the handlers of each changed
// key, queued to the main thread. A change sent with suppression carries a fresh id; the server's echo of that
// very change updates the copy without calling the handlers.
//
// Threads: commands may be queued from any thread; parts are applied and handlers run on the main thread. The
// handler table has a lock of its own; the copy and the suppression table are touched on the main thread only
// (the suppression table also by the sending thread, under the same lock).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"

namespace zentile {

class ZTMimePart;
class ZTValueSelector;
class ZTWebClient;
class ZTXmlElement;

class ZTSessionStorage : public base::Object {
public:
    static std::shared_ptr<ZTSessionStorage> create(const std::shared_ptr<ZTWebClient>& client);  // initWithClient:

    std::optional<std::string> getValue(const std::string& key) const;
    bool containsKey(const std::string& key) const;
    std::vector<std::string> getKeys() const;

    void setKey(const std::string& key, const std::string& value);
    void setKey(const std::string& key, const std::string& value, bool withSuppression);
    void removeValue(const std::string& key);
    void removeValue(const std::string& key, bool withSuppression);

    // The selector takes one ZTSessionStorageChangedEventArgs.
    void addValueChangedHandler(const std::string& key, const std::shared_ptr<base::Object>& target,
                                const base::Selector& action);
    void removeValueChangedHandler(const std::string& key, const std::shared_ptr<base::Object>& target,
                                   const base::Selector& action);
    void removeAllValueChangedHandlers(const std::string& key);

    // Applies a received "SessionStorage" part (main thread).
    void storageUpdateResponseHandler(std::shared_ptr<ZTMimePart> part);

    std::map<std::string, std::string> storage() const;
    std::map<std::string, bool> suppressedChanges() const;
    std::shared_ptr<ZTWebClient> client() const { return _client.lock(); }
    void setClient(const std::shared_ptr<ZTWebClient>& client) { _client = client; }
    const std::shared_ptr<base::Object>& valueChangedHandlers() const { return _valueChangedHandlers; }
    void setValueChangedHandlers(std::shared_ptr<base::Object> handlers) { _valueChangedHandlers = std::move(handlers); }
    std::size_t handlerCount(const std::string& key) const;

private:
    ZTSessionStorage() = default;
    void sendCommand(const std::string& key, const std::string& value, const char* action, bool withSuppression);
    // Applies one "SessionStorageParams" entry; raises when the entry is refused.
    void applyEntry(const std::shared_ptr<ZTXmlElement>& entry);

    mutable std::mutex _storageLock;  // the copy and the suppression table
    std::map<std::string, std::string> _storage;
    std::shared_ptr<base::Object> _valueChangedHandlers;
    std::map<std::string, bool> _suppressedChanges;
    std::weak_ptr<ZTWebClient> _client;
    mutable std::recursive_mutex _handlersLock;
    std::map<std::string, std::vector<std::shared_ptr<ZTValueSelector>>> _sessionChangedHandlers;
};

}  // namespace zentile
