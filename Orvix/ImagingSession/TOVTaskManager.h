#pragma once
// The server tasks of one imaging session. A starter registers a handler (and its command's parameters) under a new
// identifier, sends the identifier as "TaskGuid", and hears of the task through its TOVTask once "/TaskList" lists
// it. The manager keeps one TOVTask per listed identifier, from the pass that first lists it until the pass that
// no longer does; a task listed by no starter of this client is followed all the same, without a handler.
//
// Main thread only. A starter's handler and parameters stay in the manager until the task is listed, or until the
// manager goes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

namespace zentile {
class ZTEventPublisher;
class ZTFramework;
class ZTGuid;
class ZTValueChangedEventArgs;
class ZTXmlElement;
}  // namespace zentile

namespace orvix {

class Server;
class TOVTask;
class TOVTaskProgressDisplay;
class TovLayoutViewController;

class TOVTaskManager : public base::Object {
public:
    // Plain init is not supported (raises "-[TOVTaskManager init] not supported").
    static std::shared_ptr<TOVTaskManager> create();
    // initWithFramework:server:
    static std::shared_ptr<TOVTaskManager> create(const std::shared_ptr<zentile::ZTFramework>& framework,
                                                  const std::shared_ptr<Server>& server);
    ~TOVTaskManager() override;

    // createTaskWithTarget:action:param: the action (taking the TOVTask) is called on the target (held weakly) at
    // every update of the task; a null parameter keeps none.
    std::shared_ptr<zentile::ZTGuid> createTaskWithTarget(const std::shared_ptr<base::Object>& target,
                                                 const base::Selector& action, const base::Value& param);
    // Replaces the parameters kept for a task not yet listed (a starter adds "TaskGuid" to them once it has the
    // identifier). Nothing for an unknown identifier.
    void setParamForTask(const zentile::ZTGuid& guid, const base::Value& param);

    void ztTaskListListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void processTasks(const std::vector<std::shared_ptr<zentile::ZTXmlElement>>& tasks);

    const std::vector<std::shared_ptr<TOVTask>>& createdTasks() const { return _createdTasks; }
    // Tasks started here and not listed yet.
    std::size_t pendingTaskCount() const;
    std::shared_ptr<zentile::ZTFramework> framework() const { return _framework.lock(); }
    std::shared_ptr<Server> server() const { return _server.lock(); }
    // The progress bars, a subscriber of every task; they go over the cells of this layout's view controller.
    const std::shared_ptr<TOVTaskProgressDisplay>& progressManager() const { return _progressManager; }
    void setLayoutViewController(const std::shared_ptr<TovLayoutViewController>& controller);

private:
    TOVTaskManager() = default;

    std::vector<std::shared_ptr<TOVTask>> _createdTasks;
    std::map<std::string, std::shared_ptr<zentile::ZTEventPublisher>> _guidToPublisherDictionary;
    std::map<std::string, base::Value> _guidToParamDictionary;
    std::shared_ptr<TOVTaskProgressDisplay> _progressManager;
    std::weak_ptr<zentile::ZTFramework> _framework;
    std::weak_ptr<Server> _server;
};

}  // namespace orvix
