// XML parse, compact writing and path resolution, each beside its baseline:
//   parse   vs raw libxml2 (xmlReadMemory + xmlFreeDoc of the same bytes, same options);
//   write   vs appending the same text to a std::string (as the same fragments, and in one block); the paired
//           figure appends the fragments from one buffer through the writer's own output, so that what it adds is
//           the walk over the tree and the escaping;
//   paths   vs walking libxml2's tree of the same document by name.
// The paired benchmarks (BM_Paired...) time ours and the baseline alternately in one loop; their "ratio" is the
// figure to quote, and "goal" the most it may be. BM_ParsedStateMemory measures what a parsed state document holds
// on the heap, beside what libxml2's tree of the same document holds.
//
// The heap thresholds are fixed for the whole program (bench::kHeapSettled): xmlFreeDoc frees a whole document at
// once, so glibc used to trim its heap after every raw iteration and the baseline paid page faults that our tree's
// pattern did not, which made our ratio look better than it is.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Xml/ZTXmlEscaping.h"
#include "Zentile/Xml/ZTXmlOutput.h"
#include "PairedTiming.h"

using namespace zentile;

namespace {

// A state document of about `size` bytes as a server sends it: views with cells, settings with many short
// attributes, text values, an ordered list; values and text that need escapes (ampersands, angle brackets, quotes,
// non-ASCII names), namespace declarations and prefixed names, and text mixed with elements. The figures that count
// are those of 1 MB; 32 KB shows the same work when the tree stays in cache.
std::string makeStateDocument(std::size_t size) {
    static const char* const kNames[] = {"M\u00fcller", "Jos\u00e9", "\u00c5sa", "O'Brien", "Zo\u00eb", "Smith"};
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ApplicationState xmlns=\"urn:zentile:state\" "
                    "xmlns:typeless=\"urn:zentile:typeless\" xmlns:v=\"urn:zentile:view\">\n";
    int view = 0;
    while (s.size() < size) {
        const std::string n = std::to_string(view);
        const std::string name = kNames[view % 6];
        s += "  <v:View Name=\"View_" + n + "\" v:Guid=\"6f1c0d2e-93a4-4b8e-9d35-0c5a1f7e2b" +
             std::to_string(10 + view % 90) + "\" Kind=\"2D\" Label=\"" + name +
             " &amp; S\u00f6hne &lt;CT&gt;\" Note=\"&quot;axial&quot; " + n + "\">\n";
        s += "    <WindowCenter>40.5</WindowCenter>\n    <WindowWidth>400</WindowWidth>\n";
        s += "    <v:Zoom Unit=\"x\" Fit=\"False\">1.250000</v:Zoom>\n    <Pan X=\"0.000000\" Y=\"-12.500000\" Z=\"0\"/>\n";
        s += "    <Overlay Corner=\"TL\">Patient <b>" + name + " &amp; " + kNames[(view + 1) % 6] +
             "</b> study &lt;" + n + "&gt; <i>" + n + "</i> of 12 \u2014 \u00b5Sv</Overlay>\n";
        s += "    <Cells typeless:OrderedChildName=\"Cell\">\n";
        for (int c = 0; c < 4; ++c)
            s += "      <Cell i=\"" + std::to_string(c) + "\" on=\"True\" w=\"0.5\" h=\"0.5\"><Index>" +
                 std::to_string(c) + "</Index><v:Tag>A&amp;B&lt;" + std::to_string(c) +
                 "&gt;</v:Tag><Visible>True</Visible></Cell>\n";
        s += "    </Cells>\n  </v:View>\n";
        ++view;
    }
    s += "</ApplicationState>\n";
    return s;
}

// A plain state document of about `size` bytes, few escapes and no prefixes: views with cells, settings with attributes, text values, an
// ordered list. The figures that count are those of 1 MB; 32 KB shows the same work when the tree stays in cache.
std::string makePlainStateDocument(std::size_t size) {
    {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ApplicationState xmlns:typeless=\""
                        "urn:zentile:typeless\">\n";
        int view = 0;
        while (s.size() < size) {
            s += "  <View_" + std::to_string(view) + " Guid=\"6f1c0d2e-93a4-4b8e-9d35-0c5a1f7e2b" +
                 std::to_string(10 + view % 90) + "\" Kind=\"2D\">\n";
            s += "    <WindowCenter>40.5</WindowCenter>\n    <WindowWidth>400</WindowWidth>\n";
            s += "    <Zoom>1.250000</Zoom>\n    <Pan X=\"0.000000\" Y=\"-12.500000\"/>\n";
            s += "    <Overlay>Patient &amp; study &lt;1&gt; " + std::to_string(view) + "</Overlay>\n";
            s += "    <Cells typeless:OrderedChildName=\"Cell\">\n";
            for (int c = 0; c < 4; ++c)
                s += "      <Cell><Index>" + std::to_string(c) + "</Index><Visible>True</Visible></Cell>\n";
            s += "    </Cells>\n  </View_" + std::to_string(view) + ">\n";
            ++view;
        }
        s += "</ApplicationState>\n";
        return s;
    }
}

const std::string& stateDocument(std::size_t size) {
    static std::map<std::size_t, std::string> documents;
    auto& text = documents[size];
    if (text.empty()) text = makeStateDocument(size);
    return text;
}

const std::string& plainStateDocument(std::size_t size) {
    static std::map<std::size_t, std::string> documents;
    auto& text = documents[size];
    if (text.empty()) text = makePlainStateDocument(size);
    return text;
}

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS;

void BM_ParseRawLibxml2(benchmark::State& state) {
    const std::string& text = stateDocument(static_cast<std::size_t>(state.range(0)));
    xmlInitParser();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRawLibxml2)->Arg(1000000)->Arg(32000)->Unit(benchmark::kMicrosecond);

void BM_ParseZTXmlDocument(benchmark::State& state) {
    const std::string& text = stateDocument(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto document = ZTXmlDocument::createWithData(std::string_view(text));
        if (!document) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseZTXmlDocument)->Arg(1000000)->Arg(32000)->Unit(benchmark::kMicrosecond);

const ZTXmlDocument::DocumentRef& parsedState(std::size_t size) {
    static std::map<std::size_t, ZTXmlDocument::DocumentRef> documents;
    auto& document = documents[size];
    if (!document) document = ZTXmlDocument::createWithData(std::string_view(stateDocument(size)));
    return document;
}

void BM_WriteCompact(benchmark::State& state) {
    const auto& document = parsedState(static_cast<std::size_t>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        std::string out = document->XMLString();
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteCompact)->Arg(1000000)->Arg(32000)->Unit(benchmark::kMicrosecond);

// The fragments the writer appends for this document (tags, prefixes, names, namespace declarations, attribute
// values and text, escaped as the writer escapes them), collected once: appended together they are the very text
// the writer produces.
std::vector<std::string> writerFragments(std::size_t size) {
    std::vector<std::string> fragments;
    auto prefixed = [](const ZTXmlElement& node) {
        return node.prefix() ? *node.prefix() + ":" + node.name() : node.name();
    };
    std::function<void(const ZTXmlElement&)> walk = [&](const ZTXmlElement& node) {
        fragments.push_back("<");
        fragments.push_back(prefixed(node));
        for (const auto& ns : node.namespacesView()) {
            fragments.push_back(" " + ns->name() + (ns->prefix() ? ":" + *ns->prefix() : std::string()) + "=\"");
            fragments.push_back(ZTXmlEscaped(ns->URI().value_or(""), ZTXmlEscapeContext::Attribute));
            fragments.push_back("\"");
        }
        for (const auto& a : node.attributesView()) {
            fragments.push_back(" " + prefixed(*a) + "=\"");
            fragments.push_back(ZTXmlEscaped(a->value().value_or(""), ZTXmlEscapeContext::Attribute));
            fragments.push_back("\"");
        }
        if (node.contentView().empty()) {
            fragments.push_back(" />");
            return;
        }
        fragments.push_back(">");
        for (const auto& child : node.contentView())
            if (child->type() == ZTXmlNodeKindText)
                fragments.push_back(ZTXmlEscaped(child->value().value_or(""), ZTXmlEscapeContext::Text));
        for (const auto& child : node.contentView())
            if (child->type() == ZTXmlNodeKindElement) walk(*child);
        fragments.push_back("</" + prefixed(node) + ">");
    };
    const auto& root = *parsedState(size)->root();
    walk(root);
    std::string joined;
    for (const auto& fragment : fragments) joined += fragment;
    if (joined != root.XMLString()) fragments.clear();  // a baseline that is not the same text is no baseline
    return fragments;
}

void BM_WriteBaselineAppendFragments(benchmark::State& state) {
    const auto fragments = writerFragments(static_cast<std::size_t>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        std::string out;
        for (const auto& fragment : fragments) out.append(fragment);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["fragments"] = static_cast<double>(fragments.size());
}
BENCHMARK(BM_WriteBaselineAppendFragments)->Arg(1000000)->Arg(32000)->Unit(benchmark::kMicrosecond);

void BM_WriteBaselineAppendWhole(benchmark::State& state) {
    const std::string text = parsedState(static_cast<std::size_t>(state.range(0)))->XMLString();
    for (auto _ : state) {
        std::string out;
        out.append(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteBaselineAppendWhole)->Arg(1000000)->Arg(32000)->Unit(benchmark::kMicrosecond);

// Ours: parse into ZTXmlElement and destroy the tree; baseline: xmlReadMemory and xmlFreeDoc of the same bytes.
void runPairedParse(benchmark::State& state, const std::string& text) {
    xmlInitParser();
    bench::runPaired(
        state,
        [&] {
            auto document = ZTXmlDocument::createWithData(std::string_view(text));
            if (!document) state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(document.get());
        },
        [&] {
            xmlDocPtr doc =
                xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PairedParse(benchmark::State& state) {
    runPairedParse(state, stateDocument(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_PairedParse)->Arg(1000000)->Arg(32000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same pairing on the plain document: fewer escapes, attributes and prefixes, so our tree's own cost per node
// weighs more beside the library's.
void BM_PairedParsePlain(benchmark::State& state) {
    runPairedParse(state, plainStateDocument(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_PairedParsePlain)->Arg(1000000)->Arg(32000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The writer's fragments as one buffer and the length of each: appending them in order is a copy of the text in
// the pieces the writer puts it in, with no tree to walk and nothing to escape.
struct JoinedFragments {
    std::string text;
    std::vector<std::uint32_t> lengths;
};

JoinedFragments joinedFragments(std::size_t size) {
    JoinedFragments joined;
    for (const auto& fragment : writerFragments(size)) {
        joined.text += fragment;
        joined.lengths.push_back(static_cast<std::uint32_t>(fragment.size()));
    }
    return joined;
}

// Ours: the compact text of the parsed document; baseline: a plain append of the same fragments, through the
// writer's own output (the same cursor, the same growth of the string).
void BM_PairedWriteCompact(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto& document = parsedState(size);
    const auto fragments = joinedFragments(size);
    if (fragments.lengths.empty()) {
        state.SkipWithError("the fragments do not make the writer's text");
        return;
    }
    bench::runPaired(
        state,
        [&] {
            std::string out = document->XMLString();
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            std::string out;
            {
                ZTXmlOutput output(out);
                const char* at = fragments.text.data();
                for (const auto length : fragments.lengths) {
                    output.put(std::string_view(at, length));
                    at += length;
                }
            }
            benchmark::DoNotOptimize(out.data());
        });
    state.counters["goal"] = 2.0;
    state.counters["fragments"] = static_cast<double>(fragments.lengths.size());
}
BENCHMARK(BM_PairedWriteCompact)->Arg(1000000)->Arg(32000)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::size_t heapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct NodeCount {
    std::size_t nodes = 0;     // every ZTXmlElement: elements, text, comments, attributes, namespace declarations
    std::size_t elements = 0;  // element nodes only
};

NodeCount countNodes(const ZTXmlElement& top) {
    NodeCount count;
    std::vector<const ZTXmlElement*> pending{&top};
    while (!pending.empty()) {
        const ZTXmlElement* node = pending.back();
        pending.pop_back();
        count.nodes += 1 + node->attributeCount() + node->namespaceCount();
        if (node->type() == ZTXmlNodeKindElement) ++count.elements;
        for (const auto& child : node->contentView()) pending.push_back(child.get());
    }
    return count;
}

// The heap a parsed state document of 1 MB and of 10 MB holds (main arena and mapped blocks, allocator overhead
// included), per node of the tree (every ZTXmlElement object: elements, text, attributes, namespace declarations),
// per element node, and beside the size of the text; "libxml2_per_node" is what libxml2's tree of the same
// document holds, over the same count of nodes.
void measureParsedMemory(benchmark::State& state, const std::string& text) {
    xmlInitParser();
    double held = 0, libraryHeld = 0;
    NodeCount count;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto document = ZTXmlDocument::createWithData(std::string_view(text));
        const std::size_t after = heapInUse();
        held = static_cast<double>(after - before);
        count = countNodes(*document);
        benchmark::DoNotOptimize(document.get());
        document.reset();
        const std::size_t libraryBefore = heapInUse();
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
        libraryHeld = static_cast<double>(heapInUse() - libraryBefore);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.counters["bytes_per_node"] = held / static_cast<double>(count.nodes);
    state.counters["goal"] = 100;
    state.counters["libxml2_per_node"] = libraryHeld / static_cast<double>(count.nodes);
    state.counters["bytes_per_element"] = held / static_cast<double>(count.elements);
    state.counters["x_document"] = held / static_cast<double>(text.size());
    state.counters["nodes"] = static_cast<double>(count.nodes);
}

void BM_ParsedStateMemory(benchmark::State& state) {
    measureParsedMemory(state, stateDocument(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ParsedStateMemory)->Arg(1000000)->Arg(10000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The plain document: no namespaces, fewer attributes.
void BM_ParsedPlainStateMemory(benchmark::State& state) {
    measureParsedMemory(state, plainStateDocument(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ParsedPlainStateMemory)->Arg(10000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A tree of about 100 000 nodes: 40 groups of 50 items of 50 leaves, plus an ordered list.
struct PathFixture {
    std::string text;
    ZTXmlElement::Ref root;
    xmlDocPtr libraryDoc = nullptr;
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> components;

    PathFixture() {
        text = "<Root>";
        for (int g = 0; g < 40; ++g) {
            text += "<Group" + std::to_string(g) + ">";
            for (int i = 0; i < 50; ++i) {
                text += "<Item" + std::to_string(i) + ">";
                for (int l = 0; l < 50; ++l) text += "<Leaf" + std::to_string(l) + ">v</Leaf" + std::to_string(l) + ">";
                text += "</Item" + std::to_string(i) + ">";
            }
            text += "</Group" + std::to_string(g) + ">";
        }
        text += "</Root>";
        root = ZTXmlElement::createWithXMLString(text);
        libraryDoc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
        std::mt19937 random(7);
        for (int k = 0; k < 1024; ++k) {
            const auto g = std::to_string(random() % 40), i = std::to_string(random() % 50),
                       l = std::to_string(random() % 50);
            paths.push_back("/Group" + g + "/Item" + i + "/Leaf" + l);
            components.push_back({"Group" + g, "Item" + i, "Leaf" + l});
        }
    }
    ~PathFixture() { xmlFreeDoc(libraryDoc); }
};

PathFixture& pathFixture() {
    static PathFixture fixture;
    return fixture;
}

void BM_ResolvePath(benchmark::State& state) {
    auto& f = pathFixture();
    std::size_t k = 0;
    for (auto _ : state) {
        auto element = f.root->resolvePath(f.paths[k++ & 1023], false);
        benchmark::DoNotOptimize(element.get());
    }
}
BENCHMARK(BM_ResolvePath);

void BM_ResolvePathBaselineLibxml2Walk(benchmark::State& state) {
    auto& f = pathFixture();
    std::size_t k = 0;
    for (auto _ : state) {
        xmlNodePtr node = xmlDocGetRootElement(f.libraryDoc);
        for (const auto& name : f.components[k++ & 1023]) {
            xmlNodePtr child = node->children;
            while (child && !xmlStrEqual(child->name, reinterpret_cast<const xmlChar*>(name.c_str())))
                child = child->next;
            node = child;
            if (!node) break;
        }
        benchmark::DoNotOptimize(node);
    }
}
BENCHMARK(BM_ResolvePathBaselineLibxml2Walk);

void BM_ResolveOrdinalPath(benchmark::State& state) {
    static auto list = [] {
        auto l = ZTXmlElement::elementWithName("List");
        l->addAttribute(ZTXmlElement::attributeWithName("OrderedChildName", "Item"));
        for (int i = 0; i < 1000; ++i) l->addChild(ZTXmlElement::elementWithName("Item", std::to_string(i)));
        return l;
    }();
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; i += 7) paths.push_back("/#" + std::to_string(i));
    std::size_t k = 0;
    for (auto _ : state) {
        auto element = list->resolvePath(paths[k++ % paths.size()], false);
        benchmark::DoNotOptimize(element.get());
    }
}
BENCHMARK(BM_ResolveOrdinalPath);

}  // namespace
