/*
 * Keeps a local picture of one server task and passes it on to the task's subscribers. Creation, a
 * change in the state tree and cleanup() all end in taskDataWasUpdated(), which fires the
 * publisher and, on Finished, closes the task. Two flags steer this: _followingData says whether a
 * handler is registered, and _finishReported shuts the later paths once the end has been told. The
 * framework and the server are held weakly, so each use locks them first and copes with their
 * absence.
 */
#include "Orvix/ImagingSession/TOVTask.h"

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/TOVTaskData.h"
#include "Orvix/Servers/Server.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Exception.h"
#include "platform/base/Selector.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<TOVTask> TOVTask::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[TOVTask init] not supported");
}

std::shared_ptr<TOVTask> TOVTask::create(const std::shared_ptr<ZTGuid>& guid,
                                         const std::shared_ptr<ZTFramework>& framework,
                                         const std::shared_ptr<Server>& server,
                                         const std::shared_ptr<ZTEventPublisher>& publisher, base::Value param) {
    std::shared_ptr<TOVTask> task(new TOVTask());
    task->_guid = guid;
    task->_framework = framework;
    task->_server = server;
    task->_taskChangedListener = publisher ? publisher : ZTEventPublisher::eventPublisher();
    task->_param = std::move(param);
    // The data object must exist before the handler is registered, since parseData() uses _data
    // without a check.
    task->_data = TOVTaskData::createWithXML(nullptr);
    if (framework && framework->state()) {
        framework->state()->stateManager()->addChildChangedHandler(dataPathForGuid(*guid), task,
                                                                   base::Selector(&TOVTask::ztTaskDataListener));
        // Set before the first update below: if the tree already says Finished, that update calls
        // stopFollowingData(), which does nothing while this flag is false.
        task->_followingData = true;
    }
    task->parseData();
    task->taskDataWasUpdated();
    return task;
}

TOVTask::~TOVTask() {
    // The state manager holds its targets weakly; a gone task is skipped there, this only tidies the table.
    auto framework = _framework.lock();
    if (_followingData && framework && framework->state() && _guid) {
        framework->state()->stateManager()->removeAllChildChangedHandlers(dataPathForGuid(*_guid));
    }
}

std::string TOVTask::dataPathForGuid(const ZTGuid& guid) { return "/TaskData/GUID-" + guid.stringValue(); }

void TOVTask::parseData() {
    auto framework = _framework.lock();
    std::shared_ptr<ZTXmlElement> tree;
    if (framework && framework->state()) tree = framework->state()->stateManager()->getTree(dataPathForGuid(*_guid), false);
    // With no framework, state or element the tree is null, and parsing null puts the defaults
    // back. Data that disappears therefore reads as NotStarted, not as Finished.
    _data->parseXML(tree);
}

void TOVTask::ztTaskDataListener(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    // A change can still arrive while the Finished event is being delivered, as the handler is
    // removed only afterwards. Returning here keeps the data as it was reported.
    if (_finishReported) return;
    parseData();
    taskDataWasUpdated();
}

void TOVTask::stopFollowingData() {
    if (!_followingData) return;
    _followingData = false;
    auto framework = _framework.lock();
    if (framework && framework->state()) {
        framework->state()->stateManager()->removeChildChangedHandler(dataPathForGuid(*_guid), shared_from_this(),
                                                                      base::Selector(&TOVTask::ztTaskDataListener));
    }
}

void TOVTask::taskDataWasUpdated() {
    if (_finishReported) return;
    const bool finished = _data->state() == TovTaskStateFinished;
    // Marked before the subscribers run, so that a change they cause never reports Finished a second time.
    if (finished) _finishReported = true;
    // This reference also keeps the task alive until the end of the method, whatever the
    // subscribers let go of.
    auto self = std::static_pointer_cast<TOVTask>(shared_from_this());
    _taskChangedListener->fireEvent(base::Value(self));
    if (!finished) return;
    stopFollowingData();
    auto framework = _framework.lock();
    if (framework && framework->client()) {
        base::Dictionary parameters;
        parameters.set("TaskGuid", _guid->stringValue());
        framework->client()->queueCommand("AcknowledgeTask", parameters);
    }
}

void TOVTask::cleanup() {
    if (_finishReported) return;
    // Only the state is overwritten, without parsing again, so name, message and result stay from
    // the last parse. A task at FiniteProgress with result Incomplete is reported as state 4,
    // result 0.
    _data->setState(TovTaskStateFinished);
    taskDataWasUpdated();
}

}  // namespace orvix
