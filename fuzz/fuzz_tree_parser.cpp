// Server documents into the application's own tree, and the tree into the model and the report text.
//
// A parse either gives a tree that holds together (each child knows its parent, no deeper than the limit, every
// lookup and the description run without fault) or refuses with an error of the parser's domain. The framework's
// reader applies the same hardening, so what libxml2 itself rejects for the tree parser it rejects too. Then the
// tree is read the way the list loaders read it: every child as a model object and as a structured report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/Instance.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Models/StructuredReportParser.h"
#include "Zentile/Xml/ZTXmlDocument.h"

using namespace zentile;
using namespace orvix;

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

void checkTree(const TreeNode::Ref& node, std::size_t depth, int& budget) {
    check(depth <= XMLParser::kMaxDepth, "deeper than the limit");
    check(node->key().has_value(), "element without a name");
    check(!node->attributes() || !node->attributes()->empty(), "an empty attribute dictionary");
    if (--budget < 0) return;
    for (const auto& child : node->children()) {
        check(child->parent() == node, "a child that does not know its parent");
        check(node->objectForKeyAt(*child->key(), 0) != nullptr, "a child not found by its name");
        checkTree(child, depth + 1, budget);
    }
    // Paths built from the text itself: whatever they say, a lookup answers or finds nothing.
    if (node->leafvalue()) {
        (void)node->objectForKey(*node->leafvalue());
        (void)node->leafForKey(*node->leafvalue());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    base::Error error;
    auto parser = XMLParser::create();
    auto root = parser->parseXMLFileWithData(bytes, &error);
    if (!root) {
        check(error.domain == XMLParserErrorDomain, "a refusal outside the parser's domain");
        // (The framework's reader stops at a NUL byte, so text after one is left out of the comparison.)
        if (error.code < 1000 && bytes.find('\0') == std::string_view::npos)
            check(!ZTXmlDocument::createWithData(bytes), "the framework's reader took it");
        return 0;
    }
    int budget = 4096;
    checkTree(root, 1, budget);
    (void)root->description();

    auto reportParser = StructuredReportParser::create();
    int items = 64;
    for (const auto& child : root->children()) {
        if (--items < 0) break;
        Instance::create()->parseFromXML(*child);
        NonDicomInstance::create()->parseFromXML(*child);
        auto report = StructuredReport::create();
        report->parseFromXML(*child);
        (void)report->hashedSeriesKey();
        (void)reportParser->structuredReportTextFromXML(*child);
        (void)reportParser->reportURLFromXML(*child);
    }
    (void)reportParser->structuredReportTextFromXML(*root);
    return 0;
}
