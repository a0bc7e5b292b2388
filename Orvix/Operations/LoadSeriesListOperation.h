#pragma once
// Loads the content list of one study or non-DICOM folder (the series list operation): its DICOM series and its
// non-DICOM documents, answered as {"SeriesList": {"Series": [Series], "Documents": [NonDicomInstance], "Identifier":
// the study's hashed key, "Status": 0}}, or {"SeriesList": {"Status": 1}} after a failure.
//
// The document element may have any name; its direct children "Series" and "NonDicomDocument" (names compared
// exactly) are the items, in document order, and everything else is passed over. A body that is no XML document
// (or none at all) is a failure. A study's or folder's own series address is used only when it is on the
// server's origin (OrvixServerGivenURL); otherwise no request is sent and the requester hears of a failure.
//
// Main thread; see OrvixListOperation for the frame.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Operations/OrvixListOperation.h"

namespace orvix {

class NonDicomInstance;
class Series;
class StudyViewModelConverter;

inline constexpr const char* SeriesListResultKey = "SeriesList";

class LoadSeriesListOperation : public OrvixListOperation {
public:
    using Ref = std::shared_ptr<LoadSeriesListOperation>;

    // initWithUrl:params:studyIdentifier:operationRequester:
    static Ref create(std::optional<net::URL> url, base::Dictionary params, std::optional<std::string> studyIdentifier,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);
    // initWithUrl:study:operationRequester:, the url being the server's series address: the study's own series
    // address when its view model has one (no parameters; a relative one is resolved against the session server's
    // base URL), else the series address with "StudyInstanceUID" and "DicomRepository" (a value the study lacks is
    // left out; without a study UID no request is sent).
    static Ref create(const std::optional<net::URL>& url, const StudyViewModelConverter& study,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester,
                      const std::optional<net::URL>& serverBaseURL);

    void getSeriesList() { sendRequest(); }
    void processResponseData(const base::Data* body) override;
    std::string resultKey() const override { return SeriesListResultKey; }

    const std::optional<std::string>& studyIdentifier() const { return _studyIdentifier; }
    void setStudyIdentifier(std::optional<std::string> identifier) { _studyIdentifier = std::move(identifier); }
    const std::vector<std::shared_ptr<Series>>& seriesArray() const { return _seriesArray; }
    const std::vector<std::shared_ptr<NonDicomInstance>>& nonDicomDocumentsArray() const { return _nonDicomDocumentsArray; }
    const base::Dictionary& seriesListInfo() const { return result(); }

private:
    using OrvixListOperation::OrvixListOperation;
    const char* operationName() const override { return "Series list"; }

    std::optional<std::string> _studyIdentifier;
    std::vector<std::shared_ptr<Series>> _seriesArray;
    std::vector<std::shared_ptr<NonDicomInstance>> _nonDicomDocumentsArray;
};

}  // namespace orvix
