// The tree built from the parser's callbacks against the tree libxml2 itself builds from the same text with the same
// options: every node kind, name, namespace, value and the blank text the library drops must agree.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Zentile/Xml/ZTXmlDocument.h"
#include "XmlTestSupport.h"

using namespace zentile;

namespace {

const char* text(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

void line(std::string& out, int depth, long long kind, const std::string& name, const char* prefix, const char* uri,
          const char* value) {
    out += std::string(static_cast<std::size_t>(depth), ' ') + std::to_string(kind) + " " + name;
    out += std::string(" p=") + (prefix ? prefix : "-") + " u=" + (uri ? uri : "-") + " v=" + (value ? value : "-") + "\n";
}

// libxml2's own tree, written as the lines below write ours.
void dumpLibrary(xmlNodePtr node, std::string& out, int depth) {
    switch (node->type) {
        case XML_ELEMENT_NODE: {
            line(out, depth, ZTXmlNodeKindElement, text(node->name), node->ns ? text(node->ns->prefix) : nullptr,
                 node->ns ? text(node->ns->href) : nullptr, nullptr);
            for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
                line(out, depth + 1, ZTXmlNodeKindNamespace, "xmlns", text(ns->prefix), ns->href ? text(ns->href) : "",
                     nullptr);
            for (xmlAttrPtr a = node->properties; a; a = a->next) {
                xmlChar* raw = a->children && a->children->content ? a->children->content : nullptr;
                line(out, depth + 1, ZTXmlNodeKindAttribute, text(a->name), a->ns ? text(a->ns->prefix) : nullptr,
                     a->ns ? text(a->ns->href) : nullptr, raw ? text(raw) : "");
            }
            for (xmlNodePtr c = node->children; c; c = c->next) dumpLibrary(c, out, depth + 1);
            break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            line(out, depth, ZTXmlNodeKindText, "text", nullptr, nullptr, node->content ? text(node->content) : "");
            break;
        case XML_COMMENT_NODE:
            line(out, depth, ZTXmlNodeKindComment, "comment", nullptr, nullptr, node->content ? text(node->content) : "");
            break;
        default: out += "unsupported " + std::to_string(node->type) + "\n";
    }
}

const char* opt(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

void dumpOurs(const ZTXmlElement& node, std::string& out, int depth) {
    line(out, depth, node.type(), node.name(), opt(node.prefix()), opt(node.URI()),
         node.type() == ZTXmlNodeKindElement ? nullptr : opt(node.value()));
    for (const auto& ns : node.namespacesView())
        line(out, depth + 1, ns->type(), ns->name(), opt(ns->prefix()), opt(ns->URI()), nullptr);
    for (const auto& a : node.attributesView())
        line(out, depth + 1, a->type(), a->name(), opt(a->prefix()), opt(a->URI()), opt(a->value()));
    for (const auto& child : node.contentView()) {
        EXPECT_EQ(child->parent().get(), &node);
        dumpOurs(*child, out, depth + 1);
    }
}

// Empty when libxml2 does not parse the text or its tree holds a kind we refuse.
std::string libraryDump(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return {};
    std::string out;
    if (!doc->intSubset && xmlDocGetRootElement(doc)) dumpLibrary(xmlDocGetRootElement(doc), out, 0);
    xmlFreeDoc(doc);
    return out.find("unsupported") == std::string::npos ? out : std::string();
}

void expectSameTree(const std::string& xml) {
    SCOPED_TRACE(xml);
    const std::string expected = libraryDump(xml);
    auto root = ZTXmlElement::createWithXMLString(xml);
    if (expected.empty()) {
        EXPECT_FALSE(root);
        return;
    }
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->hasParent());
    std::string ours;
    dumpOurs(*root, ours, 0);
    EXPECT_EQ(ours, expected);
}

TEST(XmlTreeBuilder, BuildsTheTreeLibxml2Builds) {
    const std::vector<std::string> documents = {
        // blank text: dropped between elements, kept in leaves, after text, under xml:space="preserve"
        "<a>\n  <b/>\n</a>", "<a> </a>", "<a>x <b/> </a>", "<a> <b/> x</a>", "<a><b/> <c/></a>", "<a>\r\n <b/>\r\n</a>",
        "<a>x<b/>  <c/>  </a>", "<a><b/>  y  <c/></a>", "<a>  <b/>x</a>", "<a><b/>x  <c/> </a>",
        "<a xml:space=\"preserve\"> <b/> </a>", "<a xml:space=\"preserve\"><c xml:space=\"default\"> <b/> </c></a>",
        "<a>" + std::string(500, ' ') + "<b/></a>", "<a><b/>" + std::string(700, ' ') + "</a>",
        // references, CDATA next to text, comments
        "<a>&amp;&lt;&gt;&quot;&apos;</a>", "<a> &amp; </a>", "<a>  &#32;  <b/></a>", "<a>t<![CDATA[c]]>t</a>",
        "<a><![CDATA[a]]><![CDATA[b]]></a>", "<a> <![CDATA[ ]]> <b/> </a>", "<a> <!--c--> <b/> </a>",
        "<!--out--><a/><!--after-->", "<?pi x?><a/>",
        "<a>" + std::string(1000, 'x') + "&amp;" + std::string(1000, 'y') + "</a>",
        // attributes and namespaces
        "<a b=\"1\" c=\"x&amp;y\" d=\"&#38;\" e=\"&lt;&#60;\" f=\"\" g=\"a&#38;#38;b\"/>", "<a b=\"\n\t x \"/>",
        "<a xmlns=\"urn:d\"><b/></a>", "<p:a xmlns:p=\"urn:p\"><p:b p:x=\"1\" y=\"2\"/></p:a>", "<a xmlns=\"\"/>",
        "<a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><b xmlns:p=\"urn:p2\"><p:c/></b></a>", "<a xml:lang=\"en\"/>",
        // refused or malformed
        "<a><?pi x?></a>", "<a>&e;</a>", "<a>", "<a></b>", "<a/><b/>", "<a attr=\"1\" attr=\"2\"/>",
    };
    for (const auto& document : documents) expectSameTree(document);
}

// Random documents of the shapes above, mixed: nesting, blanks in every place, references, CDATA, comments,
// attributes with and without prefixes.
TEST(XmlTreeBuilder, BuildsTheTreeLibxml2BuildsForRandomDocuments) {
    std::mt19937 random(5);
    const std::vector<std::string> blanks = {" ", "\n", "\t", "\r\n", "  ", ""};
    const std::vector<std::string> texts = {"a", "b c", "&amp;", "&#32;", " ", "&lt;x", "\n", " z ", "&#38;"};
    std::function<std::string(int)> node = [&](int depth) -> std::string {
        const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
        const unsigned r = random() % 100;
        if (depth > 4 || r < 25) return pick(blanks) + pick(texts) + pick(blanks);
        if (r < 32) return "<![CDATA[" + pick({"", " ", "x", "<&>"}) + "]]>";
        if (r < 38) return "<!--" + pick({"", "c", " "}) + "-->";
        if (r < 42) return pick(blanks);
        const std::string name = pick({"a", "b", "p:c", "d"});
        std::string attributes;
        for (unsigned n = random() % 3; n > 0; --n)
            attributes += " " + pick({"x", "y", "p:z", "xml:space", "xml:lang"}) + "=\"" +
                          pick({"1", "", "&amp;", "preserve", "default", " q "}) + "\"";
        if (random() % 5 == 0) attributes += " xmlns=\"urn:d\"";
        if (random() % 5 == 0) return "<" + name + attributes + "/>";
        std::string content;
        for (unsigned n = random() % 5; n > 0; --n) content += node(depth + 1);
        return "<" + name + attributes + ">" + content + "</" + name + ">";
    };
    for (int i = 0; i < 400; ++i) {
        std::string body;
        for (unsigned n = random() % 6; n > 0; --n) body += node(1);
        expectSameTree("<r xmlns:p=\"urn:p\">" + body + "</r>");
    }
}

// libxml2 bounds a text node that grows by merging pieces to 10 000 000 bytes; its own tree then cut the text,
// dropped the rest of the document and reported success. Such a document is refused; one long piece is kept whole.
TEST(XmlTreeBuilder, AMergedTextBeyondTheLibrarysBoundIsRefusedNotCut) {
    std::string pieces = "<a><b>";
    for (int i = 0; i < 100100; ++i) pieces += std::string(99, 'x') + "&amp;";
    pieces += "</b><c/></a>";
    base::Error error;
    EXPECT_FALSE(ZTXmlElement::createWithXMLString(pieces, &error));
    EXPECT_EQ(error.code, ZTXMLErrorParseFailed);
    EXPECT_NE(error.localizedDescription.find("10000000"), std::string::npos) << error.localizedDescription;

    const std::string whole = "<a><b>" + std::string(10100000, 'y') + "</b><c/></a>";
    auto root = ZTXmlElement::createWithXMLString(whole);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->childAtIndex(0)->getText()->size(), 10100000u);
    EXPECT_EQ(root->childCount(), 2u);
}

// Nodes carved on one thread are released on another: the blocks they live in go back only once.
TEST(XmlTreeBuilder, TreesParsedOnOneThreadAreReleasedOnAnother) {
    std::vector<Ref> trees;
    std::thread parser([&] {
        for (int i = 0; i < 200; ++i) trees.push_back(parse("<a><b>" + std::to_string(i) + "</b><c x=\"1\"/></a>"));
    });
    parser.join();
    ASSERT_EQ(trees.size(), 200u);
    Ref kept = trees[17]->childAtIndex(0);
    trees.clear();
    EXPECT_EQ(kept->getText(), "17");
    EXPECT_EQ(kept->parent(), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Parsed nodes live in blocks that outlast them, so only the block's poisoning lets AddressSanitizer see a node
// read after its tree is gone, as it sees one on the heap.
TEST(XmlTreeBuilder, AReadOfAReleasedParsedNodeIsReported) {
    if (!kAddressSanitizer) GTEST_SKIP() << "only AddressSanitizer sees the read";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto readAfterRelease = [](const char* text, bool attribute) {
        Ref kept = parse("<kept/>");  // the block stays while a node in it lives
        const ZTXmlElement* released = nullptr;
        {
            Ref root = parse(text);
            released = attribute ? root->childAtIndex(0)->attributeAtIndex(0).get() : root->childAtIndex(0).get();
        }
        volatile std::size_t size = released->name().size();
        (void)size;
    };
    const std::pair<const char*, bool> cases[] = {{"<a><b>text</b></a>", false}, {"<a><b x=\"1\"/></a>", true}};
    for (const auto& [text, attribute] : cases) {
        SCOPED_TRACE(text);
        EXPECT_DEATH(readAfterRelease(text, attribute), "AddressSanitizer: (use-after-poison|heap-use-after-free)");
    }
    // Nodes made after a release read as they should: carving takes the poison off.
    Ref first = parse("<a><b>one</b></a>");
    first.reset();
    Ref second = parse("<a><b>two</b><c y=\"2\"/></a>");
    EXPECT_EQ(second->childAtIndex(0)->getText(), "two");
    EXPECT_EQ(second->childAtIndex(1)->attributeAtIndex(0)->stringValue(), "2");
}

}  // namespace
