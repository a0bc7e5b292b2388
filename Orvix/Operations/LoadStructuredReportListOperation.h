#pragma once
// Loads the reports of one study (the structured reports operation): DICOM structured reports, whose readable text is
// assembled from their content tree, and reports that the server offers only as an address (RIS reports among them).
// Answered as {"StructuredReportInfo": {"Status": 0, "OriginalSeries": the requester's series, handed back,
// "StructuredReports": [StructuredReport]}}, or {"StructuredReportInfo": {"Status": 1}} after a failure (no answer, not
// 2xx, no body, or a body that is no XML document).
//
// The reports are the direct "StructuredReport" children of the document element, whatever its name. A report
// with text from its content tree keeps that text; one without takes its address; one with neither is left out.
// A report address counts only when it is a web address on the server's origin (relative ones resolve against the
// server): any other is logged and dropped, and a report that had only that address is left out.
//
// Main thread; see OrvixListOperation for the frame.
#include <memory>
#include <optional>
#include <vector>

#include "Orvix/Operations/OrvixListOperation.h"

namespace orvix {

class StructuredReport;
class TreeNode;

inline constexpr const char* StructuredReportInfoResultKey = "StructuredReportInfo";

class LoadStructuredReportListOperation : public OrvixListOperation {
public:
    using Ref = std::shared_ptr<LoadStructuredReportListOperation>;

    // initWithUrl:params:originalSeries:operationRequester:
    // A report's address, when relative, is resolved against the session server's base URL.
    static Ref create(std::optional<net::URL> url, base::Dictionary params, base::Array originalSeries,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester,
                      std::optional<net::URL> serverBaseURL);

    void getStructuredReportInfo() { sendRequest(); }
    void processResponseData(const base::Data* body) override;
    std::string resultKey() const override { return StructuredReportInfoResultKey; }

    const base::Array& originalSeries() const { return _originalSeries; }
    void setOriginalSeries(base::Array series) { _originalSeries = std::move(series); }
    const std::vector<std::shared_ptr<StructuredReport>>& structuredReports() const { return _structuredReports; }
    const base::Dictionary& structuredReportInfo() const { return result(); }

private:
    using OrvixListOperation::OrvixListOperation;
    const char* operationName() const override { return "Structured report list"; }
    // The report element's "ReportURL", when it is an address on the server; a refused one is logged.
    std::optional<net::URL> acceptedReportURL(const TreeNode& report) const;

    base::Array _originalSeries;
    std::optional<net::URL> _serverBaseURL;
    std::vector<std::shared_ptr<StructuredReport>> _structuredReports;
};

}  // namespace orvix
