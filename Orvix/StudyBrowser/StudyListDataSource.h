#pragma once
// The model behind the study browser's list: the studies loaded in the viewer (section 0), the results of the last
// search and of the last related-studies search (one of them is section 1, by resultsListType), and the loaded
// items that are DICOM studies (section 2, for the image-exchange form).
//
// A study item is a Study, an Exam or a Folder; items are told apart by their identity keys. A study shows in one
// place at a time: when the viewer has loaded one of its series it moves from the results into the loaded list,
// and when the user closes it it goes back to the current results if it belonged to them. Loaded studies that a
// new search finds again are remembered (loadedStudiesMatchingSearchCriteria) instead of being listed twice.
//
// Replacing the search results or the related studies posts StudyListDataSourceChangedNotification (the data
// source as object) once the lists are filled, so a browser reloads; the study data controller posts it too when
// it marks a study as loaded. Main thread only; no locks.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvix/StudyBrowser/StudySortDescriptor.h"
#include "platform/base/Object.h"
#include "platform/ui/IndexPath.h"

namespace orvix {

class Folder;
class Study;
class StudyViewModelConverter;

inline constexpr const char* StudyListDataSourceChangedNotification = "com.tovanelabs.orvix.StudyListDataSourceChanged";

class StudyListDataSource : public base::Object {
public:
    using Ref = std::shared_ptr<StudyListDataSource>;
    using Item = std::shared_ptr<StudyViewModelConverter>;
    using ItemList = std::vector<Item>;

    // 0: search results, 1: related studies.
    enum ResultsListType : std::uint64_t { SearchResultsList = 0, RelatedStudiesList = 1 };

    static Ref create();

    // ---- sections
    std::int64_t numberOfSections() const { return 2; }
    // 0: loaded studies; 1: the current results; 2: loaded items that are studies or exams; other: 0.
    std::int64_t countForSection(std::int64_t section) const;
    // Localised; none for another section (or, for section 1, an unsupported results list type).
    std::optional<std::string> titleForHeaderInSection(std::int64_t section) const;
    // None for no path, another section or a row outside the section.
    Item objectAtIndexPath(const std::optional<ui::IndexPath>& indexPath) const;
    // The search results (SearchResultsList) or the related studies (RelatedStudiesList); none, after an assertion, for
    // another type.
    const ItemList* currentResultsList() const;
    std::vector<std::shared_ptr<Study>> loadedDicomStudies() const;

    // ---- filling
    // Empty the target list (the search results also forget the loaded studies they matched), add, post.
    void setSearchResultsFromStudies(const std::vector<std::shared_ptr<Study>>& studies,
                                     const std::vector<std::shared_ptr<Folder>>& folders);
    void setRelatedStudiesFromStudies(const std::vector<std::shared_ptr<Study>>& studies,
                                      const std::vector<std::shared_ptr<Folder>>& folders);
    // Studies, then folders, in order: a loaded key remembers its loaded entry as matching, any other item is
    // appended. Nothing is sorted.
    void addSearchResultsFromStudies(const std::vector<std::shared_ptr<Study>>& studies,
                                     const std::vector<std::shared_ptr<Folder>>& folders);
    void addRelatedStudiesFromStudies(const std::vector<std::shared_ptr<Study>>& studies,
                                      const std::vector<std::shared_ptr<Folder>>& folders);
    void clearSearchResults();
    void clearRelatedStudies();
    std::uint64_t resultsListType() const { return _resultsListType; }
    void setResultsListType(std::uint64_t type) { _resultsListType = type; }

    // ---- queries
    bool isStudyLoaded(const StudyViewModelConverter& item) const;
    // The loaded entry when the key is loaded, else the current results' entry; none when neither has it.
    Item studyWithIdentifier(const std::string& key) const;
    std::optional<ui::IndexPath> indexPathForLoadedStudy(const StudyViewModelConverter& item) const;
    std::optional<ui::IndexPath> indexPathForLoadedStudyIdentifier(const std::string& key) const;

    // ---- order
    // Keeps the criteria and sorts the loaded, search-result and related lists with them.
    void sortUsingDescriptors(std::vector<StudySortDescriptor> descriptors);
    void sortRelatedStudiesUsingDescriptors(const std::vector<StudySortDescriptor>& descriptors);

    // ---- loading moves
    void loadingStudyWithIdentifier(const std::string& key);
    void loadedStudyWithIdentifier(const std::string& key);
    void unLoadStudyAtIndexPath(const std::optional<ui::IndexPath>& indexPath);
    void addUnloadedStudyToVisibleArray(const Item& item);

    // ---- fields
    const ItemList& loadedStudies() const { return _loadedStudies; }
    const ItemList& searchResults() const { return _searchResults; }
    const ItemList& relatedStudies() const { return _relatedStudies; }
    const ItemList& loadedStudiesMatchingSearchCriteria() const { return _loadedStudiesMatchingSearchCriteria; }
    const std::set<std::string>& loadedKeys() const { return _loadedKeys; }
    const Item& loadingStudy() const { return _loadingStudy; }
    const std::string& loadingStudyKey() const { return _loadingStudyKey; }
    const std::optional<std::vector<StudySortDescriptor>>& sortDescriptors() const { return _sortDescriptors; }

private:
    StudyListDataSource() = default;

    void addItems(ItemList& target, const std::vector<std::shared_ptr<Study>>& studies,
                  const std::vector<std::shared_ptr<Folder>>& folders);
    void addItem(ItemList& target, const Item& item);
    void sortList(ItemList& list, const std::vector<StudySortDescriptor>& descriptors) const;
    void postChanged();

    ItemList _loadedStudies;
    ItemList _searchResults;
    ItemList _relatedStudies;
    ItemList _loadedStudiesMatchingSearchCriteria;
    std::set<std::string> _loadedKeys;
    Item _loadingStudy;
    std::string _loadingStudyKey;
    std::optional<std::vector<StudySortDescriptor>> _sortDescriptors;
    std::uint64_t _resultsListType = SearchResultsList;
};

}  // namespace orvix
