/*
 * A Selector wraps a pointer to a member function and calls it on a target known only as a base
 * object. The small classes here serve as targets and arguments, and Handler records what reaches
 * it, so that the tests can tell a skipped call from one made with a null argument. Covered are
 * equality and hashing, the class check on the target, and the conversion of a Value to the
 * member's parameter type.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/base/Selector.h"

namespace {

using base::Selector;
using base::Value;

class Payload : public base::Object {
public:
    // The constructor is private, which std::make_shared could not reach, so the object is created
    // with new inside the class.
    static std::shared_ptr<Payload> create() { return std::shared_ptr<Payload>(new Payload); }

private:
    Payload() = default;
};

// Unrelated to Handler and Payload, so it can stand for both a wrong target and a wrong argument.
class Other : public base::Object {
public:
    static std::shared_ptr<Other> create() { return std::shared_ptr<Other>(new Other); }
    void poke() {}

private:
    Other() = default;
};

class Handler : public base::Object {
public:
    static std::shared_ptr<Handler> create() { return std::shared_ptr<Handler>(new Handler); }
    void none() { ++calls; }
    void alsoNone() { ++calls; }
    // Leaves the call count alone, unlike the other members, so the total checked after the
    // casting loop is made up of payload calls only.
    void value(const Value& v) { lastValue = v; }
    void payload(std::shared_ptr<Payload> p) {
        ++calls;
        lastPayload = p;
    }
    void payloadRef(const std::shared_ptr<Payload>& p) {
        ++calls;
        lastPayload = p;
    }
    int calls = 0;
    Value lastValue;
    std::shared_ptr<Payload> lastPayload;

protected:
    // Protected rather than private, because DerivedHandler's constructor has to call it.
    Handler() = default;
};

class DerivedHandler : public Handler {
public:
    static std::shared_ptr<DerivedHandler> create() { return std::shared_ptr<DerivedHandler>(new DerivedHandler); }

private:
    DerivedHandler() = default;
};

TEST(Selector, EqualWhenTheSameMemberOfTheSameClass) {
    Selector a(&Handler::none), b(&Handler::none), c(&Handler::alsoNone), d(&Other::poke);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    EXPECT_FALSE(a == Selector());
    EXPECT_TRUE(Selector() == Selector());
    EXPECT_TRUE(Selector().isNull());
    EXPECT_FALSE(a.isNull());
    std::unordered_set<Selector> set{a, b, c, d};
    // Four selectors go in, but a and b are equal and hash alike, so three remain.
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(Selector(&Handler::payload, "payload").name(), "Handler::payload");
}

TEST(Selector, ImplementedOnlyByTargetsOfItsClass) {
    auto handler = Handler::create();
    auto derived = DerivedHandler::create();
    auto other = Other::create();
    Selector s(&Handler::none);
    EXPECT_TRUE(s.implementedBy(*handler));
    EXPECT_TRUE(s.implementedBy(*derived));
    EXPECT_FALSE(s.implementedBy(*other));
    EXPECT_FALSE(Selector().implementedBy(*handler));

    s.perform(*other);  // skipped, not a crash
    Selector().perform(*handler);
    s.perform(*derived);
    EXPECT_EQ(derived->calls, 1);
    EXPECT_EQ(handler->calls, 0);
}

TEST(Selector, CastsTheArgumentToTheMembersType) {
    auto handler = Handler::create();
    auto payload = Payload::create();

    Selector(&Handler::value).perform(*handler, Value("text"));
    EXPECT_EQ(handler->lastValue, Value("text"));

    for (Selector s : {Selector(&Handler::payload), Selector(&Handler::payloadRef)}) {
        EXPECT_TRUE(s.takesArgument());
        handler->lastPayload.reset();
        s.perform(*handler, Value(payload));
        EXPECT_EQ(handler->lastPayload, payload);
        // The previous call left a payload behind, so finding nullptr afterwards proves that the
        // member ran and was not skipped.
        s.perform(*handler, Value(Other::create()));
        EXPECT_EQ(handler->lastPayload, nullptr) << "an argument of another class arrives as nullptr";
        s.perform(*handler, Value(3));
        EXPECT_EQ(handler->lastPayload, nullptr);
    }
    // Two selectors times three calls. The count also proves that the call with 3 was made, since
    // lastPayload was already null before it.
    EXPECT_EQ(handler->calls, 6);
    EXPECT_FALSE(Selector(&Handler::none).takesArgument());
}

}  // namespace
