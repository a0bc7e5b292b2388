/*
 * Holds the table from resource case to server path and resolves those paths against a base URL.
 * Looking a case up by its text, listing the cases and asking a case for its path all read this
 * one table, so a new case needs an entry here before it can be found, listed or resolved. A
 * separate helper lengthens a base URL by a component instead of replacing its path.
 */
#include "Orvix/Operations/OrvixOperationUrls.h"

#include <map>

#include "Orvix/Logging/Logger.h"

namespace orvix {

namespace {

const std::map<OrvixOperationUrls::Case, std::string>& paths() {
    // Built on first use and not changed afterwards, so rawValue can hand out references to its
    // strings.
    static const std::map<OrvixOperationUrls::Case, std::string> table = {
        {OrvixOperationUrls::AuthCheck, "/zentile/server/authcheck"},
        {OrvixOperationUrls::DataRepositories, "/zentile/data/repositories"},
        {OrvixOperationUrls::DicomKeyObjects, "/zentile/dicom/keyobjects"},
        {OrvixOperationUrls::DicomRepositories, "/zentile/dicom/repositories"},
        {OrvixOperationUrls::ImageExchangeInfo, "/zentile/configurator/app/imageexchange"},
        {OrvixOperationUrls::ImageExchangeUrl, "/zentile/imageexchange"},
        {OrvixOperationUrls::InstanceList, "/zentile/dicom/instances"},
        {OrvixOperationUrls::PostReportJSON, "/zentile/data/submitreport"},
        {OrvixOperationUrls::RelatedSearchResults, "/zentile/data/relatedstudies"},
        // Without the "d": the server's path is spelt so.
        {OrvixOperationUrls::RelatedStudies, "/zentile/dicom/relatestudies"},
        {OrvixOperationUrls::SearchResults, "/zentile/data/search"},
        {OrvixOperationUrls::Series, "/zentile/dicom/series"},
        {OrvixOperationUrls::ServerAbout, "/zentile/server/about"},
        {OrvixOperationUrls::StructuredReports, "/zentile/dicom/structuredreports"},
        {OrvixOperationUrls::StudyBrowser, "/zentile/clinicalapps/studybrowser.xml"},
        {OrvixOperationUrls::StudyList, "/zentile/dicom/studies"},
    };
    return table;
}

}  // namespace

std::optional<OrvixOperationUrls> OrvixOperationUrls::fromRawValue(std::string_view rawValue) {
    for (const auto& [value, path] : paths())
        if (path == rawValue) return OrvixOperationUrls(value);
    return std::nullopt;
}

const std::vector<OrvixOperationUrls>& OrvixOperationUrls::allCases() {
    static const std::vector<OrvixOperationUrls> cases = [] {
        std::vector<OrvixOperationUrls> all;
        // The map is ordered by key, so the cases come out by ascending ordinal, AuthCheck (0)
        // first and StudyList (16) last.
        for (const auto& [value, path] : paths()) all.emplace_back(value);
        return all;
    }();
    return cases;
}

// Throws std::out_of_range for a value without an entry, such as ordinal 7.
const std::string& OrvixOperationUrls::rawValue() const { return paths().at(_case); }

std::optional<net::URL> OrvixOperationUrls::url(const std::optional<net::URL>& relativeTo) const {
    if (!relativeTo) return std::nullopt;
    if (auto resolved = net::URL::parse(rawValue(), *relativeTo)) return resolved;
    Logger::logError("Could not create resource URL: the URL for path " + rawValue() + " is malformed.");
    return relativeTo;
}

std::optional<net::URL> OrvixURLByAppendingPathComponent(const std::optional<net::URL>& base,
                                                         const std::string& component) {
    if (!base) return std::nullopt;
    std::string text = base->stringWithoutQuery();
    if (text.empty() || text.back() != '/') text += '/';
    text += component;
    if (base->query()) text += "?" + *base->query();
    return net::URL::parse(text);
}

}  // namespace orvix
