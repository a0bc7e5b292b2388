// The client tree and the server's copy: what difference sends, what merge keeps from being sent back, and the
// locks under a background difference.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Zentile/Events/ZTValueSelector.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/State/ZTXmlState.h"
#include "Zentile/State/ZTXmlStateLock.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "StateTestSupport.h"

using namespace zentile;

namespace {

// What the server's copy lacks of the client tree, whatever the versions say.
bool inStep(ZTApplicationState& state) {
    // Version 0 lies below the version of a new node, which is 1, so no subtree is passed over as
    // unchanged. Surplus on the server's side counts too, since it comes out as Removed entries.
    return XmlDifference::difference(state.copyState(), state.copyServerState(), 0)->children().empty();
}

class ApplicationStateTest : public testing::Test {
protected:
    void SetUp() override {
        state = ZTApplicationState::create();
        log = std::make_shared<CallLog>();
        state->initialize(xml("<ApplicationState><A>1</A><L OrderedChildName=\"I\"><I>a</I></L></ApplicationState>"));
        // Resets the count of changes, but notices already posted to the main loop by the set-up
        // can still arrive and raise it again. A test that reads the count has to drain the loop
        // first.
        state->clearChanges();
    }
    // Runs while state and log still exist, so notices left over from one test are delivered here
    // and not during the next one.
    void TearDown() override { drainMainLoop(); }

    std::shared_ptr<ZTApplicationState> state;
    std::shared_ptr<CallLog> log;
};

TEST_F(ApplicationStateTest, RightAfterInitialisationNothingIsToBeSent) {
    // Initialising has to fill the server's copy along with the client tree. If it filled the
    // client tree alone, the first difference would send the whole content.
    EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");
    EXPECT_TRUE(inStep(*state));
}

TEST_F(ApplicationStateTest, AWriteIsSentOnceAndAdvancesTheServersCopy) {
    state->setAppStatePathWithValue("/A", "2");
    // The trailing slash in "/A/" marks a change of the element's text. The call has a side
    // effect: it moves the server's copy and the threshold forward, which is why the same call two
    // lines below yields an empty script.
    EXPECT_EQ(statetest::entries(state->difference()), (Lines{"Modified /A/ <Value>2</Value>"}));
    EXPECT_TRUE(inStep(*state));
    EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");

    state->setAppStatePathWithValue("/New", "x");
    // Writing to a missing path creates the element, which goes out as one Inserted entry with its
    // content and no trailing slash.
    EXPECT_EQ(statetest::entries(state->difference()), (Lines{"Inserted /New <Value>x</Value>"}));
    EXPECT_TRUE(inStep(*state));
}

TEST_F(ApplicationStateTest, AServerScriptIsNotSentBack) {
    // The script changes a text and appends at #1, the first free position of /L. Both changes
    // must reach the server's copy as well, or the next difference would return them to the
    // server.
    state->merge(xml("<DiffScript><Diff><Type>Modified</Type><Path>/A/</Path><Value>9</Value></Diff>"
                     "<Diff><Type>Inserted</Type><Path>/L/#1</Path><Value>b</Value></Diff></DiffScript>"));
    EXPECT_EQ(state->getValueWithAppStatePath("/L/#1"), "b");
    EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");
    EXPECT_TRUE(inStep(*state));
}

TEST_F(ApplicationStateTest, AWriteDuringAMergeIsSentByTheNextDifference) {
    // This write is still unsent when the script arrives. If the merge marked the whole client
    // tree as known to the server, /Mine would never be sent; if it left /A out of the server's
    // copy, /A would go back as a client change.
    state->setAppStatePathWithValue("/Mine", "1");
    state->merge(xml("<DiffScript><Diff><Type>Modified</Type><Path>/A/</Path><Value>9</Value></Diff></DiffScript>"));
    EXPECT_EQ(statetest::entries(state->difference()), (Lines{"Inserted /Mine <Value>1</Value>"}));
    EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");
}

TEST_F(ApplicationStateTest, AScriptFailingPartWayKeepsBothTreesInStepAndReportsWhatWasApplied) {
    auto handler = Recorder::create("handler", log);
    state->stateManager()->addValueChangedHandler("/B", handler, Recorder::action());
    auto synced = Recorder::create("synchronized", log);
    state->setSynchronized(ZTValueSelector::valueWithTarget(synced, Recorder::notice()));

    // The first entry applies, the second fails because /A has no attribute of that name, and the
    // third is never reached. The expectations below follow from that: /B is set, /C is absent,
    // and the exception still reaches the caller.
    auto failing = xml(
        "<DiffScript><Diff><Type>Modified</Type><Path>/B/</Path><Value>server</Value></Diff>"
        "<Diff><Type>Modified</Type><Path>/A/missing<IsAttribute>true</IsAttribute></Path><Value>1</Value></Diff>"
        "<Diff><Type>Modified</Type><Path>/C/</Path><Value>never</Value></Diff></DiffScript>");
    try {
        state->merge(failing);
        ADD_FAILURE() << "the failure was not reported";
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.reason(), "ApplyDiff: Unable to resolve diff path: /A/missing");
    }
    EXPECT_EQ(state->getValueWithAppStatePath("/B"), "server");
    EXPECT_EQ(state->getValueWithAppStatePath("/C"), std::nullopt);
    // The server's own change is not sent back as the client's.
    EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");
    EXPECT_TRUE(inStep(*state));
    drainMainLoop();
    // Handlers run when the main loop is drained, even though merge threw. The exact list also
    // shows that the synchronized notice is not sent for a script that failed.
    EXPECT_EQ(log->take(), (Lines{"handler /B server Mod"}));
}

TEST_F(ApplicationStateTest, TheProducersFaultIsContainedByTryDifference) {
    state->stateManager()->setTree("/Bad", xml("<Bad><X/><Y/></Bad>"));
    // Sends /Bad while it is still sound, so that the server's copy holds it and its later
    // deletion shows up as a Removed entry.
    state->difference();
    // Two names repeat now: the producer cannot tell which children are ordered.
    auto bad = state->stateManager()->state()->element("/Bad", false);
    bad->addChild(ZTXmlElement::elementWithName("X"));
    bad->addChild(ZTXmlElement::elementWithName("Y"));
    // The nodes were changed directly, past the manager. The stamp lifts the element above the
    // threshold, so that the producer descends into it and meets the two repeated names.
    bad->updateVersion();
    const auto threshold = state->lastVersion();
    const auto server = state->copyServerState()->XMLString();

    EXPECT_THROW(state->difference(), base::Exception);
    EXPECT_EQ(state->tryDifference(), nullptr);
    // Nothing was advanced: what changed is still there to be sent once the tree is sound again.
    EXPECT_EQ(state->lastVersion(), threshold);
    EXPECT_EQ(state->copyServerState()->XMLString(), server);
    state->stateManager()->deleteTree("/Bad");
    auto script = state->tryDifference();
    ASSERT_TRUE(script);
    EXPECT_EQ(statetest::entries(script), (Lines{"Removed /Bad"}));
}

TEST_F(ApplicationStateTest, AScriptThatCannotBeReplayedOnTheServersCopyStillLeavesTheTreesInStep) {
    // Without "OrderedChildName" the list is only inferred from its repeated name: once it shrinks to one item,
    // the "#k" paths of the produced script no longer resolve on the server's copy.
    state->stateManager()->setTree("/P", xml("<P><I>a</I><I>b</I></P>"));
    state->difference();
    auto list = state->stateManager()->state()->element("/P", false);
    list->children().back()->detach();
    list->children().front()->setStringValue("c");
    // Stamping the remaining child is enough, because the stamp also reaches its ancestors and the
    // comparison finds its way down from the root.
    list->children().front()->updateVersion();
    ZTXmlElement::Ref script;
    ASSERT_NO_THROW(script = state->difference());
    EXPECT_FALSE(script->children().empty());
    EXPECT_TRUE(inStep(*state)) << script->XMLString();
    EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");
}

TEST_F(ApplicationStateTest, TheChangedCountFollowsTheListener) {
    // The notices of the set-up's own changes arrive first.
    drainMainLoop();
    state->clearChanges();
    EXPECT_FALSE(state->isChanged());
    state->setAppStatePathWithValue("/A", "2");
    state->setAppStatePathWithValue("/A", "3");
    // The count rises when the notices are delivered, not when the writes are made. Two writes to
    // the same path count as two, and the next difference sets the count back.
    drainMainLoop();
    EXPECT_EQ(state->changedCount(), 2);
    state->difference();
    EXPECT_FALSE(state->isChanged());
}

TEST_F(ApplicationStateTest, ClearingEmptiesBothTrees) {
    auto handler = Recorder::create("handler", log);
    state->stateManager()->addValueChangedHandler("/A", handler, Recorder::action());
    // The clearing runs on another thread and is joined before the checks. Both trees are already
    // empty then, while the handler has not been called: its notice waits for the main loop and
    // carries neither path nor value.
    std::thread([&] { state->clearNotifyingOnMainThread(); }).join();
    EXPECT_EQ(state->copyState()->XMLString(), "<ApplicationState />");
    EXPECT_EQ(state->copyServerState()->XMLString(), "<ApplicationState />");
    EXPECT_EQ(log->size(), 0u);
    drainMainLoop();
    EXPECT_EQ(log->take(), (Lines{"handler (null) (null) Del"}));
    EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");
}

TEST_F(ApplicationStateTest, DifferenceWaitsForATokenHolder) {
    auto token = state->acquireLock();
    std::atomic<bool> released{false};
    std::atomic<bool> differenceDone{false};
    std::atomic<bool> sawReleaseFirst{false};
    // The thread that holds the token can still write through the state itself; the lock does not
    // shut out its own holder.
    state->setAppStatePathWithValue("/A", "2");
    std::thread background([&] {
        state->difference();
        sawReleaseFirst = released.load();
        differenceDone = true;
    });
    // The token holder works on meanwhile.
    token->setValue("/A", "3");
    // Set before the lock is given up. In the opposite order the waiting thread could finish its
    // difference and still read false.
    released = true;
    token->releaseLock();
    background.join();
    EXPECT_TRUE(differenceDone);
    EXPECT_TRUE(sawReleaseFirst);
    // The background difference has sent the outcome of both writes, so nothing is left over.
    EXPECT_EQ(statetest::entries(state->difference()), Lines{});
    EXPECT_TRUE(inStep(*state));
}

TEST_F(ApplicationStateTest, ABackgroundDifferenceBesideMainThreadWritesNeitherDeadlocksNorLosesChanges) {
    std::atomic<bool> stop{false};
    std::atomic<int> differences{0};
    std::thread request([&] {
        while (!stop) {
            auto script = state->tryDifference();
            // A null script would mean that the producer threw, for instance on a tree caught
            // halfway through a write.
            EXPECT_TRUE(script);
            ++differences;
        }
    });
    for (int i = 0; i < 300; ++i) {
        state->setAppStatePathWithValue("/Values/V" + std::to_string(i % 17), std::to_string(i));
        if (i % 10 == 0)
            state->merge(xml("<DiffScript><Diff><Type>Modified</Type><Path>/Server/S" + std::to_string(i % 7) +
                             "/</Path><Value>" + std::to_string(i) + "</Value></Diff></DiffScript>"));
        // No explicit release here: the loop relies on the token giving up the lock when it goes
        // out of scope. The background thread could not go on otherwise.
        if (i % 25 == 0) {
            auto token = state->acquireLock();
            token->setValue("/Locked", std::to_string(i));
        }
        base::RunLoop::main().runOnce();
    }
    // Keeps the main loop turning while it waits, so that notices are still delivered, and gives
    // up after 60 seconds.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return differences.load() > 10; }, 60.0));
    stop = true;
    request.join();
    // Picks up what was written after the last background difference; only then can the two trees
    // be compared.
    state->difference();
    EXPECT_TRUE(inStep(*state));
}

}  // namespace
