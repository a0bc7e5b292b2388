/*
 * Keeps studies in lists told apart by key and moves them between the loaded section and the
 * results. Results enter through the set and add calls, which divert items already loaded to a
 * matching list. A load takes two calls in order: loadingStudyWithIdentifier finds the item and
 * holds it, then loadedStudyWithIdentifier with the same key moves it. unLoadStudyAtIndexPath
 * reverses the move, and the matching list decides whether the study returns to the results. The
 * key set and the loaded list change together, so a key lookup can stand in for a list search.
 */
#include "Orvix/StudyBrowser/StudyListDataSource.h"

#include <algorithm>

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Study.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"

namespace orvix {

using namespace zentile;

namespace {

using Item = StudyListDataSource::Item;
using ItemList = StudyListDataSource::ItemList;

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

bool groupsByExam() { return AppConfiguration::sharedAppConfiguration()->hasFeature("AppFeatureGroupByExam"); }

ItemList::const_iterator findKey(const ItemList& list, const std::string& key) {
    return std::find_if(list.begin(), list.end(), [&](const Item& item) { return item->getIdentifierKey() == key; });
}

Item firstWithKey(const ItemList& list, const std::string& key) {
    auto found = findKey(list, key);
    return found != list.end() ? *found : nullptr;
}

void removeFirstWithKey(ItemList& list, const std::string& key) {
    auto found = findKey(list, key);
    if (found != list.end()) list.erase(found);
}

// The cast succeeds for Study and whatever derives from it, which is the same test
// loadedDicomStudies makes.
bool isDicomStudy(const Item& item) { return dynamic_cast<const Study*>(item.get()) != nullptr; }

}  // namespace

StudyListDataSource::Ref StudyListDataSource::create() { return Ref(new StudyListDataSource()); }

// ---- sections

std::int64_t StudyListDataSource::countForSection(std::int64_t section) const {
    switch (section) {
        case 0:
            return static_cast<std::int64_t>(_loadedStudies.size());
        case 1: {
            const ItemList* current = currentResultsList();
            return current ? static_cast<std::int64_t>(current->size()) : 0;
        }
        // Counts over the same list as section 0: with a folder and two studies loaded, section 0
        // has 3 rows and this one has 2.
        case 2:
            return std::count_if(_loadedStudies.begin(), _loadedStudies.end(), isDicomStudy);
        default:
            return 0;
    }
}

std::optional<std::string> StudyListDataSource::titleForHeaderInSection(std::int64_t section) const {
    if (section == 0) return localized(groupsByExam() ? "Loaded Exams" : "Loaded Studies");
    if (section != 1) return std::nullopt;
    if (_resultsListType == SearchResultsList) return localized("Search Results");
    if (_resultsListType == RelatedStudiesList) return localized(groupsByExam() ? "Related Exams" : "Related Studies");
    return std::nullopt;
}

Item StudyListDataSource::objectAtIndexPath(const std::optional<ui::IndexPath>& indexPath) const {
    if (!indexPath || indexPath->row < 0) return nullptr;
    const auto row = static_cast<std::size_t>(indexPath->row);
    if (indexPath->section == 0) return row < _loadedStudies.size() ? _loadedStudies[row] : nullptr;
    if (indexPath->section == 1) {
        const ItemList* current = currentResultsList();
        return current && row < current->size() ? (*current)[row] : nullptr;
    }
    // Rows here skip the other loaded items, so the row is found by counting matches: with a
    // folder, study A and study B loaded, row 1 passes A at count 0 and returns B.
    if (indexPath->section == 2) {
        std::size_t seen = 0;
        for (const auto& item : _loadedStudies) {
            if (!isDicomStudy(item)) continue;
            if (seen++ == row) return item;
        }
    }
    return nullptr;
}

const ItemList* StudyListDataSource::currentResultsList() const {
    if (_resultsListType == SearchResultsList) return &_searchResults;
    if (_resultsListType == RelatedStudiesList) return &_relatedStudies;
    ZTAssert(false, "Internal Error", "Unsupported Results List Type");
    return nullptr;
}

std::vector<std::shared_ptr<Study>> StudyListDataSource::loadedDicomStudies() const {
    std::vector<std::shared_ptr<Study>> studies;
    for (const auto& item : _loadedStudies)
        if (auto study = std::dynamic_pointer_cast<Study>(item)) studies.push_back(std::move(study));
    return studies;
}

// ---- filling

void StudyListDataSource::setSearchResultsFromStudies(const std::vector<std::shared_ptr<Study>>& studies,
                                                      const std::vector<std::shared_ptr<Folder>>& folders) {
    // Clearing must come first, because the add refills the matching list that the clear empties.
    clearSearchResults();
    addSearchResultsFromStudies(studies, folders);
    postChanged();
}

void StudyListDataSource::setRelatedStudiesFromStudies(const std::vector<std::shared_ptr<Study>>& studies,
                                                       const std::vector<std::shared_ptr<Folder>>& folders) {
    clearRelatedStudies();
    addRelatedStudiesFromStudies(studies, folders);
    postChanged();
}

void StudyListDataSource::addSearchResultsFromStudies(const std::vector<std::shared_ptr<Study>>& studies,
                                                      const std::vector<std::shared_ptr<Folder>>& folders) {
    addItems(_searchResults, studies, folders);
}

void StudyListDataSource::addRelatedStudiesFromStudies(const std::vector<std::shared_ptr<Study>>& studies,
                                                       const std::vector<std::shared_ptr<Folder>>& folders) {
    addItems(_relatedStudies, studies, folders);
}

void StudyListDataSource::addItems(ItemList& target, const std::vector<std::shared_ptr<Study>>& studies,
                                   const std::vector<std::shared_ptr<Folder>>& folders) {
    // Null entries are skipped here because addItem dereferences its item at once.
    for (const auto& study : studies)
        if (study) addItem(target, study);
    for (const auto& folder : folders)
        if (folder) addItem(target, folder);
}

// The loaded list's own entry, not the newly found item, goes on the matching list, because
// unLoadStudyAtIndexPath later looks there by pointer. A second object for the same study would
// not be found.
void StudyListDataSource::addItem(ItemList& target, const Item& item) {
    const std::string key = item->getIdentifierKey();
    if (!_loadedKeys.count(key)) {
        target.push_back(item);
        return;
    }
    // Shown in section 0 already; remembered so that closing it puts it back among these results.
    if (auto loaded = firstWithKey(_loadedStudies, key)) _loadedStudiesMatchingSearchCriteria.push_back(loaded);
}

void StudyListDataSource::clearSearchResults() {
    _searchResults.clear();
    _loadedStudiesMatchingSearchCriteria.clear();
}

void StudyListDataSource::clearRelatedStudies() { _relatedStudies.clear(); }

void StudyListDataSource::postChanged() {
    base::NotificationCenter::defaultCenter()->postNotification(StudyListDataSourceChangedNotification,
                                                                shared_from_this());
}

// ---- queries

bool StudyListDataSource::isStudyLoaded(const StudyViewModelConverter& item) const {
    // Compares keys, not objects, so a fresh search result for a study that is already loaded
    // counts as loaded.
    return _loadedKeys.count(item.getIdentifierKey()) != 0;
}

Item StudyListDataSource::studyWithIdentifier(const std::string& key) const {
    if (_loadedKeys.count(key))
        if (auto loaded = firstWithKey(_loadedStudies, key)) return loaded;
    const ItemList* current = currentResultsList();
    return current ? firstWithKey(*current, key) : nullptr;
}

std::optional<ui::IndexPath> StudyListDataSource::indexPathForLoadedStudy(const StudyViewModelConverter& item) const {
    return indexPathForLoadedStudyIdentifier(item.getIdentifierKey());
}

std::optional<ui::IndexPath> StudyListDataSource::indexPathForLoadedStudyIdentifier(const std::string& key) const {
    auto found = findKey(_loadedStudies, key);
    if (found == _loadedStudies.end()) return std::nullopt;
    return ui::IndexPath::forRow(static_cast<long>(found - _loadedStudies.begin()), 0);
}

// ---- order

void StudyListDataSource::sortList(ItemList& list, const std::vector<StudySortDescriptor>& descriptors) const {
    // An empty criteria list changes nothing: orderedBefore then answers false for each pair, and
    // a stable sort leaves ties in place.
    std::stable_sort(list.begin(), list.end(), [&](const Item& a, const Item& b) {
        return StudySortDescriptor::orderedBefore(descriptors, *a, *b);
    });
}

void StudyListDataSource::sortUsingDescriptors(std::vector<StudySortDescriptor> descriptors) {
    _sortDescriptors = std::move(descriptors);
    // The parameter has been moved from, so the sorts must read the member. Keeping the criteria
    // also lets a study loaded or closed later be put in order.
    sortList(_loadedStudies, *_sortDescriptors);
    sortList(_searchResults, *_sortDescriptors);
    sortList(_relatedStudies, *_sortDescriptors);
}

void StudyListDataSource::sortRelatedStudiesUsingDescriptors(const std::vector<StudySortDescriptor>& descriptors) {
    // These criteria are not kept: the next sortUsingDescriptors, or a closed study returning to
    // the related list, orders it by the stored ones, if there are any.
    sortList(_relatedStudies, descriptors);
}

// ---- loading moves

void StudyListDataSource::loadingStudyWithIdentifier(const std::string& key) {
    // Resetting first means that a key found nowhere, or one already loaded, leaves no held item,
    // and the completion call then does nothing. One load is held at a time: a new start replaces
    // the earlier one.
    _loadingStudy = nullptr;
    _loadingStudyKey = key;
    if (_loadedKeys.count(key)) return;  // another series of a loaded study moves nothing
    const ItemList* current = currentResultsList();
    if (current) _loadingStudy = firstWithKey(*current, key);
    if (_loadingStudy) return;
    // The list not on show is tried second, so a study present only there can still be moved on
    // completion.
    const ItemList& other = _resultsListType == RelatedStudiesList ? _searchResults : _relatedStudies;
    _loadingStudy = firstWithKey(other, key);
}

void StudyListDataSource::loadedStudyWithIdentifier(const std::string& key) {
    // A completion without a held item or for another key is ignored, so a repeated notification
    // for the same load adds no second loaded entry.
    if (!_loadingStudy || key != _loadingStudyKey) return;
    // This lookup has to precede the removals below; afterwards the study is gone from the results
    // and could not be remembered as one of them.
    if (const ItemList* current = currentResultsList())
        if (auto matching = firstWithKey(*current, key)) _loadedStudiesMatchingSearchCriteria.push_back(matching);
    removeFirstWithKey(_searchResults, key);
    removeFirstWithKey(_relatedStudies, key);
    _loadedKeys.insert(key);
    _loadedStudies.push_back(_loadingStudy);
    if (_sortDescriptors) sortList(_loadedStudies, *_sortDescriptors);
    _loadingStudy = nullptr;
}

void StudyListDataSource::unLoadStudyAtIndexPath(const std::optional<ui::IndexPath>& indexPath) {
    Item item = objectAtIndexPath(indexPath);
    if (!item) return;
    const std::string key = item->getIdentifierKey();
    auto matching = std::find(_loadedStudiesMatchingSearchCriteria.begin(), _loadedStudiesMatchingSearchCriteria.end(),
                              item);
    if (matching != _loadedStudiesMatchingSearchCriteria.end()) {
        removeFirstWithKey(_loadedStudiesMatchingSearchCriteria, key);
        // The put-back reads the entry from the loaded list, so it must run before the removal
        // below. In the other order the lookup gives null and the study would vanish from both
        // lists.
        addUnloadedStudyToVisibleArray(firstWithKey(_loadedStudies, key));
    }
    removeFirstWithKey(_loadedStudies, key);
    _loadedKeys.erase(key);
}

// Picks the target itself because it needs a list it can change. An unsupported type drops the
// item without the assertion of currentResultsList, and without kept criteria the item stays at
// the end.
void StudyListDataSource::addUnloadedStudyToVisibleArray(const Item& item) {
    ItemList* target = _resultsListType == SearchResultsList    ? &_searchResults
                       : _resultsListType == RelatedStudiesList ? &_relatedStudies
                                                                : nullptr;
    if (!target || !item) return;
    target->push_back(item);
    if (_sortDescriptors) sortList(*target, *_sortDescriptors);
}

}  // namespace orvix
