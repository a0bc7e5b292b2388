/*
 * Pins down how events reach subscribers through the plain, named and multipart publishers. A
 * subscription is a weakly held target with a selector. Firing at once calls a snapshot of the
 * subscriptions on the calling thread, while firing on the main thread posts calls that own their
 * target and argument until they have run. Recorders log each call with its argument and thread,
 * and the tests compare that log, pumping the main loop first where calls were queued. Entries can
 * outlive their targets, so return values and counts speak of entries, not of living objects.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Zentile/Log/ZTLog.h"
#include "EventTestSupport.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Events/ZTMultipartEventPublisher.h"
#include "Zentile/Events/ZTNamedEventPublisher.h"
#include "platform/base/RunLoop.h"
#include "support/LogCapture.h"

using namespace zentile;

namespace {

using base::Selector;
using base::Value;

// Marks the thread whose handler is already firing the other publisher, which ends the mutual
// recursion after one step. It must be per thread: a flag shared by both would make the second
// thread's outer handler return early and the two would not meet.
thread_local bool t_firingTheOther = false;

class EventPublisherTest : public ::testing::Test {
protected:
    // Runs calls still queued at the end of a test, so that they do not turn up in the next one.
    void TearDown() override { drainMainLoop(); }
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
};

// The pair of target and selector identifies a subscription, so a repeated pair is refused with
// false and called once, while a change in either half makes a second entry. Calls follow the
// order of subscription, not that of the targets.
TEST_F(EventPublisherTest, SubscriptionIsPerTargetAndSelector) {
    struct Case {
        const char* name;
        // subscriptions as (recorder index, selector); the expected add results, and the calls of one firing
        std::vector<std::pair<int, Selector>> subscriptions;
        std::vector<bool> added;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"same target and selector twice", {{0, kOnEvent}, {0, kOnEvent}}, {true, false}, {"a"}},
        {"same target, two selectors", {{0, kOnEvent}, {0, kOnOther}}, {true, true}, {"a", "a.other"}},
        {"two targets, one selector", {{1, kOnEvent}, {0, kOnEvent}}, {true, true}, {"b", "a"}},
        {"order is subscription order", {{0, kOnOther}, {1, kOnEvent}, {0, kOnEvent}}, {true, true, true},
         {"a.other", "b", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto calls = std::make_shared<CallLog>();
        std::shared_ptr<Recorder> recorders[] = {Recorder::create("a", calls), Recorder::create("b", calls)};
        auto publisher = ZTEventPublisher::eventPublisher();
        for (std::size_t i = 0; i < c.subscriptions.size(); ++i) {
            auto [who, selector] = c.subscriptions[i];
            EXPECT_EQ(publisher->addSubscriber(recorders[who], selector), c.added[i]) << i;
        }
        EXPECT_TRUE(publisher->fireEvent(Value("x")));
        EXPECT_EQ(calls->names(), c.calls);
        // The count is of events that have entries, not of subscriptions: it is 1 here even for
        // the case with three.
        EXPECT_EQ(publisher->count(), 1u);
    }
}

// The gone recorder leaves its entry behind, so firing "e" returns true though no handler runs. A
// caller cannot take true as proof of delivery.
TEST_F(EventPublisherTest, FiringReportsWhetherTheEventHasEntriesNotWhetherAnyoneWasCalled) {
    auto publisher = ZTEventPublisher::eventPublisher();
    EXPECT_FALSE(publisher->fireEvent(Value("nobody")));
    EXPECT_FALSE(publisher->fireEventOnMainThread(Value("nobody")));
    EXPECT_EQ(publisher->count(), 0u);

    auto named = ZTNamedEventPublisher::publisher();
    {
        auto gone = Recorder::create("gone", log);
        named->addSubscriber("e", gone, kOnEvent);
    }
    EXPECT_TRUE(named->fireEvent("e", Value(1)));
    EXPECT_TRUE(named->fireEventOnMainThread("e", Value(1)));
    drainMainLoop();
    EXPECT_EQ(log->size(), 0u);
    EXPECT_TRUE(named->subscriberExists("e"));
    EXPECT_EQ(named->count(), 1u);

    // A live target elsewhere is not touched; only the gone entries go.
    auto live = Recorder::create("live", log);
    named->addSubscriber("f", live, kOnEvent);
    // Null stands for entries whose target no longer exists. "e" loses its one entry and with it
    // its name, so the count falls from 2 to 1.
    named->removeSubscribersForTarget(nullptr);
    EXPECT_FALSE(named->subscriberExists("e"));
    EXPECT_TRUE(named->subscriberExists("f"));
    EXPECT_EQ(named->count(), 1u);
    EXPECT_FALSE(named->fireEvent("e", Value(1)));
}

// Unlike ZTValueSelector, which refuses such a target with an exception, a publisher accepts the
// subscription and passes over it when firing.
TEST_F(EventPublisherTest, TargetsThatDoNotImplementTheSelectorAreSkipped) {
    auto publisher = ZTEventPublisher::eventPublisher();
    auto bystander = Bystander::create();
    auto recorder = Recorder::create("r", log);
    EXPECT_TRUE(publisher->addSubscriber(bystander, kOnEvent));
    EXPECT_TRUE(publisher->addSubscriber(recorder, kOnEvent));
    EXPECT_TRUE(publisher->fireEvent(Value(3)));
    EXPECT_EQ(log->names(), std::vector<std::string>{"r"});
}

TEST_F(EventPublisherTest, ArgumentsReachEachKindOfSelector) {
    auto publisher = ZTEventPublisher::eventPublisher();
    auto r = Recorder::create("r", log);
    publisher->addSubscriber(r, kOnEvent);
    publisher->addSubscriber(r, kOnNoArgument);
    publisher->addSubscriber(r, kOnArgs);
    auto args = ZTEventArgs::create();
    publisher->fireEvent(Value(args));
    publisher->fireEvent(Value("text"));  // not an EventArgs: the typed handler gets nullptr
    auto calls = log->calls();
    // Two firings of three subscriptions each: indexes 0 to 2 belong to the EventArgs and 3 to 5
    // to the text, so 5 is the typed handler's second call.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].argument.object(), args);
    EXPECT_EQ(calls[1].who, "r.none");
    EXPECT_EQ(calls[2].argument.object(), args);
    EXPECT_EQ(calls[3].argument, Value("text"));
    // A null pointer may be logged either as a null value or as an object value holding nothing,
    // and both are accepted.
    EXPECT_TRUE(calls[5].argument.isObject() || calls[5].argument.isNull());
    EXPECT_EQ(calls[5].argument.object(), nullptr);
}

TEST_F(EventPublisherTest, ChangesDuringAnAtOnceFiringTakeEffectFromTheNextFiring) {
    auto publisher = ZTEventPublisher::eventPublisher();
    auto selfRemoving = Recorder::create("self", log);
    auto adder = Recorder::create("adder", log);
    auto late = Recorder::create("late", log);
    auto removedByOther = Recorder::create("victim", log);

    // The removal succeeds at once, even in the middle of a firing, because the firing walks its
    // own copy of the list.
    selfRemoving->hook = [&](Recorder& me) { EXPECT_TRUE(publisher->removeSubscriber(&me, kOnHook)); };
    adder->hook = [&](Recorder&) {
        publisher->addSubscriber(late, kOnEvent);
        publisher->removeSubscriber(removedByOther.get(), kOnEvent);
    };
    publisher->addSubscriber(selfRemoving, kOnHook);
    publisher->addSubscriber(adder, kOnHook);
    publisher->addSubscriber(removedByOther, kOnEvent);

    publisher->fireEvent(Value(1));
    // The snapshot still holds the victim; the newcomer waits for the next firing.
    EXPECT_EQ(log->names(), (std::vector<std::string>{"self", "adder", "victim"}));

    // The adder's hook runs again here, but now its add is a duplicate and its removal finds
    // nothing. The list therefore stays at adder and late, and each is called once.
    publisher->fireEvent(Value(2));
    EXPECT_EQ(log->names(), (std::vector<std::string>{"self", "adder", "victim", "adder", "late"}));
}

TEST_F(EventPublisherTest, AHandlerMayFireItsOwnPublisherOnItsThread) {
    auto publisher = ZTEventPublisher::eventPublisher();
    auto r = Recorder::create("r", log);
    int depth = 0;
    r->hook = [&](Recorder&) {
        // The depth is raised before the test, so the firings with 0, 1 and 2 each log one call
        // and the third stops the recursion. A non-recursive lock held during the handlers would
        // hang at the first inner firing.
        if (++depth < 3) publisher->fireEvent(Value(depth));
    };
    publisher->addSubscriber(r, kOnHook);
    publisher->fireEvent(Value(0));
    EXPECT_EQ(log->size(), 3u);
}

TEST_F(EventPublisherTest, HandlersRunWithoutThePublishersLock) {
    // Two publishers fired from two threads, each handler firing the other publisher once both handlers run:
    // were a publisher's lock held while its handlers run, each thread would wait for the other's for ever.
    struct Shared {
        std::shared_ptr<ZTEventPublisher> first = ZTEventPublisher::eventPublisher();
        std::shared_ptr<ZTEventPublisher> second = ZTEventPublisher::eventPublisher();
        std::mutex lock;
        std::condition_variable changed;
        int inside = 0;
        int finished = 0;
        // Holds each thread inside its handler until both have arrived, so that each is in the
        // middle of one publisher's firing when it fires the other. The time limit keeps a missing
        // partner from blocking the wait for good.
        void meetTheOther() {
            std::unique_lock guard(lock);
            ++inside;
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(20), [this] { return inside >= 2; });
        }
        void finish() {
            std::lock_guard guard(lock);
            ++finished;
            changed.notify_all();
        }
    };
    // Shared ownership, because the detached threads may still be using this state after a failed
    // assertion has ended the test body.
    auto shared = std::make_shared<Shared>();
    auto onFirst = Recorder::create("first", log);
    auto onSecond = Recorder::create("second", log);
    auto fireTheOther = [](const std::shared_ptr<ZTEventPublisher>& other, Shared& state) {
        if (t_firingTheOther) return;  // the inner firing on this thread
        t_firingTheOther = true;
        state.meetTheOther();
        other->fireEvent(Value(1));
        t_firingTheOther = false;
    };
    onFirst->hook = [shared, fireTheOther](Recorder&) { fireTheOther(shared->second, *shared); };
    onSecond->hook = [shared, fireTheOther](Recorder&) { fireTheOther(shared->first, *shared); };
    shared->first->addSubscriber(onFirst, kOnHook);
    shared->second->addSubscriber(onSecond, kOnHook);
    // Detached: should they deadlock, the test fails instead of hanging in a join.
    std::thread([shared] { shared->first->fireEvent(Value(0)); shared->finish(); }).detach();
    std::thread([shared] { shared->second->fireEvent(Value(0)); shared->finish(); }).detach();
    std::unique_lock guard(shared->lock);
    ASSERT_TRUE(shared->changed.wait_for(guard, std::chrono::seconds(20), [&] { return shared->finished == 2; }));
    // Each thread logs two calls: the outer handler on its own publisher and the inner one on the
    // other, which returns early but is logged all the same.
    EXPECT_EQ(log->size(), 4u);
}

TEST_F(EventPublisherTest, AtOnceFiringRunsOnTheCallingThread) {
    auto publisher = ZTEventPublisher::eventPublisher();
    auto r = Recorder::create("r", log);
    publisher->addSubscriber(r, kOnEvent);
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        publisher->fireEvent(Value(1));
    }).join();
    // The main loop has not been pumped, so a call logged by now must have run directly in the
    // worker.
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->calls()[0].thread, worker);
}

TEST_F(EventPublisherTest, QueuedCallsRunOnTheMainThreadInPostingOrderAfterTheCallReturns) {
    auto publisher = ZTEventPublisher::eventPublisher();
    auto a = Recorder::create("a", log);
    auto b = Recorder::create("b", log);
    publisher->addSubscriber(a, kOnEvent);
    publisher->addSubscriber(b, kOnEvent);

    EXPECT_TRUE(publisher->fireEventOnMainThread(Value(1)));
    EXPECT_EQ(log->size(), 0u) << "queued calls never run inside the firing";
    publisher->fireEvent(Value(2));  // at once, overtaking the queued calls
    // Joining before the next posting fixes the queue order as 1, 3, 4 although 3 comes from
    // another thread.
    std::thread([&] { publisher->fireEventOnMainThread(Value(3)); }).join();
    // A subscriber removed after a posting still gets the call already posted.
    publisher->removeSubscriber(a.get(), kOnEvent);
    publisher->fireEventOnMainThread(Value(4));

    ASSERT_TRUE(pumpUntil([&] { return log->size() == 7; }));
    std::vector<std::pair<std::string, Value>> seen;
    for (const auto& c : log->calls()) {
        seen.emplace_back(c.who, c.argument);
        EXPECT_EQ(c.thread, std::this_thread::get_id());
    }
    // The firing with 2 was immediate and comes first. The postings of 1 and 3 were made while a
    // was still subscribed and reach both targets, while 4 reaches b alone: 2 + 2 + 2 + 1 = 7
    // calls.
    const std::vector<std::pair<std::string, Value>> expected = {
        {"a", 2}, {"b", 2}, {"a", 1}, {"b", 1}, {"a", 3}, {"b", 3}, {"b", 4}};
    EXPECT_EQ(seen, expected);
}

TEST_F(EventPublisherTest, AQueuedCallKeepsItsTargetAndArgumentAlive) {
    auto publisher = ZTEventPublisher::eventPublisher();
    auto r = Recorder::create("r", log);
    std::weak_ptr<Recorder> watch = r;
    publisher->addSubscriber(r, kOnArgs);
    auto args = ZTEventArgs::create();
    std::weak_ptr<ZTEventArgs> watchArgs = args;
    publisher->fireEventOnMainThread(Value(args));
    r.reset();
    args.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_FALSE(watchArgs.expired());
    ASSERT_TRUE(pumpUntil([&] { return log->size() == 1; }));
    // The handler has logged by now, but the posted call may still hold the target. The recorder
    // can expire once that call has been released.
    drainMainLoop();
    EXPECT_TRUE(watch.expired());
}

TEST_F(EventPublisherTest, AnExceptionInAQueuedHandlerIsLoggedAndTheLoopGoesOn) {
    const LogCapture capture(ZTLog::logLevel());
    auto publisher = ZTEventPublisher::eventPublisher();
    auto thrower = Recorder::create("thrower", log);
    auto after = Recorder::create("after", log);
    publisher->addSubscriber(thrower, kOnThrow);
    publisher->addSubscriber(after, kOnEvent);
    publisher->fireEventOnMainThread(Value(1));
    publisher->fireEventOnMainThread(Value(2));
    ASSERT_TRUE(pumpUntil([&] { return log->size() == 4; }));
    // The exception costs no one else a call: "after" still runs behind the thrower in both
    // firings, and the second posting is delivered as well.
    EXPECT_EQ(log->names(), (std::vector<std::string>{"thrower", "after", "thrower", "after"}));
    int errors = 0;
    for (const auto& line : capture.lines())
        if (line.find("Event handler Recorder::onThrow raised handler failure") != std::string::npos) ++errors;
    // One line for each throw, naming the class and method of the handler and the reason of the
    // exception.
    EXPECT_EQ(errors, 2);
}

TEST_F(EventPublisherTest, RemovingATargetRemovesItUnderEveryName) {
    auto named = ZTNamedEventPublisher::publisher();
    auto a = Recorder::create("a", log);
    auto b = Recorder::create("b", log);
    named->addSubscriber("one", a, kOnEvent);
    named->addSubscriber("one", b, kOnEvent);
    named->addSubscriber("two", a, kOnEvent);
    named->addSubscriber("two", a, kOnOther);
    EXPECT_EQ(named->count(), 2u);
    // Target a has three entries under two names. "two" loses both of its entries and disappears,
    // while "one" stays because b is still in it.
    named->removeSubscribersForTarget(a.get());
    EXPECT_EQ(named->count(), 1u);
    EXPECT_FALSE(named->subscriberExists("two"));
    named->fireEvent("one", Value(1));
    EXPECT_EQ(log->names(), std::vector<std::string>{"b"});

    // Removing one entry: false when the name or the entry is absent; the name goes with its last entry.
    EXPECT_FALSE(named->removeSubscriber("missing", b.get(), kOnEvent));
    EXPECT_FALSE(named->removeSubscriber("one", b.get(), kOnOther));
    EXPECT_FALSE(named->removeSubscriber("one", a.get(), kOnEvent));
    EXPECT_TRUE(named->removeSubscriber("one", b.get(), kOnEvent));
    EXPECT_FALSE(named->subscriberExists("one"));
    EXPECT_EQ(named->count(), 0u);
}

// An object that unsubscribes itself while it is being destroyed, when weak references to it are already expired.
class SelfRemover : public base::Object {
public:
    // Subscribing needs a shared_ptr for the publisher to refer to weakly, and none exists yet
    // inside the constructor. Hence the private constructor and this two-step creation.
    static std::shared_ptr<SelfRemover> create(std::shared_ptr<ZTEventPublisher> publisher) {
        auto me = std::shared_ptr<SelfRemover>(new SelfRemover);
        me->_publisher = std::move(publisher);
        me->_publisher->addSubscriber(me, Selector(&SelfRemover::onEvent));
        return me;
    }
    // The weak reference in the entry can no longer yield the object at this point, so removal
    // must work from the bare address or drop expired entries. It must not try to take a new
    // strong reference to the dying object.
    ~SelfRemover() override { _publisher->removeSubscribersForTarget(this); }
    void onEvent() {}

private:
    SelfRemover() = default;
    // Owning the publisher keeps it alive through the destructor's body. No cycle arises, since
    // the publisher holds its targets weakly.
    std::shared_ptr<ZTEventPublisher> _publisher;
};

TEST_F(EventPublisherTest, AnObjectCanUnsubscribeItselfFromItsDestructor) {
    auto publisher = ZTEventPublisher::eventPublisher();
    // The reset drops the last strong reference, so the destructor runs before the count is read.
    SelfRemover::create(publisher).reset();
    EXPECT_EQ(publisher->count(), 0u);
}

TEST(ZTMultipartEventPublisher, NamesAreTypeAndPathJoinedByAColon) {
    EXPECT_EQ(ZTMultipartEventPublisher::keyForType("image/png", "/Views"), "image/png:/Views");
    auto publisher = ZTMultipartEventPublisher::publisher();
    auto log = std::make_shared<CallLog>();
    auto r = Recorder::create("r", log);
    EXPECT_TRUE(publisher->addHandler("image/png", "/Views", r, kOnEvent));
    EXPECT_FALSE(publisher->addHandler("image/png", "/Views", r, kOnEvent));
    EXPECT_TRUE(publisher->handlerExistsForType("image/png", "/Views"));
    // Finding the handler under the joined name through the plain lookup shows that type and path
    // are just a key for an ordinary named subscription, so the rules on duplicates and on names
    // going with their last entry carry over.
    EXPECT_TRUE(publisher->subscriberExists("image/png:/Views"));
    EXPECT_FALSE(publisher->handlerExistsForType("image/jpeg", "/Views"));
    EXPECT_TRUE(publisher->fireEvent("image/png", "/Views", Value("part")));
    EXPECT_FALSE(publisher->fireEvent("image/png", "/Other", Value("part")));
    EXPECT_EQ(log->names(), std::vector<std::string>{"r"});
    EXPECT_TRUE(publisher->removeHandler("image/png", "/Views", r.get(), kOnEvent));
    EXPECT_FALSE(publisher->handlerExistsForType("image/png", "/Views"));
}

}  // namespace
