// What the server can make the client hold: scripts and documents within node limits, trees within the depth bound,
// names that write as XML, and the faults of oversized paths raised instead of crashing.
#include <gtest/gtest.h>

#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/State/ZTXmlState.h"
#include "Zentile/State/ZTXmlStateLock.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "StateTestSupport.h"

using namespace zentile;

namespace {

// Returns the reason of the exception, or a marker text when none is raised, so that a comparison
// fails with a readable message. The name is written just when one is caught; otherwise it keeps
// its old content.
std::string reasonOf(const std::function<void()>& call, std::string* name = nullptr) {
    try {
        call();
    } catch (const base::Exception& e) {
        if (name) *name = e.name();
        return e.reason();
    }
    return "<no exception>";
}

std::string repeated(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// Makes one insert entry per path, in the given order. The order matters where a script is refused
// part way: the entries before the refused one stay applied.
ZTXmlElement::Ref inserts(const std::vector<std::string>& paths) {
    auto script = ZTXmlElement::elementWithName("DiffScript");
    for (const auto& path : paths)
        XmlDifference::appendInsertDiff(path, false, ZTXmlElement::elementWithName("V", "x"), script);
    return script;
}

class StateBoundsTest : public testing::Test {
protected:
    // The list names its ordered children, so paths such as /L/#3 can create entries. Clearing the
    // changes makes the difference empty at the start, which the tests rely on when they expect an
    // empty script after a refusal.
    void SetUp() override {
        state = ZTApplicationState::create();
        state->initialize(xml("<ApplicationState><L OrderedChildName=\"I\"/></ApplicationState>"));
        state->clearChanges();
    }
    void TearDown() override { drainMainLoop(); }

    // Counts the entries of /L, which must exist, since the result of the lookup is used
    // unchecked.
    std::size_t listLength() { return state->stateManager()->state()->element("/L", false)->childCount(); }

    std::shared_ptr<ZTApplicationState> state;
};

TEST_F(StateBoundsTest, AReceivedScriptIsRefusedWhereItWouldPassItsNodeLimits) {
    struct Case {
        const char* label;
        // The first number bounds the whole tree, the second what one script may add.
        ZTXmlStateLimits limits;
        std::string reason;
        std::size_t kept;  // list entries applied before the refused one (two nodes each: the child and its text)
    };
    // With 50 nodes per script, 25 entries of two nodes fit exactly. With 30 for the tree, 13
    // entries add 26 nodes to those already there, and the 14th would pass the limit.
    const Case cases[] = {
        {"per script", {1000, 50}, "ApplyDiff: The diff script adds more than 50 nodes", 25},
        {"tree size", {30, 1000}, "ApplyDiff: The state tree would hold more than 30 nodes", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Called again by hand so that each case starts with an empty list; the framework's own
        // call covers the whole test, not each case.
        SetUp();
        state->setLimits(c.limits);
        std::vector<std::string> paths;
        for (int k = 0; k < 40; ++k) paths.push_back("/L/#" + std::to_string(k));
        std::string name;
        EXPECT_EQ(reasonOf([&] { state->merge(inserts(paths)); }, &name), c.reason);
        EXPECT_EQ(name, base::NSRangeException);
        EXPECT_EQ(listLength(), c.kept);
        // What was applied reached the server's copy too: nothing of it is sent back.
        EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");
        // The next script starts with a budget of its own (within what the tree has room for).
        state->setLimits({1000, 50});
        EXPECT_NO_THROW(state->merge(inserts({"/L/#" + std::to_string(c.kept)})));
        drainMainLoop();
    }
}

TEST_F(StateBoundsTest, FortyPositionsFarApartCannotGrowAListByMillions) {
    // Each entry alone stays under the step bound of 65 536 new children; together they would make 2.6 million.
    std::vector<std::string> paths;
    // The first position, 65535, creates entries 0 to 65535, which is 65536 and within the step
    // bound. The second, 131071, needs as many again and passes the default of 100000 per script,
    // so the list stays at the first entry's length.
    for (int k = 1; k <= 40; ++k) paths.push_back("/L/#" + std::to_string(k * 65536 - 1));
    EXPECT_EQ(reasonOf([&] { state->merge(inserts(paths)); }), "ApplyDiff: The diff script adds more than 100000 nodes");
    EXPECT_EQ(listLength(), 65536u);
}

TEST_F(StateBoundsTest, AStateDocumentBeyondTheLimitIsRefusedWhole) {
    state->setLimits({10, 10});
    const std::string before = state->copyState()->XMLString();
    std::string name;
    // Six elements with a text each make 12 nodes, and the root is the 13th. Unlike a script,
    // which applies up to the refused entry, a document is counted first and leaves the old tree
    // as it was.
    EXPECT_EQ(reasonOf([&] { state->initialize(xml("<ApplicationState>" + repeated("<A>x</A>", 6) + "</ApplicationState>")); },
                       &name),
              "Initialize: The state has 13 nodes, the limit is 10");
    EXPECT_EQ(name, base::NSRangeException);
    EXPECT_EQ(state->copyState()->XMLString(), before);
}

TEST_F(StateBoundsTest, TheTreeStaysWithinTheDepthBound) {
    // A path of 20 000 components from the server: refused before anything is made, and the tree can still be
    // differenced, copied and written.
    const std::string deepPath = repeated("/d", 20000) + "/";
    auto script = xml("<DiffScript><Diff><Type>Modified</Type><Path>" + deepPath + "</Path><Value>x</Value></Diff></DiffScript>");
    std::string name;
    EXPECT_EQ(reasonOf([&] { state->merge(script); }, &name),
              "resolvePath: Excessive depth in path: 20001 levels, the limit is 256");
    EXPECT_EQ(name, base::NSRangeException);
    // Not even the first component was created, so the depth is checked before the path is walked.
    EXPECT_EQ(state->getValueWithAppStatePath("/d"), std::nullopt);
    EXPECT_EQ(state->difference()->XMLString(), "<DiffScript />");

    // A value that would reach below the bound from a deep place.
    auto deepValue = xml("<DiffScript><Diff><Type>Inserted</Type><Path>" + repeated("/e", 200) + "</Path><Value>" +
                         repeated("<v>", 100) + repeated("</v>", 100) + "</Value></Diff></DiffScript>");
    // The levels add up across path and value, with the root as one: 1 + 200 + 100 = 301. Neither
    // part would be too deep alone.
    EXPECT_EQ(reasonOf([&] { state->merge(deepValue); }, &name),
              "ApplyDiff: Excessive depth in value: 301 levels, the limit is 256");
    EXPECT_EQ(name, base::NSRangeException);

    // The application's own subtrees are held to the same bound.
    auto deepTree = ZTXmlElement::elementWithName("T");
    ZTXmlElement* leaf = deepTree.get();
    // addChild returns the child it added, so each step goes one level down. T and its 300
    // descendants under the root make 302 levels.
    for (int i = 0; i < 300; ++i) leaf = leaf->addChild(ZTXmlElement::elementWithName("t")).get();
    EXPECT_EQ(reasonOf([&] { state->stateManager()->setTree("/T", deepTree); }),
              "Insert: The subtree would reach 302 levels, the limit is 256");
    // Once /T exists, setTree replaces it instead of inserting it, and that way has a check and a
    // message of its own.
    state->stateManager()->setTree("/T", xml("<T/>"));
    EXPECT_EQ(reasonOf([&] { state->stateManager()->setTree("/T", deepTree); }),
              "SetTree: The subtree would reach 302 levels, the limit is 256");
    EXPECT_FALSE(state->copyState()->XMLString().empty());
}

TEST_F(StateBoundsTest, WritesPastTheCreationBoundRaiseInsteadOfCrashing) {
    // Positions start at 0, so reaching this one in an empty list would take 2000000001 new
    // elements.
    const std::string far = "/L/#2000000000";
    const std::string reason =
        "resolvePath: Unable to create the ordered child #2000000000 of L: 2000000001 new elements, the limit is 65536";
    // Four ways to write, each of which must end in the same exception. setText starts from an
    // element, so its path is given without the leading slash.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"setAppStatePathWithValue", [&] { state->setAppStatePathWithValue(far, "x"); }},
        {"setTree", [&] { state->stateManager()->setTree(far, xml("<I>x</I>")); }},
        {"setText", [&] { state->stateManager()->state()->Root()->setText(far.substr(1), "x"); }},
        {"token setValue", [&] { state->acquireLock()->setValue(far, "x"); }},
    };
    for (const auto& [label, write] : writes) {
        std::string name;
        EXPECT_EQ(reasonOf(write, &name), reason) << label;
        EXPECT_EQ(name, base::NSRangeException) << label;
    }
    EXPECT_EQ(listLength(), 0u);
}

TEST_F(StateBoundsTest, NamesThatAreNotXmlNamesAreRefusedSoTheTreeAlwaysWritesWellFormed) {
    // A blank in an element name, an escaped name that reads <x> once parsed, and a blank in an
    // attribute name.
    const char* scripts[] = {
        "<Diff><Type>Modified</Type><Path>/a b/</Path><Value>x</Value></Diff>",
        "<Diff><Type>Inserted</Type><Path>/ok/&lt;x&gt;</Path><Value/></Diff>",
        "<Diff><Type>Inserted</Type><Path>/x y<IsAttribute>true</IsAttribute></Path><Value>1</Value></Diff>",
    };
    for (const char* diff : scripts) {
        std::string name;
        reasonOf([&] { state->merge(xml(std::string("<DiffScript>") + diff + "</DiffScript>")); }, &name);
        EXPECT_EQ(name, "ArgumentException") << diff;
        // A local change after each refusal gives the difference something to send, so the check
        // that it parses again is not made on an empty script.
        state->setAppStatePathWithValue("/Mine", "1");
        const std::string changeState = state->difference()->XMLString();
        EXPECT_TRUE(ZTXmlElement::createWithXMLString(changeState)) << changeState;
        EXPECT_TRUE(ZTXmlElement::createWithXMLString(state->copyState()->XMLString()));
    }
    // Only the local write was added. Even /ok, the valid parent in the second script, is absent,
    // so a refused name leaves no half-made path behind.
    EXPECT_EQ(state->copyState()->XMLString(),
              "<ApplicationState xmlns:typeless=\"urn:zentile:typeless\"><L OrderedChildName=\"I\" /><Mine>1</Mine>"
              "</ApplicationState>");
}

}  // namespace
