#pragma once
// The owner of one study's content list: the study (or folder) whose content it is and its series data source,
// always an SRSeriesDataSource of capacity 10, to which it forwards the browser's questions. Reused each time the
// same study's content is shown: the browser empties it and fills it again. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/StudyBrowser/SeriesDataSource.h"
#include "platform/base/Object.h"

namespace orvix {

class StudyViewModelConverter;

class StudyContentManager : public base::Object {
public:
    using Ref = std::shared_ptr<StudyContentManager>;

    static Ref create();

    const SeriesDataSource::Ref& seriesDataSource() const { return _seriesDataSource; }
    const std::shared_ptr<StudyViewModelConverter>& study() const { return _study; }
    void setStudy(std::shared_ptr<StudyViewModelConverter> study) { _study = std::move(study); }

    // Stores the completion in the data source, then hands it the series and documents.
    void setSeriesFromArray(const SeriesDataSource::SeriesList& series, const SeriesDataSource::DocumentList& documents,
                            SeriesDataSource::Completion completion);
    std::int64_t numberOfSections() const { return _seriesDataSource->numberOfSections(); }
    void clearAll() { _seriesDataSource->clearAll(); }
    std::int64_t countForSection(std::int64_t section) const { return _seriesDataSource->countForSection(section); }
    // Empty text for a section without items, else the data source's title.
    std::string titleForHeaderInSection(std::int64_t section) const;
    SeriesDataSource::Item objectAtIndexPath(const std::optional<ui::IndexPath>& indexPath) const;

private:
    StudyContentManager() = default;
    static SeriesDataSource::Ref createSeriesDataSource();

    SeriesDataSource::Ref _seriesDataSource = createSeriesDataSource();
    std::shared_ptr<StudyViewModelConverter> _study;
};

}  // namespace orvix
