// Producing and applying diff scripts.
#include <gtest/gtest.h>

#include <random>

#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "StateTestSupport.h"

using namespace zentile;

namespace {

// One line per record, in the order of application, such as "Mod /A/B x": kind, path and new text,
// with "(null)" where there is no text.
std::vector<std::string> records(const XmlDifference::ChangeSet& changeSet) {
    std::vector<std::string> lines;
    for (const auto& record : changeSet)
        lines.push_back(statetest::recordLine(*record));
    return lines;
}

ZTXmlElement::Ref script(const std::string& diffs) { return xml("<DiffScript>" + diffs + "</DiffScript>"); }

struct ProduceCase {
    const char* name;
    const char* oldXml;
    const char* newXml;
    // The entries in the order in which they must be written, since a script is replayed from top
    // to bottom. " @" after the path marks an attribute.
    std::vector<std::string> expected;
};

// Paths tell what is meant: "/A/" is the text of A, "/A" the element as a whole, "/L/#1" the
// second ordered child of L. Example: when a, b, c shrinks to z, #2 goes first, then #1, then the
// text of #0 changes. Removing from the end keeps the lower positions valid for the entries that
// follow. An attribute set to the empty text carries a CDATA marker as its value, which tells it
// apart from a missing value.
const ProduceCase kProduceCases[] = {
    {"equal trees", R"(<R a="1">t<A>x</A><L><I>1</I><I>2</I></L></R>)", R"(<R a="1">t<A>x</A><L><I>1</I><I>2</I></L></R>)",
     {}},
    {"changed text", "<R><A><B>x</B></A></R>", "<R><A><B>y</B></A></R>", {"Modified /A/B/ <Value>y</Value>"}},
    {"cleared text", "<R><A><B>x</B></A></R>", "<R><A><B/></A></R>", {"Modified /A/B/ <Value />"}},
    {"new text", "<R><A/></R>", "<R><A>x</A></R>", {"Modified /A/ <Value>x</Value>"}},
    {"root text", "<R>x</R>", "<R>y</R>", {"Modified / <Value>y</Value>"}},
    {"attribute set to empty", R"(<R><A k="1"/></R>)", R"(<R><A k=""/></R>)",
     {"Modified /A/k @ <Value>&lt;!CDATA[]]&gt;</Value>"}},
    {"attributes removed, changed and inserted", R"(<R a="1" b="2"/>)", R"(<R b="3" c="4"/>)",
     {"Removed /a @", "Modified /b @ <Value>3</Value>", "Inserted /c @ <Value>4</Value>"}},
    {"ordered children removed from the end, highest first", R"(<R><L OrderedChildName="I"><I>a</I><I>b</I><I>c</I></L></R>)",
     R"(<R><L OrderedChildName="I"><I>z</I></L></R>)",
     {"Removed /L/#2", "Removed /L/#1", "Modified /L/#0/ <Value>z</Value>"}},
    {"ordered children inserted with their content", "<R><L><I>a</I><I>b</I></L></R>",
     R"(<R><L><I>a</I><I>b</I><I k="v">c<J/></I></L></R>)", {R"(Inserted /L/#2 <Value k="v">c<J /></Value>)"}},
    {"ordered children compare by position", "<R><L><I>a</I><I>b</I></L></R>", "<R><L><I>b</I><I>a</I></L></R>",
     {"Modified /L/#0/ <Value>b</Value>", "Modified /L/#1/ <Value>a</Value>"}},
    {"named child inserted as its content", "<R/>", R"(<R><C k="v"><D>t</D></C></R>)",
     {R"(Inserted /C <Value k="v"><D>t</D></Value>)"}},
    {"named child removed", "<R><C/><D/></R>", "<R><D/></R>", {"Removed /C"}},
    {"text, attributes, then named children in the new tree's order", R"(<R>t<L><I>1</I><I>2</I></L><A>x</A></R>)",
     R"(<R b="2">u<A>y</A><L><I>1</I><I>3</I></L></R>)",
     {"Modified / <Value>u</Value>", "Inserted /b @ <Value>2</Value>", "Modified /A/ <Value>y</Value>",
      "Modified /L/#1/ <Value>3</Value>"}},
    {"ordered children before named ones", "<R><I>1</I><X>a</X><I>2</I></R>",
     "<R><I>1</I><X>b</X><I>2</I><I>3</I></R>", {"Inserted /#2 <Value>3</Value>", "Modified /X/ <Value>b</Value>"}},
    {"ordered child name from the attribute", R"(<R><L OrderedChildName="I"><I>a</I></L></R>)",
     R"(<R><L OrderedChildName="I"></L></R>)", {"Removed /L/#0"}},
    {"an element whose ordered child name changed is inserted whole", R"(<R><L><I>a</I><I>b</I><J>c</J></L></R>)",
     R"(<R><L OrderedChildName="J"><J>c</J></L></R>)", {R"(Inserted /L <Value OrderedChildName="J"><J>c</J></Value>)"}},
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure;
// otherwise it would dump the bytes of the struct.
void PrintTo(const ProduceCase& c, std::ostream* out) { *out << c.name; }

class ProduceTest : public testing::TestWithParam<ProduceCase> {};

TEST_P(ProduceTest, Entries) {
    const auto& c = GetParam();
    // The new tree comes first, the old one second. Threshold 0 has both compared in full, since
    // freshly parsed nodes carry version 1.
    auto result = XmlDifference::difference(xml(c.newXml), xml(c.oldXml), 0);
    EXPECT_EQ(result->name(), "DiffScript");
    EXPECT_EQ(statetest::entries(result, /*markAttributes=*/true), c.expected);
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name and requires the
// names to be unique, so "equal trees" becomes "equal_trees".
INSTANTIATE_TEST_SUITE_P(DiffScript, ProduceTest, testing::ValuesIn(kProduceCases), [](const auto& info) {
    std::string name = info.param.name;
    // The cast below is needed because isalnum is undefined for negative values, which a plain
    // char can hold.
    for (auto& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(DiffScriptFormat, EntriesAreWrittenInTheWireLayout) {
    // The attribute k exists in the old tree with an empty value, so giving it the text 1 is a
    // modification and not an insertion. Its IsAttribute element sits inside Path, behind the
    // path's text, and the entry for the attribute comes before those for children.
    auto result = XmlDifference::difference(xml(R"(<R k="1"><A>x</A></R>)"), xml(R"(<R k=""><A>y</A></R>)"), 0);
    EXPECT_EQ(result->XMLString(),
              "<DiffScript>"
              "<Diff><Type>Modified</Type><Path>/k<IsAttribute>true</IsAttribute></Path><Value>1</Value></Diff>"
              "<Diff><Type>Modified</Type><Path>/A/</Path><Value>x</Value></Diff>"
              "</DiffScript>");
    EXPECT_EQ(XmlDifference::difference(xml("<R/>"), xml("<R/>"), 0)->XMLString(), "<DiffScript />");
}

TEST(DiffScriptVersions, SubtreesNotStampedAboveTheThresholdAreNotCompared) {
    auto oldTree = xml("<R><A><B>x</B></A><C>1</C></R>");
    auto newTree = oldTree->copyElement();
    // The copy's new version serves as the threshold: what is stamped later lies above it,
    // everything stamped up to here counts as already sent.
    const std::int64_t threshold = newTree->updateVersion();
    // Differs, but was not stamped: taken as unchanged.
    newTree->resolvePath("/C")->replaceText(std::optional<std::string>("2"));
    auto b = newTree->resolvePath("/A/B");
    b->replaceText(std::optional<std::string>("y"));
    // Replacing the text does not stamp by itself. This call does, for B and for the ancestors
    // through which the comparison reaches it, while /C stays at or below the threshold.
    b->updateVersion();

    EXPECT_EQ(statetest::entries(XmlDifference::difference(newTree, oldTree, threshold), /*markAttributes=*/true),
              (std::vector<std::string>{"Modified /A/B/ <Value>y</Value>"}));
    // A threshold at the root's version sees nothing, although the trees differ.
    EXPECT_TRUE(XmlDifference::difference(newTree, oldTree, newTree->version())->children().empty());
    // With threshold 0 both changes appear, /A/B and the unstamped /C, which proves that it was
    // the version that hid /C above.
    EXPECT_EQ(statetest::entries(XmlDifference::difference(newTree, oldTree, 0), /*markAttributes=*/true).size(), 2u);
}

// The reasons are compared letter by letter, so the expected texts must keep the producer's own
// spelling.
TEST(DiffScriptFaults, ProducerRefusesBadArgumentsAndAmbiguousLists) {
    auto tree = xml("<R/>");
    auto expectRaise = [](const std::function<void()>& call, const std::string& name, const std::string& reason) {
        try {
            call();
            ADD_FAILURE() << "no exception, expected " << reason;
        } catch (const base::Exception& exception) {
            EXPECT_EQ(exception.name(), name);
            // An empty reason means that just the exception's name is checked, as for the list in
            // which both A and B occur twice.
            if (!reason.empty()) {
                EXPECT_EQ(exception.reason(), reason);
            }
        }
    };
    expectRaise([&] { XmlDifference::difference(nullptr, tree, 0); }, "ArgumentNullException", "difference: Null newXml");
    expectRaise([&] { XmlDifference::difference(tree, nullptr, 0); }, "ArgumentNullException", "difference: Null oldXml");
    expectRaise([&] { XmlDifference::diff("", tree, tree, tree, 0); }, "ArgumentException",
                "diff: Path cannont be null or empty");
    expectRaise([&] { XmlDifference::appendInsertDiff("/A", false, nullptr, tree); }, "ArgumentNullException",
                "appendInsertDiff: Null Value");
    expectRaise([&] { XmlDifference::appendModifyDiff("", false, "x", tree); }, "ArgumentException",
                "appendModifyDiff: Path cannont be null or empty");
    // Two names repeat: which children are ordered cannot be told.
    expectRaise([&] { XmlDifference::difference(xml("<R><A/><B/><A/><B/></R>"), xml("<R/>"), 0); },
                "ArgumentNullException", "");
}

// ---- applying

struct ApplyCase {
    const char* name;
    const char* tree;
    const char* diffs;
    // Written in the form XMLString gives, so an element without content reads "<B />" with a
    // blank before the slash.
    const char* expectedTree;
    // One line for each change made. An entry that finds nothing to remove is skipped and leaves
    // no record, hence the empty lists.
    std::vector<std::string> expectedRecords;
};

const ApplyCase kApplyCases[] = {
    {"modified creates the missing path", "<R/>", "<Diff><Type>Modified</Type><Path>/A/B/</Path><Value>x</Value></Diff>",
     "<R><A><B>x</B></A></R>", {"Mod /A/B x"}},
    {"blanks around type and path", "<R><A>1</A></R>",
     "<Diff><Type> Modified \n</Type><Path>  A// </Path><Value>2</Value></Diff>", "<R><A>2</A></R>", {"Mod /A 2"}},
    {"an empty value removes the text", "<R><A>1<B/></A></R>",
     "<Diff><Type>Modified</Type><Path>/A/</Path><Value/></Diff>", "<R><A><B /></A></R>", {"Mod /A (null)"}},
    {"a value with elements replaces attributes and content", R"(<R><A k="1">1<B/></A></R>)",
     R"(<Diff><Type>Modified</Type><Path>/A</Path><Value j="2"><C>c</C></Value></Diff>)",
     R"(<R><A j="2"><C>c</C></A></R>)", {"Ins /A (null)"}},
    {"attribute modified", R"(<R><A k="1"/></R>)",
     "<Diff><Type>Modified</Type><Path>/A/k<IsAttribute>true</IsAttribute></Path><Value>2</Value></Diff>",
     R"(<R><A k="2" /></R>)", {"Mod /A/k 2"}},
    {"attribute set to the empty text", R"(<R><A k="1"/></R>)",
     "<Diff><Type>Modified</Type><Path>/A/k<IsAttribute>true</IsAttribute></Path>"
     "<Value>&lt;!CDATA[]]&gt;</Value></Diff>",
     R"(<R><A k="" /></R>)", {"Mod /A/k "}},
    {"attribute inserted", "<R><A/></R>",
     "<Diff><Type>Inserted</Type><Path>/A/k<IsAttribute>true</IsAttribute></Path><Value>v</Value></Diff>",
     R"(<R><A k="v" /></R>)", {"Ins /A/k v"}},
    {"attribute removed", R"(<R><A k="1" j="2"/></R>)",
     "<Diff><Type>Removed</Type><Path>/A/k<IsAttribute>true</IsAttribute></Path></Diff>", R"(<R><A j="2" /></R>)",
     {"Del /A/k (null)"}},
    {"an IsAttribute other than true marks an element", "<R/>",
     "<Diff><Type>Modified</Type><Path>/k<IsAttribute>yes</IsAttribute></Path><Value>v</Value></Diff>",
     "<R><k>v</k></R>", {"Mod /k v"}},
    {"inserted ordered child creates the positions before it", R"(<R><L OrderedChildName="I"><I>a</I></L></R>)",
     "<Diff><Type>Inserted</Type><Path>/L/#2</Path><Value>c</Value></Diff>",
     R"(<R><L OrderedChildName="I"><I>a</I><I /><I>c</I></L></R>)", {"Ins /L/#2 c"}},
    {"removed ordered child counts only ordered children", R"(<R><L OrderedChildName="I"><I>a</I><X/><I>b</I></L></R>)",
     "<Diff><Type>Removed</Type><Path>/L/#1</Path></Diff>", R"(<R><L OrderedChildName="I"><I>a</I><X /></L></R>)",
     {"Del /L/#1 (null)"}},
    {"removed root empties the target", R"(<R k="1" xmlns:p="urn:x"><A/>t</R>)",
     "<Diff><Type>Removed</Type><Path>/</Path></Diff>", "<R />", {"Del / (null)"}},
    {"removed missing element is skipped", "<R/>", "<Diff><Type>Removed</Type><Path>/A/B</Path></Diff>", "<R />", {}},
    {"removed position below a missing parent is skipped", "<R/>", "<Diff><Type>Removed</Type><Path>/A/#0</Path></Diff>",
     "<R />", {}},
    {"removed position of a list without ordered children is skipped", "<R><L><I>a</I></L></R>",
     "<Diff><Type>Removed</Type><Path>/L/#1</Path></Diff>", "<R><L><I>a</I></L></R>", {}},
    {"children other than Diff are ignored", "<R/>",
     "<Note/><Diff><Type>Modified</Type><Path>/A/</Path><Value>x</Value></Diff>", "<R><A>x</A></R>", {"Mod /A x"}},
};

void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }

class ApplyTest : public testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyTest, TreeAndRecords) {
    const auto& c = GetParam();
    auto tree = xml(c.tree);
    XmlDifference::ChangeSet changeSet;
    // Changes the tree itself and fills the change set along the way; the tree and the records are
    // both checked, because handlers are told from records and not from the tree.
    XmlDifference::mergeInPlace(tree, script(c.diffs), &changeSet);
    EXPECT_EQ(tree->XMLString(), c.expectedTree);
    EXPECT_EQ(records(changeSet), c.expectedRecords);
}

// The prefix may be the same as that of the other suites, since the fixture's name is part of the
// full test name.
INSTANTIATE_TEST_SUITE_P(DiffScript, ApplyTest, testing::ValuesIn(kApplyCases), [](const auto& info) {
    std::string name = info.param.name;
    for (auto& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(DiffScriptApply, StampsWhatItChanges) {
    // The process's first stamp is 1, the version of every new node; get past it.
    ZTXmlElement::elementWithName("Warm")->updateVersion();
    auto tree = xml("<R><A><B>x</B></A><C/></R>");
    // Taken before the merge. Without the warm-up stamp the merge could itself hand out version 1,
    // and the comparison with this value would fail.
    const auto before = tree->version();
    XmlDifference::mergeInPlace(tree, script("<Diff><Type>Modified</Type><Path>/A</Path><Value><D/></Value></Diff>"),
                                nullptr);
    auto a = tree->resolvePath("/A", false);
    EXPECT_GT(a->version(), before);
    // The stamp climbs to the root and also covers the inserted content. /C keeps version 1, so a
    // difference with a later threshold does not look into it.
    EXPECT_EQ(tree->version(), a->version());
    EXPECT_EQ(a->resolvePath("D", false)->version(), a->version());
    EXPECT_EQ(tree->resolvePath("/C", false)->version(), 1);
}

// One faulty entry and the exact reason it must be refused with.
struct ApplyFault {
    const char* diff;
    const char* reason;
};

TEST(DiffScriptApply, FaultsNameWhatIsWrong) {
    // Attributes are treated more strictly than elements: a Modified entry creates a missing
    // element path, but an attribute below the missing /X is refused, and so is changing or
    // removing an attribute that is not there. In the last case A has a single child and declares
    // no ordered name, so "#0" has no meaning.
    const ApplyFault faults[] = {
        {"<Diff><Path>/A</Path></Diff>", "ApplyDiff: Missing Type element in diff XML."},
        {"<Diff><Type>Changed</Type><Path>/A</Path></Diff>", "ApplyDiff: Invalid Type"},
        {"<Diff><Type>Removed</Type></Diff>", "ApplyDiff: Missing Path element in diff XML."},
        {"<Diff><Type>Inserted</Type><Path>/A</Path></Diff>", "ApplyDiff: Missing Value element in diff XML."},
        {"<Diff><Type>Modified</Type><Path>/X/k<IsAttribute>true</IsAttribute></Path><Value>1</Value></Diff>",
         "ApplyDiff: Unable to resolve diff parent path: /X"},
        {"<Diff><Type>Modified</Type><Path>/A/z<IsAttribute>true</IsAttribute></Path><Value>1</Value></Diff>",
         "ApplyDiff: Unable to resolve diff path: /A/z"},
        {"<Diff><Type>Removed</Type><Path>/A/z<IsAttribute>true</IsAttribute></Path></Diff>",
         "ApplyDiff: Unable to resolve attribute z for removal with path /A/z"},
        {"<Diff><Type>Inserted</Type><Path>/X/k<IsAttribute>true</IsAttribute></Path><Value>1</Value></Diff>",
         "ApplyDiff: Unable to resolve diff parent path: /X"},
        {"<Diff><Type>Modified</Type><Path>/A/B/#0/k<IsAttribute>true</IsAttribute></Path><Value>1</Value></Diff>",
         "ApplyDiff: Unable to resolve diff parent path: /A/B/#0"},
        // A holds one child: whether it is the first of a list cannot be told.
        {"<Diff><Type>Removed</Type><Path>/A/#0</Path></Diff>",
         "resolveParent: Unable to determine ordered child for specified path /A/#0"},
    };
    for (const auto& fault : faults) {
        // A fresh tree for each fault, so that one entry's effects cannot hide another's.
        auto tree = xml(R"(<R><A k="1"><B/></A></R>)");
        try {
            XmlDifference::mergeInPlace(tree, script(fault.diff), nullptr);
            ADD_FAILURE() << "accepted " << fault.diff;
        } catch (const base::Exception& exception) {
            EXPECT_EQ(exception.name(), "ArgumentException") << fault.diff;
            EXPECT_EQ(exception.reason(), fault.reason) << fault.diff;
        }
        // A refused entry must leave nothing behind, not even elements created on the way to its
        // path.
        EXPECT_EQ(tree->XMLString(), R"(<R><A k="1"><B /></A></R>)") << fault.diff;
    }
    // The root's name is checked as well: a document that is not a DiffScript is refused as a
    // whole.
    try {
        XmlDifference::mergeInPlace(xml("<R/>"), xml("<Script/>"), nullptr);
        ADD_FAILURE();
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.reason(), "MergeInPlace: Invalid DiffScript XML");
    }
}

TEST(DiffScriptApply, AFailingEntryLeavesTheEntriesBeforeItAppliedAndCounted) {
    auto tree = xml(R"(<R><A k="1"/></R>)");
    XmlDifference::ChangeSet changeSet;
    // Starts at a value the merge cannot produce here, which shows that the count is written even
    // though the call ends in an exception.
    std::size_t applied = 99;
    auto diffs = script(
        "<Diff><Type>Modified</Type><Path>/B/</Path><Value>1</Value></Diff>"
        "<Diff><Type>Inserted</Type><Path>/C</Path><Value>2</Value></Diff>"
        "<Diff><Type>Modified</Type><Path>/A/z<IsAttribute>true</IsAttribute></Path><Value>1</Value></Diff>"
        "<Diff><Type>Modified</Type><Path>/D/</Path><Value>3</Value></Diff>");
    EXPECT_THROW(XmlDifference::mergeInPlace(tree, diffs, &changeSet, &applied), base::Exception);
    // The first two of four entries succeed and the third fails, so the count is 2, the records
    // number two and /D is never created.
    EXPECT_EQ(applied, 2u);
    EXPECT_EQ(tree->XMLString(), R"(<R><A k="1" /><B>1</B><C>2</C></R>)");
    EXPECT_EQ(records(changeSet), (std::vector<std::string>{"Mod /B 1", "Ins /C 2"}));

    // The same prefix, applied alone, gives the same tree: what a copy of the tree must take to stay in step.
    auto copy = xml(R"(<R><A k="1"/></R>)");
    // The last argument limits how many entries are applied. With 2 the merge stops before the
    // failing entry, so it does not throw on the same script.
    XmlDifference::mergeInPlace(copy, diffs, nullptr, nullptr, applied);
    EXPECT_EQ(copy->XMLString(), tree->XMLString());
}

// Unlike mergeInPlace, merge leaves its input alone. The round trips below depend on this, since
// they merge into the same old tree twice.
TEST(DiffScriptApply, MergeWorksOnACopy) {
    auto tree = xml("<R><A>1</A></R>");
    auto merged = XmlDifference::merge(tree, script("<Diff><Type>Modified</Type><Path>/A/</Path><Value>2</Value></Diff>"),
                                       nullptr);
    EXPECT_EQ(tree->XMLString(), "<R><A>1</A></R>");
    EXPECT_EQ(merged->XMLString(), "<R><A>2</A></R>");
}

// ---- round trip: difference(new, old) merged into old leaves nothing to send

class TreeGenerator {
public:
    // The seed fixes the sequence of choices, so a failure can be repeated from the seed in its
    // message. This holds for one standard library; another may map the same random numbers to
    // other choices.
    explicit TreeGenerator(unsigned seed) : _random(seed) {}

    ZTXmlElement::Ref tree() {
        auto root = ZTXmlElement::elementWithName("ApplicationState");
        fill(root, 0);
        return root;
    }

    // Changes a copy in a few random places.
    ZTXmlElement::Ref mutate(const ZTXmlElement::Ref& original) {
        // The changes go into a copy, so the original can go on serving as the old tree.
        auto copy = original->copyElement();
        // Several changes may hit the same place and cancel each other out, so a mutated tree can
        // equal its original.
        const int changes = pick(1, 6);
        for (int i = 0; i < changes; ++i) mutateSomewhere(copy, 0);
        return copy;
    }

private:
    // Both ends are included and low must not exceed high. Callers that pass size minus one
    // therefore make sure first that the list is not empty.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
    // The number drawn lies between 1 and 100, so chance(30) is true for 30 of the 100 values.
    bool chance(int percent) { return pick(1, 100) <= percent; }
    std::string word() { return kWords[pick(0, static_cast<int>(std::size(kWords)) - 1)]; }

    void fillAttributes(const ZTXmlElement::Ref& element) {
        // Each name is tried once, so an element never gets the same attribute twice.
        for (const char* name : {"a", "b", "c"})
            if (chance(30)) element->addChild(ZTXmlElement::attributeWithName(name, word()));
    }

    void fill(const ZTXmlElement::Ref& element, int depth) {
        if (chance(50)) element->addTextContent(word());
        fillAttributes(element);
        // Text and attributes are added before this check, so the deepest elements still carry
        // them. The depth grows with each call, which ends the recursion.
        if (depth >= 3) return;
        const int named = pick(0, 3);
        for (int i = 0; i < named; ++i) {
            // The names N0 to N2 differ within one element. A repeated name would be taken for an
            // undeclared ordered list.
            const std::string name = "N" + std::to_string(i);
            fill(element->addChild(ZTXmlElement::elementWithName(name)), depth + 1);
        }
        if (chance(40)) {
            auto list = element->addChild(ZTXmlElement::elementWithName("L"));
            // The declaration keeps L a list even with no items or one; inferring the name would
            // need at least two.
            list->addChild(ZTXmlElement::attributeWithName(kOrderedChildName, "Item"));
            const int items = pick(0, 4);
            // Items go down two levels at once, which keeps the trees small: an item of the root's
            // list is filled at depth 2, and an item of its own list at depth 4, where only text
            // and attributes are added.
            for (int i = 0; i < items; ++i) fill(list->addChild(ZTXmlElement::elementWithName("Item")), depth + 2);
        }
    }

    void mutateSomewhere(const ZTXmlElement::Ref& element, int depth) {
        auto children = element->children();
        // Goes down with a chance of 65 percent as long as there are children and the depth is
        // below 4, otherwise it changes something right here. The changes thus spread over all
        // levels.
        if (!children.empty() && depth < 4 && chance(65)) {
            mutateSomewhere(children[pick(0, static_cast<int>(children.size()) - 1)], depth + 1);
            return;
        }
        // Seven outcomes are equally likely. Two of them, 4 and 5, change the list, so list
        // changes come up twice as often as the others.
        switch (pick(0, 6)) {
            case 0: element->replaceText(std::optional<std::string>(word())); break;
            case 1: element->removeTextNodes(); break;
            case 2: {
                // Draws from the same three letters as fillAttributes. An existing attribute is
                // changed or removed, a missing one is inserted, so all three kinds of entry
                // occur.
                const std::string name = std::string(1, static_cast<char>('a' + pick(0, 2)));
                if (auto attribute = element->attributeForName(name)) {
                    if (chance(50)) attribute->setValue(word());
                    else attribute->detach();
                } else {
                    element->addChild(ZTXmlElement::attributeWithName(name, word()));
                }
                break;
            }
            case 3: {
                // N3 and N4 are beyond what fill creates, so new names turn up as well as removed
                // and re-added ones.
                const std::string name = "N" + std::to_string(pick(0, 4));
                if (auto child = element->elementForName(name)) child->detach();
                else fill(element->addChild(ZTXmlElement::elementWithName(name)), depth + 1);
                break;
            }
            case 4:
            case 5: {
                auto list = element->elementForName("L");
                if (!list) break;
                auto items = list->elementsForName("Item");
                // An item may vanish from the middle. Since lists are compared by position, the
                // items behind it then appear as changed texts and contents, with a removal at the
                // end.
                if (!items.empty() && chance(50)) items[pick(0, static_cast<int>(items.size()) - 1)]->detach();
                else fill(list->addChild(ZTXmlElement::elementWithName("Item")), depth + 1);
                break;
            }
            default: element->setName(element->name()); break;  // no change at this place
        }
    }

    // "<&>" must be escaped and "a b" holds a blank, so the passage through text below is tested
    // as well as the trees.
    static constexpr const char* kWords[] = {"x", "y", "zz", "1", "2.5", "a b", "<&>", "True", "False", "Image"};
    std::mt19937 _random;
};

TEST(DiffScriptRoundTrip, MergingTheDifferenceLeavesNothingToSend) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        TreeGenerator generator(seed);
        auto oldTree = generator.tree();
        auto newTree = generator.mutate(oldTree);
        // Threshold 0, because the mutations do not take care to stamp what they change.
        auto diffs = XmlDifference::difference(newTree, oldTree, 0);
        auto merged = XmlDifference::merge(oldTree, diffs, nullptr);
        // The trees are compared by a second difference and not by their text: the order of
        // differently named children is not sent, so the texts may differ with nothing left to
        // send.
        auto rest = XmlDifference::difference(newTree, merged, 0);
        ASSERT_TRUE(rest->children().empty())
            << "seed " << seed << "\nold " << oldTree->XMLString() << "\nnew " << newTree->XMLString() << "\nscript "
            << diffs->XMLString() << "\nleft " << rest->XMLString();

        // The same through the wire: the script as text, parsed again.
        auto received = ZTXmlElement::createWithXMLString(diffs->XMLString());
        ASSERT_TRUE(received) << diffs->XMLString();
        // Starts from the old tree again, which the first merge left unchanged, so both ways of
        // passing the script are checked from the same state.
        auto mergedFromText = XmlDifference::merge(oldTree, received, nullptr);
        ASSERT_TRUE(XmlDifference::difference(newTree, mergedFromText, 0)->children().empty()) << "seed " << seed;
    }
}

// Positions name children under the ordered child name the element has when an entry is applied, so a list whose
// name changed cannot be compared position by position.
struct ReplayCase {
    const char* name;
    const char* oldXml;
    const char* newXml;
};

const ReplayCase kOrderedNameChanges[] = {
    {"declaration removed with the children it named", R"(<R><L OrderedChildName="I"><I>a</I><I>b</I></L></R>)",
     "<R><L/></R>"},
    {"declaration removed, one child left", R"(<R><L OrderedChildName="I"><I>a</I><I>b</I><I>c</I></L></R>)",
     "<R><L><I>z</I></L></R>"},
    {"declaration added", "<R><L><I>a</I><J>b</J></L></R>", R"(<R><L OrderedChildName="J"><J>x</J><J>y</J></L></R>)"},
    {"declaration names another child", R"(<R><L OrderedChildName="I"><I>a</I><I>b</I><J>c</J></L></R>)",
     R"(<R><L OrderedChildName="J"><I>a</I><J>c</J><J>d</J></L></R>)"},
    {"list shrinks to one child", "<R><L><I>a</I><I>b</I><I>c</I></L></R>", "<R><L><I>z</I></L></R>"},
    {"list grows from one child", "<R><L><I>a</I></L></R>", "<R><L><I>a</I><I>b</I></L></R>"},
    {"repeated name changes", "<R><L><I>a</I><I>b</I><J>c</J></L></R>", "<R><L><I>a</I><J>c</J><J>d</J></L></R>"},
    {"inside an ordered list", "<R><L><C><I>1</I><I>2</I></C><C><K/></C></L></R>",
     "<R><L><C><J>1</J><J>2</J></C><C><K/></C></L></R>"},
    {"at the root", R"(<R OrderedChildName="I"><I>a</I><I>b</I><X>t</X></R>)", "<R><X>t</X><I>a</I></R>"},
};

void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }

class OrderedNameChangeTest : public testing::TestWithParam<ReplayCase> {};

TEST_P(OrderedNameChangeTest, DifferenceReplays) {
    const auto& c = GetParam();
    auto oldTree = xml(c.oldXml);
    auto newTree = xml(c.newXml);
    auto diffs = XmlDifference::difference(newTree, oldTree, 0);
    // The script is replayed as built and again after a passage through text, each time into the
    // unchanged old tree.
    for (const auto& sent : {diffs, ZTXmlElement::createWithXMLString(diffs->XMLString())}) {
        ASSERT_TRUE(sent) << diffs->XMLString();
        ZTXmlElement::Ref merged;
        // An entry whose position no longer resolves would throw here, and the message then shows
        // the script.
        ASSERT_NO_THROW(merged = XmlDifference::merge(oldTree, sent, nullptr)) << diffs->XMLString();
        // Stricter than the random round trip: the text must match as well, including the order of
        // the children.
        EXPECT_EQ(merged->XMLString(), newTree->XMLString()) << diffs->XMLString();
        EXPECT_TRUE(XmlDifference::difference(newTree, merged, 0)->children().empty()) << diffs->XMLString();
    }
}

// The names must stay distinct after the replacement too; a comma and a blank both turn into
// underscores.
INSTANTIATE_TEST_SUITE_P(DiffScript, OrderedNameChangeTest, testing::ValuesIn(kOrderedNameChanges),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
