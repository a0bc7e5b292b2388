/*
 * Checks the record of a mouse event on its own, with no view and no client behind it. The tests
 * make a record through a factory, fill it with setters and compare what parameters() returns with
 * literal texts, since those texts are what an input command carries. Names and type numbers are
 * checked against each other in both directions, and a record whose type is no event is told apart
 * from one that can be sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Zentile/Views/ZTMouseEventArgs.h"

using namespace zentile;

namespace {

TEST(ZTMouseEventArgs, ParametersAreTheInputEventTexts) {
    auto e = ZTMouseEventArgs::createWithViewName("View-1");
    e->setEventType(ZTMouseEventTypeDown);
    e->setX(12.9);
    e->setY(-3.7);
    e->setButtons(1);
    e->setModifiers(4);
    auto p = e->parameters();
    // The keys are compared as a list, so their order counts as well as their presence.
    EXPECT_EQ(p.keys(), (std::vector<std::string>{"EventType", "Path", "X", "Y", "Buttons", "Changed", "Modifiers",
                                                  "Delta"}));
    EXPECT_EQ(p["EventType"], base::Value("MouseDown"));
    EXPECT_EQ(p["Path"], base::Value("View-1"));
    EXPECT_EQ(p["X"], base::Value("12"));
    EXPECT_EQ(p["Y"], base::Value("-3"));
    EXPECT_EQ(p["Buttons"], base::Value("1"));
    // Nothing here sets a changed button: the mask given to setButtons comes out under both keys.
    EXPECT_EQ(p["Changed"], base::Value("1"));
    EXPECT_EQ(p["Modifiers"], base::Value("4"));
    EXPECT_EQ(p["Delta"], base::Value("0"));
}

// NaN has no nearest integer and reads as 0, while infinity lands on the same limit as 1e12.
TEST(ZTMouseEventArgs, CoordinatesAreTruncatedAndClampedToThirtyTwoBits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.99, "0"},
                 {-0.99, "0"},
                 {1e12, "2147483647"},
                 {-1e12, "-2147483648"},
                 {std::numeric_limits<double>::infinity(), "2147483647"},
                 {std::nan(""), "0"}};
    auto e = ZTMouseEventArgs::createWithViewName(std::nullopt);
    e->setEventType(ZTMouseEventTypeWheel);
    for (const auto& c : cases) {
        e->setX(c.value);
        e->setDelta(c.value);
        auto p = e->parameters();
        EXPECT_EQ(p["X"], base::Value(c.text)) << c.value;
        EXPECT_EQ(p["Delta"], base::Value(c.text)) << c.value;
        EXPECT_EQ(p["Path"], base::Value(""));  // no view name: the empty text
    }
    // The button mask is not clamped like a coordinate: all 64 bits set print as the unsigned 2^64
    // - 1.
    e->setButtons(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(e->parameters()["Buttons"], base::Value("18446744073709551615"));
}

TEST(ZTMouseEventArgs, NamesAndTypesMapBothWaysAndUnknownNamesAreNoEvent) {
    const char* names[] = {"MouseNone", "MouseEnter", "MouseLeave", "MouseUp",
                           "MouseDown", "MouseMove",  "MouseWheel", "MouseDoubleClick"};
    // The loop index is the type number, so the order of the names array fixes the numbers;
    // "MouseDown" at index 4 must be type 4.
    for (std::int64_t type = 0; type < 8; ++type) {
        EXPECT_EQ(ZTMouseEventArgs::eventNameWithEventType(type), std::optional<std::string>(names[type]));
        EXPECT_EQ(ZTMouseEventArgs::eventTypeWithEventName(names[type]), type);
    }
    EXPECT_FALSE(ZTMouseEventArgs::eventNameWithEventType(8));
    EXPECT_FALSE(ZTMouseEventArgs::eventNameWithEventType(-1));
    for (const char* unknown : {"mousedown", "MouseDown ", "MouseClick", ""})
        EXPECT_EQ(ZTMouseEventArgs::eventTypeWithEventName(unknown), 0) << unknown;

    auto e = ZTMouseEventArgs::createWithViewName("v");
    e->setEventType(ZTMouseEventArgs::eventTypeWithEventName("MouseDwon"));
    EXPECT_FALSE(e->isEvent());
    EXPECT_EQ(e->parameters()["EventType"], base::Value("MouseNone"));
    // Type 0 still has a name to send, but 8 lies past the table, so the whole dictionary stays
    // empty.
    e->setEventType(8);
    EXPECT_FALSE(e->isEvent());
    EXPECT_TRUE(e->parameters().empty());
    e->setEventType(ZTMouseEventTypeMove);
    EXPECT_TRUE(e->isEvent());
}

TEST(ZTInputEventArgs, ViewNameAloneGivesTheEmptySession) {
    auto e = ZTMouseEventArgs::createWithViewName("v");
    // The session is an object holding the empty GUID, not a null pointer.
    ASSERT_TRUE(e->sessionId());
    EXPECT_TRUE(e->sessionId()->isGuidEmpty());
    EXPECT_FALSE(e->handled());
    auto session = ZTGuid::createGuid();
    auto withSession = ZTInputEventArgs::create(session, "w");
    EXPECT_TRUE(withSession->sessionId()->isEqual(session.get()));
    EXPECT_EQ(withSession->viewName(), std::optional<std::string>("w"));
}

}  // namespace
