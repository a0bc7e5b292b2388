#include "Zentile/State/ZTApplicationState.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "Zentile/Events/ZTValueSelector.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/State/ZTStateSupport.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/State/ZTXmlStateLock.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

namespace {

constexpr std::size_t kAllEntries = std::numeric_limits<std::size_t>::max();

// Releases a token when the operation ends, whichever way.
struct TokenRelease {
    std::shared_ptr<ZTXmlStateLock> token;
    ~TokenRelease() {
        if (token) token->releaseLock();
    }
};

}  // namespace

std::shared_ptr<ZTApplicationState> ZTApplicationState::create() {
    std::shared_ptr<ZTApplicationState> state(new ZTApplicationState());
    state->init();
    return state;
}

void ZTApplicationState::init() {
    _stateManager = ZTXmlStateManager::create();
    _lastVersion = 0;
    _stateManager->addChangedEvent(base::Selector(&ZTApplicationState::changed, "changed"), shared_from_this());
    clear();
    clearChanges();
}

void ZTApplicationState::setLimits(const ZTXmlStateLimits& limits) { _stateManager->setLimits(limits); }

void ZTApplicationState::setStateManager(std::shared_ptr<ZTXmlStateManager> stateManager) {
    std::lock_guard lock(_monitor);
    _stateManager = std::move(stateManager);
}

// ---- the server's copy

void ZTApplicationState::InternalClearChanges(const std::shared_ptr<ZTXmlElement>& diffScript) {
    advanceServerState(diffScript, kAllEntries);
}

void ZTApplicationState::advanceServerState(const std::shared_ptr<ZTXmlElement>& diffScript, std::size_t entryCount) {
    std::int32_t seen = _clientChangedFlag.load();
    _clientChangedFlag.compare_exchange_strong(seen, 0);
    std::lock_guard lock(_monitor);
    if (diffScript)
        XmlDifference::mergeInPlace(_serverState, diffScript, nullptr, nullptr, entryCount);
    else
        _serverState = _stateManager->copyState();
}

std::shared_ptr<ZTXmlElement> ZTApplicationState::copyServerState() {
    std::lock_guard lock(_monitor);
    return _serverState ? _serverState->copyElement() : nullptr;
}

std::int64_t ZTApplicationState::lastVersion() {
    std::lock_guard lock(_monitor);
    return _lastVersion;
}

// ---- clearing and batches

void ZTApplicationState::clear() {
    _stateManager->clear();
    clearChanges();
}

void ZTApplicationState::clearNotifyingOnMainThread() {
    _stateManager->clearNotifyingOnMainThread();
    clearChanges();
}

void ZTApplicationState::clearChanges() { InternalClearChanges(nullptr); }

void ZTApplicationState::startChanges() { _stateManager->startChanges(); }

void ZTApplicationState::finishChanges() { _stateManager->finishChanges(true); }

std::shared_ptr<ZTXmlElement> ZTApplicationState::copyState() { return _stateManager->copyState(); }

std::shared_ptr<ZTXmlElement> ZTApplicationState::copyState(const std::string& path) {
    return _stateManager->getTree(path);
}

// ---- the two directions

std::shared_ptr<ZTXmlElement> ZTApplicationState::difference() {
    TokenRelease release{_stateManager->acquireLock()};
    // A change made after this read gets a higher version and is found by the next difference.
    const std::int64_t version = release.token->version();
    std::lock_guard lock(_monitor);
    if (version <= _lastVersion) {
        auto script = ZTXmlElement::elementWithName("DiffScript");
        InternalClearChanges(script);
        return script;
    }
    auto produced = _stateManager->difference(_serverState, _lastVersion);
    _lastVersion = version;
    std::int32_t seen = _clientChangedFlag.load();
    _clientChangedFlag.compare_exchange_strong(seen, 0);
    return replayOnServerState(produced);
}

namespace {

// The nearest element above an entry's target that a path of names alone reaches: positions ("#k") are where a
// script and the tree it is replayed on can disagree.
std::string addressableAncestor(const std::string& entryPath, bool isAttribute) {
    auto components = ZTXmlElement::getPathComponents(entryPath);
    if (isAttribute && !components.empty()) components.pop_back();
    std::string path;
    for (const auto& component : components) {
        if (ZTXmlElement::parseOrdinal(component) != -1) break;
        path += "/" + component;
    }
    return path.empty() ? "/" : path;
}

bool isWithin(const std::string& path, const std::string& subtree) {
    return subtree == "/" || path == subtree ||
           (path.size() > subtree.size() && path.compare(0, subtree.size(), subtree) == 0 && path[subtree.size()] == '/');
}

}  // namespace

std::shared_ptr<ZTXmlElement> ZTApplicationState::replayOnServerState(const std::shared_ptr<ZTXmlElement>& produced) {
    // The server's copy must end as the server's tree will: equal to the client's. Each entry is replayed on the
    // copy as the server will replay it; where one cannot be (a position that names something else there, a list
    // the copy no longer takes as ordered), the nearest subtree that names alone reach is sent whole instead, and
    // the entries below it are dropped.
    ZTXmlElement::List kept;             // the entries sent, in order
    std::vector<std::string> sentWhole;  // subtrees sent whole
    bool replaced = false;
    for (const auto& entry : produced->contentView()) {
        if (entry->type() != ZTXmlNodeKindElement || entry->name() != "Diff") continue;
        if (!sentWhole.empty()) {
            const std::string path = XmlDifference::entryPath(entry);
            if (std::any_of(sentWhole.begin(), sentWhole.end(), [&](const auto& whole) { return isWithin(path, whole); }))
                continue;
        }
        try {
            XmlDifference::applyDiff(_serverState, entry, nullptr);
            kept.push_back(entry);
            continue;
        } catch (const base::Exception& exception) {
            ZTLogWarn("The state change at {} does not replay on the server's copy ({}: {}); sending its subtree whole",
                      XmlDifference::entryPath(entry), exception.name(), exception.reason());
        }
        replaced = true;
        std::string subtree = addressableAncestor(XmlDifference::entryPath(entry), XmlDifference::isAttribute(entry));
        for (;;) {
            auto replacement = ZTXmlElement::elementWithName("DiffScript");
            if (auto client = _stateManager->getTree(subtree, false))
                XmlDifference::appendInsertDiff(subtree, false, client, replacement);
            else
                XmlDifference::appendRemoveDiff(subtree, false, replacement);
            auto diff = replacement->childAtIndex(0);
            try {
                XmlDifference::applyDiff(_serverState, diff, nullptr);
                diff->detach();
                kept.push_back(diff);
                sentWhole.push_back(subtree);
                break;
            } catch (const base::Exception&) {
                if (subtree == "/") throw;
                subtree = ZTXmlElement::getParentPath(subtree, true).value_or("/");
            }
        }
    }
    if (!replaced) return produced;
    auto sent = ZTXmlElement::elementWithName("DiffScript");
    produced->removeAll();
    for (auto& entry : kept) {
        entry->setParent(nullptr);  // taken over as they are, not copied
        sent->addChild(entry);
    }
    return sent;
}

std::shared_ptr<ZTXmlElement> ZTApplicationState::tryDifference() noexcept {
    try {
        return difference();
    } catch (const base::Exception& exception) {
        ZTLogError( "Unable to produce the state difference: {}: {}", exception.name(),
                     exception.reason());
    } catch (const std::exception& exception) {
        ZTLogError( "Unable to produce the state difference: {}", exception.what());
    } catch (...) {
        ZTLogError( "Unable to produce the state difference");
    }
    return nullptr;
}

void ZTApplicationState::merge(const std::shared_ptr<ZTXmlElement>& diffScript) {
    {
        std::lock_guard lock(_monitor);
        std::size_t applied = 0;
        try {
            _stateManager->merge(diffScript, &applied);
        } catch (...) {
            // The entries before the failing one stay applied to the client tree; unless the server's copy takes
            // them too, the next difference would send the server's own changes back as the client's.
            if (applied > 0) {
                try {
                    advanceServerState(diffScript, applied);
                } catch (const base::Exception& exception) {
                    ZTLogWarn(
                                 "Unable to apply the received script to the server's copy: {}: {}", exception.name(),
                                 exception.reason());
                }
            }
            throw;
        }
        InternalClearChanges(diffScript);
    }
    synchronizedChanged();
}

// ---- reads, writes, locks

void ZTApplicationState::setAppStatePathWithValue(const std::string& path, const std::optional<std::string>& value) {
    _stateManager->setAppStatePathWithValue(path, value);
}

std::optional<std::string> ZTApplicationState::getValueWithAppStatePath(const std::string& path) {
    return _stateManager->getValueWithAppStatePath(path);
}

void ZTApplicationState::initialize(const std::shared_ptr<ZTXmlElement>& element) {
    if (!element) ztstate::raise("ArgumentNullException", "Initialize: Null State");
    _stateManager->initialize(element);
}

std::shared_ptr<ZTXmlStateLock> ZTApplicationState::acquireLock() { return _stateManager->acquireLock(); }

bool ZTApplicationState::tryAcquireLock(double timeout, std::shared_ptr<ZTXmlStateLock>& stateLock) {
    return _stateManager->tryAcquireLock(timeout, stateLock);
}

// ---- notices

void ZTApplicationState::synchronizedChanged() {
    auto notifier = _synchronized;
    if (notifier) notifier->invokeWithObject(base::Value());
}

void ZTApplicationState::changed() { _clientChangedFlag.fetch_add(1); }

}  // namespace zentile
