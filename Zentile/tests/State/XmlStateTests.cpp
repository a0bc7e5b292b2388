// The state tree's own operations: what each change does to the tree, its versions and its change records.
#include <gtest/gtest.h>

#include "Zentile/Events/ZTValueSelector.h"
#include "Zentile/State/ZTXmlState.h"
#include "StateTestSupport.h"

using namespace zentile;

namespace {

// These tests call ZTXmlState directly and check the XML text of the tree, the version stamps and
// the change records, which a RecordSink collects as the state's notifier. No main loop is pumped,
// so an operation has to report before it returns. takeRecords() empties the sink, so an expected
// list covers just the operations since the previous take, and some tests call it only to discard
// the records of their setup.
class XmlStateTest : public testing::Test {
protected:
    void SetUp() override {
        state = ZTXmlState::create();
        sink = statetest::RecordSink::create();
        state->setChanged(ZTValueSelector::valueWithTarget(sink, statetest::RecordSink::action()));
    }
    std::vector<std::string> takeRecords() { return std::exchange(sink->lines, {}); }

    std::shared_ptr<ZTXmlState> state;
    std::shared_ptr<statetest::RecordSink> sink;
};

TEST_F(XmlStateTest, ANewStateHasAnEmptyStampedRoot) {
    EXPECT_EQ(state->Root()->name(), "ApplicationState");
    EXPECT_EQ(state->Root()->XMLString(), "<ApplicationState />");
    // Stamped with the newest version there is.
    EXPECT_EQ(state->version(), ZTXmlElement::currentVersion());
    // The state's version is that of its root, which lets later tests compare it with the stamps
    // of single elements.
    EXPECT_EQ(state->version(), state->Root()->version());
}

TEST_F(XmlStateTest, WritingTheSameTextTwiceReportsAndStampsOnce) {
    state->setValue("/A", "x");
    const auto version = state->version();
    // "A/" and "/A" name the same element, so this is a repeat of the first write: no new stamp
    // and no second record.
    state->setValue("A/", "x");
    EXPECT_EQ(state->version(), version);
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /A x"}));
    EXPECT_EQ(state->getValue("/A"), "x");
}

TEST_F(XmlStateTest, WritingAMissingPathCreatesItAndReportsTheLastElement) {
    state->setAppStatePathWithValue("/A/B/C", "1");
    EXPECT_EQ(state->Root()->XMLString(), "<ApplicationState><A><B><C>1</C></B></A></ApplicationState>");
    // Three elements were created but only C, the one that received the text, is reported; A and B
    // appear without records of their own.
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /A/B/C 1"}));
    EXPECT_EQ(state->getValueWithAppStatePath("/A/B/C"), "1");
    // B exists but has no text of its own, and reads the same as a path that does not exist.
    // Callers cannot tell the two apart by value.
    EXPECT_EQ(state->getValueWithAppStatePath("/A/B"), std::nullopt);
    EXPECT_EQ(state->getValueWithAppStatePath("/Nothing/Here"), std::nullopt);
    EXPECT_FALSE(state->Root()->resolvePath("/Nothing", false));
}

TEST_F(XmlStateTest, AnAbsentValueIsRefusedAndNotReported) {
    try {
        // A null value is not taken as a deletion; remove() is the call for that.
        state->setValue("/A", std::nullopt);
        ADD_FAILURE();
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.name(), "ArgumentException");
        EXPECT_EQ(exception.reason(), "ReplaceText: Invalid Object");
    }
    EXPECT_TRUE(takeRecords().empty());
}

TEST_F(XmlStateTest, RemovingReportsADeletionAlsoWhenNothingIsThere) {
    // The inserted element lends its content, not its name: the target stays A, as the final XML
    // shows.
    state->insert("/A", xml("<X><B>1</B><C/></X>"));
    takeRecords();
    const auto before = state->version();
    state->remove("/A/B");
    EXPECT_GT(state->version(), before);
    // A removal is reported even if the path resolves to nothing, so a record does not prove that
    // something was there.
    state->remove("/Missing/Path");
    // A has one child left and so no ordered children: nothing can be at its second position, while its first
    // position may or may not be that child.
    state->remove("/A/#1");
    // The refused removal leaves no record: four more removals after the version check would be
    // wrong to expect, as the list holds three entries for the four calls in total.
    EXPECT_THROW(state->remove("/A/#0"), base::Exception);
    EXPECT_EQ(takeRecords(),
              (std::vector<std::string>{"Del /A/B (null)", "Del /Missing/Path (null)", "Del /A/#1 (null)"}));
    EXPECT_EQ(state->Root()->XMLString(), "<ApplicationState><A><C /></A></ApplicationState>");
}

TEST_F(XmlStateTest, RemovingTheRootEmptiesItInPlace) {
    state->initialize(xml(R"(<Root k="1">t<A/></Root>)"));
    takeRecords();
    // Kept to show that clear empties the same element instead of replacing it, so references to
    // the root stay valid. Its name survives, while the attribute, text and child go.
    auto root = state->Root();
    state->clear();
    EXPECT_EQ(state->Root(), root);
    EXPECT_EQ(root->name(), "Root");
    EXPECT_EQ(root->XMLString(), "<Root />");
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Del / (null)"}));
}

TEST_F(XmlStateTest, GetTreeCreatesMissingElementsSilently) {
    const auto version = state->version();
    // Without a second argument getTree creates what is missing. A and B now exist, yet neither
    // the version nor the records show it.
    auto copy = state->getTree("/A/B");
    EXPECT_EQ(copy->XMLString(), "<B />");
    EXPECT_TRUE(state->Root()->resolvePath("/A/B", false));
    EXPECT_EQ(state->version(), version);
    EXPECT_TRUE(takeRecords().empty());
    // With false the lookup returns null and leaves the tree alone.
    EXPECT_FALSE(state->getTree("/C", false));
    EXPECT_FALSE(state->Root()->resolvePath("/C", false));
    // A copy: changing it does not change the tree.
    copy->addTextContent("x");
    EXPECT_EQ(state->getValue("/A/B"), std::nullopt);
}

TEST_F(XmlStateTest, InsertReplacesTheTargetsContentAndStampsItsSubtree) {
    state->setValue("/A", "old");
    state->insert("/A", xml(R"(<Other k="v">t<B>1</B></Other>)"));
    auto a = state->Root()->resolvePath("/A", false);
    EXPECT_EQ(a->XMLString(), R"(<A k="v">t<B>1</B></A>)");
    // The subtree gets one common stamp, attributes included, so content brought in from elsewhere
    // does not keep versions of its own.
    EXPECT_EQ(a->resolvePath("B", false)->version(), a->version());
    EXPECT_EQ(a->attributeForName("k")->version(), a->version());
    // An insertion record carries the target's own text, "t", and not that of its child B.
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /A old", "Ins /A t"}));
}

TEST_F(XmlStateTest, SetTreeAppliesOnlyTheDifferences) {
    state->setTree("/P", xml("<P><A>1</A><B>2</B></P>"));
    // P did not exist, so it goes in whole as one insertion. The text is null because P has only
    // child elements.
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Ins /P (null)"}));
    const auto version = state->version();

    // The name of the given element is ignored: Q stands for whatever is at "/P". With equal
    // content nothing is written, stamped or reported.
    state->setTree("/P", xml("<Q><A>1</A><B>2</B></Q>"));
    EXPECT_TRUE(takeRecords().empty());
    EXPECT_EQ(state->version(), version);

    state->setTree("/P", xml("<P><A>1</A><B>3</B></P>"));
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /P/B 3"}));

    // At the root the paths stay well formed.
    state->setTree("/", xml("<X><P><A>9</A><B>3</B></P></X>"));
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /P/A 9"}));

    // Deletes P as a whole; its children A and B get no records of their own.
    state->deleteTree("/P");
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Del /P (null)"}));
}

TEST_F(XmlStateTest, SetTreeWithoutNotificationReportsNothingAndKeepsTheNotifier) {
    // Held to check that a silent write leaves the notifier in place, also when it throws;
    // otherwise later changes would go unreported.
    auto notifier = state->Changed();
    const auto version = state->version();
    state->setTree("/A", xml("<A>1</A>"), false);
    // Silent refers only to the records: the change is stamped like any other.
    EXPECT_GT(state->version(), version);
    EXPECT_EQ(state->getValue("/A"), "1");
    EXPECT_TRUE(takeRecords().empty());
    EXPECT_EQ(state->Changed(), notifier);

    // Also when the write fails.
    EXPECT_THROW(state->setTree("/A", xml("<A><X/><Y/><X/><Y/></A>"), false), base::Exception);
    EXPECT_EQ(state->Changed(), notifier);
    state->setValue("/A", "2");
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /A 2"}));
}

TEST_F(XmlStateTest, InitializeStampsTheWholeTreeAboveEveryEarlierVersion) {
    state->setValue("/Old", "1");
    const auto before = state->version();
    state->initialize(xml("<Root><A>1</A><B><C/></B></Root>"));
    auto root = state->Root();
    EXPECT_EQ(root->name(), "Root");
    EXPECT_GT(root->version(), before);
    // One stamp covers the whole new tree, and it lies above that of the tree it replaces.
    EXPECT_EQ(root->resolvePath("/B/C", false)->version(), root->version());
    // The given XML declares no such namespace, so initialize adds the declaration to the root
    // itself.
    EXPECT_EQ(root->resolvePrefixForNamespaceURI(kTypelessNamespace), std::optional<std::string>(kTypelessPrefix));
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /Old 1", "Ins / (null)"}));
    // Later changes stamp higher.
    state->setValue("/A", "2");
    // B was not touched by the write to "/A", so its stamp stays below the state's and still tells
    // old content from new.
    EXPECT_GT(state->version(), root->resolvePath("/B", false)->version());
}

TEST_F(XmlStateTest, MergeReportsFullPathsAndWhatWasAppliedBeforeAFailure) {
    state->setValue("/P/A", "1");
    takeRecords();
    auto parent = state->Root()->resolvePath("/P", false);
    // The script's paths are relative to the given parent, while the string "/P" goes in front of
    // them in the records: "/A/" is reported as "/P/A".
    state->merge(xml("<DiffScript><Diff><Type>Modified</Type><Path>/A/</Path><Value>2</Value></Diff></DiffScript>"),
                 parent, std::string("/P"));
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /P/A 2"}));

    std::size_t applied = 0;
    auto failing = xml(
        "<DiffScript><Diff><Type>Modified</Type><Path>/B/</Path><Value>1</Value></Diff>"
        "<Diff><Type>Removed</Type><Path>/B/x<IsAttribute>true</IsAttribute></Path></Diff>"
        "<Diff><Type>Modified</Type><Path>/C/</Path><Value>1</Value></Diff></DiffScript>");
    // The first entry writes B, the second one throws and the third is not reached. What was
    // applied stays and is reported, so B reads 1 and the count is 1.
    EXPECT_THROW(state->merge(failing, &applied), base::Exception);
    EXPECT_EQ(applied, 1u);
    EXPECT_EQ(state->getValue("/B"), "1");
    EXPECT_EQ(takeRecords(), (std::vector<std::string>{"Mod /B 1"}));
}

TEST_F(XmlStateTest, ArgumentFaults) {
    // Compares the exact name and reason, so rewording a message in the state code breaks this
    // test.
    auto expectReason = [](const std::function<void()>& call, const char* name, const char* reason) {
        try {
            call();
            ADD_FAILURE() << reason;
        } catch (const base::Exception& exception) {
            EXPECT_EQ(exception.name(), name);
            EXPECT_EQ(exception.reason(), reason);
        }
    };
    expectReason([&] { state->insert("/A", nullptr); }, "ArgumentNullException", "Insert: node");
    expectReason([&] { state->initialize(nullptr); }, "ArgumentNullException", "Initialize: Null State");
    expectReason([&] { state->difference(nullptr, 0); }, "ArgumentNullException", "Difference: state");
    expectReason([&] { state->merge(nullptr); }, "ArgumentNullException", "Merge: Null Diffscript");
    // The script is empty, so this shows that the parent is checked even when there is nothing to
    // apply.
    expectReason([&] { state->merge(xml("<DiffScript/>"), nullptr, std::string("/")); }, "ArgumentNullException",
                 "Merge: Null Parent");
    expectReason([&] { state->merge(xml("<DiffScript/>"), state->Root(), std::nullopt); }, "ArgumentNullException",
                 "Merge: Null Parent Path");
    expectReason([&] { ZTXmlChangedEventArgs::create(nullptr, "", std::nullopt, 1); }, "ArgumentException",
                 "initWithEventArgs: Value may not be null or empty");
    EXPECT_TRUE(takeRecords().empty());
}

}  // namespace
