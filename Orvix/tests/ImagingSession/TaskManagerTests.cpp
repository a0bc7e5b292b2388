// Server tasks as the client follows them: the data parse, the updates a starter hears, Finished exactly once
// with one acknowledgement, tasks that leave the list unfinished, and tasks this client did not start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/ImagingSession/TOVTask.h"
#include "Orvix/ImagingSession/TOVTaskData.h"
#include "Orvix/ImagingSession/TOVTaskManager.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Exception.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

std::shared_ptr<ZTXmlElement> xml(const std::string& text) { return ZTXmlElement::elementWithXMLString(text); }

// Each row parses a small document and compares the fields with their numeric codes. NotStarted is
// the default 0, and a State text outside the known names gives 5, while an unknown Result gives
// 4.
TEST(TOVTaskDataTest, ParsesEachFieldFromItsElement) {
    struct Case {
        const char* name;
        const char* xml;
        std::uint64_t state;
        std::uint64_t result;
        std::string message;
        float progress;
        float progressEnd;
        bool cancellable;
        bool hasViewGuid;
    };
    // An empty State or Result element counts as absent and gives 0, not the code for an unknown
    // text. Progress that cannot be read as a number falls back to 0, and an unreadable ViewGuid
    // leaves the pointer null instead of failing the parse.
    const std::vector<Case> cases = {
        {"no element children", "<D/>", 0, 0, "", 0, 0, false, false},
        {"finished and failed",
         "<D><State>Finished</State><Result>Failed</Result><Message>No such series</Message></D>", 4, 2,
         "No such series", 0, 0, false, false},
        {"progress with a view",
         "<D><State>FiniteProgress</State><Progress>25</Progress><ProgressEnd>100.5</ProgressEnd>"
         "<Cancellable>True</Cancellable><ViewGuid>0F8FAD5B-D9CB-469F-A165-70867728950E</ViewGuid></D>",
         2, 0, "", 25, 100.5f, true, true},
        {"texts outside the names", "<D><State>Paused</State><Result>Partly</Result></D>", 5, 4, "", 0, 0, false,
         false},
        {"empty state and result, unreadable numbers and guid",
         "<D><State/><Result/><Progress>abc</Progress><ProgressEnd/><ViewGuid>not-a-guid</ViewGuid></D>", 0, 0, "",
         0, 0, false, false},
        {"unknown children are ignored", "<D><Colour>blue</Colour><State>IndefiniteProgress</State></D>", 1, 0, "",
         0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = TOVTaskData::createWithXML(xml(c.xml));
        EXPECT_EQ(data->state(), c.state);
        EXPECT_EQ(data->result(), c.result);
        EXPECT_EQ(data->message(), c.message);
        EXPECT_FLOAT_EQ(data->progress(), c.progress);
        EXPECT_FLOAT_EQ(data->progressEnd(), c.progressEnd);
        EXPECT_EQ(data->cancellable(), c.cancellable);
        EXPECT_EQ(data->viewGuid() != nullptr, c.hasViewGuid);
    }
}

// Parses twice into the same object. The second document names only State, so the message, the
// extended result and the type must fall back to their defaults; values kept from the first parse
// would otherwise be shown as belonging to the finished task.
TEST(TOVTaskDataTest, ALaterParseStartsFromTheDefaults) {
    auto data = TOVTaskData::createWithXML(xml("<D><Message>Loading</Message><ExtendedResult>3 of 4</ExtendedResult>"
                                               "<Type>Load</Type><State>FiniteProgress</State></D>"));
    data->parseXML(xml("<D><State>Finished</State></D>"));
    EXPECT_EQ(data->message(), "");
    EXPECT_EQ(data->extendedResult(), "");
    EXPECT_EQ(data->type(), std::nullopt);
    EXPECT_EQ(data->state(), 4u);
}

// These classes need their inputs from the start: the data comes from createWithXML, and the
// manager takes a framework. Calling create without arguments throws instead of returning a
// half-built object.
TEST(TOVTaskDataTest, PlainInitialisersAreRefused) {
    EXPECT_THROW(TOVTaskData::create(), base::Exception);
    EXPECT_THROW(TOVTask::create(), base::Exception);
    EXPECT_THROW(TOVTaskManager::create(), base::Exception);
}

// Records what a starter hears: the task's state and result at each update.
class Starter : public base::Object {
public:
    // Holds values copied at the moment of the call. Keeping the task pointer instead would let
    // later changes to its data rewrite what the starter heard earlier.
    struct Update {
        std::uint64_t state;
        std::uint64_t result;
        std::string message;
        // Tells whether the parameter handed over in start came back with the task.
        bool hasParam;
    };
    void taskUpdate(const std::shared_ptr<TOVTask>& task) {
        updates.push_back({task->data()->state(), task->data()->result(), task->data()->message(),
                           !task->param().isNull()});
    }
    // Counts updates in state 4, Finished, so a test can tell one final report from a repeated
    // one.
    std::size_t finishedCount() const {
        std::size_t count = 0;
        for (const auto& update : updates) count += update.state == 4 ? 1 : 0;
        return count;
    }
    std::vector<Update> updates;
};

// A framework that never connects: the test writes "/TaskList" and "/TaskData" as the server would, and reads the
// acknowledgements from the client's queue.
class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        framework = ZTFramework::create();
        manager = TOVTaskManager::create(framework, nullptr);
    }
    // Releases the manager before the framework it was created with, then drains the main loop so
    // that work still queued there runs in this test and not in the next one.
    void TearDown() override {
        manager.reset();
        framework.reset();
        drainMainLoop();
    }
    // Drains the main loop after the write, so that what the change has queued there is done
    // before the next line of the test looks at updates or acknowledgements.
    void write(const std::string& path, const std::string& text) {
        framework->state()->setAppStatePathWithValue(path, text);
        drainMainLoop();
    }
    // The slot name is free; the GUID child ties the entry to a task. Listing and data are
    // separate writes, which lets tests choose which of the two the manager sees first.
    void list(const std::string& slot, const ZTGuid& guid) { write("/TaskList/" + slot + "/GUID", guid.stringValue()); }
    // Removes the whole slot and not just its GUID. The task's data lies under another path and
    // stays.
    void unlist(const std::string& slot) {
        framework->state()->stateManager()->remove("/TaskList/" + slot);
        drainMainLoop();
    }
    // Writes one field at a time, and each write is drained on its own. A test that wants several
    // values in one report must therefore write State last.
    void data(const ZTGuid& guid, const std::string& field, const std::string& text) {
        write(TOVTask::dataPathForGuid(guid) + "/" + field, text);
    }
    // Picks the AcknowledgeTask commands out of the queue in their order and returns the task
    // GUIDs. A command without a TaskGuid appears as a dash, so it fails the comparison instead of
    // being passed over.
    std::vector<std::string> acknowledged() const {
        std::vector<std::string> guids;
        for (const auto& command : framework->client()->queuedCommands()) {
            if (command->getChildText("__Type") == "AcknowledgeTask")
                guids.push_back(command->getChildText("TaskGuid").value_or("-"));
        }
        return guids;
    }
    // Starts a task with a parameter that is not null, which the hasParam check relies on, and
    // returns the GUID under which the test then plays the server.
    std::shared_ptr<ZTGuid> start(const std::shared_ptr<Starter>& starter) {
        base::Dictionary param;
        param.set("SeriesInstanceUID", "1.2.3");
        return manager->createTaskWithTarget(starter, base::Selector(&Starter::taskUpdate), base::Value(param));
    }

    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<TOVTaskManager> manager;
};

TEST_F(TaskManagerTest, AStartedTaskIsFollowedToFinishedAndAcknowledgedOnce) {
    auto starter = std::make_shared<Starter>();
    auto guid = start(starter);
    // The data is written before the task is listed. The starter must hear nothing yet, and the
    // listing itself then brings the first update, with state 0.
    data(*guid, "State", "NotStarted");
    EXPECT_TRUE(starter->updates.empty());  // not listed yet

    list("Task", *guid);
    ASSERT_EQ(starter->updates.size(), 1u);
    EXPECT_EQ(starter->updates[0].state, 0u);
    EXPECT_TRUE(starter->updates[0].hasParam);
    // The started task waited as pending until its GUID appeared in the list; being matched takes
    // it out of that count.
    EXPECT_EQ(manager->pendingTaskCount(), 0u);

    data(*guid, "State", "FiniteProgress");
    ASSERT_EQ(starter->updates.back().state, 2u);
    // Message and Result go in before State, because the Finished update is the last one the
    // starter hears. Written afterwards, they would not reach it.
    data(*guid, "Message", "Failed to load");
    data(*guid, "Result", "Failed");
    data(*guid, "State", "Finished");
    EXPECT_EQ(starter->finishedCount(), 1u);
    EXPECT_EQ(starter->updates.back().result, 2u);
    EXPECT_EQ(starter->updates.back().message, "Failed to load");
    EXPECT_EQ(acknowledged(), std::vector<std::string>{guid->stringValue()});

    // Nothing of a finished task is followed, and leaving the list after Finished reports nothing more.
    const auto heard = starter->updates.size();
    // A second Finished after another state tests that the first one ended the following for good:
    // neither the update count nor the single acknowledgement may grow.
    data(*guid, "State", "IndefiniteProgress");
    data(*guid, "State", "Finished");
    unlist("Task");
    EXPECT_EQ(starter->updates.size(), heard);
    EXPECT_EQ(acknowledged().size(), 1u);
    EXPECT_TRUE(manager->createdTasks().empty());
}

TEST_F(TaskManagerTest, ATaskListedAlreadyFinishedIsReportedAndAcknowledgedOnce) {
    auto starter = std::make_shared<Starter>();
    auto guid = start(starter);
    // The final data is in place before the listing, so the manager never sees a change to
    // Finished. It has to read the state when the task is listed, and its one update must carry
    // state 4 with result 1, Complete.
    data(*guid, "Result", "Complete");
    data(*guid, "State", "Finished");
    list("Task", *guid);
    ASSERT_EQ(starter->updates.size(), 1u);
    EXPECT_EQ(starter->updates[0].state, 4u);
    EXPECT_EQ(starter->updates[0].result, 1u);
    EXPECT_EQ(acknowledged().size(), 1u);
}

TEST_F(TaskManagerTest, ATaskThatLeavesTheListUnfinishedIsReportedFinishedWithItsLastResult) {
    auto starter = std::make_shared<Starter>();
    auto guid = start(starter);
    list("Task", *guid);
    data(*guid, "State", "IndefiniteProgress");
    // The server drops the task while it is in state 1. The starter still gets a closing update,
    // with state 4 although no Finished was written and with result 0 because no Result ever came.
    // The task is acknowledged like one that finished normally.
    unlist("Task");
    EXPECT_EQ(starter->finishedCount(), 1u);
    EXPECT_EQ(starter->updates.back().state, 4u);
    EXPECT_EQ(starter->updates.back().result, 0u);
    EXPECT_EQ(acknowledged(), std::vector<std::string>{guid->stringValue()});
    EXPECT_TRUE(manager->createdTasks().empty());
}

TEST_F(TaskManagerTest, ForeignAndBadlyNamedTasksAreFollowedWithoutAStartersHandler) {
    auto first = std::make_shared<Starter>();
    auto second = std::make_shared<Starter>();
    auto a = start(first);
    auto b = start(second);
    auto foreign = ZTGuid::createGuid();
    // Puts four entries in the list with a single tree change: two tasks of this client, one
    // foreign task and one whose GUID cannot be read. One starter's entry must not be reported to
    // the other, and the bad entry must not stop the rest.
    auto batch = xml("<TaskList><A><GUID>" + a->stringValue() + "</GUID></A><B><GUID>" + b->stringValue() +
                     "</GUID></B><C><GUID>" + foreign->stringValue() + "</GUID></C><D><GUID>junk</GUID></D></TaskList>");
    framework->state()->stateManager()->setTree("/TaskList", batch);
    drainMainLoop();
    EXPECT_EQ(first->updates.size(), 1u);
    EXPECT_EQ(second->updates.size(), 1u);
    // Four entries leave three tasks, so the unreadable GUID adds none. The one at index 2 has no
    // parameter, since no starter here supplied one.
    ASSERT_EQ(manager->createdTasks().size(), 3u);
    EXPECT_TRUE(manager->createdTasks()[2]->param().isNull());

    // The foreign task is acknowledged when it finishes although nobody here waits for it, and its
    // end must not reach either starter.
    data(*foreign, "State", "Finished");
    EXPECT_EQ(acknowledged(), std::vector<std::string>{foreign->stringValue()});
    EXPECT_EQ(first->finishedCount() + second->finishedCount(), 0u);
}

}  // namespace
}  // namespace orvixtest::imaging
