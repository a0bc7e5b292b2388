// The imaging session's commands with their parameter sets, and the load, select and unload tasks followed to
// their acknowledgement against the viewer server: handler effects, alerts, notifications and the network
// activity that every request starts and ends once.
#include <gtest/gtest.h>

#include <chrono>

#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/ImagingSession/TOVTask.h"
#include "Orvix/ImagingSession/TOVTaskData.h"
#include "Orvix/ImagingSession/TOVTaskManager.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Views/ZTView.h"
#include "platform/ui/Window.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Clock.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// Without all fields, the accession number is an empty text while patient id and repository are
// not set at all. One case thus covers both ways in which a field can be absent.
std::shared_ptr<Series> series(const std::string& uid, bool allFields) {
    auto s = Series::create();
    s->setStudyInstanceUID(kChestStudy);
    s->setSeriesInstanceUID(uid);
    if (allFields) {
        s->setAccessionNumber(std::string("ACC1"));
        s->setPatientID(std::string("PID1"));
        s->setRepositoryName(std::string("ARCHIVE"));
    } else {
        s->setAccessionNumber(std::string());
    }
    return s;
}

// Notifications of one name, as they were posted.
class NotificationLog {
public:
    // Registers for the name with no particular sender. The callback holds a plain pointer to this
    // log, so the log must stay where it was built, and the destructor has to unregister it before
    // the list goes away. Create it before the action it watches: earlier notifications are not
    // seen.
    explicit NotificationLog(const std::string& name) : _observer(std::make_shared<Observer>()) {
        base::NotificationCenter::defaultCenter()->addObserver(_observer, name, nullptr,
                                                               [this](const base::Notification& n) { posted.push_back(n); });
    }
    ~NotificationLog() { base::NotificationCenter::defaultCenter()->removeObserver(_observer.get()); }
    std::vector<base::Notification> posted;

private:
    std::shared_ptr<Observer> _observer;
};

using ImagingCommandsTest = ImagingSessionTest;

// Each case opens a session of its own with its protocol version and sends one load. The command
// the server recorded is then compared with what the case put in.
TEST_F(ImagingCommandsTest, LoadDataParameterSets) {
    struct Case {
        const char* name;
        const char* protocol;
        bool allFields;
        bool cell;
        bool params;
    };
    const std::vector<Case> cases = {
        {"series fields present, reified layouts", "4.1.0", true, true, true},
        {"series fields empty, no cell", "4.1.0", false, false, false},
        {"protocol 2.3 names the view", "2.3.0", true, true, false},
    };
    // The server's record keeps growing over the cases, so the expected number is a running total
    // and the command of the current case is the last one.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = connected(c.protocol);
        auto cell = ZTGuid::createGuid();
        std::optional<base::Dictionary> params;
        if (c.params) params = base::Dictionary{{"Preset", "Lung"}};
        NotificationLog started(ImagingDataLoadStartedNotification);
        controller->cmdLoadData(series(kLungSeries, c.allFields), params, c.cell ? cell : nullptr);
        // Checked without pumping: the start has to be announced before cmdLoadData returns.
        ASSERT_EQ(started.posted.size(), 1u);
        auto loads = waitForCommands("LoadData", ++sent);
        ASSERT_EQ(loads.size(), sent);
        auto load = loads.back();
        // The guid in the notification is the one the server gets, which is how a load is matched
        // with its task later.
        EXPECT_EQ(load->getChildText("TaskGuid"), started.posted[0].userInfo["TaskGuid"].text());
        EXPECT_EQ(load->getChildText("Position"), "0");
        EXPECT_EQ(load->getChildText("LoadPresentationState"), "1");
        EXPECT_EQ(load->getChildText("ViewType"), "2D");
        EXPECT_EQ(load->getChildText("StudyInstanceUID"), kChestStudy);
        EXPECT_EQ(load->getChildText("SeriesInstanceUID"), kLungSeries);
        // A field that is empty or not set is left out of the command altogether, not sent as an
        // empty element.
        EXPECT_EQ(load->getChildText("AccessionNumber").has_value(), c.allFields);
        EXPECT_EQ(load->getChildText("PatientID").has_value(), c.allFields);
        EXPECT_EQ(load->getChildText("DicomRepository").has_value(), c.allFields);
        const std::string uri = load->getChildText("Uri").value_or("");
        // rfind with position 0 looks only at the start of the text, so this is a test for the
        // prefix.
        EXPECT_EQ(uri.rfind(server->baseURL() + "/zentile/dicom/data?", 0), 0u) << uri;
        EXPECT_EQ(uri.find("DicomRepository") != std::string::npos, c.allFields) << uri;
        // The identifier is the query alone: for a Uri ending in "data?a=1" it would be "a=1". The
        // prefix check above makes sure that there is a question mark.
        EXPECT_EQ(load->getChildText("Identifier"), uri.substr(uri.find('?') + 1));
        // The protocol decides under which name the target travels: 4.1.0 sends the guid as
        // CellGuid, 2.3.0 as ViewGuid. A case without a cell sends neither.
        const bool reified = std::string(c.protocol) != "2.3.0";
        EXPECT_EQ(load->getChildText("CellGuid").has_value(), c.cell && reified);
        EXPECT_EQ(load->getChildText("ViewGuid").has_value(), c.cell && !reified);
        auto parameters = load->childForName("Parameters");
        // The Parameters element is there even when no parameters were given; it is then empty.
        ASSERT_TRUE(parameters);
        EXPECT_EQ(parameters->elementsForName("Parameter").size(), c.params ? 1u : 0u);
        if (c.params) {
            EXPECT_EQ(parameters->getText("Parameter/Name"), "Preset");
        }
        // The signed-in session's cookie, when the store holds one; never an empty one.
        if (auto cookie = load->getChildText("SessionCookie")) {
            // Eleven characters would be the bare name with its equals sign, so a real cookie has
            // to be longer.
            EXPECT_GT(cookie->size(), std::string("JSESSIONID=").size());
        }
        // Lets the load finish before the next case opens its session, and shows that its activity
        // was ended.
        EXPECT_TRUE(pumpUntil([&] { return controller->networkActivityCount() == 0; }));
    }
}

// All commands are sent first and then looked up by type, so their order among each other is not
// tested.
TEST_F(ImagingCommandsTest, TheOtherCommandsCarryExactlyTheirParameters) {
    auto controller = connected();
    auto guid = ZTGuid::createGuid();

    auto item = NonDicomInstance::create();
    item->setLoadURL(std::string("http://example.org/report.pdf"));
    item->setFolderUUID(std::string("folder-1"));  // the mime type in between is missing
    controller->cmdSelectClientData(item, guid);
    // Three parameters go in, but the expected command keeps only x0 and adds the guid as
    // ViewGuid; x1 and ClientIdentifier must not reach the server.
    controller->cmdUpdateClientViewPositionWithParams({{"x0", "1"}, {"x1", "3"}, {"ClientIdentifier", "c"}}, guid);
    // The number is sent with six decimals, so 2.5 arrives as "2.500000".
    controller->cmdLogTtfs(2.5f);
    // The flag gives the direction: false asks for the previous collection, true for the next.
    controller->moveToNextImageStack(false, *guid);
    controller->moveToNextImageStack(true, *guid);
    controller->setCurrentMetadataDisplay(2);

    struct Expectation {
        const char* type;
        std::vector<std::pair<std::string, std::string>> children;
    };
    const std::vector<Expectation> expected = {
        {"SelectClientData", {{"ViewType", "ClientView"}, {"Url", "http://example.org/report.pdf"}, {"CellGuid", guid->stringValue()}}},
        {"UpdateClientViewPosition", {{"x0", "1"}, {"ViewGuid", guid->stringValue()}}},
        {"LogTtfs", {{"Ttfs", "2.500000"}, {"ClientType", "iOS"}}},
        {"SelectPreviousImageCollection", {{"ViewGuid", guid->stringValue()}}},
        {"SelectNextImageCollection", {{"ViewGuid", guid->stringValue()}}},
        {"SetMetadataLevel", {{"MetadataLevel", "Full"}}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.type);
        auto commands = waitForCommands(e.type);
        if (std::string(e.type) == "SetMetadataLevel") {
            // The metadata listener may have sent the session's own level once as well, when "/Metadata" first
            // arrived: the level set here is the last one, and no third is sent.
            auto levelOf = [](const std::shared_ptr<ZTXmlElement>& command) {
                return command->getChildText("MetadataLevel").value_or("");
            };
            // The wait above ends with the first level command, which may be the session's own.
            // The record is therefore read again until the last command carries the level set
            // here.
            ASSERT_TRUE(pumpUntil([&] {
                commands = commandsOfType(controlXml(*server, "/_control/batches"), e.type);
                return !commands.empty() && levelOf(commands.back()) == "Full";
            }));
            ASSERT_LE(commands.size(), 2u);
        } else {
            ASSERT_EQ(commands.size(), 1u);
        }
        std::vector<std::pair<std::string, std::string>> children;
        for (const auto& child : commands.back()->children()) {
            // The type has already been matched, and the sequence is not one of the command's
            // parameters.
            if (child->name() == "__Type" || child->name() == "sequence") continue;
            children.emplace_back(child->name(), child->stringValue().value_or(""));
        }
        // Both lists are sorted, so the order of the children is free, but a missing, additional
        // or doubled child makes the comparison fail.
        std::sort(children.begin(), children.end());
        auto want = e.children;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(children, want);
    }
    // The client data's activity ends when the viewer has laid the item out.
    EXPECT_EQ(controller->networkActivityCount(), 1);
    base::NotificationCenter::defaultCenter()->postNotification(ClientDataLoadCompleteNotification, item);
    EXPECT_EQ(controller->networkActivityCount(), 0);
}

// The release stored in the user defaults decides how a level is passed on. It is changed while
// the same controller lives on, so it has to be looked up at each call and not kept from the
// connection.
TEST_F(ImagingCommandsTest, MetadataLevelsBeforeAndFromRelease3_1) {
    base::UserDefaults::standardUserDefaults()->setObject(base::Value("3.0.0"), UserDefaultStoredMostRecentServer);
    auto controller = connected("3.0.0");
    controller->setCurrentMetadataDisplay(2);
    // Locations are written into "/Metadata" and reach the server; no level command is sent.
    ASSERT_TRUE(pumpUntil([&] {
        auto state = controlXml(*server, "/_control/state?session=" + sessionKey());
        if (!state) return false;
        // The first entry with the key Modality decides; until it has arrived with the new
        // location, the wait goes on.
        for (const auto& item : state->childForName("Metadata")->elementsForName("Metadatum"))
            if (item->getChildText("Key") == std::optional<std::string>("Modality"))
                return item->getChildText("Location") == std::optional<std::string>("3");
        return false;
    }));
    // Proves an absence without waiting for a timeout: commands are recorded in the order
    // received, so once the marker is there, a level command queued before it would be there too.
    controller->queueCommand("Marker", std::nullopt);
    waitForCommands("Marker");
    EXPECT_TRUE(commandsOfType(controlXml(*server, "/_control/batches"), "SetMetadataLevel").empty());

    base::UserDefaults::standardUserDefaults()->setObject(base::Value("3.1.0"), UserDefaultStoredMostRecentServer);
    controller->setCurrentMetadataDisplay(0);
    auto levels = waitForCommands("SetMetadataLevel");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0]->getChildText("MetadataLevel"), "Off");
}

// Follows one series through its whole life: load, acknowledgement, listing in the study manager,
// selection into a cell and unloading. Each part builds on the state the one before has left on
// the server.
TEST_F(ImagingCommandsTest, ALoadIsFollowedToItsAcknowledgementAndItsStackSelected) {
    auto controller = connected();
    // The test posts the layout notification itself, then waits until the service reports that it
    // can load.
    base::NotificationCenter::defaultCenter()->postNotification(LayoutManagerUpdatedLayoutNotification);
    ASSERT_TRUE(pumpUntil([&] { return controller->imagingServiceReadyToLoad(); }));
    NotificationLog completed(ImagingDataLoadCompleteNotification);
    NotificationLog studies(StudyManagerUpdateCompletedNotification);
    // Takes the guid of a cell that exists in the session's layout; the same cell is used again
    // for the selection.
    auto cell = controller->framework()->state()->getValueWithAppStatePath("/Layout/ImageCellList/ImageCell/CellGuid");
    ASSERT_TRUE(cell);
    controller->cmdLoadData(series(kAxialSeries, false), std::nullopt, ZTGuid::guidWithString(*cell));
    // Both answers are accepted: the load is still under way, or its task already stands at 4, the
    // state of the finished task below.
    EXPECT_TRUE(controller->isAppInLoadingState() || controller->currentLoadingTaskState() == 4);

    ASSERT_TRUE(pumpUntil([&] { return !completed.posted.empty(); }));
    // The clock starts when the wait has noticed the notification, a little after it was posted,
    // so the measured time can come out shorter than the real delay. The check below therefore
    // asks only for a minimum of 0.4 seconds.
    const auto doneAt = std::chrono::steady_clock::now();
    auto task = std::dynamic_pointer_cast<TOVTask>(completed.posted[0].object);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->data()->state(), 4u);
    EXPECT_EQ(task->data()->result(), 1u);
    EXPECT_EQ(completed.posted[0].userInfo["TaskGuid"].text(), task->guid()->stringValue());
    EXPECT_EQ(controller->currentLoadingTaskState(), 4u);
    // The display is still "0" directly after the completion and becomes "1" only later; the two
    // checks together show the delay.
    EXPECT_EQ(controller->framework()->state()->getValueWithAppStatePath("/MetadataDisplay"), "0");
    ASSERT_TRUE(pumpUntil([&] {
        return controller->framework()->state()->getValueWithAppStatePath("/MetadataDisplay") == "1";
    }));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - doneAt).count(), 0.4);

    auto acks = waitForCommands("AcknowledgeTask");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0]->getChildText("TaskGuid"), task->guid()->stringValue());
    // The server drops the task from its list after the acknowledgement. The completion must still
    // have been posted just once after that change.
    ASSERT_TRUE(pumpUntil([&] { return !serverValue("TaskList/GUID-" + task->guid()->stringValue() + "/GUID"); }));
    EXPECT_EQ(completed.posted.size(), 1u);
    EXPECT_EQ(controller->networkActivityCount(), 0);

    // The study manager lists the series' stacks; the second one is selected into the cell.
    ASSERT_TRUE(pumpUntil([&] {
        return controller->studyManager() && controller->studyManager()->volumesForSeriesUID(kAxialSeries);
    }));
    EXPECT_FALSE(studies.posted.empty());
    auto volumes = controller->studyManager()->volumesForSeriesUID(kAxialSeries);
    ASSERT_EQ(volumes->size(), 2u);
    // The second stack is taken, so the selection cannot be confused with the first one in the
    // list.
    auto stack = volumes->at(1);
    // The slices run from 0 to the depth of the stack; the depth has to come back below as the
    // command's EndSlice.
    base::Dictionary select{{"startSlice", "0"},
                            {"endSlice", std::to_string(stack->depth())},
                            {"SeriesInstanceUID", kAxialSeries}};
    // The cell's view, as the viewer shows it: a framework view named "/Single2DView".
    struct Pictures : base::Object {
        void updated(const base::Value&) { ++count; }
        int count = 0;
    };
    auto pictures = std::make_shared<Pictures>();
    auto window = ui::Window::create({0, 0, 256, 256});
    window->setHidden(false);
    auto view = ZTView::create(controller->framework(), ui::Rect{0, 0, 256, 256});
    // Subscribed before the view gets its name, so that the first picture is counted.
    view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
    window->addSubview(view);
    view->setViewName(std::string("/Single2DView"));
    ASSERT_TRUE(pumpUntil([&] { return pictures->count > 0; }));  // black until a stack is shown
    // Pictures already arrive without a stack. Only a count above this one shows that the
    // selection led to a new picture.
    const int before = pictures->count;
    controller->cmdSelectVolume(stack->volumeName(), select, ZTGuid::guidWithString(*cell));
    ASSERT_TRUE(pumpUntil([&] { return delegates[0]->selected == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return pictures->count > before; }));
    // The list of views may not be there yet, which counts as not ready. The stack may turn up in
    // any of the views.
    EXPECT_TRUE(pumpUntil([&] {
        auto stacks = controller->framework()->state()->stateManager()->getTree("/ViewList", false);
        if (!stacks) return false;
        for (const auto& entry : stacks->children())
            if (entry->getChildText("SelectedImageStack") == stack->volumeName()) return true;
        return false;
    }));
    auto selects = waitForCommands("SelectData");
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0]->getChildText("VolumeName"), stack->volumeName());
    EXPECT_EQ(selects[0]->getChildText("EndSlice"), std::to_string(stack->depth()));
    EXPECT_EQ(selects[0]->getText("Parameters/Parameter/Name").has_value(), true);
    EXPECT_EQ(controller->networkActivityCount(), 0);
    // The total so far: one acknowledgement for the load and one for the selection.
    EXPECT_EQ(waitForCommands("AcknowledgeTask", 2).size(), 2u);
    // A selection without a volume name is refused with an exception.
    EXPECT_THROW(controller->cmdSelectVolume(std::nullopt, select, nullptr), base::Exception);
    view->removeFromSuperview();

    // Unloading the study rebuilds the study manager without it.
    auto study = Study::create();
    study->setStudyInstanceUID(kChestStudy);
    controller->cmdUnLoadData(study);
    ASSERT_TRUE(pumpUntil([&] { return delegates[0]->unloaded == 1; }));
    // Holds in both cases: there is no study manager any more, or it no longer knows the series.
    EXPECT_FALSE(controller->studyManager() && controller->studyManager()->volumesForSeriesUID(kAxialSeries));
    EXPECT_EQ(controller->networkActivityCount(), 0);
    // Every start was matched by one end: the navigation bar went off and on in pairs.
    const auto& bar = delegates[0]->navigationBar;
    // Compares the totals of the two values, not their order.
    EXPECT_EQ(std::count(bar.begin(), bar.end(), false), std::count(bar.begin(), bar.end(), true));
}

// One session runs through all the cases. The server is told beforehand how the next task is to
// end, and the test checks what the user sees and what is posted.
TEST_F(ImagingCommandsTest, ScriptedTaskOutcomes) {
    struct Case {
        const char* name;
        const char* script;  // the query of /_control/viewer
        bool alert;
        bool completion;
        const char* appStatus;
    };
    // An alert and a completion do not exclude each other: a failure with an extended result gives
    // both, a plain failure only the alert, and an unfinished task neither. A null status means
    // that the status is not checked.
    const std::vector<Case> cases = {
        {"failed", "result=Failed&message=Broken%20volume", true, false, nullptr},
        {"failed with an extended result", "result=Failed&message=Partly&extendedResult=1%20of%202", true, true, "Ready"},
        {"unfinished", "unfinished=true", false, false, nullptr},
    };
    auto controller = connected();
    std::size_t loads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The alerts are counted per case, as are the completions, whose log lives only for one
        // round. The acknowledgements are counted over all cases.
        app->clearCalls();
        NotificationLog completed(ImagingDataLoadCompleteNotification);
        auto answer = server->control("POST", "/_control/viewer?session=" + sessionKey() + "&stepMs=10&" + c.script,
                                      {}, "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
        controller->cmdLoadData(series(kLungSeries, false), std::nullopt, nullptr);
        ++loads;
        // Finished (or gone from the list) once, acknowledged once.
        ASSERT_EQ(waitForCommands("AcknowledgeTask", loads).size(), loads);
        ASSERT_TRUE(pumpUntil([&] { return controller->networkActivityCount() == 0; }));
        // Needed for the cases that expect nothing: an alert or notification still in the queue
        // would otherwise be missed.
        drainMainLoop();
        EXPECT_EQ(controller->currentLoadingTaskState(), 4u);
        const auto alerts = app->callsNamed("showModalAlert");
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts[0].arguments["title"].textValue(), "Load Failed");
            // The script holds the message in URL encoding, so "Broken%20volume" has to appear as
            // "Broken volume".
            EXPECT_EQ(alerts[0].arguments["message"].textValue(), std::string(c.script).find("Partly") != std::string::npos ? "Partly" : "Broken volume");
        }
        EXPECT_EQ(completed.posted.size(), c.completion ? 1u : 0u);
        if (c.appStatus) {
            EXPECT_TRUE(pumpUntil([&] { return controller->appStatus() == std::optional<std::string>(c.appStatus); }));
        }
    }

    // A task no client started is followed and acknowledged all the same, and starts no activity here.
    auto foreign = server->control("POST", "/_control/viewer?session=" + sessionKey() + "&stepMs=10&foreign=true", {},
                                   "text/plain");
    ASSERT_EQ(foreign.status, 200) << foreign.body;
    auto started = ZTXmlElement::elementWithXMLString(foreign.body);
    const std::string guid = started->attributeForName("task")->stringValue().value_or("");
    // Searches for this guid, because the record already holds the acknowledgements of the loads
    // above.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& ack : commandsOfType(controlXml(*server, "/_control/batches"), "AcknowledgeTask"))
            if (ack->getChildText("TaskGuid") == std::optional<std::string>(guid)) return true;
        return false;
    }));
    EXPECT_EQ(controller->networkActivityCount(), 0);
    // The calls were last cleared before the unfinished case, which expects no alert either, so
    // the list has to be empty as a whole.
    EXPECT_TRUE(app->callsNamed("showModalAlert").empty());
}

}  // namespace
}  // namespace orvixtest::imaging
