/*
 * Turns the XML answer of a report request into StructuredReport objects and stores them in the
 * result beside the series the requester gave. create only keeps its arguments; the base class
 * sends the request, and processResponseData reads the body it is given. Each report element
 * passes through StructuredReportParser for its text and acceptedReportURL for its address, and
 * these two decide whether it is kept.
 */
#include "Orvix/Operations/LoadStructuredReportListOperation.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Models/StructuredReportParser.h"
#include "Orvix/Operations/OrvixServerGivenURL.h"

namespace orvix {

LoadStructuredReportListOperation::Ref LoadStructuredReportListOperation::create(
    std::optional<net::URL> url, base::Dictionary params, base::Array originalSeries,
    std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester, std::optional<net::URL> serverBaseURL) {
    auto operation =
        Ref(new LoadStructuredReportListOperation(std::move(url), std::move(params), std::move(operationRequester)));
    operation->_originalSeries = std::move(originalSeries);
    operation->_serverBaseURL = std::move(serverBaseURL);
    return operation;
}

std::optional<net::URL> LoadStructuredReportListOperation::acceptedReportURL(const TreeNode& report) const {
    const auto text = report.leafForKey("ReportURL");
    // A missing, an empty and a refused address all end as nullopt, so the caller treats them
    // alike.
    if (!text || text->empty()) return std::nullopt;
    return OrvixServerGivenURL(*text, _serverBaseURL, "Report address");
}

void LoadStructuredReportListOperation::processResponseData(const base::Data* body) {
    if (!body || body->empty()) {
        Logger::logWarning("Structured report list: the answer has no body");
        storeFailure();
        return;
    }
    auto root = XMLParser::create()->parseXMLFileWithData(body);
    if (!root) {
        Logger::logWarning("Structured report list: the answer is not an XML document");
        storeFailure();
        return;
    }
    auto parser = StructuredReportParser::create();
    for (const auto& element : root->children()) {
        if (element->key() != "StructuredReport") continue;
        auto report = StructuredReport::create();
        const std::string text = parser->structuredReportTextFromXML(*element);
        // A report with text is kept even when its address comes back as nullopt; without text,
        // the address alone must carry it. In both branches parseFromXML runs before the setters,
        // so the checked address and the assembled text are written last.
        if (!text.empty()) {
            report->parseFromXML(*element);
            report->setReportURL(acceptedReportURL(*element));
            report->setReportText(text);
        } else if (auto address = acceptedReportURL(*element)) {
            report->parseFromXML(*element);
            report->setReportURL(std::move(address));
        } else {
            continue;
        }
        // Exactly "RIS" sets type 1; with any other type the report keeps what it already has.
        if (parser->reportTypeFromXML(*element) == "RIS") report->setReportType(1);
        _structuredReports.push_back(std::move(report));
    }
    auto& info = mutableResult();
    info.set("OriginalSeries", _originalSeries);
    // A document without usable reports still succeeds, with an empty array.
    info.set("StructuredReports", base::Array(_structuredReports.begin(), _structuredReports.end()));
    storeSuccess();
}

}  // namespace orvix
