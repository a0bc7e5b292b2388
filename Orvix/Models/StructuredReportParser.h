#pragma once
// Reads a "StructuredReport" element of the server's structured-report list (as a TreeNode): the report's
// readable text from its content tree, its address and its type. The parser never fails: missing parts give empty
// text or none, and wrongly shaped input is logged and read as far as it goes. Stateless; one parser may read
// any number of reports.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace orvix {

class TreeNode;

class StructuredReportParser : public base::Object {
public:
    static std::shared_ptr<StructuredReportParser> create();

    // The text of the first "ContentSequence": for each "ContentSequenceEntry" in order, a heading ("\n\n",
    // the upper-cased "CodeMeaning" and "\n") for "CONTAINER" and "TEXT" items that have one, the item's value
    // ("Value/Text"; "Image " and "Value/Image/SopInstanceUid"; "Value/NumericMeasurement/Value", a blank and
    // its "Units"), then the text of each of the item's own content sequences, depth first.
    std::string structuredReportTextFromXML(const TreeNode& report) const;
    // The first "ReportURL" text through Utilities::validatedURLFromString (so only web addresses), or none.
    std::optional<net::URL> reportURLFromXML(const TreeNode& report) const;
    // The first "ReportType" text, or none.
    std::optional<std::string> reportTypeFromXML(const TreeNode& report) const;

private:
    StructuredReportParser() = default;
};

}  // namespace orvix
