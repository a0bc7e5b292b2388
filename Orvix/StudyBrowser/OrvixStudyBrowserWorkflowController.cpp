/*
 * Runs the study browser's queries and turns their answers into what the user sees. The browser
 * view and the app send requests here, the patient query controller carries them out, and its
 * answers come back as delegate calls that fill the lists or the study content and then release
 * the table. A search made for a launch URL goes one step further: its first hit starts a series
 * query at once, and in image viewer mode the first item is loaded too. The session's
 * launched-from-URL flag steers that path, so the order in which it is read and cleared matters.
 */
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"

#include <utility>
#include <vector>

#include "Orvix/Logging/Logger.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewControllerDelegate.h"
#include "Orvix/StudyBrowser/OrvixStudyContentViewController.h"
#include "Orvix/StudyBrowser/PatientQueryController.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Services/AppServices.h"
#include "platform/base/Exception.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/TableView.h"

namespace orvix {

using namespace zentile;

namespace {

// Key under which an action carries its argument. The type stored there depends on the action: a
// study object for loadSeriesList, a dictionary for performRelatedStudiesSearch.
const char* const SearchParametersKey = "SearchParameters";

// A missing controller gives a null session, so callers need a single null test for both cases.
std::shared_ptr<Session> sessionOf(const std::shared_ptr<SessionController>& controller) {
    return controller ? controller->session() : nullptr;
}

// Converts each pointer to the base type that loadFirstItemInternal takes, since a vector of
// derived pointers does not convert by itself. Order is kept and the items are shared, not copied.
template <class T>
std::vector<std::shared_ptr<StudyContentViewModelConverter>> asItems(const std::vector<std::shared_ptr<T>>& list) {
    return {list.begin(), list.end()};
}

}  // namespace

// Always throws: the controller cannot work without a session and an imaging service controller,
// which the other create takes.
OrvixStudyBrowserWorkflowController::Ref OrvixStudyBrowserWorkflowController::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[OrvixStudyBrowserWorkflowController init] not supported");
}

// Works in two steps because init calls shared_from_this, which is only valid once a Ref owns the
// object; the constructor could not do that work.
OrvixStudyBrowserWorkflowController::Ref OrvixStudyBrowserWorkflowController::create(
    std::shared_ptr<SessionController> sessionController, std::shared_ptr<ImagingServiceController> imagingServiceController) {
    auto controller = Ref(new OrvixStudyBrowserWorkflowController());
    controller->init(std::move(sessionController), std::move(imagingServiceController));
    return controller;
}

// Throws when there is no session or the server states no compatibility, before any observer or
// delegate is registered, so a failed creation leaves nothing behind in the notification center.
void OrvixStudyBrowserWorkflowController::init(std::shared_ptr<SessionController> sessionController,
                                               std::shared_ptr<ImagingServiceController> imagingServiceController) {
    _sessionController = std::move(sessionController);
    _imagingServiceController = std::move(imagingServiceController);
    const auto session = sessionOf(_sessionController);
    // The conditional yields a temporary value, and binding it to a const reference keeps it alive
    // to the end of the function.
    const auto& compatibility = session ? session->server()->versionCompatibility() : nullptr;
    if (!compatibility)
        throw base::Exception(base::NSInvalidArgumentException,
                              "The study browser needs a session whose server states its version");
    // Whether non-DICOM queries are supported is fixed here from the session's server and handed
    // over once, at creation.
    _patientQueryController =
        PatientQueryController::createWithServerSupportsNonDicomQueries(compatibility->serverSupportsNonDicomQueries());
    _studyBrowserIsCreated = false;
    // The observer block holds only this weak pointer; a strong one would let the notification
    // center keep the controller alive, and its destructor would never run.
    std::weak_ptr<OrvixStudyBrowserWorkflowController> weak =
        std::static_pointer_cast<OrvixStudyBrowserWorkflowController>(shared_from_this());
    base::NotificationCenter::defaultCenter()->addObserver(
        weak, ClientEngineConnectedNotification, nullptr, [weak](const base::Notification& notification) {
            if (auto self = weak.lock()) self->onImagingServiceConnectedWithNotification(notification);
        });
    // Connects the answers: the query controller reports through the DidFinishWithStatus methods
    // below. The lock succeeds because create still holds a Ref while init runs.
    _patientQueryController->setDelegate(std::static_pointer_cast<PatientQueryControllerDelegate>(weak.lock()));
}

OrvixStudyBrowserWorkflowController::~OrvixStudyBrowserWorkflowController() {
    // Needed when no connection was ever announced, as the handler otherwise removes the observer
    // itself. The block's weak pointer has expired by now, so it could no longer reach this
    // object.
    base::NotificationCenter::defaultCenter()->removeObserver(this);
}

void OrvixStudyBrowserWorkflowController::setPatientQueryController(std::shared_ptr<PatientQueryController> controller) {
    // Only stores the pointer. The delegate is set in init for the controller made there, so one
    // passed in here must bring its own delegate setting for its answers to arrive.
    _patientQueryController = std::move(controller);
}

// ---------------------------------------------------------------------------------------------------- made on first read

const std::shared_ptr<OrvixStudyContentInImageViewerTracker>& OrvixStudyBrowserWorkflowController::studyContentInImageViewerTracker() {
    // Made on first need and then kept, so the browser and the connection handler work on the same
    // tracker whichever asks first.
    if (!_studyContentInImageViewerTracker) _studyContentInImageViewerTracker = OrvixStudyContentInImageViewerTracker::create();
    return _studyContentInImageViewerTracker;
}

// The single owner of the lists: the browser receives this same instance, so results stored
// through studyListDataSource are the ones its table works with.
const std::shared_ptr<StudyDataController>& OrvixStudyBrowserWorkflowController::studyDataController() {
    if (!_studyDataController) _studyDataController = StudyDataController::create();
    return _studyDataController;
}

// The first call builds the browser, so any method that uses this getter may create it as a side
// effect. Code that must not do so reads the member directly, as giveListBack does.
const std::shared_ptr<OrvixStudyBrowserViewController>& OrvixStudyBrowserWorkflowController::studyBrowserViewController() {
    if (!_studyBrowserViewController) {
        auto browser = OrvixStudyBrowserViewController::create(_sessionController, _imagingServiceController,
                                                               studyDataController(), studyContentInImageViewerTracker());
        browser->setDelegate(_studyBrowserViewControllerDelegate);
        // Two casts are needed: shared_from_this returns a base type, so the pointer first goes
        // down to this class and then up to the workflow interface.
        browser->setWorkflowDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(
            std::static_pointer_cast<OrvixStudyBrowserWorkflowController>(shared_from_this())));
        _studyBrowserViewController = std::move(browser);
        _studyBrowserIsCreated = true;
    }
    return _studyBrowserViewController;
}

// ---------------------------------------------------------------------------------------------------- services

std::shared_ptr<StudyListDataSource> OrvixStudyBrowserWorkflowController::studyListDataSource() {
    return studyDataController()->studyListDataSource();
}

// Looks up the study's content manager and reads the instance UIDs from its series data source. An
// empty optional is passed on unchanged, so callers can tell it from an empty set.
std::optional<std::set<std::string>> OrvixStudyBrowserWorkflowController::getKOSOPInstanceUIDsForSeries(
    const StudyViewModelConverter& series) {
    return studyDataController()->studyContentManagerForStudy(series)->seriesDataSource()->koReferencedSopInstanceUID();
}

void OrvixStudyBrowserWorkflowController::didSelectSeriesWithIndexPath(
    const ui::IndexPath& indexPath, const std::shared_ptr<StudyContentManager>& studyContentManager) {
    studyBrowserViewController()->didSelectSeriesWithIndexPath(indexPath, studyContentManager);
}

void OrvixStudyBrowserWorkflowController::onImagingServiceConnectedWithNotification(const base::Notification& notification) {
    // A sender of another type gives a null pointer here, and then a null framework is stored and
    // passed to the tracker.
    auto imaging = std::dynamic_pointer_cast<ImagingServiceController>(notification.object);
    const auto framework = imaging ? imaging->framework() : nullptr;
    _ztFramework = framework;
    studyContentInImageViewerTracker()->setZtFramework(framework);
    // Only the first connection counts.
    base::NotificationCenter::defaultCenter()->removeObserver(this);
}

// ---------------------------------------------------------------------------------------------------- workflow delegate

void OrvixStudyBrowserWorkflowController::presentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (controller) studyBrowserViewController()->presentViewController(controller, true);
}

// Content shown by the browser is not dismissed here: when it reports itself finished, only the
// table is reloaded. Any other controller is dismissed, and must be owned by a shared_ptr for
// shared_from_this to work.
void OrvixStudyBrowserWorkflowController::dismissPresentedViewController(ui::ViewController& controller) {
    const auto& browser = studyBrowserViewController();
    if (&controller == browser->studyContentViewController().get()) {
        browser->reloadTable();
    } else {
        dismissContentViewController(*browser, std::static_pointer_cast<ui::ViewController>(controller.shared_from_this()));
    }
}

void OrvixStudyBrowserWorkflowController::dismissCurrentAndPresentViewController(
    const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return;
    const auto& browser = studyBrowserViewController();
    if (!browser->presentedViewController()) {
        browser->presentViewController(controller, true);
        return;
    }
    // The new controller is presented only once the old one is gone, in the completion block. The
    // browser is held weakly so a pending dismissal does not prolong its life, while the new
    // controller is held strongly so that it survives until then.
    std::weak_ptr<ui::ViewController> weakBrowser = browser;
    browser->dismissViewControllerAnimated(false, [weakBrowser, controller] {
        if (auto strong = weakBrowser.lock()) strong->presentViewController(controller, true);
    });
}

void OrvixStudyBrowserWorkflowController::performAction(const base::Dictionary& action) {
    const base::Value& type = action[WorkflowActionTypeKey];
    // A missing or non-numeric type becomes -1 and ends in the default branch, which only logs.
    switch (type.isNumber() ? type.integerValue(-1) : -1) {
        case loadSeriesList: {
            auto study = std::dynamic_pointer_cast<StudyViewModelConverter>(action[SearchParametersKey].object());
            if (!study) {
                Logger::logError("A series list asked for without a study");
                return;
            }
            _patientQueryController->loadSeriesListForStudy(study, false);
            // Blocks further row taps while the series query runs. Each path that ends the wait
            // has to call giveListBack, or the table stays dead.
            if (auto table = studyBrowserViewController()->tableView()) table->setUserInteractionEnabled(false);
            break;
        }
        case performRelatedStudiesSearch: {
            const base::Dictionary* parameters = action[SearchParametersKey].dictionary();
            // Missing parameters are not an error here, unlike a missing study above: the search
            // runs with an empty dictionary.
            _patientQueryController->loadRelatedSearchResults(parameters ? *parameters : base::Dictionary{});
            break;
        }
        default: Logger::logInfo("Unhandled workflow action request sent to the study browser"); break;
    }
}

// ---------------------------------------------------------------------------------------------------- query answers

void OrvixStudyBrowserWorkflowController::loadSearchResultsDidFinishWithStatus(std::uint64_t status,
                                                                              const Studies& studies,
                                                                              const Folders& folders) {
    // On success the order matters: results are stored and the list type switched before sorting,
    // and the table is reloaded last so that it shows the sorted rows.
    const auto& browser = studyBrowserViewController();
    if (status == 0) {
        const auto dataSource = studyListDataSource();
        dataSource->setSearchResultsFromStudies(studies.value_or(std::vector<std::shared_ptr<Study>>{}),
                                                folders.value_or(std::vector<std::shared_ptr<Folder>>{}));
        dataSource->setResultsListType(StudyListDataSource::SearchResultsList);
        browser->sortResultsWithCurrentSortIndex();
        const auto session = sessionOf(_sessionController);
        // Only these two launch modes continue to a series query. It receives the lists as
        // answered, so the first hit means first in the answer, not first after the sort.
        if (session && session->launchedFromURL() &&
            (session->urlLaunchMode() == URLLaunchMode::imageViewer || session->urlLaunchMode() == URLLaunchMode::seriesList))
            loadSeriesListForLaunchedStudy(studies, folders);
        browser->reloadTable();
    }
    // A failed search leaves the lists as they were but still ends in a refresh, so that the navigation bar the
    // search disabled comes back.
    browser->refreshView();
}

void OrvixStudyBrowserWorkflowController::loadRelatedSearchResultsDidFinishWithStatus(std::uint64_t,
                                                                                     const Studies& relatedStudies,
                                                                                     const Folders& relatedFolders) {
    // The status is not consulted. Absent lists count as empty, so the previous related studies
    // are replaced in every case.
    const auto dataSource = studyListDataSource();
    dataSource->setRelatedStudiesFromStudies(relatedStudies.value_or(std::vector<std::shared_ptr<Study>>{}),
                                             relatedFolders.value_or(std::vector<std::shared_ptr<Folder>>{}));
    dataSource->setResultsListType(StudyListDataSource::RelatedStudiesList);
    const auto& browser = studyBrowserViewController();
    browser->sortRelatedStudiesByStudyDate();
    browser->reloadTable();
    browser->refreshView();
}

// Builds the series query for the first hit of a launched search, starting from the launch URL's
// parameters and overwriting them with what the hit states. Studies take precedence; folders are
// used only when there are none.
void OrvixStudyBrowserWorkflowController::loadSeriesListForLaunchedStudy(const Studies& studies, const Folders& folders) {
    const auto session = sessionOf(_sessionController);
    if (!session) return;
    base::Dictionary parameters = session->URLParameters().value_or(base::Dictionary{});
    // A value the hit lacks removes the key, so that a value from the launch URL is not mixed with
    // another study's data.
    auto put = [&parameters](const char* key, const std::optional<std::string>& value) {
        if (value)
            parameters.set(key, *value);
        else
            parameters.remove(key);
    };
    const URLLaunchMode mode = session->urlLaunchMode();
    if (!studies || studies->empty()) {
        if (!folders || folders->empty()) {
            // An empty result is announced only in image viewer mode; in series list mode the
            // empty list itself is the answer.
            if (mode == URLLaunchMode::imageViewer)
                if (auto delegate = _studyBrowserViewControllerDelegate.lock()) delegate->alertNoSeries();
            return;
        }
        const auto& folder = folders->front();
        const auto model = folder->getStudyViewModel();
        put("SeriesURL", model->seriesURL());
        put("StudyInstanceUID", model->studyInstanceUID());
        if (!parameters.empty()) {
            // Dropped so that the query covers the whole study instead of the one series named in
            // the launch URL.
            parameters.remove("SeriesInstanceUID");
            _patientQueryController->loadSeriesListWithURLParams(parameters, folder->hashedStudyKey(), false);
        }
        return;
    }
    const auto& study = studies->front();
    put("DicomRepository", study->repositoryName());
    put("StudyInstanceUID", study->studyInstanceUID());
    // Unlike put, these two keep the URL's value when the study has none. With URL values
    // StudyInstanceUID=1.2 and AccessionNumber=7, and a study stating only UID 1.3, the query
    // carries 1.3 and still 7, while DicomRepository is removed.
    if (study->accessionNumber()) parameters.set("AccessionNumber", *study->accessionNumber());
    if (study->patientID()) parameters.set("PatientID", *study->patientID());
    if (mode == URLLaunchMode::seriesList) {
        _patientQueryController->loadSeriesListForStudy(study, false);
    } else if (mode == URLLaunchMode::imageViewer && !parameters.empty()) {
        parameters.remove("SeriesInstanceUID");
        _patientQueryController->loadSeriesListWithURLParams(parameters, study->hashedStudyKey(), false);
    }
}

void OrvixStudyBrowserWorkflowController::loadSeriesListDidFinishWithStatus(std::uint64_t status, const SeriesArray& series,
                                                                           const Documents& documents,
                                                                           const std::optional<std::string>& studyIdentifier) {
    // A failed query shows no content and leaves the launch flag as it was; only the spinner and
    // the table are reset.
    if (status != 0) {
        giveListBack();
        return;
    }
    const auto session = sessionOf(_sessionController);
    // The flag must be read before either branch runs, since both can clear it.
    if (session && session->launchedFromURL() && session->urlLaunchMode() == URLLaunchMode::imageViewer)
        showSeriesListForImageViewerLaunch(series, documents, studyIdentifier);
    else
        showSeriesList(series, documents, studyIdentifier);
}

void OrvixStudyBrowserWorkflowController::giveListBack() {
    if (const auto& spinner = _patientQueryController->progressSpinner()) spinner->hideProgressMonitor();
    // Tests the member instead of calling the getter, so that giving the list back never creates a
    // browser just to enable its table.
    if (_studyBrowserViewController)
        if (auto table = _studyBrowserViewController->tableView()) table->setUserInteractionEnabled(true);
}

// Clearing the flag makes later answers in the same session take the ordinary path, instead of
// opening the first item again.
void OrvixStudyBrowserWorkflowController::setLaunchedFromURL(bool launched) {
    if (auto session = sessionOf(_sessionController)) session->setLaunchedFromURL(launched);
}

// Ordinary path: the content appears once setSeries reports success, and no item is loaded
// automatically.
void OrvixStudyBrowserWorkflowController::showSeriesList(const SeriesArray& series, const Documents& documents,
                                                         const std::optional<std::string>& studyIdentifier) {
    const auto& browser = studyBrowserViewController();
    const auto& content = browser->studyContentViewController();
    std::weak_ptr<OrvixStudyBrowserWorkflowController> weak =
        std::static_pointer_cast<OrvixStudyBrowserWorkflowController>(shared_from_this());
    const auto seriesList = series.value_or(std::vector<std::shared_ptr<Series>>{});
    content->setSeries(seriesList, documents.value_or(std::vector<std::shared_ptr<NonDicomInstance>>{}),
                       studyIdentifier.value_or(""), [weak](const std::optional<base::Error>& error) {
                           auto self = weak.lock();
                           if (!self) return;
                           // The content whose instance list failed is not shown; the list is given back.
                           if (!error) {
                               const auto& shown = self->studyBrowserViewController();
                               showContentViewController(*shown, shown->studyContentViewController());
                           }
                           self->giveListBack();
                       });
    // Without series the content is shown right away instead of waiting for the callback, so a
    // study with, say, no series and two documents still opens.
    if (seriesList.empty()) {
        showContentViewController(*browser, content);
        giveListBack();
    }
    // Cleared without waiting for the callback, so the launch counts as handled even if the
    // instance list fails later.
    setLaunchedFromURL(false);
}

void OrvixStudyBrowserWorkflowController::showSeriesListForImageViewerLaunch(
    const SeriesArray& series, const Documents& documents, const std::optional<std::string>& studyIdentifier) {
    const auto& browser = studyBrowserViewController();
    const auto& content = browser->studyContentViewController();
    std::weak_ptr<OrvixStudyBrowserWorkflowController> weak =
        std::static_pointer_cast<OrvixStudyBrowserWorkflowController>(shared_from_this());
    const auto seriesList = series.value_or(std::vector<std::shared_ptr<Series>>{});
    const auto documentList = documents.value_or(std::vector<std::shared_ptr<NonDicomInstance>>{});
    const std::string identifier = studyIdentifier.value_or("");
    // Identifier and series list are captured by value, because the callback may run after this
    // method and its locals are gone.
    content->setSeries(seriesList, documentList, identifier,
                       [weak, identifier, seriesList](const std::optional<base::Error>& error) {
                           auto self = weak.lock();
                           if (!self) return;
                           const auto& shown = self->studyBrowserViewController();
                           if (error) {
                               self->giveListBack();
                               return;
                           }
                           // The content is shown before its first item is loaded, and the flag is
                           // cleared last. On an error neither happens and the launch flag stays
                           // set.
                           showContentViewController(*shown, shown->studyContentViewController());
                           shown->loadFirstItemInternal(identifier, asItems(seriesList));
                           self->setLaunchedFromURL(false);
                       });
    // Recorded outside the callback, so it does not depend on whether the instance list loads.
    browser->setLastLoadedStudyContentManager(content->studyContentManager());
    // A study with documents only: the first document takes the place of the first series, and the
    // content is shown without waiting for the callback.
    if (seriesList.empty() && !documentList.empty()) {
        showContentViewController(*browser, content);
        browser->loadFirstItemInternal(identifier, asItems(documentList));
        setLaunchedFromURL(false);
    }
}

}  // namespace orvix
