#pragma once
// The study browser's one requester of the lists that make up browsing: study searches (the search results operation),
// related-study searches (the related search results operation) and one study's series list (the series list
// operation). Each load becomes a request to the shared operation service with this controller as requester; each
// result is handed on, unchanged, to the delegate's typed callback. Searches, related searches and series lists by
// study show the progress display; a search's or related search's answer hides it (the display stays in place, hidden),
// and the delegate hides it after a series list.
//
// Only the latest search counts, and likewise the latest related search: the answer to an older one that arrives
// late (told by its operation generation) is dropped without a delegate call and leaves the display alone, since
// the newer request is still under way. Series lists name their study, so each is handed on. Results without a
// generation (not from the operation service) are handed on as they come.
//
// Main thread only. The delegate is held weakly; the progress display strongly, and it is stopped (hidden and
// taken off its screen) when the controller goes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/StudyBrowser/PatientQueryControllerDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

class OrvixProgressMonitorViewController;
class StudyViewModelConverter;

class PatientQueryController : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<PatientQueryController>;

    // initWithServerSupportsNonDicomQueries:
    static Ref createWithServerSupportsNonDicomQueries(bool serverSupportsNonDicomQueries);
    ~PatientQueryController() override;

    void loadSearchResults(const base::Dictionary& params);
    void loadRelatedSearchResults(const base::Dictionary& params);
    // The sort flag travels in the request; nothing reads it.
    void loadSeriesListWithURLParams(const base::Dictionary& params, const std::string& studyIdentifier,
                                     bool sortResults);
    // The study must be a Study or a Folder (StudyViewModelConverter and base::Object); the flag is not sent.
    void loadSeriesListForStudy(const std::shared_ptr<StudyViewModelConverter>& study, bool sortResults);

    void processOperationResult(const base::Dictionary& result) override;
    void onLoadSearchResultsOperationFinished(const base::Dictionary& info);
    void onLoadRelatedSearchResultsOperationFinished(const base::Dictionary& info);
    void onLoadSeriesListOperationFinished(const base::Dictionary& info);

    bool serverSupportsNonDicomQueries() const { return _serverSupportsNonDicomQueries; }
    void setServerSupportsNonDicomQueries(bool supports) { _serverSupportsNonDicomQueries = supports; }
    std::shared_ptr<PatientQueryControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<PatientQueryControllerDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<OrvixProgressMonitorViewController>& progressSpinner() const { return _progressSpinner; }
    void setProgressSpinner(std::shared_ptr<OrvixProgressMonitorViewController> spinner) {
        _progressSpinner = std::move(spinner);
    }

private:
    PatientQueryController() = default;
    // Hands the service the request; answers its generation.
    std::uint64_t perform(const base::Dictionary& request);
    void startProgressMonitor();
    void hideProgressMonitor();
    // Whether the result answers the latest request of its kind (see above).
    static bool isLatest(const base::Dictionary& result, std::uint64_t latest);

    bool _serverSupportsNonDicomQueries = false;
    std::weak_ptr<PatientQueryControllerDelegate> _delegate;
    std::shared_ptr<OrvixProgressMonitorViewController> _progressSpinner;
    std::uint64_t _latestSearch = 0;
    std::uint64_t _latestRelatedSearch = 0;
};

}  // namespace orvix
