/*
 * Matches tasks started here with the tasks the server lists. createTaskWithTarget() stores a
 * publisher and parameters under the text of a new identifier; a change of the list leads through
 * ztTaskListListener() to processTasks(), which moves those entries into a new TOVTask. The same
 * pass drops tasks that are no longer listed and lets them report their end. A starter has to
 * register before its identifier can appear in the list, or the task is made without its handler.
 */
#include "Orvix/ImagingSession/TOVTaskManager.h"

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/TOVTask.h"
#include "Orvix/ImagingSession/TOVTaskProgressDisplay.h"
#include "Orvix/Servers/Server.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Exception.h"

namespace orvix {

using namespace zentile;

namespace {
constexpr const char* kTaskListPath = "/TaskList";
}

std::shared_ptr<TOVTaskManager> TOVTaskManager::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[TOVTaskManager init] not supported");
}

std::shared_ptr<TOVTaskManager> TOVTaskManager::create(const std::shared_ptr<ZTFramework>& framework,
                                                       const std::shared_ptr<Server>& server) {
    std::shared_ptr<TOVTaskManager> manager(new TOVTaskManager());
    manager->_framework = framework;
    manager->_server = server;
    // Room for five tasks without reallocation, not a limit.
    manager->_createdTasks.reserve(5);
    manager->_progressManager = TOVTaskProgressDisplay::make();
    if (framework && framework->state()) {
        framework->state()->stateManager()->addChildChangedHandler(
            kTaskListPath, manager, base::Selector(&TOVTaskManager::ztTaskListListener));
    }
    return manager;
}

void TOVTaskManager::setLayoutViewController(const std::shared_ptr<TovLayoutViewController>& controller) {
    if (_progressManager) _progressManager->setLayoutViewController(controller);
}

// The state manager holds its targets weakly: once the manager has gone, its "/TaskList" handler is skipped.
TOVTaskManager::~TOVTaskManager() = default;

std::shared_ptr<ZTGuid> TOVTaskManager::createTaskWithTarget(const std::shared_ptr<base::Object>& target,
                                                             const base::Selector& action, const base::Value& param) {
    auto guid = ZTGuid::createGuid();
    const std::string key = guid->stringValue();
    // Without a target no publisher is kept; processTasks() makes a fresh one when the task is
    // listed. With neither target nor parameters nothing is remembered, and the task does not
    // count as pending.
    if (target) {
        auto publisher = ZTEventPublisher::eventPublisher();
        publisher->addSubscriber(target, action);
        _guidToPublisherDictionary[key] = publisher;
    }
    if (!param.isNull()) _guidToParamDictionary[key] = param;
    return guid;
}

void TOVTaskManager::setParamForTask(const ZTGuid& guid, const base::Value& param) {
    const std::string key = guid.stringValue();
    // The identifier is known if either map has it, so a starter that registered a handler with
    // null parameters can still supply them here. Once the task is listed both entries are gone
    // and the call has no effect.
    if (_guidToParamDictionary.count(key) == 0 && _guidToPublisherDictionary.count(key) == 0) return;
    _guidToParamDictionary[key] = param;
}

std::size_t TOVTaskManager::pendingTaskCount() const {
    std::size_t count = _guidToPublisherDictionary.size();
    // Counts the union of both maps, as a task may have an entry in either or both. Publishers for
    // A and B with parameters for B and C give 2 + 1 = 3.
    for (const auto& [key, param] : _guidToParamDictionary) count += _guidToPublisherDictionary.count(key) ? 0 : 1;
    return count;
}

void TOVTaskManager::ztTaskListListener(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    auto framework = _framework.lock();
    if (!framework || !framework->state()) return;
    auto list = framework->state()->stateManager()->getTree(kTaskListPath, false);
    // A missing list is treated as an empty one, so all current tasks leave. If the framework or
    // its state is gone, the return above leaves them untouched.
    processTasks(list ? list->children() : std::vector<std::shared_ptr<ZTXmlElement>>{});
}

void TOVTaskManager::processTasks(const std::vector<std::shared_ptr<ZTXmlElement>>& tasks) {
    // Only the tasks that exist at the start of the pass can leave in it.
    const std::size_t existing = _createdTasks.size();
    // One mark per task present at the start. With tasks A, B and a list of B, C, the marks end as
    // false, true; C is appended at index 2 and A is removed below.
    std::vector<bool> seen(existing, false);
    for (const auto& element : tasks) {
        ZTGuid::Ref guid;
        if (!element || !ZTGuid::tryParseGuid(element->getChildText("GUID"), guid)) continue;
        bool known = false;
        for (std::size_t i = 0; i < _createdTasks.size(); ++i) {
            if (*_createdTasks[i]->guid() == *guid) {
                // An identifier listed twice in the same pass matches the task just appended,
                // whose index has no mark; it is still known, so no second task is made.
                if (i < existing) seen[i] = true;
                known = true;
                break;
            }
        }
        if (known) continue;
        const std::string key = guid->stringValue();
        std::shared_ptr<ZTEventPublisher> publisher;
        if (auto found = _guidToPublisherDictionary.find(key); found != _guidToPublisherDictionary.end()) {
            publisher = found->second;
            // Taken out before the task is made, so a subscriber called during creation no longer
            // finds it among the pending ones.
            _guidToPublisherDictionary.erase(found);
        } else {
            publisher = ZTEventPublisher::eventPublisher();
        }
        // Subscribed before the task exists, because its first update is fired during creation.
        // The display is null when no maker was set.
        if (_progressManager)
            publisher->addSubscriber(_progressManager, base::Selector(&TOVTaskProgressDisplay::updateProgress));
        base::Value param;
        if (auto found = _guidToParamDictionary.find(key); found != _guidToParamDictionary.end()) {
            param = found->second;
            _guidToParamDictionary.erase(found);
        }
        // The task tells its subscribers at once, as it is made.
        auto task = TOVTask::create(guid, _framework.lock(), _server.lock(), publisher, std::move(param));
        // A task that finishes stays in this vector while the server lists it; otherwise the next
        // pass would make it again.
        _createdTasks.push_back(task);
    }
    // Walks backwards so that erasing an entry does not shift the indexes still to be visited.
    for (std::size_t i = existing; i-- > 0;) {
        if (seen[i]) continue;
        // The copy keeps the task alive after the erase. Its subscribers are told by cleanup()
        // when it is already out of createdTasks(); a task that has reported Finished before stays
        // silent.
        auto task = _createdTasks[i];
        _createdTasks.erase(_createdTasks.begin() + static_cast<std::ptrdiff_t>(i));
        task->cleanup();
    }
}

}  // namespace orvix
