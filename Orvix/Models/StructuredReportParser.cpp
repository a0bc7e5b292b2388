/*
 * Turns a report element into plain text, an address and a type, each through its own independent
 * method. The text comes from a depth-first walk over nested content sequences that appends to one
 * shared string, so the output follows document order. A wrong root element is only logged, and
 * reading goes on with whatever it holds.
 */
#include "Orvix/Models/StructuredReportParser.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/TreeNode.h"
#include "Orvix/Configuration/Utilities.h"

namespace orvix {

using namespace zentile;

namespace {

void checkReportElement(const TreeNode& report, const char* operation) {
    if (report.key() != "StructuredReport")
        Logger::logError(std::string("Internal Error: ") + operation + " was given unsupported XML.");
}

std::optional<std::string> textAt(const TreeNode& node, const char* path) {
    // A path that leads nowhere and a node without text both come back as none.
    auto found = node.objectForKey(path);
    return found ? found->leafvalue() : std::nullopt;
}

std::string upperCased(const std::string& text) {
    std::string out;
    // The root locale keeps the result independent of the device language; under Turkish rules "i"
    // would become a dotted capital. The text may grow, as "ß" becomes "SS".
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

void appendSequenceText(const TreeNode& sequence, std::string& out) {
    for (const auto& entry : sequence.children()) {
        // Skipping another element also skips everything nested in it.
        if (entry->key() != "ContentSequenceEntry") continue;
        const auto valueType = entry->leafForKey("ValueType");
        if (valueType == "CONTAINER" || valueType == "TEXT") {
            if (auto meaning = entry->leafForKey("CodeMeaning")) out += "\n\n" + upperCased(*meaning) + "\n";
        }
        // A "TEXT" entry with meaning "Findings" and value "Normal" appends
        // "\n\nFINDINGS\nNormal". Image and number entries get no heading or line break, so they
        // continue directly after the text before them.
        if (valueType == "TEXT") {
            if (auto text = textAt(*entry, "Value/Text")) out += *text;
        } else if (valueType == "IMAGE") {
            if (auto uid = textAt(*entry, "Value/Image/SopInstanceUid")) out += "Image " + *uid;
        } else if (valueType == "NUM") {
            auto number = textAt(*entry, "Value/NumericMeasurement/Value");
            auto units = textAt(*entry, "Value/NumericMeasurement/Units");
            // A number without units, or units without a number, adds nothing; "12" and "mm" give
            // "12 mm".
            if (number && units) out += *number + " " + *units;
        }
        // Nested sequences are followed for every value type, unknown ones included, and the
        // recursion goes as deep as the document nests.
        for (const auto& nested : entry->children())
            if (nested->key() == "ContentSequence") appendSequenceText(*nested, out);
    }
}

}  // namespace

std::shared_ptr<StructuredReportParser> StructuredReportParser::create() {
    return std::shared_ptr<StructuredReportParser>(new StructuredReportParser());
}

std::string StructuredReportParser::structuredReportTextFromXML(const TreeNode& report) const {
    checkReportElement(report, "structuredReportTextFromXML");
    const auto sequences = report.allChildren("ContentSequence");
    // Extra sequences are only logged; the first one is still read.
    if (sequences.size() >= 2)
        Logger::logError("structuredReportTextFromXML expects only one ContentSequence in StructuredReport.");
    std::string text;
    if (!sequences.empty()) appendSequenceText(*sequences.front(), text);
    return text;
}

std::optional<net::URL> StructuredReportParser::reportURLFromXML(const TreeNode& report) const {
    checkReportElement(report, "reportURLFromXML");
    auto text = report.leafForKey("ReportURL");
    return text ? Utilities::validatedURLFromString(*text) : std::nullopt;
}

std::optional<std::string> StructuredReportParser::reportTypeFromXML(const TreeNode& report) const {
    checkReportElement(report, "reportTypeFromXML");
    return report.leafForKey("ReportType");
}

}  // namespace orvix
