/*
 * Fixes the exact text written for XML trees: the compact form from XMLString(), the indented form
 * from description(), and the variants that add versions and addresses. Expected strings are
 * compared byte for byte, so even a changed blank or line break fails. Some tests parse the
 * written text again to show that values survive, and the last one compares a whole document with
 * stored files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Xml/ZTXmlEscaping.h"
#include "XmlTestSupport.h"

using namespace zentile;

namespace {

// Reads a file below the fixture directory as raw bytes; binary mode keeps line ends as they are
// stored. A missing file fails the test but still returns an empty string, so the caller runs on.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(ZT_TEST_FIXTURES) + "/xml/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

TEST(XmlTextForm, CompactAndPrettyOfNestedElements) {
    auto a = parse("<a><b>x</b><c/></a>");
    EXPECT_EQ(a->XMLString(), "<a><b>x</b><c /></a>");
    // Each level is indented by four blanks, an element holding only text stays on one line, and
    // the indented form ends with a line feed that the compact form lacks.
    EXPECT_EQ(a->description(), "<a>\n    <b>x</b>\n    <c />\n</a>\n");
    EXPECT_EQ(ZTXmlElement::elementWithName("e")->XMLString(), "<e />");
    EXPECT_EQ(ZTXmlElement::elementWithName("e")->description(), "<e />\n");
}

TEST(XmlTextForm, TextChildrenAreWrittenTogetherRightAfterTheStartTag) {
    auto a = parse("<a>one<b/>two<c>in</c>three</a>");
    // The order of the text pieces is kept, but not their places between the children: one, two
    // and three are joined ahead of b and c.
    EXPECT_EQ(a->XMLString(), "<a>onetwothree<b /><c>in</c></a>");
    // The joined text gets no indent and no line feed of its own, so the indent of the first child
    // follows it directly. Adding either would change the element's text.
    EXPECT_EQ(a->description(), "<a>\nonetwothree    <b />\n    <c>in</c>\n</a>\n");
}

TEST(XmlTextForm, CommentsPrefixesAndAttributes) {
    // Inside a comment < and & are not markup in XML, so they must be written raw; escaping them
    // would change the comment.
    auto a = parse("<p:a xmlns:p=\"urn:p\" k=\"v\"><!-- <raw> & --><p:b/></p:a>");
    EXPECT_EQ(a->XMLString(), "<p:a xmlns:p=\"urn:p\" k=\"v\"><!-- <raw> & --><p:b /></p:a>");
    EXPECT_EQ(a->description(),
              "<p:a xmlns:p=\"urn:p\" k=\"v\">\n    <!-- <raw> & -->\n    <p:b />\n</p:a>\n");

    auto onlyComments = parse("<a><!--x--></a>");
    EXPECT_EQ(onlyComments->description(), "<a>\n    <!--x-->\n</a>\n");

    auto quoted = ZTXmlElement::elementWithName("q");
    quoted->addAttribute(ZTXmlElement::attributeWithName("say", "\"hi\" & 'bye' <>"));
    EXPECT_EQ(quoted->XMLString(), "<q say=\"&quot;hi&quot; &amp; &apos;bye&apos; &lt;&gt;\" />");

    auto defaultNs = ZTXmlElement::elementWithName("d");
    // A namespace without a prefix becomes the default declaration, and its URI is escaped like an
    // attribute value.
    defaultNs->addNamespace(ZTXmlElement::namespaceWithPrefix(std::nullopt, "urn:a&b"));
    EXPECT_EQ(defaultNs->XMLString(), "<d xmlns=\"urn:a&amp;b\" />");
}

TEST(XmlTextForm, EscapingTable) {
    // The two contexts differ in white space. Parsers turn a literal tab or line feed in an
    // attribute into a blank, so these are written there as character references. A literal
    // carriage return would be read as a line feed in either place, so it is a reference in both.
    struct Case {
        const char* label;
        // Held as std::string so that the row with an embedded NUL can state its length of 8 and
        // is not cut after the first letter.
        std::string text;
        std::string asText;
        std::string asAttribute;
    } cases[] = {
        {"five specials", "\"&'<>", "&quot;&amp;&apos;&lt;&gt;", "&quot;&amp;&apos;&lt;&gt;"},
        {"tab and line feed stay in text", "a\tb\nc", "a\tb\nc", "a&#9;b&#10;c"},
        {"carriage return by reference", "a\r\nb", "a&#13;\nb", "a&#13;&#10;b"},
        {"controls vanish", std::string("a\0b\x0B" "c\x0C" "d\x1F", 8), "abcd", "abcd"},
        {"delete and latin-1 stay", "\x7F\xC3\xA9", "\x7F\xC3\xA9", "\x7F\xC3\xA9"},
        {"U+FFFE and U+FFFF vanish", "a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "ab", "ab"},
        {"U+FFFD stays", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"encoded surrogate vanishes", "a\xED\xA0\x80" "b", "ab", "ab"},
        {"malformed bytes vanish", "a\xFF\xC3" "b\x80", "ab", "ab"},
        {"overlong form vanishes", "a\xC0\xAF" "b", "ab", "ab"},
        {"emoji stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZTXmlEscaped(c.text, ZTXmlEscapeContext::Text), c.asText) << c.label;
        EXPECT_EQ(ZTXmlEscaped(c.text, ZTXmlEscapeContext::Attribute), c.asAttribute) << c.label;
    }
    // The same rules seen through an element: the control character vanishes, but the blank in
    // front of it stays.
    auto element = ZTXmlElement::elementWithName("t", "1 < 2 & \x01");
    EXPECT_EQ(element->XMLString(), "<t>1 &lt; 2 &amp; </t>");
}

TEST(XmlTextForm, EscapedTextReadsBackUnchanged) {
    const std::string values[] = {"a\r\nb", "\t x \n", "\"quoted\" & <tagged>", "line1\rline2", "\xF0\x9F\x98\x80"};
    for (const auto& value : values) {
        auto element = ZTXmlElement::elementWithName("e", value);
        // The value goes through both escaping contexts. For a, CR, LF, b, the text keeps the line
        // feed literal while the attribute writes both as references, and both must read back the
        // same.
        element->addAttribute(ZTXmlElement::attributeWithName("v", value));
        auto back = parse(element->XMLString());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getText(), value);
        EXPECT_EQ(back->attributeForName("v")->value(), value);
    }
}

TEST(XmlTextForm, VersionsAndAddresses) {
    auto element = ZTXmlElement::elementWithName("v");
    element->addNamespace(ZTXmlElement::namespaceWithPrefix("p", "urn:p"));
    element->addAttribute(ZTXmlElement::attributeWithName("k", "1"));
    element->setVersion(7);
    EXPECT_EQ(element->descriptionWithVersions(), "<v _version=\"7\" xmlns:p=\"urn:p\" k=\"1\" />\n");
    char address[32];
    // The expected address is formatted with %p here as well, because its form depends on the
    // platform.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(element.get()));
    // The order is fixed: version, address, namespaces, then attributes.
    EXPECT_EQ(element->descriptionWithVersionsAndAddresses(),
              std::string("<v _version=\"7\" _address=\"") + address + "\" xmlns:p=\"urn:p\" k=\"1\" />\n");
}

TEST(XmlTextForm, WriterAppendsToTheGivenString) {
    std::string out = "head:";
    // The string is appended to, not cleared, so head: stays in front. With the last flag false, x
    // gets neither indent nor line feed; with it true and level 1, y gets four blanks and a line
    // feed.
    ZTXmlElement::descriptionImplementation(*ZTXmlElement::elementWithName("x", "1"), out, false, false, false, 0);
    ZTXmlElement::descriptionImplementation(*ZTXmlElement::elementWithName("y"), out, false, false, true, 1);
    EXPECT_EQ(out, "head:<x>1</x>    <y />\n");
}

TEST(XmlTextForm, DocumentsStartWithTheirDeclaration) {
    auto document = ZTXmlDocument::createWithString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><c/></r>");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->XMLString(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><r><c /></r>");
    EXPECT_EQ(document->description(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<r>\n    <c />\n</r>\n");
    // A new document without a version or encoding still writes a declaration, just an empty one.
    EXPECT_EQ(ZTXmlDocument::document()->XMLString(), "<?xml ?>");

    // The predefined xml namespace the document node keeps is no declaration of the text.
    auto withXmlPrefix = ZTXmlDocument::createWithString("<?xml version=\"1.0\"?><r xml:lang=\"en\"/>");
    ASSERT_TRUE(withXmlPrefix);
    EXPECT_EQ(withXmlPrefix->XMLString(), "<?xml version=\"1.0\" ?><r xml:lang=\"en\" />");

    // The text is always written as UTF-8, and the declaration says so.
    auto latin = ZTXmlDocument::createWithString("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>");
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->XMLString(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><r>\xC3\xA9</r>");
    // Reading the output back shows that the declared encoding matches the bytes: E9 in Latin-1
    // became C3 A9 in UTF-8, and the text is still the same letter.
    auto again = ZTXmlDocument::createWithString(latin->XMLString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->root()->getText(), "\xC3\xA9");
}

// The fixture holds a state document (text beside children, attributes, namespaces, comments, CDATA, escapes);
// its compact and pretty forms are kept beside it.
TEST(XmlTextForm, FixtureRoundTrips) {
    const std::string input = readFixture("state.xml");
    auto document = ZTXmlDocument::createWithString(input);
    ASSERT_TRUE(document);
    const std::string compact = readFixture("state.compact.xml");
    const std::string pretty = readFixture("state.pretty.xml");
    // The stored compact file ends with a line feed that XMLString() does not write, so it is
    // added here; description() ends with its own.
    EXPECT_EQ(document->XMLString() + "\n", compact);
    EXPECT_EQ(document->description(), pretty);

    // The compact form reads back to the same tree. (The pretty form is for people: its indents become part
    // of the text of elements that hold text beside children.)
    auto back = ZTXmlDocument::createWithString(compact);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->XMLString() + "\n", compact);
}

}  // namespace
