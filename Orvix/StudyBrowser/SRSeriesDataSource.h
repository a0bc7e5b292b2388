#pragma once
// The series data source the browser uses for a study's content: a section of structured reports in front of the
// PDF reports, the RIS reports and the series (0 to 3). Before the study's instances are asked for, it asks the
// server for the study's reports (the structured reports operation); each report stays among the structured reports
// (with the fields of its SR series when the study lists it), or, as a RIS report the study lists no series for, moves
// to the RIS section. The SR series are then left out of the series, their reports stand for them, and only the
// remaining series go on to the instance-list request of SeriesDataSource.
//
// One chain per refill: report request, its answer, instance request, its answer, completion. The completion runs
// with an error when the report list fails (and no instance request is sent), as after a failed instance list; it
// runs at once after the reports when no series is left. A new setSeriesFromArray or a clearAll makes the answers
// of an earlier chain stale, and those are dropped. Main thread only.
#include "Orvix/StudyBrowser/SeriesDataSource.h"

namespace orvix {

class StructuredReport;

class SRSeriesDataSource : public SeriesDataSource {
public:
    using Ref = std::shared_ptr<SRSeriesDataSource>;

    static Ref createWithCapacity(std::size_t capacity);

    void setSeriesFromArray(const SeriesList& series, const DocumentList& documents) override;
    void processOperationResult(const base::Dictionary& result) override;
    void clearAll() override;

    std::int64_t numberOfSections() const override { return SeriesDataSource::numberOfSections() + 1; }
    std::int64_t countForSection(std::int64_t section) const override;
    // Localised: "Structured Reports", "Reports", "RIS Reports" or "Series" for a section with items; empty text
    // for an empty section or another one.
    std::string titleForHeaderInSection(std::int64_t section) const override;
    Item objectAtIndexPath(const std::optional<ui::IndexPath>& indexPath) const override;
    std::int64_t mostRecentForSection(std::int64_t section) const override;
    // A report, or an item of modality "SR", by its series UID among the structured reports (the last of several
    // with one UID); any other item by its identity key in the other sections.
    std::optional<ui::IndexPath> indexPathForStudyContentItem(const StudyContentViewModelConverter& item) const override;

    std::uint64_t structuredReportSection() const { return _structuredReportSection; }
    const std::vector<std::shared_ptr<StructuredReport>>& structuredReportArray() const { return _structuredReportArray; }

    void processSeriesAndStructuredReports(const base::Array& series, const base::Array& structuredReports);

private:
    explicit SRSeriesDataSource(std::size_t capacity);
    bool isStructuredReportSection(std::int64_t section) const {
        return section >= 0 && static_cast<std::uint64_t>(section) == _structuredReportSection;
    }
    ItemList structuredReportItems() const;

    std::uint64_t _structuredReportSection = 0;
    std::vector<std::shared_ptr<StructuredReport>> _structuredReportArray;
    std::uint64_t _awaitedStructuredReports = 0;
};

}  // namespace orvix
