/*
 * Checks the basic object model: values of several kinds, the ordered dictionary, property
 * observation and the exception type. Each test builds its own objects and shares nothing with the
 * others.
 */
#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace {

// Equality never converts between these kinds, even where the getters do: true reads as the
// integer 1, yet text "true" is not equal to it.
TEST(Value, KindsStayApart) {
    EXPECT_FALSE(base::Value("true") == base::Value(true));
    EXPECT_FALSE(base::Value(1) == base::Value(1.0));
    EXPECT_EQ(base::Value(true).integerValue(), 1);
    EXPECT_EQ(base::Value(2.5).integerValue(), 2);
    EXPECT_FALSE(base::Value(12).text().has_value());
    EXPECT_EQ(base::Value("abc").textValue(), "abc");
}

TEST(Value, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    base::Dictionary d{{"b", 1}, {"a", 2}, {"c", 3}};
    d.set("a", "two");
    // The replaced "a" keeps its second place and adds no entry, so removing "b" later leaves two
    // of three.
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(d["a"], base::Value("two"));
    EXPECT_TRUE(d["missing"].isNull());
    EXPECT_TRUE(d.remove("b"));
    EXPECT_FALSE(d.remove("b"));
    EXPECT_EQ(d.size(), 2u);
}

TEST(Value, ContainerCopiesDoNotAlias) {
    base::Value a(base::Array{1, 2});
    base::Value b = a;
    // The change goes through b only: a keeps two elements and b has three.
    b.mutableArray()->push_back(3);
    EXPECT_EQ(a.array()->size(), 2u);
    EXPECT_EQ(b.array()->size(), 3u);
    EXPECT_FALSE(a == b);
}

class Probe : public base::Object {
public:
    static std::shared_ptr<Probe> create() { return std::shared_ptr<Probe>(new Probe); }
    void setLevel(int level) {
        // The two notices have to enclose the assignment with the same key; observers run after
        // the new value is in place.
        willChangeValueForKey("level");
        _level = level;
        didChangeValueForKey("level");
    }

private:
    Probe() = default;
    int _level = 0;
};

TEST(Object, ObserversAreWeakAndCalledAfterTheChange) {
    auto subject = Probe::create();
    auto observer = Probe::create();
    int calls = 0;
    // The observer object only bounds the observation's life; the work is done by the lambda.
    // Releasing the object ends it without an explicit removal, so the second change is not
    // counted.
    subject->addObserver(observer, "level", [&](base::Object& o, const std::string& key) {
        EXPECT_EQ(&o, subject.get());
        EXPECT_EQ(key, "level");
        ++calls;
    });
    subject->setLevel(1);
    EXPECT_EQ(calls, 1);
    observer.reset();
    subject->setLevel(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(subject->className(), "Probe");
}

TEST(Exception, CarriesNameReasonAndUserInfo) {
    base::Exception e("ArgumentNullException", "name", {{"ErrorCode", 503}});
    EXPECT_STREQ(e.what(), "ArgumentNullException: name");
    EXPECT_EQ(e.userInfo()["ErrorCode"].integerValue(), 503);
}

}  // namespace
