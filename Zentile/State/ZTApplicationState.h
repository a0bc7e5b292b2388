#pragma once
// The application-state tree of one session as the rest of the system sees it: the client's tree (in its
// ZTXmlStateManager, with the handlers) and the server's copy, the tree as the server is known to have it.
//
// - difference() is the diff script of the client's changes not yet sent; producing it advances the server's copy
//   at once, by replaying the script on it as the server will. Where an entry cannot be replayed there, the
//   nearest subtree that a path of names reaches is sent whole instead, so the server's tree always ends equal to
//   the client's. The web client takes it on its "request" queue; tryDifference() is the form for that queue: it
//   never throws (a fault of the producer is logged and gives null, and nothing is advanced).
// - merge() applies a server's script to both trees, so that the next difference does not send it back. When the
//   script fails part-way, the entries applied to the client tree before the failure are applied to the server's
//   copy as well and reach the handlers, and then the failure propagates.
// - Lock order: the state lock, then this object's monitor, then the manager's monitor; never the reverse.
//   difference takes all three; merge and InternalClearChanges take the last two.
// - clear() calls every handler synchronously on the calling thread; clearNotifyingOnMainThread() clears the trees
//   at once as well but posts those handler calls to the main thread (for a connection lost on a background queue).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "Zentile/State/ZTXmlStateLimits.h"

namespace zentile {

class ZTValueSelector;
class ZTXmlElement;
class ZTXmlStateLock;
class ZTXmlStateManager;

class ZTApplicationState : public base::Object {
public:
    static std::shared_ptr<ZTApplicationState> create();

    // Resets the changed count; with a script, applies it to the server's copy, without one, makes the server's
    // copy a copy of the whole client tree.
    void InternalClearChanges(const std::shared_ptr<ZTXmlElement>& diffScript);
    bool isChanged() const { return _clientChangedFlag.load() != 0; }
    std::int32_t changedCount() const { return _clientChangedFlag.load(); }

    void clear();
    void clearNotifyingOnMainThread();
    void clearChanges();
    void startChanges();
    void finishChanges();
    std::shared_ptr<ZTXmlElement> copyState();
    std::shared_ptr<ZTXmlElement> copyState(const std::string& path);

    std::shared_ptr<ZTXmlElement> difference();
    // As difference(), for the posting queue: null (and a log line) instead of an exception.
    std::shared_ptr<ZTXmlElement> tryDifference() noexcept;
    void merge(const std::shared_ptr<ZTXmlElement>& diffScript);

    void setAppStatePathWithValue(const std::string& path, const std::optional<std::string>& value);
    std::optional<std::string> getValueWithAppStatePath(const std::string& path);
    void initialize(const std::shared_ptr<ZTXmlElement>& element);
    std::shared_ptr<ZTXmlStateLock> acquireLock();
    bool tryAcquireLock(double timeout, std::shared_ptr<ZTXmlStateLock>& stateLock);

    // Calls the `synchronized` notifier at once, without argument.
    void synchronizedChanged();
    // The manager's state-changed listener (posted to the main thread once per change or batch).
    void changed();

    const std::shared_ptr<ZTXmlStateManager>& stateManager() const { return _stateManager; }
    void setStateManager(std::shared_ptr<ZTXmlStateManager> stateManager);
    const std::shared_ptr<ZTValueSelector>& synchronized() const { return _synchronized; }
    void setSynchronized(std::shared_ptr<ZTValueSelector> notifier) { _synchronized = std::move(notifier); }

    // The bounds the server's scripts and documents are held to.
    void setLimits(const ZTXmlStateLimits& limits);

    // The server's copy (a deep copy of it) and the threshold of the next difference, for tests and diagnostics.
    std::shared_ptr<ZTXmlElement> copyServerState();
    std::int64_t lastVersion();

private:
    ZTApplicationState() = default;
    void init();
    // Applies the first `entryCount` entries of the script to the server's copy (all of them by default).
    void advanceServerState(const std::shared_ptr<ZTXmlElement>& diffScript, std::size_t entryCount);
    // Replays a produced script on the server's copy and gives the script to send (see difference()).
    std::shared_ptr<ZTXmlElement> replayOnServerState(const std::shared_ptr<ZTXmlElement>& produced);

    std::shared_ptr<ZTXmlStateManager> _stateManager;
    std::shared_ptr<ZTXmlElement> _serverState;
    std::atomic<std::int32_t> _clientChangedFlag{0};
    std::int64_t _lastVersion = 0;
    std::shared_ptr<ZTValueSelector> _synchronized;

    // The application state's monitor (see the lock order above).
    std::recursive_mutex _monitor;
};

}  // namespace zentile
