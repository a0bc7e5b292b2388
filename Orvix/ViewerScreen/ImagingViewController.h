#pragma once
// The imaging viewer's screen. It sits on the session's one imaging session (owned) and shows the layout of cells
// of a TovLayoutViewController. For every request to show a series it decides whether the server must first load
// the series or whether one of its image stacks can be selected at once; after a load it waits for the server's
// study manager to list the series' stacks, chooses among several (showing a short notice that there are several),
// and tells the user when they never arrive. It loads non-DICOM items into cells, follows the server-side
// application's status, reports connection failures to the app controller (workflow action 21) and ends the remote
// session when it goes away.
//
// Waiting for stacks: every cell waits on its own. A cell's new wait replaces its old one; a wait that expires (5 s)
// is reported, and the waits that expire together share one "Load Failed" alert. An expired wait stays pending, so
// stacks listed later are still selected.
//
// Notifications: observed on the default centre from any sender, registered at construction and kept until
// destruction (a memory warning leaves them in place). Posts ClientEngineLayoutUpdatedNotification after an unload
// and ClientDataLoadCompleteNotification when a non-DICOM item has been laid out.
//
// The screen keeps loading and selecting; the rest of its work is done by collaborators of its own, which hold
// the screen weakly where they call it: ViewerStackWaits (the waits for stacks), ViewerModeSwitcher (interaction modes, rotation,
// cine), ViewerAlertPresenter (the notice of several stacks, the quality panel, presenting from the parent, the
// app controller's alerts), ViewerCollaborationLink (a shared session), ViewerDictationLink (the dictation overlay
// and report form), ViewerAudioVideoLink (the call), ViewerTitleUpdater (the title) and ViewerSessionLink (the
// connection's start and end). The operations below that name them forward to them.
//
// Ownership: the app workflow controller owns the screen; the screen owns the imaging session, the layout screen
// (until clean-up) and the features manager; the delegate (the app controller), the navigation-item controller,
// the tracker and the browser configuration are held weakly. Main thread only.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvix/Dictation/DictationViewControllerDelegate.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceControllerDelegate.h"
#include "Orvix/Measurements/MeasurementBarViewController.h"
#include "Zentile/Utility/ZTGuid.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewController.h"

namespace base {
struct Notification;
}  // namespace base
namespace ui {
class BarButtonItem;
class View;
}  // namespace ui

namespace orvix {

class CollaborationInfo;
class HostNotSharingImagesViewController;
class ImagingServiceController;
class NonDicomInstance;
class OrvixFeaturesManager;
class OrvixLayoutController;
class OrvixMainNavigationItemController;
class OrvixStudyContentInImageViewerTracker;
class OrvixWorkflowControllerDelegate;
class Series;
class Server;
class Session;
class StudyBrowserConfiguration;
class TextViewController;
class TovLayoutViewController;
class Volume;
class ViewerAlertPresenter;
class ViewerAudioVideoLink;
class ViewerCollaborationLink;
class ViewerDictationLink;
class ViewerModeSwitcher;
class ViewerSessionLink;
class ViewerStackWaits;
class ViewerTitleUpdater;

class ImagingViewController : public ui::ViewController,
                              public ImagingServiceControllerDelegate,
                              public DictationViewControllerDelegate,
                              public ClientEngineCollaborationModelDelegate,
                              public MeasurementBarViewControllerDelegate,
                              public ui::PopoverPresentationControllerDelegate {
public:
    static constexpr double kVolumeWaitInterval = 5.0;
    static constexpr double kImageStacksNoticeDuration = 2.0;
    static constexpr const char* kLoadFailedTitle = "Load Failed";
    static constexpr const char* kLoadFailedMessage = "Failed to load volume information for the series.";

    // initWithSession:imagingServerController:studyBrowserConfiguration:andNavigationItemController:
    static std::shared_ptr<ImagingViewController> create(
        const std::shared_ptr<Session>& session, const std::shared_ptr<ImagingServiceController>& imagingServiceController,
        const std::shared_ptr<StudyBrowserConfiguration>& studyBrowserConfiguration,
        const std::shared_ptr<OrvixMainNavigationItemController>& navigationItemController);
    ~ImagingViewController() override;

    // ---- loading (the app controller)
    void selectVolume(const std::shared_ptr<Volume>& volume, const std::shared_ptr<Series>& series,
                      const zentile::ZTGuid::Ref& cellGuid);
    void selectVolume(const std::shared_ptr<Volume>& volume, const zentile::ZTGuid::Ref& cellGuid);
    void selectVolume(const std::shared_ptr<Volume>& volume, std::int64_t firstSlice, std::int64_t lastSlice,
                      const zentile::ZTGuid::Ref& cellGuid);
    void selectVolume(std::shared_ptr<Volume> volume, const std::shared_ptr<Series>& series, std::int64_t firstSlice,
                      std::int64_t lastSlice, zentile::ZTGuid::Ref cellGuid);
    void loadOrSelectData(const std::shared_ptr<Volume>& volume, const std::shared_ptr<Series>& series,
                          std::int64_t firstSlice, std::int64_t lastSlice, const zentile::ZTGuid::Ref& cellGuid);
    void loadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& instance, zentile::ZTGuid::Ref cellGuid);
    void setKOSOPInstanceUIDs(const std::set<std::string>& uids, const zentile::ZTGuid::Ref& cellGuid);
    zentile::ZTGuid::Ref getSingleLayoutModeCellGuid() const;
    zentile::ZTGuid::Ref getViewGuidinCellGuid(const zentile::ZTGuid& cellGuid) const;

    // ---- notification handlers
    void onLayoutUpdated(const base::Notification& notification);
    void onImagingDataLoadComplete(const base::Notification& notification);
    void onStudyManagerUpdateCompleted(const base::Notification& notification);
    void onClientDataLoadLayoutUpdate(const base::Notification& notification);
    void onApplicationStatusChanged(const base::Notification& notification);
    void onImagingServiceConnected(const base::Notification&);
    void onUpdateFullScreenStudy(const base::Notification& notification);
    void applicationDidEnterBackgroundNotification(const base::Notification&);
    void applicationWillTerminateNotification(const base::Notification&);

    // ---- stacks (the waits are ViewerStackWaits')
    void processVolumesForSeriesInstanceUID(const std::string& seriesInstanceUID, const zentile::ZTGuid::Ref& cellGuid);
    void onVolumeList(const std::shared_ptr<std::vector<std::shared_ptr<Volume>>>& volumes,
                      const std::string& seriesInstanceUID, const zentile::ZTGuid::Ref& cellGuid);
    void waitForVolumesForSeriesInstanceUID(const std::string& seriesInstanceUID, const zentile::ZTGuid::Ref& cellGuid);
    // The expiry of the waits of these cells (cell GUID texts): "Load Failed" while any still waits.
    void checkVolumesWereReceived(const std::vector<std::string>& cellKeys);
    void showImageStacksAvailablePopover();
    void hideImageStacksAvailablePopover();

    void closeImageViewerMenuAndStudyBrowser() override;

    // ---- interaction modes and cine (ViewerModeSwitcher); workflow actions 18 and 15
    void toggleInteractionMode();
    void changeInteractionModeToNavigation();
    void changeInteractionModeToMeasurement();
    void changeInteractionModeToMeasurementWithAnnotationType(const base::Notification& notification);
    void showCine();
    // A measuring user measures again once the transition has completed; in between the screen navigates.
    void viewWillTransitionToSize(const ui::Size& size,
                                  const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    std::optional<std::string> currentInteractionMode() const;
    // ---- title (ViewerTitleUpdater)
    void updateTitle();

    // ---- image quality (ViewerAlertPresenter)
    void jpegQualityMenuSelected();

    // ---- dictation overlay and report (ViewerDictationLink)
    void updateDictationButtonVisibility();
    // Presents the controller from the viewer's parent, after the screen that parent presents now has gone.
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller);
    // DictationViewControllerDelegate
    void displayDictationViewController() override;
    void toggleDictationOverlay() override;

    // ---- audio-video call (ViewerAudioVideoLink)
    void startAudioVideo();
    void stopAudioVideo();
    void endAudioVideoSession();

    // ---- collaboration (ViewerCollaborationLink)
    void updateCollaborationButtonVisibility();
    void collaborationSessionEndedMessage(const std::string& message);
    void toggleCollaborationAcetate();
    void collaborationSessionDidChange(double aspectRatio) override;
    const std::shared_ptr<ui::BarButtonItem>& interactionEnabledButton() const { return _interactionEnabledButton; }
    const std::shared_ptr<ui::BarButtonItem>& interactionDisabledButton() const { return _interactionDisabledButton; }
    const std::shared_ptr<HostNotSharingImagesViewController>& hostNotSharingImagesMessage() const;

    // ---- lifecycle
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void disconnectAndCleanup();

    // ImagingServiceControllerDelegate
    void onConnectionErrorWithTitle(const std::string& title, const std::string& message) override;
    void enableNavigationBar(bool enabled) override;
    bool canLoadNewimage(const std::shared_ptr<base::Object>& object) override;
    bool isInSplitViewMode() override;
    bool isInFullScreenMode() override;
    void didSelectvolume() override;
    void didUnloadStudy() override;
    bool dictationIsAvailable() override;
    bool dictationIsActive() override;
    void imagingServiceDidConnectWithStatusCode(std::int64_t statusCode) override;
    bool imageExchangeEnabled() override;
    // ClientEngineCollaborationModelDelegate
    void collaborationStartedChanged(bool started) override;
    void collaborationHostSharingImagesChanged(bool sharing) override;
    void collaboratingTypeChanged(std::uint64_t type) override;
    void collaborationCanInteractChanged(bool canInteract) override;
    void collaborationSessionHasBeenRemoved() override;
    void collaborationFailedWithMessage(const std::string& message) override;
    // MeasurementBarViewControllerDelegate
    void updateToolbarWithItems(const std::optional<std::vector<std::shared_ptr<ui::BarButtonItem>>>& items) override;
    // ui::PopoverPresentationControllerDelegate
    ui::ModalPresentationStyle adaptivePresentationStyleForPresentationController(
        ui::PopoverPresentationController&, const ui::TraitCollection&) override {
        return ui::ModalPresentationStyle::None;
    }
    void popoverPresentationControllerDidDismissPopover(ui::PopoverPresentationController& controller) override;

    // ---- properties
    bool firstDicomLoadComplete() const { return _firstDicomLoadComplete; }
    bool firstNonDicomLoadComplete() const { return _firstNonDicomLoadComplete; }
    bool appStatusReady() const { return _appStatusReady; }
    const std::shared_ptr<Session>& session() const { return _session; }
    const std::shared_ptr<Server>& server() const { return _server; }
    // Whose the report's drafts are: the signed-in user and the server's address.
    std::string draftUser() const;
    std::string draftServer() const;
    const std::shared_ptr<Series>& series() const { return _series; }
    void setSeries(std::shared_ptr<Series> series) { _series = std::move(series); }
    const std::shared_ptr<NonDicomInstance>& nonDicomInstance() const { return _nonDicomInstance; }
    const std::shared_ptr<CollaborationInfo>& collaborationInfo() const { return _collaborationInfo; }
    void setCollaborationInfo(std::shared_ptr<CollaborationInfo> info) { _collaborationInfo = std::move(info); }
    const std::shared_ptr<TovLayoutViewController>& layoutViewController() const { return _layoutViewController; }
    // Its layout controller, or none without a layout screen.
    std::shared_ptr<OrvixLayoutController> layoutController() const;
    // The imaging session's collaborating type: none, host or participant.
    std::uint64_t collaboratingType() const;
    // The cells waiting for stacks: cell GUID text → series instance UID.
    std::map<std::string, std::string> viewsPendingVolumeSelection() const;
    std::shared_ptr<OrvixWorkflowControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixWorkflowControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<OrvixMainNavigationItemController> navigationItemController() const {
        return _navigationItemController.lock();
    }
    void setNavigationItemController(std::weak_ptr<OrvixMainNavigationItemController> controller) {
        _navigationItemController = std::move(controller);
    }
    std::shared_ptr<OrvixStudyContentInImageViewerTracker> studyContentInImageViewerTracker() const {
        return _studyContentInImageViewerTracker.lock();
    }
    void setStudyContentInImageViewerTracker(std::weak_ptr<OrvixStudyContentInImageViewerTracker> tracker) {
        _studyContentInImageViewerTracker = std::move(tracker);
    }
    const std::shared_ptr<OrvixFeaturesManager>& featuresManager() const { return _featuresManager; }
    const std::shared_ptr<ImagingServiceController>& imagingServiceController() const { return _imagingServiceController; }
    const std::shared_ptr<TextViewController>& textViewController() const;
    std::shared_ptr<StudyBrowserConfiguration> studyBrowserConfiguration() const { return _studyBrowserConfiguration.lock(); }

    // A desktop's keys over the viewer: Escape closes the menu and the study browser, else the cine screen as its
    // Close does; Delete deletes the selected measurement as the measurement bar's trash item does.
    bool pressKey(ui::KeyCommand key) override;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    ImagingViewController() = default;
    std::shared_ptr<ImagingViewController> me() {
        return std::static_pointer_cast<ImagingViewController>(shared_from_this());
    }
    void initWithSession(const std::shared_ptr<Session>& session,
                         const std::shared_ptr<ImagingServiceController>& imagingServiceController,
                         const std::shared_ptr<StudyBrowserConfiguration>& studyBrowserConfiguration,
                         const std::shared_ptr<OrvixMainNavigationItemController>& navigationItemController);
    void sharedInit();
    void setupNavigationItems();
    void createFeatureViewControllers();
    void setupLayoutViewController();
    std::shared_ptr<ui::View> createRootViewWithFrame(const ui::Rect& frame);
    void updateSeriesWithFirstTrackedStudy();
    void initialAppStateLoadedChanged();

    std::atomic<bool> _firstDicomLoadComplete{false};
    std::atomic<bool> _firstNonDicomLoadComplete{false};
    std::atomic<bool> _appStatusReady{false};
    std::shared_ptr<Session> _session;
    std::shared_ptr<Server> _server;
    std::shared_ptr<Series> _series;
    std::shared_ptr<NonDicomInstance> _nonDicomInstance;
    std::shared_ptr<CollaborationInfo> _collaborationInfo;
    std::shared_ptr<TovLayoutViewController> _layoutViewController;
    std::weak_ptr<OrvixWorkflowControllerDelegate> _delegate;
    std::weak_ptr<OrvixMainNavigationItemController> _navigationItemController;
    std::weak_ptr<OrvixStudyContentInImageViewerTracker> _studyContentInImageViewerTracker;
    std::shared_ptr<OrvixFeaturesManager> _featuresManager;
    std::shared_ptr<ImagingServiceController> _imagingServiceController;
    std::shared_ptr<ui::BarButtonItem> _interactionEnabledButton;
    std::shared_ptr<ui::BarButtonItem> _interactionDisabledButton;
    std::weak_ptr<StudyBrowserConfiguration> _studyBrowserConfiguration;

    // The collaborators, made at construction (they hold this screen weakly) and kept for its life.
    std::shared_ptr<ViewerStackWaits> _stackWaits;
    std::unique_ptr<ViewerModeSwitcher> _modes;
    std::unique_ptr<ViewerAlertPresenter> _alerts;
    std::unique_ptr<ViewerCollaborationLink> _collaboration;
    std::unique_ptr<ViewerDictationLink> _dictation;
    std::unique_ptr<ViewerAudioVideoLink> _audioVideo;
    std::unique_ptr<ViewerTitleUpdater> _title;
    std::unique_ptr<ViewerSessionLink> _sessionLink;
    bool _observing = false;
};

}  // namespace orvix
