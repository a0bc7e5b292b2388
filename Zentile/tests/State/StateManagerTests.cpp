// Batches, listeners, clearing and the state lock of the state manager.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "Zentile/State/ZTXmlState.h"
#include "Zentile/State/ZTXmlStateLock.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "StateTestSupport.h"

using namespace zentile;

namespace {

// These tests drive a ZTXmlStateManager through writes, batches, merges and clears, and compare
// the lines that several recorders put into one shared CallLog, so the order across handlers is
// checked along with the content. Ordinary notifications wait on the main loop, so calls() drains
// it before it takes the log, and taking empties the log for the next expectation. The StateLock
// tests that follow need no fixture: they take lock tokens on one thread and probe from another to
// see when the lock is really free.
class StateManagerTest : public testing::Test {
protected:
    void SetUp() override {
        manager = ZTXmlStateManager::create();
        log = std::make_shared<CallLog>();
        value = Recorder::create("value", log);
        child = Recorder::create("child", log);
        rootValue = Recorder::create("rootValue", log);
        listener = Recorder::create("listener", log);
        // The paths decide who hears what: a write to "/A" reaches value and child, a write to
        // "/B" reaches only child, and rootValue stays silent for both. The expected lists below
        // depend on this.
        manager->addValueChangedHandler("/A", value, Recorder::action());
        manager->addValueChangedHandler("/", rootValue, Recorder::action());
        manager->addChildChangedHandler("/", child, Recorder::action());
        manager->addChangedEvent(Recorder::notice(), listener);
    }
    // The main loop outlives the fixture, so a task left in it would run during a later test's
    // drain.
    void TearDown() override { drainMainLoop(); }
    // Call log->take() directly, without this drain, where a test has to show that handlers ran
    // synchronously.
    Lines calls() {
        drainMainLoop();
        return log->take();
    }

    std::shared_ptr<ZTXmlStateManager> manager;
    std::shared_ptr<CallLog> log;
    std::shared_ptr<Recorder> value, child, rootValue, listener;
};

TEST_F(StateManagerTest, AChangeOutsideABatchIsDispatchedThenListenersAreTold) {
    manager->setValue("/A", "1");
    EXPECT_EQ(calls(), (Lines{"value /A 1 Mod", "child /A 1 Mod", "listener notice"}));
}

TEST_F(StateManagerTest, NestedBatchesDispatchOnceWhenTheOutermostCloses) {
    manager->startChanges();
    manager->setValue("/A", "1");
    manager->startChanges();
    manager->setValue("/B", "2");
    // Closing the inner batch only lowers the depth; even with true it dispatches nothing while
    // the outer one is open.
    manager->finishChanges(true);
    EXPECT_EQ(calls(), Lines{});
    // Repeated writes to one path are not folded. With the "/A" write below there are three
    // records, giving 2 + 1 + 2 handler lines and a single notice.
    EXPECT_EQ(manager->pendingChangeCount(), 2u);
    manager->setValue("/A", "3");
    manager->finishChanges(true);
    EXPECT_EQ(manager->batchDepth(), 0);
    // Records in arrival order; each event carries the text read when it was dispatched (after the whole batch).
    EXPECT_EQ(calls(), (Lines{"value /A 3 Mod", "child /A 3 Mod", "child /B 2 Mod", "value /A 3 Mod",
                              "child /A 3 Mod", "listener notice"}));
}

TEST_F(StateManagerTest, ABatchClosedWithoutNotificationKeepsItsRecordsForTheNextOne) {
    manager->startChanges();
    manager->setValue("/A", "1");
    // Passing false holds back the handlers but not the changed listeners, and the "/A" record
    // stays pending. The next batch that closes with true delivers it ahead of its own "/B".
    manager->finishChanges(false);
    EXPECT_EQ(calls(), Lines{"listener notice"});
    manager->startChanges();
    manager->setValue("/B", "2");
    manager->finishChanges(true);
    EXPECT_EQ(calls(), (Lines{"value /A 1 Mod", "child /A 1 Mod", "child /B 2 Mod", "listener notice"}));
}

TEST_F(StateManagerTest, ABatchWithoutChangesTellsNobody) {
    manager->startChanges();
    manager->setValue("/A", "1");
    manager->finishChanges(true);
    calls();
    manager->startChanges();
    // Writing the text that is already there makes no record, so even a close with true has
    // nothing to dispatch and the listener is not told either.
    manager->setValue("/A", "1");
    manager->finishChanges(true);
    EXPECT_EQ(calls(), Lines{});
}

TEST_F(StateManagerTest, MergeIsOneBatchAndDispatchesWhatWasAppliedWhenItFails) {
    manager->merge(xml("<DiffScript><Diff><Type>Modified</Type><Path>/A/</Path><Value>1</Value></Diff>"
                       "<Diff><Type>Modified</Type><Path>/B/</Path><Value>2</Value></Diff></DiffScript>"));
    EXPECT_EQ(calls(), (Lines{"value /A 1 Mod", "child /A 1 Mod", "child /B 2 Mod", "listener notice"}));

    std::size_t applied = 0;
    // The first entry is applied before the unknown type of the second one throws. There is no
    // rollback: "/A" keeps 5 and its handlers are still called.
    EXPECT_THROW(manager->merge(xml("<DiffScript><Diff><Type>Modified</Type><Path>/A/</Path><Value>5</Value></Diff>"
                                    "<Diff><Type>Bogus</Type><Path>/B/</Path></Diff></DiffScript>"),
                                &applied),
                 base::Exception);
    // The count is written through the pointer even though merge leaves by exception, so a caller
    // can tell how far the script got.
    EXPECT_EQ(applied, 1u);
    // The batch that merge opened must be closed on the failure path too; a depth stuck at 1 would
    // hold back the dispatch of later changes.
    EXPECT_EQ(manager->batchDepth(), 0);
    EXPECT_EQ(manager->getValue("/A"), "5");
    EXPECT_EQ(calls(), (Lines{"value /A 5 Mod", "child /A 5 Mod", "listener notice"}));
}

TEST_F(StateManagerTest, ClearCallsEveryHandlerAtOnceAndLeavesNoRecordBehind) {
    manager->setValue("/A", "1");
    // Empties the log of the lines from the write, so that what follows comes from clear alone.
    calls();
    manager->clear();
    // Synchronously, on this thread, before clear returned.
    EXPECT_EQ(log->take(), (Lines{"value (null) (null) Del", "rootValue / (null) Del", "child (null) (null) Del"}));
    EXPECT_EQ(manager->stringValue(), "");
    EXPECT_EQ(manager->getTree("/", false)->XMLString(), "<ApplicationState />");
    // Unlike the handlers, the changed listener is told through the main loop, so its line appears
    // only after the drain.
    EXPECT_EQ(calls(), Lines{"listener notice"});
    EXPECT_EQ(manager->pendingChangeCount(), 0u);

    // The next batch reports only its own change, not a second deletion of "/".
    manager->startChanges();
    manager->setValue("/B", "2");
    manager->finishChanges(true);
    EXPECT_EQ(calls(), (Lines{"child /B 2 Mod", "listener notice"}));
}

TEST_F(StateManagerTest, ClearNotifyingOnMainThreadClearsAtOnceAndCallsHandlersOnTheMainThread) {
    manager->setValue("/A", "1");
    calls();
    // The main thread is blocked in join and pumps nothing, so the call has to return without
    // waiting for its handlers. That is why the tree is already empty below while the log still
    // has no line.
    std::thread([&] { manager->clearNotifyingOnMainThread(); }).join();
    EXPECT_EQ(manager->getTree("/", false)->XMLString(), "<ApplicationState />");
    EXPECT_EQ(log->size(), 0u);
    drainMainLoop();
    std::vector<std::thread::id> threads;
    {
        // Copied before take(), which clears the thread ids together with the lines.
        std::lock_guard guard(log->lock);
        threads = log->threads;
    }
    EXPECT_EQ(log->take(), (Lines{"value (null) (null) Del", "rootValue / (null) Del", "child (null) (null) Del",
                                  "listener notice"}));
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(manager->pendingChangeCount(), 0u);
}

TEST_F(StateManagerTest, AHandlerExceptionDuringClearIsContained) {
    auto thrower = Recorder::create("thrower", log);
    thrower->setThen([](const ZTValueChangedEventArgs&) { throw base::Exception("NSGenericException", "boom"); });
    // Nothing was ever written to "/Z", yet clear calls this handler as well. The recorder logs
    // its line before it runs the throwing callback, so the call shows in the log.
    manager->addChildChangedHandler("/Z", thrower, Recorder::action());
    EXPECT_NO_THROW(manager->clear());
    EXPECT_EQ(log->take(), (Lines{"value (null) (null) Del", "rootValue / (null) Del", "child (null) (null) Del",
                                  "thrower (null) (null) Del"}));
    EXPECT_EQ(manager->batchDepth(), 0);
}

TEST_F(StateManagerTest, ListenersCanBeRemoved) {
    // notice() builds a new Selector on each call, so removal has to match by an equal selector
    // and target, not by the same selector object.
    manager->removeChangedEvent(Recorder::notice(), listener);
    manager->setValue("/B", "1");
    EXPECT_EQ(calls(), Lines{"child /B 1 Mod"});
}

TEST_F(StateManagerTest, IsPrefix) {
    // The longer path comes first. A prefix must end at a path separator, so "/A" is no prefix of
    // "/AB", and a path does not count as a prefix of itself.
    EXPECT_TRUE(ZTXmlStateManager::isPrefix("/A/B", "/A"));
    EXPECT_FALSE(ZTXmlStateManager::isPrefix("/AB", "/A"));
    EXPECT_FALSE(ZTXmlStateManager::isPrefix("/A", "/A"));
}

// ---- the state lock

// Holds a token on its own thread until told to let go.
class Holder {
public:
    explicit Holder(std::shared_ptr<ZTXmlStateManager> manager) {
        // The thread uses this object's promises, so the destructor has to join it before the
        // members are destroyed.
        _thread = std::thread([this, manager] {
            auto token = manager->acquireLock();
            _held.set_value();
            _release.get_future().wait();
            token->releaseLock();
        });
        // The constructor returns only once the token is held, so a test can rely on the lock
        // being taken from its next line on.
        _held.get_future().wait();
    }
    ~Holder() {
        // Must come before join: the thread sleeps on _release and would otherwise never end.
        release();
        _thread.join();
    }
    void release() {
        // Both a test and the destructor may call this, and a second set_value on a promise
        // throws, so the exchange lets only the first call through.
        if (!_released.exchange(true)) _release.set_value();
    }

private:
    std::promise<void> _held;
    std::promise<void> _release;
    std::atomic<bool> _released{false};
    std::thread _thread;
};

TEST(StateLock, TryAcquireTimesOutWhileAnotherThreadHoldsAToken) {
    auto manager = ZTXmlStateManager::create();
    Holder holder(manager);
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<ZTXmlStateLock> out;
    EXPECT_FALSE(manager->tryAcquireLock(0, out));
    EXPECT_FALSE(out);
    EXPECT_FALSE(manager->tryAcquireLock(0.2, out));
    EXPECT_FALSE(out);
    // The two attempts together must last about the 0.2 seconds asked for; 190 ms leaves a little
    // room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));

    holder.release();
    // release() only signals the holder and does not wait for it, so the long timeout gives that
    // thread time to let go.
    EXPECT_TRUE(manager->tryAcquireLock(30, out));
    ASSERT_TRUE(out);
    out->setValue("/A", "1");
    EXPECT_EQ(out->getValue("/A"), "1");
    out->releaseLock();
}

TEST(StateLock, TokensAreRecursiveAndEachReleasesOnce) {
    auto manager = ZTXmlStateManager::create();
    auto first = manager->acquireLock();
    auto second = manager->acquireLock();
    first->releaseLock();
    // The second release of the same token must do nothing. If it counted, it would undo the hold
    // of the second token and the first probe below would succeed.
    first->releaseLock();
    // The probe needs a thread of its own, because the lock is recursive and an attempt from this
    // thread would succeed. It gives back what it took, so that it leaves the lock as it found it.
    auto tryElsewhere = [&] {
        return std::async(std::launch::async, [&] {
                   std::shared_ptr<ZTXmlStateLock> out;
                   const bool taken = manager->tryAcquireLock(0, out);
                   if (out) out->releaseLock();
                   return taken;
               })
            .get();
    };
    EXPECT_FALSE(tryElsewhere());
    second.reset();  // destruction releases
    EXPECT_TRUE(tryElsewhere());
}

TEST(StateLock, ATokenDroppedOnAnotherThreadStillFreesTheLock) {
    auto manager = ZTXmlStateManager::create();
    auto token = manager->acquireLock();
    // The token is moved, not copied, so the reset drops the last reference on a thread that never
    // acquired the lock. A standard recursive mutex may not be unlocked that way, so the lock
    // cannot simply wrap one.
    std::thread([moved = std::move(token)]() mutable { moved.reset(); }).join();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    std::shared_ptr<ZTXmlStateLock> out;
                    return manager->tryAcquireLock(0, out);
                }).get());
}

TEST(StateLock, AReleasedTokenRefusesToWork) {
    auto manager = ZTXmlStateManager::create();
    auto token = manager->acquireLock();
    EXPECT_EQ(token->version(), manager->state()->version());
    token->releaseLock();
    try {
        // getValue should throw here; ADD_FAILURE is reached only if it returns.
        token->getValue("/A");
        ADD_FAILURE();
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.name(), "InvalidOperationException");
        EXPECT_EQ(exception.reason(), "verifyLocked: The state lock is not acquired");
    }
    try {
        // A spent token cannot be revived by handing it a valid manager and state; the lock has to
        // be acquired anew.
        token->initialize(manager, manager->state());
        ADD_FAILURE();
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.name(), "InvalidOperationException");
    }
}

}  // namespace
