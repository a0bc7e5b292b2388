#pragma once
// The controller behind the study browser. It owns the browser's models (the study data controller and the
// tracker of what the viewer shows, made on first read) and the browser screen (made on first read, with the
// data controller, the tracker and this controller as its workflow delegate), receives the answers of every study
// query of its patient query controller and turns each into what the user sees next: a refreshed results list, the
// content of one study or, for a study named by a launch URL, that study's content or its first item in the
// viewer. It is the workflow delegate of the browser and of its two child screens.
//
// It learns once which remote session the viewer uses: the first "com.tovanelabs.orvix.ClientEngineConnected"
// hands the connected controller's framework to the tracker, and it then observes nothing more.
//
// While a series list that the browser asked for is outstanding the results list takes no touches; every end of
// that request (content shown, series list failed, instance list failed) gives it back.
//
// The app controller holds one instance per session. Main thread only; query answers arrive on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/StudyBrowser/PatientQueryControllerDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {
class ZTFramework;
}  // namespace zentile
namespace base {
struct Notification;
}
namespace ui {
struct IndexPath;
class ViewController;
}  // namespace ui

namespace orvix {

class ImagingServiceController;
class OrvixStudyBrowserViewController;
class OrvixStudyBrowserViewControllerDelegate;
class OrvixStudyContentInImageViewerTracker;
class PatientQueryController;
class SessionController;
class StudyContentManager;
class StudyDataController;
class StudyListDataSource;
class StudyViewModelConverter;

// The values of "WorkflowActionType" that the browser's screens send to this controller.
enum OrvixStudyBrowserWorkflowAction : std::int64_t {
    loadSeriesList = 0,
    performRelatedStudiesSearch = 1,
};

class OrvixStudyBrowserWorkflowController : public base::Object,
                                            public OrvixWorkflowControllerDelegate,
                                            public PatientQueryControllerDelegate {
public:
    using Ref = std::shared_ptr<OrvixStudyBrowserWorkflowController>;

    // Plain init is not supported (raises "-[OrvixStudyBrowserWorkflowController init] not supported").
    static Ref create();
    // initWithSessionController:imagingServiceController: (the session controller must hold a session whose server
    // has a version compatibility).
    static Ref create(std::shared_ptr<SessionController> sessionController,
                      std::shared_ptr<ImagingServiceController> imagingServiceController);
    ~OrvixStudyBrowserWorkflowController() override;

    // ---- fields
    std::shared_ptr<zentile::ZTFramework> ztFramework() const { return _ztFramework.lock(); }
    void setZtFramework(const std::shared_ptr<zentile::ZTFramework>& framework) { _ztFramework = framework; }
    const std::shared_ptr<SessionController>& sessionController() const { return _sessionController; }
    void setSessionController(std::shared_ptr<SessionController> controller) { _sessionController = std::move(controller); }
    const std::shared_ptr<ImagingServiceController>& imagingServiceController() const { return _imagingServiceController; }
    void setImagingServiceController(std::shared_ptr<ImagingServiceController> controller) {
        _imagingServiceController = std::move(controller);
    }
    const std::shared_ptr<PatientQueryController>& patientQueryController() const { return _patientQueryController; }
    void setPatientQueryController(std::shared_ptr<PatientQueryController> controller);
    std::shared_ptr<OrvixStudyBrowserViewControllerDelegate> studyBrowserViewControllerDelegate() const {
        return _studyBrowserViewControllerDelegate.lock();
    }
    // Reaches the browser screen only when it is made afterwards.
    void setStudyBrowserViewControllerDelegate(std::weak_ptr<OrvixStudyBrowserViewControllerDelegate> delegate) {
        _studyBrowserViewControllerDelegate = std::move(delegate);
    }
    const std::shared_ptr<OrvixStudyContentInImageViewerTracker>& studyContentInImageViewerTracker();
    void setStudyContentInImageViewerTracker(std::shared_ptr<OrvixStudyContentInImageViewerTracker> tracker) {
        _studyContentInImageViewerTracker = std::move(tracker);
    }
    const std::shared_ptr<StudyDataController>& studyDataController();
    void setStudyDataController(std::shared_ptr<StudyDataController> controller) {
        _studyDataController = std::move(controller);
    }
    bool studyBrowserIsCreated() const { return _studyBrowserIsCreated; }
    void setStudyBrowserIsCreated(bool created) { _studyBrowserIsCreated = created; }
    const std::shared_ptr<OrvixStudyBrowserViewController>& studyBrowserViewController();
    void setStudyBrowserViewController(std::shared_ptr<OrvixStudyBrowserViewController> controller) {
        _studyBrowserViewController = std::move(controller);
    }

    // ---- services
    std::shared_ptr<StudyListDataSource> studyListDataSource();
    std::optional<std::set<std::string>> getKOSOPInstanceUIDsForSeries(const StudyViewModelConverter& series);
    void didSelectSeriesWithIndexPath(const ui::IndexPath& indexPath,
                                      const std::shared_ptr<StudyContentManager>& studyContentManager);
    void onImagingServiceConnectedWithNotification(const base::Notification& notification);

    // ---- OrvixWorkflowControllerDelegate
    void presentViewController(const std::shared_ptr<ui::ViewController>& controller);
    void dismissPresentedViewController(ui::ViewController& controller) override;
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override;

    // ---- PatientQueryControllerDelegate
    void loadSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& studies,
                                              const Folders& folders) override;
    void loadRelatedSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& relatedStudies,
                                                     const Folders& relatedFolders) override;
    void loadSeriesListDidFinishWithStatus(std::uint64_t status, const SeriesArray& series, const Documents& documents,
                                           const std::optional<std::string>& studyIdentifier) override;

    // ---- the answers' roads
    void loadSeriesListForLaunchedStudy(const Studies& studies, const Folders& folders);
    void showSeriesList(const SeriesArray& series, const Documents& documents,
                        const std::optional<std::string>& studyIdentifier);
    void showSeriesListForImageViewerLaunch(const SeriesArray& series, const Documents& documents,
                                            const std::optional<std::string>& studyIdentifier);

private:
    OrvixStudyBrowserWorkflowController() = default;
    void init(std::shared_ptr<SessionController> sessionController,
              std::shared_ptr<ImagingServiceController> imagingServiceController);
    // The list takes touches again and the progress display hides: a series list has been handled.
    void giveListBack();
    void setLaunchedFromURL(bool launched);

    std::weak_ptr<zentile::ZTFramework> _ztFramework;
    std::shared_ptr<SessionController> _sessionController;
    std::shared_ptr<ImagingServiceController> _imagingServiceController;
    std::shared_ptr<PatientQueryController> _patientQueryController;
    std::weak_ptr<OrvixStudyBrowserViewControllerDelegate> _studyBrowserViewControllerDelegate;
    std::shared_ptr<OrvixStudyContentInImageViewerTracker> _studyContentInImageViewerTracker;
    std::shared_ptr<StudyDataController> _studyDataController;
    bool _studyBrowserIsCreated = false;
    std::shared_ptr<OrvixStudyBrowserViewController> _studyBrowserViewController;
};

}  // namespace orvix
