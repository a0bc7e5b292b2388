/*
 * Checks how XML text, data and web documents become a tree of nodes, and how that tree is
 * searched, changed and printed. Most tests go through the fixture's parse(), which uses a new
 * parser for each call, so the trees they examine have already outlived their parser. The refusal
 * tests look at three results together: no tree, a filled error and one log line. The URL tests
 * extend the same fixture with a local reference server, which is told what to answer before a
 * fetch, and run the main loop until the completion arrives.
 */
#include <gtest/gtest.h>

#include <string>

#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ReferenceServer.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;

// The scoped bundle is a member, so it is in place before the constructor's body sets the logging
// preference.
class XMLParserTest : public ::testing::Test {
protected:
    XMLParserTest() { base::UserDefaults::standardUserDefaults()->setBool(true, UserDefaultLogging); }

    // The parser is a temporary and is gone when the caller gets the node, so the returned tree
    // must not depend on it.
    TreeNode::Ref parse(std::string_view text, base::Error* error = nullptr) {
        return XMLParser::create()->parseXMLFileWithData(text, error);
    }

    ScopedAppBundle bundle;
};

// The line breaks and indentation matter: they become the text of the elements that have children.
// The two Series elements give the index tests something to choose between.
constexpr const char* kStudyList = R"(<?xml version="1.0" encoding="UTF-8"?>
<StudyList count="2" xmlns:x="urn:x">
  <Study>
    <PatientName> Family^Given </PatientName>
    <Series><Uid>1.1</Uid></Series>
    <Series><Uid>1.2</Uid></Series>
  </Study>
  <Study><x:Note>prefixed</x:Note><a:b>undeclared prefix</a:b></Study>
</StudyList>)";

TEST_F(XMLParserTest, ElementsBecomeNodesFoundByNameIndexAndPath) {
    auto list = parse(kStudyList);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->key(), "StudyList");
    EXPECT_FALSE(list->parent());  // the parser's unnamed root went with the parser
    ASSERT_EQ(list->children().size(), 2u);
    EXPECT_EQ(list->allChildren("Study").size(), 2u);
    EXPECT_TRUE(list->allChildren("Series").empty());

    auto first = list->objectForKeyAt("Study", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent(), list);
    EXPECT_EQ(list->objectForKeyAt("Study", 1), list->children()[1]);
    EXPECT_FALSE(list->objectForKeyAt("Study", 2));  // an index equal to the count

    // Two segments with an index reach the second series; the index is not read from a single segment.
    auto second = list->objectForKey("Study/Series[1]");
    // Indexes count from zero. "Study" without an index means the first one, so this path ends at
    // the Series whose Uid is 1.2.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->leafForKey("Uid"), "1.2");
    // Slashes at the start and end of a path are ignored.
    EXPECT_EQ(list->objectForKey("/Study/Series[1]/Uid/")->leafvalue(), "1.2");
    EXPECT_EQ(list->objectForKey("Study/Series/Uid")->leafvalue(), "1.1");
    // The same index that works in "Study/Series[1]" finds nothing here, because a path of one
    // segment is looked up as a plain name. objectForKeyAt() is the way to reach a direct child by
    // position.
    EXPECT_FALSE(first->objectForKey("Series[1]"));
    EXPECT_EQ(first->objectForKey("Series"), first->objectForKeyAt("Series", 0));
    EXPECT_FALSE(list->objectForKey("Study/Series[2]"));
    EXPECT_FALSE(list->objectForKey("Study/Series[-1]"));
    EXPECT_FALSE(list->objectForKey("Study/Nothing/Uid"));
    EXPECT_FALSE(list->objectForKey(""));

    // Text exactly as written, blanks included; the whitespace between children is kept too.
    EXPECT_EQ(first->leafForKey("PatientName"), " Family^Given ");
    EXPECT_TRUE(first->objectForKey("Series/Uid")->isLeaf());
    ASSERT_TRUE(first->leafvalue());
    // An element with children has a text as well, here only the blanks and line breaks between
    // them.
    EXPECT_EQ(first->leafvalue()->find_first_not_of(" \n"), std::string::npos);
    EXPECT_FALSE(first->leafForKey("Nothing"));

    // No namespace processing: prefixes stay in the name and declarations are attributes.
    auto other = list->children()[1];
    EXPECT_EQ(other->leafForKey("x:Note"), "prefixed");
    EXPECT_EQ(other->leafForKey("a:b"), "undeclared prefix");
    ASSERT_TRUE(list->attributes());
    EXPECT_EQ(*list->attributes(), (TreeNode::Attributes{{"count", "2"}, {"xmlns:x", "urn:x"}}));
    EXPECT_FALSE(first->attributes());  // none rather than an empty dictionary
}

// The pieces join in document order: "one & ", then "two" after the skipped comment and
// instruction, nothing for the CDATA section, "A" for &#x41; and "tail" from behind the child
// element, giving "one & twoAtail". An element that holds only CDATA therefore has no text at all.
TEST_F(XMLParserTest, CharacterDataIsJoinedWithoutCommentsInstructionsOrCDATA) {
    auto node = parse("<a>one &amp; <!-- note --><?pi data?>two<![CDATA[hidden]]>&#x41;<b/>tail</a>");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->leafvalue(), "one & twoAtail");
    ASSERT_EQ(node->children().size(), 1u);
    EXPECT_FALSE(node->children()[0]->leafvalue());  // an empty element has no text
    EXPECT_EQ(parse("<a><![CDATA[only]]></a>")->leafvalue(), std::nullopt);
}

TEST_F(XMLParserTest, RefusedDocumentsGiveNoTreeAnErrorAndOneLogLine) {
    struct Case {
        const char* name;
        std::string text;
        long long code;  // 0: any of libxml2's own
    };
    std::string tooDeep;
    // The loop runs to kMaxDepth inclusive, which opens one level too many. Nothing is closed, yet
    // the depth error is expected, so the limit must act before the missing end tags are noticed.
    for (std::size_t i = 0; i <= XMLParser::kMaxDepth; ++i) tooDeep += "<e>";
    const Case cases[] = {
        {"broken half-way", "<a><b>text</a>", 0},
        {"not closed", "<a><b/>", 0},
        {"empty", "", 0},
        {"blank", "  \n", 0},
        {"two roots", "<a/><b/>", 0},
        {"undeclared entity", "<a>&nbsp;</a>", 0},
        {"plain doctype", "<!DOCTYPE a><a/>", XMLParserErrorDoctypeRefused},
        {"internal entity", "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", XMLParserErrorDoctypeRefused},
        {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>&x;</a>",
         XMLParserErrorDoctypeRefused},
        {"external subset", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", XMLParserErrorDoctypeRefused},
        {"too deep", tooDeep, XMLParserErrorDocumentTooDeep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that the exact comparison with one line below is not
        // disturbed by the case before.
        LogCapture log;
        base::Error error;
        EXPECT_FALSE(parse(c.text, &error));
        EXPECT_EQ(error.domain, XMLParserErrorDomain);
        if (c.code) {
            EXPECT_EQ(error.code, c.code);
        } else {
            // Any code under 1000 passes, which keeps the test independent of the exact code
            // libxml2 picks for a malformed text.
            EXPECT_LT(error.code, 1000);
        }
        EXPECT_FALSE(error.localizedDescription.empty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR XML Parsing Error: " + error.localizedDescription});
    }

    // Exactly kMaxDepth levels, and closed this time, so that only the depth could cause a
    // refusal.
    std::string deepest;
    for (std::size_t i = 0; i < XMLParser::kMaxDepth; ++i) deepest += "<e>";
    for (std::size_t i = 0; i < XMLParser::kMaxDepth; ++i) deepest += "</e>";
    EXPECT_TRUE(parse(deepest)) << "the limit itself is accepted";
}

TEST_F(XMLParserTest, TooLargeDocumentsAreRefusedBeforeParsing) {
    // One byte over the limit. Blank text is refused in any case, so it is the error code that
    // shows the length was checked first.
    const std::string large(XMLParser::kMaxDocumentLength + 1, ' ');
    base::Error error;
    EXPECT_FALSE(parse(large, &error));
    EXPECT_EQ(error.code, XMLParserErrorDocumentTooLarge);
}

TEST_F(XMLParserTest, AbsentDataIsNoDocumentWithoutErrorOrLog) {
    LogCapture log;
    base::Error error;
    // Null data is told apart from empty text: the "empty" case above gives an error and a log
    // line, this gives neither.
    EXPECT_FALSE(XMLParser::create()->parseXMLFileWithData(static_cast<const base::Data*>(nullptr), &error));
    EXPECT_TRUE(error.domain.empty());
    EXPECT_TRUE(log.lines().empty());
    const base::Data data(std::string_view("<a>x</a>"));
    EXPECT_EQ(XMLParser::create()->parseXMLFileWithData(&data)->leafvalue(), "x");
}

TEST_F(XMLParserTest, AParserStartsAfreshForEachDocument) {
    auto parser = XMLParser::create();
    auto first = parser->parseXMLFileWithData("<first><a/></first>");
    // A failure between two good documents must leave nothing behind for the next parse.
    EXPECT_FALSE(parser->parseXMLFileWithData("<broken>"));
    auto second = parser->parseXMLFileWithData("<second/>");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->key(), "first");
    EXPECT_EQ(second->key(), "second");
    // The root holds only the latest document and the stack is back to one entry, while the first
    // tree is unchanged in the caller's hands.
    EXPECT_EQ(parser->root()->children().size(), 1u);
    EXPECT_EQ(parser->stack().size(), 1u);
    EXPECT_EQ(first->children().size(), 1u);

    // A node kept from a document outlives the document, the parser and later parses.
    TreeNode::Ref kept = XMLParser::create()->parseXMLFileWithData("<l><i><j>deep text</j></i></l>")->objectForKey("i/j");
    for (int i = 0; i < 3; ++i) parser->parseXMLFileWithData("<other><x>replaces</x></other>");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->key(), "j");
    EXPECT_EQ(kept->leafvalue(), "deep text");
    // The ancestors went with the temporary tree, so a node's link to its parent does not keep the
    // parent alive.
    EXPECT_FALSE(kept->parent());
}

TEST_F(XMLParserTest, NodesAreInsertedRemovedAndEnumerated) {
    auto list = parse("<l><i>1</i><j/><i>2</i><i>3</i></l>");
    std::vector<std::string> seen;
    // The callback ends the walk through its second argument. It is set at the second match, so
    // the third "i" is not visited, and "j" is passed over by name.
    list->enumerateChildElements("i", [&](const TreeNode::Ref& child, bool& stop) {
        seen.push_back(*child->leafvalue());
        stop = seen.size() == 2;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));

    // Only the first match is taken out and returned without a parent; the "i" holding 2 then
    // becomes the first.
    auto removed = list->removeObjectForKey("i");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->leafvalue(), "1");
    EXPECT_FALSE(removed->parent());
    EXPECT_EQ(list->leafForKey("i"), "2");
    EXPECT_FALSE(list->removeObjectForKey("missing"));

    // Insertion appends, so the "i" elements now read 2, 3, 1 and the returned node is found at
    // index 2.
    list->insertNode(removed);
    EXPECT_EQ(removed->parent(), list);
    EXPECT_EQ(list->children().back(), removed);
    EXPECT_EQ(list->objectForKeyAt("i", 2), removed);
}

TEST_F(XMLParserTest, DescriptionAndDumpShowTheSubtree) {
    auto node = parse("<r id=\"7\">\n  <a> text </a>\n  <b/>\n</r>");
    // The description trims texts and leaves out those that are only blanks, so the line breaks
    // inside "r" do not appear.
    EXPECT_EQ(node->description(), "<r id=\"7\" >\n<a >\ntext\n</a>\n<b />\n</r>\n");

    testing::internal::CaptureStdout();
    node->dump();
    const std::string dumped = testing::internal::GetCapturedStdout();
    // The dump prints texts untouched: the blanks around "text" are the element's own, and "r"
    // shows its line breaks and indentation. An element without text gets no parentheses.
    EXPECT_EQ(dumped, "[ 0] Key: r (\n  \n  \n)\n--[ 1] Key: a ( text )\n--[ 1] Key: b \n");
}

// Documents fetched over real HTTP from the reference server's demonstration list address.
class XMLParserURLTest : public XMLParserTest {
protected:
    void SetUp() override { server = std::make_unique<zentile::test::ReferenceServer>(); }
    void TearDown() override { server.reset(); }

    // Parses from the URL and waits for the completion, which always comes later, on the main thread.
    TreeNode::Ref parseURL(const std::string& address) {
        // No reference to the parser is kept here, so a running fetch has to hold what it needs
        // itself.
        bool done = false;
        TreeNode::Ref result;
        XMLParser::create()->parseXMLFileWithURL(*net::URL::parse(address), [&](TreeNode::Ref element) {
            EXPECT_TRUE(base::isMainThread());
            result = std::move(element);
            done = true;
        });
        // Fails if the completion was called from within the parse call instead of later from the
        // run loop.
        EXPECT_FALSE(done);
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return done; }, 20.0));
        return result;
    }
    // ASSERT macros need a function returning void and leave only this helper, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE to stop as well.
    void answerDemoList(const std::string& query, const std::string& body = {}) {
        ASSERT_EQ(server->control("POST", "/_control/application?" + query, body, "text/plain").status, 200);
    }
    std::string demoList() const { return server->baseURL() + "/demo/servers.xml"; }

    std::unique_ptr<zentile::test::ReferenceServer> server;
};

TEST_F(XMLParserURLTest, WebAddressesAreFetchedWithTheHTTPClient) {
    // Nothing has been set on the server yet, so this is its own list with two entries.
    auto servers = parseURL(demoList());
    ASSERT_TRUE(servers);
    EXPECT_EQ(servers->key(), "servers");
    EXPECT_EQ(servers->allChildren("server").size(), 2u);

    ASSERT_NO_FATAL_FAILURE(answerDemoList("demo=body", "<list><study><PatientID>1</PatientID></study></list>"));
    auto list = parseURL(demoList() + "?patient=1");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->objectForKey("study/PatientID")->leafvalue(), "1");
}

TEST_F(XMLParserURLTest, FailedFetchesAndCutOffDocumentsGiveNothing) {
    // A document that breaks off is no document: never the half that was read.
    ASSERT_NO_FATAL_FAILURE(answerDemoList("demo=body", "<list><study>cut off"));
    EXPECT_FALSE(parseURL(demoList()));

    ASSERT_NO_FATAL_FAILURE(answerDemoList("fail.demo=500"));
    LogCapture log;
    EXPECT_FALSE(parseURL(demoList() + "?patient=secret"));
    // The failure is logged with the address but without the query, which can hold patient data:
    // "secret" must not appear in the line.
    ASSERT_EQ(log.linesStartingWith("ERROR XML Parsing Error: no document from ").size(), 1u);
    EXPECT_EQ(log.lines().back().find("secret"), std::string::npos);
}

TEST_F(XMLParserURLTest, OtherSchemesAreNeverRead) {
    LogCapture log;
    // parseURL() also checks the completion, so a refused scheme still has to answer later, on the
    // main thread, with a null element.
    EXPECT_FALSE(parseURL("file:///etc/hostname"));
    EXPECT_FALSE(parseURL("ftp://127.0.0.1/list.xml"));
    EXPECT_EQ(log.linesStartingWith("ERROR XML Parsing Error: only web addresses are fetched").size(), 2u);
}

}  // namespace
