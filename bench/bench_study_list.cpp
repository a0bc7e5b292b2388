// A 5 MB study list (10 000 studies) into the application's tree and then into model objects, beside a raw
// libxml2 SAX pass over the same bytes (empty callbacks, the same options): the target is within 3x of the raw
// pass for the whole road, tree and models together.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>
#include <vector>

#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/Study.h"

using namespace orvix;

namespace {

// One generated list is the input of four benchmarks that take it further step by step: through
// libxml2 with callbacks that do nothing, into the application's tree, on into Study objects, and
// that last step by itself. makeStudyList writes the text and studyList keeps it from the first
// call on, so each parse reads the same bytes. Each parse inside a timed loop is checked, since
// one that stops early would look fast.
constexpr int kStudies = 10000;

// One study per line, its fields unindented, as servers write their lists: about 5.8 MB.
std::string makeStudyList() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StudyList>\n";
    for (int i = 0; i < kStudies; ++i) {
        // Starting at 100000 keeps the number at six digits, so the studies differ little in
        // length; the last one, i = 9999, gets 109999, which the models benchmark looks for.
        const std::string n = std::to_string(100000 + i);
        s += "<Study>";
        s += "<PatientID>PID" + n + "</PatientID>";
        s += "<PatientName>Family" + n + "^Given^Middle</PatientName>";
        s += "<PatientBirthDate>19" + std::to_string(40 + i % 60) + "0" + std::to_string(1 + i % 9) + "15</PatientBirthDate>";
        s += "<PatientSex>" + std::string(i % 2 ? "F" : "M") + "</PatientSex>";
        s += "<RepositoryName>ARCHIVE" + std::to_string(i % 3) + "</RepositoryName>";
        s += "<StudyInstanceUID>1.2.840.113619.2.55.3.604688119." + n + "</StudyInstanceUID>";
        s += "<AccessionNumber>ACC" + n + "</AccessionNumber>";
        s += "<StudyDate>2024" + std::string(i % 2 ? "01" : "11") + "05</StudyDate>";
        s += "<StudyTime>103000.123</StudyTime>";
        s += "<ReferringPhysiciansName>Referring^Doctor</ReferringPhysiciansName>";
        s += "<StudyDescription>CT CHEST WITH CONTRAST &amp; ANGIO</StudyDescription>";
        s += "<ModalitiesInStudy>CT\\SR</ModalitiesInStudy>";
        s += "</Study>\n";
    }
    s += "</StudyList>\n";
    return s;
}

const std::string& studyList() {
    static const std::string text = makeStudyList();
    return text;
}

void noStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int, const xmlChar**) {}
void noEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void noCharacters(void*, const xmlChar*, int) {}

void BM_StudyListRawSAX(benchmark::State& state) {
    const std::string& text = studyList();
    xmlInitParser();
    xmlSAXHandler handler{};
    // Without this mark libxml2 takes the handler for the older SAX interface and does not call
    // the two namespace-aware callbacks.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = noStart;
    handler.endElementNs = noEnd;
    handler.characters = noCharacters;
    handler.ignorableWhitespace = noCharacters;
    for (auto _ : state) {
        // Each round makes its own context, as the one before has already reached the end of its
        // document. The handler builds no tree, so freeing the context leaves no document behind.
        xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
        // The whole text goes in as one chunk, and the final 1 ends the document; only then does
        // wellFormed speak for the full text.
        xmlParseChunk(ctxt, text.data(), static_cast<int>(text.size()), 1);
        if (!ctxt->wellFormed) state.SkipWithError("parse failed");
        xmlFreeParserCtxt(ctxt);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["document_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_StudyListRawSAX)->Unit(benchmark::kMillisecond);

void BM_StudyListIntoTree(benchmark::State& state) {
    const std::string& text = studyList();
    for (auto _ : state) {
        auto list = XMLParser::create()->parseXMLFileWithData(text);
        // The count also shows that the line breaks between studies do not become children.
        if (!list || list->children().size() != kStudies) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StudyListIntoTree)->Unit(benchmark::kMillisecond);

std::vector<std::shared_ptr<Study>> studiesOf(const TreeNode& list) {
    std::vector<std::shared_ptr<Study>> studies;
    studies.reserve(list.children().size());
    // Each child is taken for a study without a look at its name, so the node passed in has to be
    // the list itself.
    for (const auto& node : list.children()) {
        auto study = Study::create();
        study->parseFromXML(*node);
        studies.push_back(std::move(study));
    }
    return studies;
}

// The whole road that a study list takes: bytes to tree to model objects.
void BM_StudyListIntoModels(benchmark::State& state) {
    const std::string& text = studyList();
    for (auto _ : state) {
        auto list = XMLParser::create()->parseXMLFileWithData(text);
        auto studies = studiesOf(*list);
        // The size is tested first, so back() is not reached on an empty list. The last study's
        // Family109999^Given^Middle has to come out with a comma and without the middle name.
        if (studies.size() != kStudies || studies.back()->patientName() != "Family109999, Given")
            state.SkipWithError("models differ");
        benchmark::DoNotOptimize(studies);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StudyListIntoModels)->Unit(benchmark::kMillisecond);

// The model step alone, from a tree parsed once.
void BM_StudyListModelsFromTree(benchmark::State& state) {
    // Parsed outside the loop and read again each round, so parseFromXML has to leave the tree
    // unchanged.
    auto list = XMLParser::create()->parseXMLFileWithData(studyList());
    for (auto _ : state) {
        auto studies = studiesOf(*list);
        benchmark::DoNotOptimize(studies);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kStudies));
}
BENCHMARK(BM_StudyListModelsFromTree)->Unit(benchmark::kMillisecond);

}  // namespace
