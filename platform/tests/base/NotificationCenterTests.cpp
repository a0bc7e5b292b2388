/*
 * Registers lambdas with a NotificationCenter and records their calls, to settle who is called, in
 * what order and on which thread. Stateless probes act as observers and senders, because only
 * their identity matters. The lambdas write to locals of the test by reference, so every post has
 * to happen while those are alive.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/NotificationCenter.h"

namespace {

using base::Notification;
using base::NotificationCenter;

class Probe : public base::Object {
public:
    static std::shared_ptr<Probe> create() { return std::shared_ptr<Probe>(new Probe); }

private:
    Probe() = default;
};

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder) {
    auto center = NotificationCenter::create();
    auto observer = Probe::create();
    auto sender = Probe::create(), otherSender = Probe::create();
    std::vector<std::string> calls;
    // A null sender matches posts from anyone, with or without a sender.
    center->addObserver(observer, "Changed", nullptr, [&](const Notification& n) {
        calls.push_back("any sender: " + n.userInfo["what"].textValue());
    });
    center->addObserver(observer, "Changed", sender.get(), [&](const Notification& n) {
        EXPECT_EQ(n.object, sender);
        calls.push_back("that sender");
    });
    // An empty name matches every notification.
    center->addObserver(observer, "", nullptr, [&](const Notification& n) { calls.push_back("every name: " + n.name); });

    center->postNotification("Changed", sender, {{"what", "size"}});
    // Calls follow the order of registration, not how specific the filter is.
    EXPECT_EQ(calls, (std::vector<std::string>{"any sender: size", "that sender", "every name: Changed"}));
    calls.clear();
    center->postNotification("Changed", otherSender);
    center->postNotification("Other");
    // The post without user info yields an empty text for "what", and "Other" reaches only the
    // observer of every name.
    EXPECT_EQ(calls, (std::vector<std::string>{"any sender: ", "every name: Changed", "every name: Other"}));
}

TEST(NotificationCenter, RemovesByNameOrAltogetherAndDropsGoneObservers) {
    auto center = NotificationCenter::create();
    auto a = Probe::create(), b = Probe::create();
    int aCalls = 0, bCalls = 0;
    center->addObserver(a, "One", nullptr, [&](const Notification&) { ++aCalls; });
    center->addObserver(a, "Two", nullptr, [&](const Notification&) { ++aCalls; });
    center->addObserver(b, "One", nullptr, [&](const Notification&) { ++bCalls; });

    // Takes away one of two registrations: "Two" still reaches `a`, which makes its single call.
    center->removeObserver(a.get(), "One");
    center->postNotification("One");
    center->postNotification("Two");
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 1);

    center->removeObserver(a.get());
    center->postNotification("Two");
    EXPECT_EQ(aCalls, 1);

    // The center does not keep observers alive, so this destroys the probe, and the next post
    // skips it and leaves no registration.
    b.reset();
    center->postNotification("One");
    EXPECT_EQ(bCalls, 1);
    EXPECT_EQ(center->observerCount(), 0u);
}

TEST(NotificationCenter, ChangesDuringADeliveryApplyAsTheyHappen) {
    auto center = NotificationCenter::create();
    auto first = Probe::create(), second = Probe::create(), late = Probe::create();
    int secondCalls = 0, lateCalls = 0;
    center->addObserver(first, "Ping", nullptr, [&](const Notification&) {
        // Removal counts at once, even for an observer still waiting in this delivery; an addition
        // waits for the next post.
        center->removeObserver(second.get());
        center->addObserver(late, "Ping", nullptr, [&](const Notification&) { ++lateCalls; });
    });
    center->addObserver(second, "Ping", nullptr, [&](const Notification&) { ++secondCalls; });
    center->postNotification("Ping");
    EXPECT_EQ(secondCalls, 0) << "removed before its turn";
    EXPECT_EQ(lateCalls, 0) << "added during the delivery";
    // Keeps the second post from registering `late` once more.
    center->removeObserver(first.get());
    center->postNotification("Ping");
    EXPECT_EQ(lateCalls, 1);
}

TEST(NotificationCenter, CallsObserversOnThePostingThread) {
    auto center = NotificationCenter::defaultCenter();
    EXPECT_EQ(center, NotificationCenter::defaultCenter());
    auto observer = Probe::create();
    // A default id matches no running thread, so a callback that never ran fails the comparison.
    std::thread::id calledOn;
    center->addObserver(observer, "FromWorker", nullptr, [&](const Notification&) {
        calledOn = std::this_thread::get_id();
    });
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        center->postNotification("FromWorker");
    });
    // Joining first makes both ids, written by the worker, readable here without a lock.
    worker.join();
    EXPECT_EQ(calledOn, workerId);
    // The default center outlives this test, while the callback refers to its locals.
    center->removeObserver(observer.get());
}

}  // namespace
