/*
 * Feeds small structured report documents to the parser and checks the three things it extracts:
 * readable text, the report type and the report's address. The text comes from a depth-first walk
 * through nested content sequences, the address from resolving the first entry against the host
 * that a process-wide provider supplies. Misshapen input is logged and read as far as possible,
 * without an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "Orvix/Configuration/Utilities.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/StructuredReportParser.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;

class StructuredReportParserTest : public ::testing::Test {
protected:
    // The provider is static, so the destructor clears it again and later tests do not inherit
    // this host.
    StructuredReportParserTest() {
        Utilities::setHostURLProvider([] { return std::optional<std::string>("https://pacs.example:8443"); });
    }
    ~StructuredReportParserTest() override { Utilities::setHostURLProvider(nullptr); }

    static TreeNode::Ref report(const std::string& body, const char* name = "StructuredReport") {
        return XMLParser::create()->parseXMLFileWithData("<" + std::string(name) + ">" + body + "</" + name + ">");
    }
    // Builds one entry of a content sequence. A null meaning omits the CodeMeaning element
    // entirely; value and nested are inserted as raw markup, so they must be well formed.
    static std::string item(const char* type, const char* meaning, const std::string& value,
                            const std::string& nested = "") {
        std::string text = "<ContentSequenceEntry><ValueType>" + std::string(type) + "</ValueType>";
        if (meaning) text += "<CodeMeaning>" + std::string(meaning) + "</CodeMeaning>";
        return text + value + nested + "</ContentSequenceEntry>";
    }
    static std::string sequence(const std::string& items) { return "<ContentSequence>" + items + "</ContentSequence>"; }

    ScopedAppBundle bundle;
    std::shared_ptr<StructuredReportParser> parser = StructuredReportParser::create();
};

// A heading is two line breaks, the meaning in capitals and one more break. The three breaks
// before IMPRESSION are thus the end of one heading and the start of the next.
TEST_F(StructuredReportParserTest, TheContentTreeReadsAsHeadingsAndValuesDepthFirst) {
    const auto findings = report(sequence(item(
        "CONTAINER", "Findings", "",
        sequence(item("TEXT", "Impression", "<Value><Text>Normal.</Text></Value>")))));
    EXPECT_EQ(parser->structuredReportTextFromXML(*findings), "\n\nFINDINGS\n\n\nIMPRESSION\nNormal.");

    // Only text entries and containers print a heading, and values follow one another without a
    // separator: "Image 1.2.3" and "12 mm" run together as "1.2.312 mm". The count without units,
    // the code entry and the heading of the container without a meaning add nothing. The last
    // entry has no value, yet its heading appears, with the umlaut capitalised as well.
    const auto mixed = report(sequence(
        item("TEXT", "Comment", "<Value><Text>See image</Text></Value>") +
        item("IMAGE", "Key image", "<Value><Image><SopInstanceUid>1.2.3</SopInstanceUid></Image></Value>") +
        item("NUM", "Diameter", "<Value><NumericMeasurement><Value>12</Value><Units>mm</Units></NumericMeasurement></Value>") +
        item("NUM", "Count", "<Value><NumericMeasurement><Value>3</Value></NumericMeasurement></Value>") +
        item("CONTAINER", nullptr, "", sequence(item("TEXT", nullptr, "<Value><Text>nested</Text></Value>"))) +
        item("CODE", "Ignored", "<Value><Text>no value</Text></Value>") +
        item("TEXT", "\xC3\xA4rztlich", "")));
    EXPECT_EQ(parser->structuredReportTextFromXML(*mixed),
              "\n\nCOMMENT\nSee imageImage 1.2.312 mmnested\n\n\xC3\x84RZTLICH\n");

    EXPECT_EQ(parser->structuredReportTextFromXML(*report("<ReportURL>/r/1.pdf</ReportURL>")), "");
}

// A second content sequence is ignored after an error is logged. A wrong root name is logged once
// per call, but text and type are still read.
TEST_F(StructuredReportParserTest, WronglyShapedReportsAreLoggedAndReadAsFarAsTheyGo) {
    LogCapture log;
    const auto twice = report(sequence(item("TEXT", "First", "")) + sequence(item("TEXT", "Second", "")));
    EXPECT_EQ(parser->structuredReportTextFromXML(*twice), "\n\nFIRST\n");
    const auto misnamed = report(sequence(item("TEXT", "Text", "")) + "<ReportType>SR</ReportType>", "Report");
    EXPECT_EQ(parser->structuredReportTextFromXML(*misnamed), "\n\nTEXT\n");
    EXPECT_EQ(parser->reportTypeFromXML(*misnamed), "SR");
    EXPECT_FALSE(parser->reportURLFromXML(*misnamed));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "ERROR structuredReportTextFromXML expects only one ContentSequence in StructuredReport.",
                               "ERROR Internal Error: structuredReportTextFromXML was given unsupported XML.",
                               "ERROR Internal Error: reportTypeFromXML was given unsupported XML.",
                               "ERROR Internal Error: reportURLFromXML was given unsupported XML.",
                           }));
}

// Relative addresses resolve against the host, with or without a leading slash, and a full http
// address is kept. Other schemes are refused, and so is "httpfoo", which merely begins with the
// same letters. The appended second address shows that a refused first one is not replaced by the
// next.
TEST_F(StructuredReportParserTest, TheAddressIsTheFirstOneResolvedAgainstTheServer) {
    const std::pair<const char*, const char*> cases[] = {
        {"/reports/1.pdf", "https://pacs.example:8443/reports/1.pdf"},
        {"reports/1.pdf?id=2", "https://pacs.example:8443/reports/1.pdf?id=2"},
        {"http://other.example/r.pdf", "http://other.example/r.pdf"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"httpfoo", nullptr},
    };
    for (const auto& [text, resolved] : cases) {
        auto url = parser->reportURLFromXML(*report("<ReportURL>" + std::string(text) + "</ReportURL><ReportURL>/second</ReportURL>"));
        EXPECT_EQ(url ? url->absoluteString() : "(none)", resolved ? resolved : "(none)") << text;
    }
    EXPECT_FALSE(parser->reportURLFromXML(*report("<ReportType>RIS</ReportType>")));
    EXPECT_EQ(parser->reportTypeFromXML(*report("<ReportType>RIS</ReportType><ReportType>SR</ReportType>")), "RIS");
    EXPECT_FALSE(parser->reportTypeFromXML(*report("")));

    // A relative address has nothing to resolve against once the provider is gone.
    Utilities::setHostURLProvider(nullptr);
    EXPECT_FALSE(parser->reportURLFromXML(*report("<ReportURL>/reports/1.pdf</ReportURL>")));
}

}  // namespace
