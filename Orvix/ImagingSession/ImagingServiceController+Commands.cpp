// The imaging session's commands for loading and showing data, and the handlers of the tasks they start.
#include <algorithm>
#include <cstdio>

#include "Orvix/URLs/QueryParameters.h"
#include "Orvix/URLs/URLHelpers.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingDataLoadNotifications.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/TOVTask.h"
#include "Orvix/ImagingSession/TOVTaskData.h"
#include "Orvix/ImagingSession/TOVTaskManager.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/Services/AppServices.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"
#include "platform/base/DispatchQueue.h"

namespace orvix {

using namespace zentile;

namespace {

// Seconds between the completion of a load and the moment the metadata display is switched on
// again; cmdLoadData switched it off.
constexpr double kMetadataDisplayDelay = 0.5;

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// A dictionary that the notifications carry as their object.
class ParameterDictionary : public base::Object {
public:
    // The notification centre takes a shared object, which a plain dictionary is not. The same
    // dictionary also goes out as userInfo, so an observer may read either.
    explicit ParameterDictionary(base::Dictionary dictionary) : values(std::move(dictionary)) {}
    base::Dictionary values;
};

}  // namespace

// Turns a flat dictionary into nested elements: {"a": "1"} gives Parameters > Parameter > Name
// "a", Value "1". Without a dictionary the result is an empty "Parameters" element, not null, so
// callers can put it into a command unchecked.
std::shared_ptr<ZTXmlElement> ImagingServiceController::createXmlElementWithParams(
    const std::optional<base::Dictionary>& params) {
    auto element = ZTXmlElement::elementWithName("Parameters");
    if (!params) return element;
    for (const auto& [key, value] : *params) {
        auto parameter = ZTXmlElement::elementWithName("Parameter");
        parameter->addChild(ZTXmlElement::elementWithName("Name", key));
        // Text goes in as it is; a value of another type is written by its description.
        parameter->addChild(ZTXmlElement::elementWithName("Value", value.isText() ? *value.text() : value.description()));
        element->addChild(parameter);
    }
    return element;
}

void ImagingServiceController::addJSessionIdForUri(const net::URL& uri, base::Dictionary& params) {
    // Left out when the store holds no such cookie: a "JSESSIONID=" without a value would name no session.
    if (auto value = tovJSessionID(uri)) params.set("SessionCookie", "JSESSIONID=" + *value);
}

// Builds the data address, describes the load in a parameter dictionary, ties a task to it and
// queues "LoadData". The answer comes back through loadDataTaskUpdate, which finds the load's
// parameters in the task.
void ImagingServiceController::cmdLoadData(const std::shared_ptr<Series>& series,
                                           const std::optional<base::Dictionary>& params,
                                           const std::shared_ptr<ZTGuid>& intoCell) {
    if (!series) return;
    // Hidden while the new data loads; processLoadDataTaskCompletion shows it again after
    // kMetadataDisplayDelay.
    cmdMetaDataDisplay(false);

    base::Dictionary query;
    // In the query a missing UID becomes an empty value, whereas the command's own parameters
    // further down leave missing or empty values out.
    query.set("StudyInstanceUID", series->studyInstanceUID().value_or(""));
    query.set("SeriesInstanceUID", series->seriesInstanceUID().value_or(""));
    if (nonEmpty(series->repositoryName())) query.set("DicomRepository", *series->repositoryName());
    auto server = _session ? _session->server() : nullptr;
    const auto serverURL = server ? server->url() : std::nullopt;
    const auto dataURL = serverURL ? tovURLWithString("/zentile/dicom/data", query, *serverURL)
                                   : tovURLWithString("/zentile/dicom/data", query);
    const std::string uri = dataURL ? dataURL->absoluteString() : std::string();
    const auto question = uri.find('?');

    base::Dictionary parameters;
    // The identifier is the query part alone: an address ending in
    // "data?StudyInstanceUID=1.2&SeriesInstanceUID=3" gives
    // "StudyInstanceUID=1.2&SeriesInstanceUID=3". An address without "?" gives empty text.
    parameters.set("Identifier", question == std::string::npos ? std::string() : uri.substr(question + 1));
    parameters.set("Position", "0");
    parameters.set("Uri", uri);
    parameters.set("Parameters", base::Value(createXmlElementWithParams(params)));
    parameters.set("LoadPresentationState", "1");
    parameters.set("ViewType", "2D");
    // The target goes under a different key depending on whether the server knows reified layouts;
    // the value is the same GUID in both cases.
    if (intoCell) parameters.set(supportsReifiedLayout() ? "CellGuid" : "ViewGuid", intoCell->stringValue());
    if (nonEmpty(series->accessionNumber())) parameters.set("AccessionNumber", *series->accessionNumber());
    if (nonEmpty(series->patientID())) parameters.set("PatientID", *series->patientID());
    if (nonEmpty(series->studyInstanceUID())) parameters.set("StudyInstanceUID", *series->studyInstanceUID());
    if (nonEmpty(series->seriesInstanceUID())) parameters.set("SeriesInstanceUID", *series->seriesInstanceUID());
    if (nonEmpty(series->repositoryName())) parameters.set("DicomRepository", *series->repositoryName());
    if (dataURL) addJSessionIdForUri(*dataURL, parameters);

    // The task manager is created by prepareSession and dropped at disconnect. Outside that span
    // no command is queued, no activity is started and no notification is posted.
    if (!_taskManager) return;
    // The GUID exists once the task does, so the task is created with the parameters first and is
    // then given them again with "TaskGuid" added. Without the second step the task's parameters
    // would differ from those of the queued command.
    auto guid = _taskManager->createTaskWithTarget(shared_from_this(),
                                                   base::Selector(&ImagingServiceController::loadDataTaskUpdate),
                                                   base::Value(parameters));
    parameters.set("TaskGuid", guid->stringValue());
    _taskManager->setParamForTask(*guid, base::Value(parameters));

    // Posted after "TaskGuid" was added, so observers get the complete parameters.
    base::NotificationCenter::defaultCenter()->postNotification(ImagingDataLoadStartedNotification,
                                                                std::make_shared<ParameterDictionary>(parameters),
                                                                parameters);
    // Ended by loadDataTaskUpdate when the task reports Finished, whatever its result.
    startNetworkActivity();
    queueCommand("LoadData", parameters);
}

// Shows a volume by its name in the given cell or view. A missing name is a caller's error and
// throws, while a missing task manager just ends the call.
void ImagingServiceController::cmdSelectVolume(const std::optional<std::string>& volumeName,
                                               const base::Dictionary& params,
                                               const std::shared_ptr<ZTGuid>& intoCell) {
    if (!volumeName) {
        throw base::Exception(base::NSInvalidArgumentException, "Invalid parameter not satisfying: volumeName");
    }
    // The caller's dictionary stays untouched. The name travels twice: as "volumeName" inside the
    // nested parameters and as "VolumeName" in the command itself.
    base::Dictionary copy = params;
    copy.set("volumeName", *volumeName);

    base::Dictionary parameters;
    parameters.set("VolumeName", *volumeName);
    // A slice may be given as text or as a number; the number 12 and the text "12" both send "12".
    if (const auto* start = params.find("startSlice")) parameters.set("StartSlice", start->isText() ? *start->text() : std::to_string(start->integerValue()));
    if (const auto* end = params.find("endSlice")) parameters.set("EndSlice", end->isText() ? *end->text() : std::to_string(end->integerValue()));
    parameters.set("ViewType", "2D");
    parameters.set("Parameters", base::Value(createXmlElementWithParams(copy)));
    if (intoCell) parameters.set(supportsReifiedLayout() ? "CellGuid" : "ViewGuid", intoCell->stringValue());

    if (!_taskManager) return;
    auto guid = _taskManager->createTaskWithTarget(shared_from_this(),
                                                   base::Selector(&ImagingServiceController::selectVolumeTaskUpdate),
                                                   base::Value(parameters));
    // As in cmdLoadData, the task gets its parameters again once its GUID is known.
    parameters.set("TaskGuid", guid->stringValue());
    _taskManager->setParamForTask(*guid, base::Value(parameters));
    // selectVolumeTaskUpdate ends this activity once, at NotStarted or at Finished.
    startNetworkActivity();
    queueCommand("SelectData", parameters);
}

// Shows non-DICOM content. No task follows this command: the activity started here ends when
// ClientDataLoadCompleteNotification reaches selectClientDataDidLoad, so whoever shows the item
// has to post that notification.
void ImagingServiceController::cmdSelectClientData(const std::shared_ptr<NonDicomInstance>& item,
                                                   const std::shared_ptr<ZTGuid>& intoCell) {
    if (!item) return;
    base::Dictionary parameters;
    // The listed values in order; the first missing one ends the list.
    const std::pair<const char*, std::optional<std::string>> values[] = {
        {"ViewType", std::string("ClientView")},
        {"Url", item->loadURL()},
        {"MimeType", item->mimeType()},
        {"StudyInstanceUID", item->folderUUID()},
        {"DicomRepository", item->repositoryName()},
    };
    for (const auto& [key, value] : values) {
        // For example, an item without a MIME type sends "ViewType" and "Url" alone, even if its
        // folder UUID and repository are known.
        if (!value) break;
        parameters.set(key, *value);
    }
    // The key is "CellGuid" here whether or not the server supports reified layouts.
    if (intoCell) parameters.set("CellGuid", intoCell->stringValue());
    startNetworkActivity();
    queueCommand("SelectClientData", parameters);
    base::NotificationCenter::defaultCenter()->postNotification(ClientDataLoadStartedNotification,
                                                                std::make_shared<ParameterDictionary>(parameters),
                                                                parameters);
}

// Asks the server to drop a study. The study list is not changed here; unLoadDataTaskUpdate
// rereads it once the task has completed.
void ImagingServiceController::cmdUnLoadData(const std::shared_ptr<Study>& study) {
    if (!study || !_taskManager) return;
    base::Dictionary parameters;
    parameters.set("StudyInstanceUID", study->studyInstanceUID().value_or(""));
    auto guid = _taskManager->createTaskWithTarget(shared_from_this(),
                                                   base::Selector(&ImagingServiceController::unLoadDataTaskUpdate),
                                                   base::Value(parameters));
    parameters.set("TaskGuid", guid->stringValue());
    _taskManager->setParamForTask(*guid, base::Value(parameters));
    startNetworkActivity();
    queueCommand("UnLoadData", parameters);
}

void ImagingServiceController::cmdUpdateClientViewPositionWithParams(const base::Dictionary& params,
                                                                    const std::shared_ptr<ZTGuid>& forViewGuid) {
    base::Dictionary parameters;
    for (const char* key : {"x0", "y0", "x1", "y1", "ClientIdentifier"}) {
        const auto* value = params.find(key);
        // The first missing or null value ends the list: with "x0" and "y0" but no "x1", those two
        // are sent and "ClientIdentifier" is left out even when given.
        if (!value || value->isNull()) break;
        parameters.set(key, *value);
    }
    if (forViewGuid) parameters.set("ViewGuid", forViewGuid->stringValue());
    queueCommand("UpdateClientViewPosition", parameters);
}

void ImagingServiceController::cmdMetaDataDisplayLevel(const std::string& level) {
    base::Dictionary parameters;
    parameters.set("MetadataLevel", level);
    queueCommand("SetMetadataLevel", parameters);
}

void ImagingServiceController::moveToNextImageStack(bool next, const ZTGuid& guid) {
    base::Dictionary parameters;
    parameters.set("ViewGuid", guid.stringValue());
    queueCommand(next ? "SelectNextImageCollection" : "SelectPreviousImageCollection", parameters);
}

void ImagingServiceController::cmdLogTtfs(float seconds) {
    // "%f" writes six decimals, so 1.5 becomes "1.500000". The largest float has 39 digits before
    // the point, which fits the 64 characters with sign, decimals and terminator.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(seconds));
    base::Dictionary parameters;
    parameters.set("Ttfs", std::string(text));
    parameters.set("ClientType", "iOS");
    queueCommand("LogTtfs", parameters);
}

// Written as application state, not queued as a command like the metadata level.
void ImagingServiceController::cmdMetaDataDisplay(bool display) {
    setAppStatePathWithValue(std::string("/MetadataDisplay"), std::string(display ? "1" : "0"));
}

void ImagingServiceController::cmdRenameApplication(const std::string& name) {
    setAppStatePathWithValue(std::string("/Application"), name);
}

// ---------------------------------------------------------------------------------------------------------------
// Task handlers

void ImagingServiceController::loadDataTaskUpdate(const std::shared_ptr<TOVTask>& task) {
    const auto& data = *task->data();
    // Earlier states just pass through to _currentLoadingTaskState; the result is looked at once
    // the task has finished.
    if (data.state() == TovTaskStateFinished) {
        if (data.result() == TovTaskResultFailed) {
            // A failed load with an extended result is still announced as complete, and the status
            // is set back to "Ready". The alert below appears in either case of failure.
            if (!data.extendedResult().empty()) {
                processLoadDataTaskCompletion(task);
                setAppStatePathWithValue(std::string("/AppStatus"), std::string("Ready"));
            }
            if (auto app = AppServices::applicationDelegate()) {
                app->showModalAlert(base::Bundle::mainBundle()->localizedString("Load Failed"), data.message());
            }
        } else if (data.result() == TovTaskResultComplete) {
            processLoadDataTaskCompletion(task);
            // A host is marked as sharing images once a load has succeeded; a failed load does not
            // change the mark.
            if (collaborationModel() && collaborationModel()->collaboratingType() == CollaboratingTypeHost) {
                collaborationModel()->setCollaborationHostIsSharingImages(true);
            }
        }
        endNetworkActivity();
    }
    _currentLoadingTaskState = data.state();
}

void ImagingServiceController::processLoadDataTaskCompletion(const std::shared_ptr<TOVTask>& task) {
    // While a shared session is being joined or attended, the collaboration info is set: no
    // completion is posted and the metadata display is left alone.
    if (collaborationModel() && collaborationModel()->collaborationInfo()) return;
    // The parameters stored by cmdLoadData, "TaskGuid" included; a task that holds no dictionary
    // is announced with an empty one.
    const base::Dictionary* params = task->param().dictionary();
    base::NotificationCenter::defaultCenter()->postNotification(ImagingDataLoadCompleteNotification, task,
                                                                params ? *params : base::Dictionary{});
    // The delayed block must not keep the controller alive; if it is gone after the delay, nothing
    // happens.
    std::weak_ptr<ImagingServiceController> weak =
        std::static_pointer_cast<ImagingServiceController>(shared_from_this());
    base::DispatchQueue::main()->after(kMetadataDisplayDelay, [weak] {
        if (auto self = weak.lock()) self->cmdMetaDataDisplay(true);
    });
}

void ImagingServiceController::selectVolumeTaskUpdate(const std::shared_ptr<TOVTask>& task) {
    const auto state = task->data()->state();
    // The GUID text identifies the task across its updates. NotStarted ends the activity and
    // stores the key, a second NotStarted finds the key and does nothing, and Finished then
    // removes it without ending again. A task that goes straight to Finished has no key stored and
    // ends its activity there.
    const std::string key = task->guid()->stringValue();
    // One end for the one start: at NotStarted when the task reports it, else at Finished.
    const auto ended = std::find(_selectActivityEnded.begin(), _selectActivityEnded.end(), key);
    if (state == TovTaskStateFinished) {
        // Told at Finished without regard to the result.
        if (auto delegate = this->delegate()) delegate->didSelectvolume();
        if (ended == _selectActivityEnded.end()) {
            endNetworkActivity();
        } else {
            _selectActivityEnded.erase(ended);
        }
    } else if (state == TovTaskStateNotStarted && ended == _selectActivityEnded.end()) {
        endNetworkActivity();
        _selectActivityEnded.push_back(key);
    }
    _currentLoadingTaskState = state;
}

void ImagingServiceController::unLoadDataTaskUpdate(const std::shared_ptr<TOVTask>& task) {
    const auto& data = *task->data();
    if (data.state() == TovTaskStateFinished) {
        if (data.result() == TovTaskResultComplete) {
            // Reread before the delegate is told, so that it finds the study list as it is after
            // the unload.
            updateStudyManager();
            if (auto delegate = this->delegate()) delegate->didUnloadStudy();
        }
        // Ends the activity of cmdUnLoadData for a failed unload too.
        endNetworkActivity();
    }
    _currentLoadingTaskState = data.state();
}

}  // namespace orvix
