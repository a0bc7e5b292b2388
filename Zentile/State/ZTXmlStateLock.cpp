/*
 * Gives a holder of the state lock direct access to the tree. Each access first checks that the
 * token is still live, then enters the manager's monitor, and only then calls the state object.
 * Both ways of giving the lock back, an explicit release and destruction, meet in one flag, so the
 * manager is told once.
 */
#include "Zentile/State/ZTXmlStateLock.h"

#include <mutex>

#include "Zentile/State/ZTStateSupport.h"
#include "Zentile/State/ZTXmlState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

std::shared_ptr<ZTXmlStateLock> ZTXmlStateLock::create(std::shared_ptr<ZTXmlStateManager> stateManager,
                                                       std::shared_ptr<ZTXmlState> state) {
    // If `initialize` raises, `_isLocked` is still false and the token's destructor leaves the
    // lock alone; the manager then unlocks it itself.
    std::shared_ptr<ZTXmlStateLock> token(new ZTXmlStateLock());
    token->initialize(std::move(stateManager), std::move(state));
    return token;
}

ZTXmlStateLock::~ZTXmlStateLock() {
    // Must come before the pointers are cleared, since releasing goes through `_stateManager`.
    releaseLock();
    _state = nullptr;
    _stateManager = nullptr;
}

void ZTXmlStateLock::initialize(std::shared_ptr<ZTXmlStateManager> stateManager, std::shared_ptr<ZTXmlState> state) {
    if (!stateManager) ztstate::raise("ArgumentNullException", "init: NULL statemanager");
    if (_stateManager)
        ztstate::raise("InvalidOperationException",
                       "init: The state lock is already in use; it must be released before acquiring a new lock.");
    _stateManager = std::move(stateManager);
    _state = std::move(state);
    // Set last, so a refused call leaves the token unlocked. Nothing is locked here: the caller
    // must already hold the state lock.
    _isLocked = true;
}

void ZTXmlStateLock::verifyLocked() const {
    // Speaks for this token only; another token of the same thread may still hold the recursive
    // lock.
    if (!_isLocked) ztstate::raise("InvalidOperationException", "verifyLocked: The state lock is not acquired");
}

std::int64_t ZTXmlStateLock::version() const {
    verifyLocked();
    std::lock_guard lock(_stateManager->_monitor);
    return _state->version();
}

std::optional<std::string> ZTXmlStateLock::getValue(const std::string& path) const {
    verifyLocked();
    std::lock_guard lock(_stateManager->_monitor);
    return _state->getValue(path);
}

void ZTXmlStateLock::setValue(const std::string& path, const std::optional<std::string>& value) {
    verifyLocked();
    // Needed despite the state lock, because the manager's own reads and writes take the monitor
    // alone.
    std::lock_guard lock(_stateManager->_monitor);
    _state->setValue(path, value);
}

void ZTXmlStateLock::setTree(const std::string& path, const std::shared_ptr<ZTXmlElement>& tree) {
    verifyLocked();
    std::lock_guard lock(_stateManager->_monitor);
    _state->setTree(path, tree);
}

std::shared_ptr<ZTXmlElement> ZTXmlStateLock::getTree(const std::string& path) {
    verifyLocked();
    std::lock_guard lock(_stateManager->_monitor);
    return _state->getTree(path);
}

std::shared_ptr<ZTXmlElement> ZTXmlStateLock::getTree(const std::string& path, bool allowCreate) {
    verifyLocked();
    std::lock_guard lock(_stateManager->_monitor);
    return _state->getTree(path, allowCreate);
}

base::Value ZTXmlStateLock::getTextAs(const std::string& typeCode, const std::string& childPath) const {
    verifyLocked();
    std::lock_guard lock(_stateManager->_monitor);
    return _state->getTextAs(typeCode, childPath);
}

base::Value ZTXmlStateLock::getTextAsWithChildPathAndDefault(const std::string& childPath,
                                                             const base::Value& defaultValue) const {
    verifyLocked();
    std::lock_guard lock(_stateManager->_monitor);
    return _state->getTextAsWithChildPathAndDefault(childPath, defaultValue);
}

void ZTXmlStateLock::releaseLock() {
    if (!_isLocked) return;
    // Cleared first, so a repeated call cannot give back another token's level. With two tokens
    // the depth is 2, and releasing the first one twice leaves it at 1.
    _isLocked = false;
    _stateManager->releaseLock();
}

}  // namespace zentile
