#pragma once
// One task of the server-side imaging application while "/TaskList" lists it. It follows its data element under
// "/TaskData" and fires its publisher with itself at once when made, at every change of the data, and with the
// state Finished exactly once; at Finished it stops following the data and acknowledges the task to the server
// ("AcknowledgeTask" with "TaskGuid"). A task that leaves the list before finishing is reported Finished with its
// last result. Main thread only: the state tree's handlers and the publisher run there.
#include <memory>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {
class ZTEventPublisher;
class ZTFramework;
class ZTGuid;
class ZTValueChangedEventArgs;
}  // namespace zentile

namespace orvix {

class Server;
class TOVTaskData;

class TOVTask : public base::Object {
public:
    // Plain init is not supported (raises "-[TOVTask init] not supported").
    static std::shared_ptr<TOVTask> create();
    // initWithGuid:framework:server:publisher:param: (for the task manager).
    static std::shared_ptr<TOVTask> create(const std::shared_ptr<zentile::ZTGuid>& guid,
                                           const std::shared_ptr<zentile::ZTFramework>& framework,
                                           const std::shared_ptr<Server>& server,
                                           const std::shared_ptr<zentile::ZTEventPublisher>& publisher, base::Value param);
    ~TOVTask() override;

    // "%@/GUID-%@" of "/TaskData" and the identifier's text.
    static std::string dataPathForGuid(const zentile::ZTGuid& guid);

    const std::shared_ptr<zentile::ZTGuid>& guid() const { return _guid; }
    const std::shared_ptr<TOVTaskData>& data() const { return _data; }
    // What the starter registered (a command's parameter dictionary), or null.
    const base::Value& param() const { return _param; }
    std::shared_ptr<zentile::ZTFramework> framework() const { return _framework.lock(); }
    const std::shared_ptr<zentile::ZTEventPublisher>& taskChangedListener() const { return _taskChangedListener; }
    std::shared_ptr<Server> server() const { return _server.lock(); }

    // The data handler: parse the data again, then tell the subscribers.
    void ztTaskDataListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    // For a task that has left the list: an unfinished one becomes Finished and is reported and acknowledged.
    void cleanup();

private:
    TOVTask() = default;
    void parseData();
    void taskDataWasUpdated();
    void stopFollowingData();

    std::shared_ptr<zentile::ZTGuid> _guid;
    std::shared_ptr<TOVTaskData> _data;
    base::Value _param;
    std::weak_ptr<zentile::ZTFramework> _framework;
    std::shared_ptr<zentile::ZTEventPublisher> _taskChangedListener;
    std::weak_ptr<Server> _server;
    bool _followingData = false;
    bool _finishReported = false;
};

}  // namespace orvix
