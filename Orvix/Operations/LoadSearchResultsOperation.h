#pragma once
// Runs one study search (the search results operation) or related-study search (the related search results operation)
// and answers {resultsTag: {"Status": 0, "Studies": [Study or Exam], "Folders": [Folder]}}, with "Folders" only for a
// server that answers non-DICOM queries; {resultsTag: {"Status": 1}} after a failure: no answer, a status outside
// 200-299, or a 2xx answer without a body (which is no list at all, so it is not reported as an empty one).
//
// A server with non-DICOM queries answers a document element "Results" holding "Study" and "Folder" children; one
// without answers "StudyList" with "Study" children. A body that is no XML document, or whose document element
// has the other name, lists nothing: "Status" 0 with empty lists (and a log line). With the configured feature
// AppFeatureGroupByExam, studies that share a repository, patient ID and accession number come back as one Exam;
// when no two share a key the studies stay as they are. Nothing is sorted: document order, and for exams the order
// in which their keys first occur.
//
// Main thread; see OrvixListOperation for the frame.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Operations/OrvixListOperation.h"

namespace orvix {

class Folder;
class Study;

inline constexpr const char* SearchResultsResultKey = "SearchResults";
inline constexpr const char* RelatedSearchResultsResultKey = "RelatedSearchResults";

class LoadSearchResultsOperation : public OrvixListOperation {
public:
    using Ref = std::shared_ptr<LoadSearchResultsOperation>;

    // initWithParams:url:supportsNonDicom:resultsTag:operationRequester:
    static Ref create(base::Dictionary params, std::optional<net::URL> url, bool supportsNonDicom, std::string resultsTag,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    void getSearchResults() { sendRequest(); }
    // The parse step of this kind.
    void processSearchResults(const base::Data* body);
    void processResponseData(const base::Data* body) override { processSearchResults(body); }
    void consolidateResultsByAccessionNumberIfNeeded();
    std::string resultKey() const override { return _resultsTag; }

    bool supportsNonDicom() const { return _supportsNonDicom; }
    void setSupportsNonDicom(bool supports) { _supportsNonDicom = supports; }
    const std::string& resultsTag() const { return _resultsTag; }
    void setResultsTag(std::string tag) { _resultsTag = std::move(tag); }
    const std::vector<std::shared_ptr<Study>>& studies() const { return _studies; }
    const std::vector<std::shared_ptr<Folder>>& folders() const { return _folders; }
    const base::Dictionary& searchResults() const { return result(); }

private:
    using OrvixListOperation::OrvixListOperation;
    const char* operationName() const override { return "Search"; }

    std::vector<std::shared_ptr<Study>> _studies;
    std::vector<std::shared_ptr<Folder>> _folders;
    bool _supportsNonDicom = false;
    std::string _resultsTag;
};

}  // namespace orvix
