/*
 * Checks what parsing XML text gives: the tree that an accepted text becomes, and the error that a
 * refused one leaves. The document factories return a document node that holds the root as its
 * child, while the element factories return the root itself without a parent; the table of refused
 * texts runs through both. A refused text gives a null result rather than an exception, and fills
 * the error if the caller passed one. The last tests cover parsing on several threads, what an
 * error may quote and how deep a text may nest.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "Zentile/Xml/ZTXmlDocument.h"
#include "XmlTestSupport.h"

using namespace zentile;

namespace {

TEST(XmlDocument, BlankTextBetweenElementsIsDroppedButTextAndCommentsStay) {
    auto a = ZTXmlElement::createWithXMLString("<a>\n  <b/>\n  <!-- c -->\n</a>");
    ASSERT_TRUE(a);
    // The source holds three blank runs, before b, between b and the comment, and after the
    // comment. With them dropped two children remain, so b is at index 0 and the comment at index
    // 1.
    ASSERT_EQ(a->childCount(), 2u);
    EXPECT_EQ(a->childAtIndex(0)->name(), "b");
    EXPECT_EQ(a->childAtIndex(1)->type(), ZTXmlNodeKindComment);
    EXPECT_EQ(a->childAtIndex(1)->value(), " c ");

    // A leaf's blank value is text, not ignorable space.
    auto leaf = ZTXmlElement::createWithXMLString("<a> </a>");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->getText(), " ");
}

TEST(XmlDocument, CDataIsTextBesideTheOtherTextNodes) {
    auto a = ZTXmlElement::createWithXMLString("<a>x<![CDATA[<y>]]>z</a>");
    ASSERT_TRUE(a);
    // The parser does not merge neighbouring text: "x", the CDATA content and "z" stay three nodes
    // of the text kind, and getText joins them in order.
    ASSERT_EQ(a->childCount(), 3u);
    for (const auto& child : a->contentView()) EXPECT_EQ(child->type(), ZTXmlNodeKindText);
    EXPECT_EQ(a->getText(), "x<y>z");
}

TEST(XmlDocument, DeclarationValuesBecomeAttributesAndTheRootIsTheOnlyChild) {
    base::Error error;
    auto document = ZTXmlDocument::createWithData(
        std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"1\"><c/></root>\n"), &error);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->type(), ZTXmlNodeKindDocument);
    EXPECT_EQ(document->name(), "?");
    // Neither the declaration nor the line break after the root becomes a child; the declaration's
    // values are reached through attributeForName.
    ASSERT_EQ(document->childCount(), 1u);
    ASSERT_TRUE(document->attributeForName("version"));
    EXPECT_EQ(document->attributeForName("version")->value(), "1.0");
    EXPECT_EQ(document->attributeForName("encoding")->value(), "UTF-8");
    auto root = document->root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "root");
    // This is the node's change stamp, which starts at 1 for a parsed node, and has nothing to do
    // with the declaration's version "1.0".
    EXPECT_EQ(root->version(), 1);
    EXPECT_EQ(root->parent(), document);

    // Without a declared encoding there is no "encoding" attribute.
    auto plain = ZTXmlDocument::createWithString("<r/>");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->attributeForName("encoding"));
}

TEST(XmlDocument, ElementParseGivesADetachedRoot) {
    auto root = ZTXmlElement::createWithXMLString("<?xml version=\"1.0\"?><r><c/></r>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "r");
    // Having no parent matters to callers: addChild takes such a node in as itself, where it would
    // copy one that is still linked to a document.
    EXPECT_FALSE(root->parent());
    // The declaration's version is not carried over to the root when no document node is returned.
    EXPECT_EQ(root->attributeCount(), 0u);
    EXPECT_EQ(root->elementForName("c")->parent(), root);
}

TEST(XmlDocument, NamespacesAndPrefixesAreCopied) {
    auto root = ZTXmlElement::createWithXMLString(
        "<s:a xmlns:s=\"urn:s\" xmlns=\"urn:d\" s:k=\"v\" plain=\"w\"><b xml:lang=\"en\"/></s:a>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "a");
    EXPECT_EQ(root->prefix(), "s");
    EXPECT_EQ(root->URI(), "urn:s");
    // Namespaces keep the order of their declarations: s is at index 0 and the default one at
    // index 1.
    ASSERT_EQ(root->namespaceCount(), 2u);
    EXPECT_EQ(root->namespaceAtIndex(0)->prefix(), "s");
    // A default declaration has an absent prefix, so callers must test for one before using it.
    EXPECT_FALSE(root->namespaceAtIndex(1)->prefix());
    EXPECT_EQ(root->namespaceAtIndex(1)->URI(), "urn:d");
    auto k = root->attributeForName("k");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->prefix(), "s");
    EXPECT_EQ(k->URI(), "urn:s");
    EXPECT_FALSE(root->attributeForName("plain")->prefix());
    auto b = root->elementForName("b");
    EXPECT_EQ(b->URI(), "urn:d");  // in the default namespace
    EXPECT_FALSE(b->prefix());
    // The xml prefix is bound by the XML standard itself, so the text needs no declaration for it.
    EXPECT_EQ(b->attributeForName("lang")->prefix(), "xml");

    // The document node receives the library's predefined xml namespace once the text uses the prefix.
    auto document = ZTXmlDocument::createWithString("<b xml:lang=\"en\"/>");
    ASSERT_TRUE(document);
    ASSERT_EQ(document->namespaceCount(), 1u);
    EXPECT_EQ(document->namespaceAtIndex(0)->prefix(), "xml");
}

TEST(XmlDocument, AttributeValuesAreParsedText) {
    auto root = ZTXmlElement::createWithXMLString("<a v=\"x &amp; &#65; &lt;\" e=\"\"/>");
    ASSERT_TRUE(root);
    // References are resolved before the value is stored, so callers see plain characters: the
    // decimal reference 65 becomes "A".
    EXPECT_EQ(root->attributeForName("v")->value(), "x & A <");
    EXPECT_EQ(root->attributeForName("e")->value(), "");
}

struct Refused {
    const char* label;
    // A view with its own length, so that a case can hold NUL bytes in the middle or at the end.
    std::string_view text;
    long long code;
    const char* says;  // what the error's description holds
};

class XmlDocumentRefuses : public testing::TestWithParam<Refused> {};

TEST_P(XmlDocumentRefuses, WithAnErrorNeverAnException) {
    const auto& c = GetParam();
    // The first pass parses each text as an element, the second as a document; both must refuse it
    // with the same domain and code.
    for (int asDocument = 0; asDocument < 2; ++asDocument) {
        base::Error error;
        // Preset so that a refusal which leaves the error untouched shows up as -1 in the
        // comparison below.
        error.code = -1;
        Ref result;
        // The document result is converted to Ref so that both branches of the conditional have
        // one type.
        EXPECT_NO_THROW(result = asDocument ? Ref(ZTXmlDocument::createWithData(c.text, &error))
                                            : ZTXmlElement::createWithData(c.text, &error));
        EXPECT_FALSE(result);
        EXPECT_EQ(error.domain, ZTXMLErrorDomain);
        EXPECT_EQ(error.code, c.code);
        // A substring is enough here, since a description may also carry details such as the line
        // and column.
        EXPECT_NE(error.localizedDescription.find(c.says), std::string::npos) << error.localizedDescription;
    }
}

// The NUL cases give their length by hand, because a view made from the literal alone would end at
// the first NUL. The length must cover the whole literal: 4 bytes of root, 1 NUL and 4 more bytes
// make 9. The UTF-16 case has a 2-byte order mark, 8 bytes of root, a 2-byte NUL and 8 more bytes,
// which makes 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDocumentRefuses,
    testing::Values(
        Refused{"empty", "", ZTXMLErrorEmptyInput, ""},
        Refused{"unclosed", "<a><b></a>", ZTXMLErrorParseFailed, "Opening and ending tag mismatch"},
        Refused{"not xml", "hello", ZTXMLErrorParseFailed, "Start tag expected"},
        Refused{"two roots", "<a/><b/>", ZTXMLErrorParseFailed, "Extra content at the end of the document"},
        Refused{"processing instruction", "<a><?pi data?></a>", ZTXMLErrorParseFailed, "Support for node type 7"},
        Refused{"undeclared entity", "<a>&nope;</a>", ZTXMLErrorParseFailed, "Entity 'nope' not defined"},
        Refused{"internal entity", "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", ZTXMLErrorParseFailed,
                "Document type declarations are not accepted"},
        Refused{"entity expansion",
                "<!DOCTYPE a [<!ENTITY a0 \"xxxxxxxxxx\"><!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;\">"
                "<!ENTITY a2 \"&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;\">]><a>&a2;</a>",
                ZTXMLErrorParseFailed, "Document type declarations are not accepted"},
        Refused{"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>&x;</a>",
                ZTXMLErrorParseFailed, "Document type declarations are not accepted"},
        Refused{"external subset", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", ZTXMLErrorParseFailed,
                "Document type declarations are not accepted"},
        Refused{"plain doctype", "<!DOCTYPE a><a/>", ZTXMLErrorParseFailed,
                "Document type declarations are not accepted"},
        // A NUL byte must not cut the document short: what follows it would be lost without a word.
        Refused{"NUL after the root", std::string_view("<a/>\0<b/>", 9), ZTXMLErrorParseFailed, "NUL byte"},
        Refused{"NUL at the end", std::string_view("<a><b/></a>\0", 12), ZTXMLErrorParseFailed, "NUL byte"},
        Refused{"NUL inside the root", std::string_view("<a>x\0y</a>", 10), ZTXMLErrorParseFailed, "Char 0x0"},
        Refused{"encoded NUL after the root", std::string_view("\xFF\xFE<\0a\0/\0>\0\0\0<\0b\0/\0>\0", 20),
                ZTXMLErrorParseFailed, "NUL byte"}),
    [](const testing::TestParamInfo<Refused>& info) {
        // Test names may hold only letters, digits and underscores, so "not xml" becomes
        // "not_xml". Labels must still differ from one another after this change.
        std::string name = info.param.label;
        for (auto& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(XmlDocument, RefusedProcessingInstructionNamesTheLibraryKind) {
    base::Error error;
    EXPECT_FALSE(ZTXmlElement::createWithXMLString("<a><b><?pi x?></b></a>", &error));
    // The whole description is compared: 7 is the library's number for a processing instruction,
    // and no line or column follows, unlike in a syntax error. One such node below the root is
    // enough to refuse the whole text.
    EXPECT_EQ(error.localizedDescription, "Support for node type 7 not implemented!");
}

TEST(XmlDocument, ErrorOutIsOptional) {
    // Leaving out the error must not change the result: a syntax error, an empty text and a
    // document type declaration still give null.
    EXPECT_FALSE(ZTXmlElement::createWithXMLString("<a>"));
    EXPECT_FALSE(ZTXmlDocument::createWithString(""));
    EXPECT_FALSE(ZTXmlDocument::documentWithString("<!DOCTYPE a><a/>"));
}

TEST(XmlDocument, ParsesFromSeveralThreadsAtOnce) {
    // Each parse uses its own parser context; nothing process-wide is switched per parse.
    std::vector<std::thread> threads;
    // Atomic because four threads may count a failure at the same moment.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string text = t % 2 ? "<a>\n <b/>\n</a>" : "<a> <b/> keep</a>";
            for (int i = 0; i < 200; ++i) {
                auto root = ZTXmlElement::createWithXMLString(text);
                // Odd threads parse a text whose blank runs are dropped, leaving b alone. Even
                // threads keep " keep" beside b, since that run is not blank, which makes two.
                // Mixing the two texts would show any parser state shared between threads.
                const std::size_t expected = t % 2 ? 1 : 2;
                if (!root || root->childCount() != expected) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(XmlDocument, RefusalsNameTheFaultButNotTheDocumentsText) {
    // The place is given by line and column; the text around it (which may be a patient's name) is not.
    base::Error error;
    EXPECT_FALSE(ZTXmlElement::createWithXMLString("<Patient>\n<Name>Jane Roe</Nam></Patient>", &error));
    EXPECT_EQ(error.localizedDescription, "Opening and ending tag mismatch: Name line 2 and Nam (line 2, column 21)");
    EXPECT_EQ(error.localizedDescription.find("Jane"), std::string::npos);
}

TEST(XmlDocument, DeepNestingIsBounded) {
    // Gives the wanted number of start tags followed by as many end tags, so the text is
    // well-formed at any depth.
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "<d>";
        for (int i = 0; i < levels; ++i) text += "</d>";
        return text;
    };
    base::Error error;
    // 250 levels lie below the limit of 256 named in the message further down, and 300 lie above
    // it.
    EXPECT_TRUE(ZTXmlElement::createWithXMLString(nested(250), &error)) << error.localizedDescription;
    // Well-formed, and refused only for its depth.
    EXPECT_FALSE(ZTXmlElement::createWithXMLString(nested(300), &error));
    EXPECT_EQ(error.code, ZTXMLErrorParseFailed);
    EXPECT_NE(error.localizedDescription.find("Excessive depth in document: 256"), std::string::npos)
        << error.localizedDescription;
}

}  // namespace
