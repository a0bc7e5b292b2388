#pragma once
// A token for the state lock: while a thread holds one, no other token holder runs, so the holder can read and
// write the tree across several steps. Made by ZTXmlStateManager::acquireLock / tryAcquireLock; holds the lock
// until releaseLock or its destruction, whichever comes first. The lock is recursive: the holding thread may take
// further tokens, each released on its own.
//
// The token's reads and writes go to the tree directly (no timing) but still inside the manager's monitor, which
// the lock order allows (state lock first), so that they never race a writer on another thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTXmlElement;
class ZTXmlState;
class ZTXmlStateManager;

class ZTXmlStateLock : public base::Object {
public:
    // init:state: (the manager has taken the lock for the token)
    static std::shared_ptr<ZTXmlStateLock> create(std::shared_ptr<ZTXmlStateManager> stateManager,
                                                  std::shared_ptr<ZTXmlState> state);
    ~ZTXmlStateLock() override;

    // Refuses a missing manager and a token already in use.
    void initialize(std::shared_ptr<ZTXmlStateManager> stateManager, std::shared_ptr<ZTXmlState> state);
    // Raises "InvalidOperationException" once the token is released.
    void verifyLocked() const;
    bool isLocked() const { return _isLocked; }

    std::int64_t version() const;
    std::optional<std::string> getValue(const std::string& path) const;
    void setValue(const std::string& path, const std::optional<std::string>& value);
    void setTree(const std::string& path, const std::shared_ptr<ZTXmlElement>& tree);
    std::shared_ptr<ZTXmlElement> getTree(const std::string& path);
    std::shared_ptr<ZTXmlElement> getTree(const std::string& path, bool allowCreate);
    base::Value getTextAs(const std::string& typeCode, const std::string& childPath) const;
    base::Value getTextAsWithChildPathAndDefault(const std::string& childPath, const base::Value& defaultValue) const;

    // Releases the state lock once; later calls do nothing.
    void releaseLock();

private:
    ZTXmlStateLock() = default;

    std::shared_ptr<ZTXmlStateManager> _stateManager;
    std::shared_ptr<ZTXmlState> _state;
    bool _isLocked = false;
};

}  // namespace zentile
