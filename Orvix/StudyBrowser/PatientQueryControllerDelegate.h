#pragma once
// What the study browser's workflow hears from its query controller: each list as the operation's result holds
// it (a list the result does not hold is none), with the status (TOVOperationStatus: 0 success, 1 failure). Main
// thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvix {

class Folder;
class NonDicomInstance;
class Series;
class Study;

class PatientQueryControllerDelegate {
public:
    using Studies = std::optional<std::vector<std::shared_ptr<Study>>>;
    using Folders = std::optional<std::vector<std::shared_ptr<Folder>>>;
    using SeriesArray = std::optional<std::vector<std::shared_ptr<Series>>>;
    using Documents = std::optional<std::vector<std::shared_ptr<NonDicomInstance>>>;

    virtual ~PatientQueryControllerDelegate() = default;

    virtual void loadRelatedSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& relatedStudies,
                                                             const Folders& relatedFolders) = 0;
    virtual void loadSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& studies,
                                                      const Folders& folders) = 0;
    virtual void loadSeriesListDidFinishWithStatus(std::uint64_t status, const SeriesArray& series,
                                                   const Documents& documents,
                                                   const std::optional<std::string>& studyIdentifier) = 0;
};

}  // namespace orvix
