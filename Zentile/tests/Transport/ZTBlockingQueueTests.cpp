/*
 * Checks a first-in, first-out queue that can block its readers. One test uses a single thread to
 * pin order, counts and the rejected null argument; the other measures how long a timed read waits
 * and lets a second thread supply the object that ends the wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/base/Exception.h"

#include "Zentile/Transport/ZTBlockingQueue.h"
#include "Zentile/Transport/ZTBinaryObject.h"

using namespace zentile;

namespace {

// The name serves as both content and type, so nameOf can read it back from the bytes.
std::shared_ptr<base::Object> item(const std::string& name) { return ZTBinaryObject::create(base::Data(name), name); }

std::string nameOf(const std::shared_ptr<base::Object>& object) {
    auto binary = std::dynamic_pointer_cast<ZTBinaryObject>(object);
    // The cast gives null for a null object as well as for another type, so both show up as "?" in
    // a failed comparison.
    return binary ? binary->object().toString() : "?";
}

TEST(ZTBlockingQueue, TakesInOrderAndCounts) {
    auto queue = ZTBlockingQueue::create();
    EXPECT_EQ(queue->enqueue(item("a")), 1);
    EXPECT_EQ(queue->enqueue(item("b")), 2);
    EXPECT_EQ(queue->enqueue(item("c")), 3);
    EXPECT_EQ(nameOf(queue->dequeue()), "a");
    std::shared_ptr<base::Object> next;
    ASSERT_TRUE(queue->tryDequeue(next, 0.5));
    EXPECT_EQ(nameOf(next), "b");
    EXPECT_EQ(queue->count(), 1u);
    queue->enqueue(item("d"));
    std::vector<std::shared_ptr<base::Object>> all;
    // Takes whatever is left in one go, in order: "a" and "b" are already gone, so "c" and "d"
    // remain.
    ASSERT_TRUE(queue->tryDequeueAll(&all, 0.5));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(nameOf(all[0]), "c");
    EXPECT_EQ(nameOf(all[1]), "d");
    EXPECT_EQ(queue->count(), 0u);
    queue->enqueue(item("e"));
    queue->clear();
    EXPECT_EQ(queue->count(), 0u);
    try {
        queue->tryDequeueAll(nullptr, 0.1);
        FAIL() << "no exception";
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), "ArgumentNullException");
        EXPECT_EQ(e.reason(), "tryDequeueAll: Empty items");
    }
}

TEST(ZTBlockingQueue, WaitsForThePeriodOrForAnObject) {
    auto queue = ZTBlockingQueue::create();
    using Clock = std::chrono::steady_clock;
    std::shared_ptr<base::Object> taken;
    auto started = Clock::now();
    EXPECT_FALSE(queue->tryDequeue(taken, 0.5));
    // The bound is 10 ms below the requested half second, to allow for timer rounding.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(490));
    std::vector<std::shared_ptr<base::Object>> all;
    EXPECT_FALSE(queue->tryDequeueAll(&all, 0.05));

    // An object from another thread ends a long wait at once.
    std::thread producer([queue] { queue->enqueue(item("late")); });
    started = Clock::now();
    ASSERT_TRUE(queue->tryDequeue(taken, 30.0));
    // The producer may enqueue before or after the read begins. Either order passes, because the
    // limit is far below the 30-second wait.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(nameOf(taken), "late");
    producer.join();

    std::thread second([queue] { queue->enqueue(item("blocking")); });
    EXPECT_EQ(nameOf(queue->dequeue()), "blocking");
    second.join();
}

}  // namespace
