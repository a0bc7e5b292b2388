/*
 * Passes a study's content on to its data source and reads it back, answering an absent index path
 * or an empty section itself.
 */
#include "Orvix/StudyBrowser/StudyContentManager.h"

#include "Orvix/StudyBrowser/SRSeriesDataSource.h"

namespace orvix {

StudyContentManager::Ref StudyContentManager::create() { return Ref(new StudyContentManager()); }

// The capacity only reserves room in the series list; more items can still be added.
SeriesDataSource::Ref StudyContentManager::createSeriesDataSource() { return SRSeriesDataSource::createWithCapacity(10); }

void StudyContentManager::setSeriesFromArray(const SeriesDataSource::SeriesList& series,
                                             const SeriesDataSource::DocumentList& documents,
                                             SeriesDataSource::Completion completion) {
    // The completion has to be in place first, because a request that cannot start runs it before
    // the next call returns.
    _seriesDataSource->setCompletion(std::move(completion));
    _seriesDataSource->setSeriesFromArray(series, documents);
}

std::string StudyContentManager::titleForHeaderInSection(std::int64_t section) const {
    if (_seriesDataSource->countForSection(section) == 0) return {};
    return _seriesDataSource->titleForHeaderInSection(section);
}

SeriesDataSource::Item StudyContentManager::objectAtIndexPath(const std::optional<ui::IndexPath>& indexPath) const {
    if (!indexPath) return nullptr;
    return _seriesDataSource->objectAtIndexPath(indexPath);
}

}  // namespace orvix
