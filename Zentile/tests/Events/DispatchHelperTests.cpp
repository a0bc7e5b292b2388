/*
 * Checks the small parts that event delivery rests on: a selector bound to a target, its
 * counterpart for multipart parts, the main-thread check and an array of weak references. Handlers
 * are Recorder objects that write to a shared CallLog, which the tests read to see who was called
 * and with what. Queued calls need the main loop, so tests pump it until the log has the expected
 * size, or drain it to show that nothing more arrives. The holders do not keep their targets
 * alive; a queued call does, until it has run.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

#include "EventTestSupport.h"
#include "Zentile/Events/ZTMultipartSelectors.h"
#include "Zentile/Events/ZTUIDispatcher.h"
#include "Zentile/Events/ZTValueSelector.h"
#include "Zentile/Events/ZTWeakArray.h"
#include "platform/base/Exception.h"

using namespace zentile;

namespace {

using base::Value;

TEST(ZTValueSelector, CallsAtOnceOrQueuedEachWithItsOwnArgument) {
    auto log = std::make_shared<CallLog>();
    auto r = Recorder::create("r", log);
    auto selector = ZTValueSelector::valueWithTarget(r, kOnEvent);
    selector->invokeWithObject(Value("now"));
    ASSERT_EQ(log->size(), 1u);

    selector->invokeOnMainThreadWithObject(Value("A"));
    selector->invokeOnMainThreadWithObject(Value("B"));
    // Although the test itself is on the main thread, the calls are queued and not run on the
    // spot.
    EXPECT_EQ(log->size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return log->size() == 3; }));
    auto calls = log->calls();
    EXPECT_EQ(calls[1].argument, Value("A"));
    EXPECT_EQ(calls[2].argument, Value("B"));

    auto none = ZTValueSelector::valueWithTarget(r, kOnNoArgument);
    none->invokeWithObject();
    EXPECT_EQ(log->names().back(), "r.none");
}

TEST(ZTValueSelector, AGoneTargetIsNotCalledAndAQueuedCallHoldsItsTarget) {
    auto log = std::make_shared<CallLog>();
    auto r = Recorder::create("r", log);
    auto selector = ZTValueSelector::valueWithTarget(r, kOnEvent);
    selector->invokeOnMainThreadWithObject(Value(1));  // posted while alive: keeps the target until it has run
    r.reset();
    EXPECT_NE(selector->target(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return log->size() == 1; }));
    // The log fills while the handler is still running, so pumping may stop before the finished
    // call lets go of its target. Draining gives it the chance to do so.
    drainMainLoop();
    ASSERT_EQ(selector->target(), nullptr);
    selector->invokeWithObject(Value(2));
    selector->invokeOnMainThreadWithObject(Value(3));
    drainMainLoop();
    EXPECT_EQ(log->size(), 1u);
    EXPECT_EQ(log->calls()[0].argument, Value(1));
    EXPECT_EQ(selector->target(), nullptr);
}

TEST(ZTValueSelector, EqualityIsClassTargetAndSelector) {
    auto log = std::make_shared<CallLog>();
    auto a = Recorder::create("a", log);
    auto b = Recorder::create("b", log);
    auto s = ZTValueSelector::valueWithTarget(a, kOnEvent);
    struct Case {
        std::shared_ptr<ZTValueSelector> other;
        bool equal;
    };
    const Case cases[] = {
        {ZTValueSelector::valueWithTarget(a, kOnEvent), true},
        {ZTValueSelector::create(kOnEvent, a), true},
        {ZTValueSelector::valueWithTarget(b, kOnEvent), false},
        {ZTValueSelector::valueWithTarget(a, kOnOther), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s->isEqual(c.other.get()), c.equal);
        // Equal selectors must hash alike, but the reverse does not hold: the hash is that of the
        // selector alone, so the unequal pair with targets a and b shares one.
        if (c.equal) {
            EXPECT_EQ(s->hash(), c.other->hash());
        }
    }
    EXPECT_FALSE(s->isEqual(nullptr));
    EXPECT_FALSE(s->isEqual(a.get()));
    EXPECT_EQ(s->hash(), kOnEvent.hash());
    EXPECT_EQ(s->ValueHandlerSelector(), kOnEvent);
}

// A bad target is refused at creation, with an exception, and a null target is treated the same
// way.
TEST(ZTValueSelector, TheTargetMustImplementTheSelector) {
    auto bystander = Bystander::create();
    for (const auto& target : {std::shared_ptr<base::Object>(bystander), std::shared_ptr<base::Object>()}) {
        try {
            ZTValueSelector::valueWithTarget(target, kOnEvent);
            ADD_FAILURE() << "accepted a target without the selector";
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), base::NSInvalidArgumentException);
        }
    }
}

TEST(ZTMultipartSelectors, HandsThePartToALiveTarget) {
    auto log = std::make_shared<CallLog>();
    auto r = Recorder::create("r", log);
    auto handler = ZTMultipartSelectors::create(r, kOnArgs);
    auto part = ZTEventArgs::create();
    handler->performMultipartHandlerSelector(Value(part));
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->calls()[0].argument.object(), part);
    EXPECT_EQ(handler->MultipartHandlerSelector(), kOnArgs);
    r.reset();
    handler->performMultipartHandlerSelector(Value(part));
    EXPECT_EQ(log->size(), 1u);

    // Without a target and selector the handler is still usable, and performing it does nothing.
    auto empty = ZTMultipartSelectors::create();
    EXPECT_TRUE(empty->MultipartHandlerSelector().isNull());
    empty->performMultipartHandlerSelector(Value(part));
}

TEST(ZTUIDispatcher, CheckAccessRaisesOffTheMainThread) {
    EXPECT_NO_THROW(ZTUIDispatcher::checkAccess());
    std::optional<base::Exception> raised;
    // An exception leaving a thread's function would end the process, so it is caught there and
    // copied out. The join makes the copy complete before it is read.
    std::thread([&] {
        try {
            ZTUIDispatcher::checkAccess();
        } catch (const base::Exception& e) {
            raised = e;
        }
    }).join();
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->name(), "ZTUIDispatcher");
    EXPECT_EQ(raised->reason(), "Attempting to call a method outside of the main thread");
}

TEST(ZTWeakArray, KeepsGoneEntriesAsNull) {
    auto array = ZTWeakArray::create();
    auto log = std::make_shared<CallLog>();
    auto kept = Recorder::create("kept", log);
    array->addObject(kept);
    {
        auto gone = Recorder::create("gone", log);
        array->addObject(gone);
    }
    // A gone entry keeps its slot, so the count and the indexes of the other entries do not shift.
    // With two entries, index 2 is the first out of range and raises.
    EXPECT_EQ(array->count(), 2u);
    EXPECT_EQ(array->objectAtIndex(0), kept);
    EXPECT_EQ(array->objectAtIndex(1), nullptr);
    EXPECT_EQ(array->weakObjectAtIndex(0)->object(), kept);
    EXPECT_EQ(array->allObjects(), (std::vector<std::shared_ptr<base::Object>>{kept, nullptr}));
    EXPECT_THROW(array->objectAtIndex(2), base::Exception);
}

}  // namespace
