/*
 * Adds structured reports to the sections of a study's series list, placed ahead of what the base
 * class manages. Filling takes two stages: setSeriesFromArray sends the series along with a
 * request for the study's reports, and the answer, which has to match the awaited number, is
 * sorted by processSeriesAndStructuredReports. Reports take over details from their series or
 * study, series of modality SR are left out, and the rest goes to the base class, which carries on
 * the filling. The table queries answer for the structured report section here and pass other
 * sections to the base class.
 */
#include "Orvix/StudyBrowser/SRSeriesDataSource.h"

#include <algorithm>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "platform/base/Bundle.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// The report type that moves a report to the RIS section, provided its own series is not in the
// study's list.
constexpr std::uint64_t kRISReportType = 1;

}  // namespace

SRSeriesDataSource::Ref SRSeriesDataSource::createWithCapacity(std::size_t capacity) {
    return Ref(new SRSeriesDataSource(capacity));
}

SRSeriesDataSource::SRSeriesDataSource(std::size_t capacity) : SeriesDataSource(capacity) {
    // These numbers are the table's section order, and the header titles are chosen by comparing
    // with them, so a change here reorders the table and its titles together.
    _structuredReportSection = 0;
    _pdfReportSection = 1;
    _risReportSection = 2;
    _seriesSection = 3;
    // Room for ten reports saves early reallocations; it is no limit.
    _structuredReportArray.reserve(10);
}

void SRSeriesDataSource::setSeriesFromArray(const SeriesList& series, const DocumentList& documents) {
    _structuredReportArray.clear();
    // Documents are added before the check for an empty series list, so a study with documents
    // alone still gets them.
    appendDocuments(documents);
    forgetAwaitedAnswers();
    _awaitedStructuredReports = 0;
    if (series.empty()) return;
    // The first series speaks for the whole list: its study UID and repository make up the query,
    // so the series passed in must belong to one study and the first must not be null.
    const Series& first = *series.front();
    base::Dictionary params;
    if (first.studyInstanceUID()) params.set("StudyInstanceUID", *first.studyInstanceUID());
    if (first.repositoryName()) params.set("DicomRepository", *first.repositoryName());
    base::Dictionary request{{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::StructuredReports)},
                             {OperationParamsKey, std::move(params)},
                             {"OriginalSeries", base::Array(series.begin(), series.end())}};
    auto self = std::dynamic_pointer_cast<SRSeriesDataSource>(shared_from_this());
    _awaitedStructuredReports = OrvixOperationService::getSharedInstance()->performOperationWithParams(request, self);
    // A request number of 0 is taken as a request that did not start; no answer will come, so the
    // completion gets the error at once.
    if (_awaitedStructuredReports == 0) runCompletion(errorForFailure(SeriesDataSourceStructuredReportListFailed));
}

void SRSeriesDataSource::processOperationResult(const base::Dictionary& result) {
    // Instance lists belong to the base class and must be passed on before the report check, which
    // would otherwise discard them for lacking "StructuredReportInfo".
    if (result.find("InstanceList")) {
        SeriesDataSource::processOperationResult(result);
        return;
    }
    const base::Dictionary* info = result["StructuredReportInfo"].dictionary();
    if (!info) return;
    // This comes before the status check so that a late failure of a replaced request cannot run
    // the completion of the current one.
    if (!takeAwaitedAnswer(result, _awaitedStructuredReports)) {
        Logger::logInfo("Series data source: a stale report list is dropped");
        return;
    }
    // The default of -1 makes an answer without a status count as failed, since it does not equal
    // Success.
    if ((*info)[OperationStatusKey].integerValue(-1) != static_cast<std::int64_t>(TOVOperationStatus::Success)) {
        runCompletion(errorForFailure(SeriesDataSourceStructuredReportListFailed));
        return;
    }
    // The series are read back from the answer, not from a member, so they are the ones this very
    // request was made for.
    const base::Array* series = (*info)["OriginalSeries"].array();
    const base::Array* reports = (*info)["StructuredReports"].array();
    processSeriesAndStructuredReports(series ? *series : base::Array{}, reports ? *reports : base::Array{});
}

void SRSeriesDataSource::processSeriesAndStructuredReports(const base::Array& seriesValues,
                                                           const base::Array& structuredReports) {
    SeriesList series;
    for (const auto& value : seriesValues)
        if (auto item = value.objectAs<Series>()) series.push_back(std::move(item));
    std::vector<std::shared_ptr<StructuredReport>> reports;
    for (const auto& value : structuredReports)
        if (auto report = value.objectAs<StructuredReport>()) reports.push_back(std::move(report));

    // All reports go in first; the loop below then takes the RIS ones out again, while iterating
    // over the separate local list so that erasing does not disturb it.
    _structuredReportArray.insert(_structuredReportArray.end(), reports.begin(), reports.end());
    auto seriesWithUID = [&](const std::string& uid) -> std::shared_ptr<Series> {
        for (const auto& item : series)
            if (item->seriesInstanceUID() == uid) return item;
        return nullptr;
    };
    for (const auto& report : reports) {
        // A report belongs to the series with the same instance UID. With a CT series A and an SR
        // series B, a report carrying B's UID imports B's values and keeps its row, whatever its
        // type.
        std::shared_ptr<Series> own = report->seriesInstanceUID() ? seriesWithUID(*report->seriesInstanceUID()) : nullptr;
        if (own) {
            report->importPropertyValuesFromSeries(*own);
        } else if (report->reportType() == kRISReportType) {
            auto at = std::find(_structuredReportArray.begin(), _structuredReportArray.end(), report);
            if (at != _structuredReportArray.end()) _structuredReportArray.erase(at);
            // With no series of its own, a RIS report can take just study-level values, and any
            // series of the study will do for those, hence the first.
            if (!series.empty()) report->importPropertyValuesFromStudy(*series.front());
            report->setModality("RIS");
            report->setSeriesDescription(localized("RIS Report"));
            _risReportArray.push_back(report);
        } else {
            report->setModality("SR");
            report->setSeriesDescription(localized("Report"));
        }
    }

    // SR series are already represented by their reports and would otherwise show twice. In the
    // example above only A is kept; a series without a modality is kept too.
    SeriesList kept;
    for (const auto& item : series)
        if (item->modality() != "SR") kept.push_back(item);
    // With nothing left to hand to the base class, the filling ends here, so the completion is run
    // directly and without an error.
    if (kept.empty()) {
        runCompletion(std::nullopt);
        return;
    }
    // The document list is empty because setSeriesFromArray has already added the documents;
    // passing them again would hand them over twice.
    SeriesDataSource::setSeriesFromArray(kept, {});
}

SeriesDataSource::ItemList SRSeriesDataSource::structuredReportItems() const {
    return {_structuredReportArray.begin(), _structuredReportArray.end()};
}

void SRSeriesDataSource::clearAll() {
    _structuredReportArray.clear();
    _awaitedStructuredReports = 0;
    SeriesDataSource::clearAll();
}

std::int64_t SRSeriesDataSource::countForSection(std::int64_t section) const {
    if (isStructuredReportSection(section)) return static_cast<std::int64_t>(_structuredReportArray.size());
    return SeriesDataSource::countForSection(section);
}

std::string SRSeriesDataSource::titleForHeaderInSection(std::int64_t section) const {
    // Negative sections are turned away before the cast to unsigned, and a section without rows
    // gets no title.
    if (section < 0 || countForSection(section) == 0) return {};
    const auto number = static_cast<std::uint64_t>(section);
    if (number == _structuredReportSection) return localized("Structured Reports");
    if (number == _pdfReportSection) return localized("Reports");
    if (number == _risReportSection) return localized("RIS Reports");
    if (number == _seriesSection) return localized("Series");
    return {};
}

SeriesDataSource::Item SRSeriesDataSource::objectAtIndexPath(const std::optional<ui::IndexPath>& indexPath) const {
    // The sign of the row is tested before the cast, as -1 would become a huge index. A missing
    // path or a row outside the reports falls through to the base class.
    if (indexPath && isStructuredReportSection(indexPath->section) && indexPath->row >= 0 &&
        static_cast<std::size_t>(indexPath->row) < _structuredReportArray.size())
        return _structuredReportArray[static_cast<std::size_t>(indexPath->row)];
    return SeriesDataSource::objectAtIndexPath(indexPath);
}

std::int64_t SRSeriesDataSource::mostRecentForSection(std::int64_t section) const {
    if (isStructuredReportSection(section)) return mostRecentIndex(structuredReportItems());
    return SeriesDataSource::mostRecentForSection(section);
}

std::optional<ui::IndexPath> SRSeriesDataSource::indexPathForStudyContentItem(
    const StudyContentViewModelConverter& item) const {
    const auto* series = dynamic_cast<const Series*>(&item);
    const bool isReport = dynamic_cast<const StructuredReport*>(&item) != nullptr;
    // Anything that is neither a report nor an SR series is looked up by key: the hashed series
    // key for a series, the identifier key for other items.
    if (!isReport && (!series || series->modality() != "SR")) {
        return indexPathForSeriesObjectKey(series ? series->hashedSeriesKey() : item.getIdentifierKey());
    }
    // An SR series has no row of its own, so it is found through a report with the same series
    // UID. The search runs to the end: if rows 0 and 2 both match, row 2 is returned, and without
    // a match the result is empty.
    std::optional<ui::IndexPath> found;
    for (std::size_t row = 0; row < _structuredReportArray.size(); ++row)
        if (_structuredReportArray[row]->seriesInstanceUID() == series->seriesInstanceUID())
            found = ui::IndexPath::forRow(static_cast<long>(row), static_cast<long>(_structuredReportSection));
    return found;
}

}  // namespace orvix
