/*
 * Runs the image viewer screen: it owns the layout screen, decides which image stack or non-DICOM
 * item goes into which cell, and hands other duties to helper objects holding weak references back
 * to it. Notifications from the imaging service drive the flow: a finished load or study update
 * leads to onVolumeList, then selectVolume, then loadOrSelectData, which sends the command to the
 * service. Series whose stacks are not yet listed are parked by cell in _stackWaits. Instances
 * must come from create(), since the helpers are used without null checks, and the destructor
 * unregisters before disconnecting.
 */
#include "Orvix/ViewerScreen/ImagingViewController.h"

#include "Orvix/ImagingSession/ImagingDataLoadNotifications.h"

#include <algorithm>
#include <utility>

#include "Orvix/Dictation/BaseDictationViewController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/URLs/URLHelpers.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Conversions/ZTGuid+Orvix.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/TOVTask.h"
#include "Orvix/ImagingSession/TOVTaskData.h"
#include "platform/net/URLCredential.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Models/Volume.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/ViewerScreen/ViewerAlertPresenter.h"
#include "Orvix/ViewerScreen/ViewerAudioVideoLink.h"
#include "Orvix/ViewerScreen/ViewerCollaborationLink.h"
#include "Orvix/ViewerScreen/ViewerDictationLink.h"
#include "Orvix/ViewerScreen/ViewerModeSwitcher.h"
#include "Orvix/ViewerScreen/ViewerSessionLink.h"
#include "Orvix/ViewerScreen/ViewerStackWaits.h"
#include "Orvix/ViewerScreen/ViewerTitleUpdater.h"
#include "Orvix/Viewer/NonDicomViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/OrvixTrackedStudyInfo.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

// Property name under which sharedInit observes the imaging service controller; the handler then
// rereads the flag itself instead of taking a value from the callback.
constexpr const char* kInitialAppStateLoadedKey = "initialAppStateLoaded";
constexpr const char* kReadyStatus = "Ready";
// Place in the application state tree where the cells are listed; getViewGuidinCellGuid searches
// this subtree to get from a cell to the view inside it.
constexpr const char* kImageCellListPath = "/Layout/ImageCellList";
// Text form of a cell's guid, used as the key of a pending wait. onStudyManagerUpdateCompleted
// turns the key back into a guid with guidWithString, so the two conversions must stay inverse to
// each other.
std::string keyOf(const ZTGuid& guid) { return guid.stringValue(); }

// A missing guid and an empty one both mean that the caller named no cell. Callers use this to
// fall back to the single layout's cell, so testing the pointer alone would let an empty guid
// through.
bool isEmptyGuid(const ZTGuid::Ref& guid) { return !guid || guid->isGuidEmpty(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------- construction

std::shared_ptr<ImagingViewController> ImagingViewController::create(
    const std::shared_ptr<Session>& session, const std::shared_ptr<ImagingServiceController>& imagingServiceController,
    const std::shared_ptr<StudyBrowserConfiguration>& studyBrowserConfiguration,
    const std::shared_ptr<OrvixMainNavigationItemController>& navigationItemController) {
    // Construction takes two steps because initWithSession hands out weak references to this
    // object through me(), which needs a shared_ptr that already owns it. Doing that work in the
    // constructor would come too early.
    auto controller = std::shared_ptr<ImagingViewController>(new ImagingViewController());
    controller->initWithSession(session, imagingServiceController, studyBrowserConfiguration, navigationItemController);
    return controller;
}

// Builds the viewer in a fixed order: stored services, helpers, observers, buttons, feature
// panels, layout screen. sharedInit already uses _stackWaits and _audioVideo, so the helpers have
// to exist before it runs. A null session is accepted and leaves _server null, which is why later
// code checks the server before asking for its version.
void ImagingViewController::initWithSession(
    const std::shared_ptr<Session>& session, const std::shared_ptr<ImagingServiceController>& imagingServiceController,
    const std::shared_ptr<StudyBrowserConfiguration>& studyBrowserConfiguration,
    const std::shared_ptr<OrvixMainNavigationItemController>& navigationItemController) {
    _session = session;
    _server = session ? session->server() : nullptr;
    _studyBrowserConfiguration = studyBrowserConfiguration;
    _navigationItemController = navigationItemController;
    _imagingServiceController = imagingServiceController;
    const std::weak_ptr<ImagingViewController> weak = me();
    // The callback receives the keys of cells whose wait has run for kVolumeWaitInterval. It
    // captures a weak reference: a strong one would form a cycle, because the viewer owns
    // _stackWaits, and the viewer would then not be destroyed.
    _stackWaits = ViewerStackWaits::create(kVolumeWaitInterval, [weak](const std::vector<std::string>& cellKeys) {
        if (const auto strong = weak.lock()) strong->checkVolumesWereReceived(cellKeys);
    });
    _modes = std::make_unique<ViewerModeSwitcher>(weak);
    _alerts = std::make_unique<ViewerAlertPresenter>(weak);
    _collaboration = std::make_unique<ViewerCollaborationLink>(weak);
    _dictation = std::make_unique<ViewerDictationLink>(weak);
    _audioVideo = std::make_unique<ViewerAudioVideoLink>(weak);
    _title = std::make_unique<ViewerTitleUpdater>(weak);
    _sessionLink = std::make_unique<ViewerSessionLink>(weak);
    sharedInit();
    setupNavigationItems();
    createFeatureViewControllers();
    setupLayoutViewController();
}

// Puts the load state back to its start and subscribes to everything that drives the viewer. It
// calls addObserver unconditionally, so a second run on the same object would register the
// handlers again and each notification would be handled twice.
void ImagingViewController::sharedInit() {
    const auto& imaging = _imagingServiceController;
    if (imaging) {
        imaging->setDelegate(std::static_pointer_cast<ImagingServiceControllerDelegate>(me()));
        if (const auto& collaboration = imaging->collaborationModel())
            collaboration->setDelegate(std::static_pointer_cast<ClientEngineCollaborationModelDelegate>(me()));
    }
    // These resets precede the registrations below, so the first notification meets a clean state.
    // The two load flags make onLayoutUpdated do its first-time work again.
    _stackWaits->clearPending();
    _collaborationInfo.reset();
    _firstDicomLoadComplete = false;
    _firstNonDicomLoadComplete = false;
    _appStatusReady = false;

    std::weak_ptr<ImagingViewController> weak = me();
    auto center = base::NotificationCenter::defaultCenter();
    // Registers one member function for one notification name. The viewer is passed weakly both as
    // the observer and inside the closure, so a registration does not keep the screen alive, and a
    // call arriving after its destruction finds lock() empty and does nothing.
    auto observe = [&](const char* name, void (ImagingViewController::*handler)(const base::Notification&)) {
        center->addObserver(weak, name, nullptr, [weak, handler](const base::Notification& notification) {
            if (auto strong = weak.lock()) ((*strong).*handler)(notification);
        });
    };
    observe(ui::ApplicationWillTerminateNotification, &ImagingViewController::applicationWillTerminateNotification);
    observe(ui::ApplicationDidEnterBackgroundNotification, &ImagingViewController::applicationDidEnterBackgroundNotification);
    observe(ClientEngineConnectedNotification, &ImagingViewController::onImagingServiceConnected);
    observe(ImagingDataLoadCompleteNotification, &ImagingViewController::onImagingDataLoadComplete);
    observe(ApplicationStatusChangedNotification, &ImagingViewController::onApplicationStatusChanged);
    observe(StudyManagerUpdateCompletedNotification, &ImagingViewController::onStudyManagerUpdateCompleted);
    observe(ClientEngineLayoutUpdatedNotification, &ImagingViewController::onLayoutUpdated);
    center->addObserver(weak, ImagingViewsDataChangedNotification, nullptr, [weak](const base::Notification&) {
        if (auto strong = weak.lock()) strong->updateTitle();
    });
    observe(ClientDataLoadLayoutUpdateNotification, &ImagingViewController::onClientDataLoadLayoutUpdate);
    center->addObserver(weak, kChangeToNavigationModeNotification, nullptr, [weak](const base::Notification&) {
        if (auto strong = weak.lock()) strong->changeInteractionModeToNavigation();
    });
    observe(kChangeToMeasurementModeNotification,
            &ImagingViewController::changeInteractionModeToMeasurementWithAnnotationType);
    observe(UpdateFullScreenPatientTitleNotification, &ImagingViewController::onUpdateFullScreenStudy);
    // Tells the destructor that there are registrations to remove; an object that never reached
    // this point skips that step.
    _observing = true;

    // Without an imaging service there is no flag to observe and no audio or video session to
    // follow. The notification handlers above stay registered in that case, so they have to cope
    // with a null service themselves.
    if (imaging) {
        imaging->addObserver(me(), kInitialAppStateLoadedKey, [weak](base::Object&, const std::string&) {
            if (auto strong = weak.lock()) strong->initialAppStateLoadedChanged();
        });
        _audioVideo->observeAudioVideoSession();
    }
}

// Creates two looks for the same action: both buttons call toggleCollaborationAcetate. Just the
// enabled one is put into the navigation bar here, under CollaborationAcetateButtonKey; the
// disabled one is kept in its member.
void ImagingViewController::setupNavigationItems() {
    const std::weak_ptr<base::Object> target = me();
    const base::Selector toggle(&ImagingViewController::toggleCollaborationAcetate, "toggleCollaborationAcetate");
    _interactionEnabledButton = ui::BarButtonItem::createWithImage(ui::Image::imageNamed("Gestures"),
                                                                   ui::BarButtonItemStyle::Plain, target, toggle);
    _interactionDisabledButton = ui::BarButtonItem::createWithImage(ui::Image::imageNamed("CollaborationCursorOff"),
                                                                    ui::BarButtonItemStyle::Plain, target, toggle);
    if (auto items = navigationItemController())
        items->addBarButtonItem(_interactionEnabledButton, CollaborationAcetateButtonKey);
}

// Creates the feature panels through the manager and then makes the viewer their delegate. Each
// panel is checked for null after its creation, because the manager may hold none. The dictation
// view is loaded before its delegate is set, so delegate calls made while that view loads do not
// reach the viewer.
void ImagingViewController::createFeatureViewControllers() {
    _featuresManager = OrvixFeaturesManager::create(_imagingServiceController, _server, _studyBrowserConfiguration.lock());
    _featuresManager->createDictationViewController();
    if (const auto& dictation = _featuresManager->dictationViewController()) dictation->loadViewIfNeeded();
    _featuresManager->createMeasurementBarViewController();
    _featuresManager->createImageQualityPanel();
    if (const auto& dictation = _featuresManager->dictationViewController())
        dictation->setDelegate(std::static_pointer_cast<DictationViewControllerDelegate>(me()));
    if (const auto& bar = _featuresManager->measurementBarViewController())
        bar->setDelegate(std::static_pointer_cast<MeasurementBarViewControllerDelegate>(me()));
}

// Without an imaging service no layout screen is made, and _layoutViewController stays null. The
// other methods therefore test it, or go through layoutController(), which passes the null on.
void ImagingViewController::setupLayoutViewController() {
    if (!_imagingServiceController) return;
    _layoutViewController =
        TovLayoutViewController::create(_imagingServiceController->framework(), _server, _imagingServiceController);
    _layoutViewController->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

// Unregisters first, so that nothing triggered by the teardown below is delivered to a
// half-destroyed viewer. Observers are removed by raw address because weak references to this
// object have already expired here. Dictation is ended while the features manager still exists,
// and disconnectAndCleanup then releases the layout and the connection.
ImagingViewController::~ImagingViewController() {
    if (_observing) base::NotificationCenter::defaultCenter()->removeObserver(this);
    if (_imagingServiceController) _imagingServiceController->removeObserver(this);
    if (_featuresManager)
        if (const auto& dictation = _featuresManager->dictationViewController()) dictation->endSession();
    _featuresManager.reset();
    disconnectAndCleanup();
}

// Answers for its own name and passes other names to the base class, so a query for a parent class
// name also succeeds.
bool ImagingViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "ImagingViewController" || ui::ViewController::isKindOfClassNamed(name);
}

// ---------------------------------------------------------------------------------------------------- the view

std::shared_ptr<ui::View> ImagingViewController::createRootViewWithFrame(const ui::Rect& frame) {
    auto root = ui::View::create(frame);
    root->setOpaque(true);
    root->setBackgroundColor(ui::Color::rgba(0.1, 0.1, 0.1, 1.0));
    root->setAutoresizesSubviews(true);
    root->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    return root;
}

namespace {

// Size to start with before layout has run: the parent's bounds, or the whole screen if there is
// no parent or its view is not loaded. viewIfLoaded() is used so that asking for the size does not
// force the parent to load its view.
ui::Rect parentBounds(const ui::ViewController& controller) {
    auto parent = controller.parentViewController();
    if (parent && parent->viewIfLoaded()) return parent->viewIfLoaded()->bounds();
    return ui::Screen::mainScreen()->bounds();
}

}  // namespace

// The root view must be set before anything is placed in it, since view() below reads it back.
// Without a layout controller the screen is just the dark root view. Otherwise the layout screen
// becomes a child and is made known to the imaging service, which needs both the layout controller
// and the screen for its tasks; disconnectAndCleanup withdraws both again.
void ImagingViewController::loadView() {
    setView(createRootViewWithFrame(parentBounds(*this)));
    if (!_layoutViewController) return;
    _layoutViewController->view()->setFrame(view()->bounds());
    showContentViewController(*this, _layoutViewController);
    _layoutViewController->startProgressSpinnerForCellGuid(nullptr);
    if (_imagingServiceController) {
        _imagingServiceController->setLayoutController(_layoutViewController->viewLayoutController());
        _imagingServiceController->setLayoutViewControllerForTaskManager(_layoutViewController);
    }
    _layoutViewController->viewLayoutController()->updateInputTransmissionEnabled();
}

void ImagingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setFrame(parentBounds(*this));
    if (_layoutViewController) _layoutViewController->view()->becomeFirstResponder();
}

// Either joins or refreshes. If the client is not connected, a stored collaboration is joined, and
// without one nothing happens here. If it is connected, the layout is resized, because the view
// may have changed size while it was off screen. An ended session is left alone, so that coming
// back to the screen does not revive it.
void ImagingViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (!_session || _session->sessionState() == SessionState::ended || !_imagingServiceController) return;
    if (!_imagingServiceController->ztClientIsConnected()) {
        if (_collaborationInfo) _imagingServiceController->joinSession(_collaborationInfo);
    } else if (_layoutViewController) {
        _layoutViewController->resize();
    }
}

// Leaving the screen stops a running recording but does not end the dictation session; that
// happens in the destructor. The recording is stopped before the base class handles the
// disappearance.
void ImagingViewController::viewWillDisappear(bool animated) {
    if (_featuresManager)
        if (const auto& dictation = _featuresManager->dictationViewController())
            if (dictation->hasActiveSession()) dictation->stopRecording();
    ui::ViewController::viewWillDisappear(animated);
}

void ImagingViewController::didReceiveMemoryWarning() {
    // The observers stay: without them the screen would never again load, select or follow the layout.
    ui::ViewController::didReceiveMemoryWarning();
}

// Takes the viewer apart from the outside in: timers first, so no wait can raise an alert during
// the teardown, then the layout screen, then the connection. The service's references to the
// layout are cleared before the layout is released. It can run again after an earlier call: the
// layout part is skipped once the pointer is null, while disconnect() is sent each time a service
// exists.
void ImagingViewController::disconnectAndCleanup() {
    _sessionLink->stopStreamWaitNotice();
    _stackWaits->stopTimers();
    if (_layoutViewController) {
        _layoutViewController->clearView();
        if (_imagingServiceController) {
            _imagingServiceController->setLayoutViewControllerForTaskManager(nullptr);
            _imagingServiceController->setLayoutController(nullptr);
        }
        // The layout screen becomes a child only in loadView. If the view was never loaded, or the
        // layout screen has been moved elsewhere, there is nothing for this viewer to dismiss.
        if (_layoutViewController->parentViewController().get() == this)
            dismissContentViewController(*this, _layoutViewController);
        _layoutViewController.reset();
    }
    _stackWaits->clearPending();
    if (_imagingServiceController) _imagingServiceController->disconnect();
    _featuresManager.reset();
}

// ---------------------------------------------------------------------------------------------------- helpers

std::shared_ptr<OrvixLayoutController> ImagingViewController::layoutController() const {
    // Null whenever there is no layout screen, which is the case without an imaging service and
    // after disconnectAndCleanup. Callers have to check the result.
    return _layoutViewController ? _layoutViewController->viewLayoutController() : nullptr;
}

// With no service or no collaboration model the answer is CollaboratingTypeNone, so callers can
// compare against host or participant without checking for a model first.
std::uint64_t ImagingViewController::collaboratingType() const {
    const auto model = _imagingServiceController ? _imagingServiceController->collaborationModel() : nullptr;
    return model ? model->collaboratingType() : CollaboratingTypeNone;
}

// Returns a copy, from cell key to series UID, so changes made by the caller do not touch the
// waits and later waits do not show up in the result.
std::map<std::string, std::string> ImagingViewController::viewsPendingVolumeSelection() const {
    const auto pending = _stackWaits->pending();
    return {pending.begin(), pending.end()};
}

ZTGuid::Ref ImagingViewController::getSingleLayoutModeCellGuid() const {
    const auto controller = layoutController();
    return controller ? controller->getSingleLayoutModeCellGuid() : nullptr;
}

// Looks up the view that sits in a cell by searching the cell list of the application state. How
// cells and views relate depends on the server version, so without version information the answer
// is null, and onVolumeList then takes the first stack.
ZTGuid::Ref ImagingViewController::getViewGuidinCellGuid(const ZTGuid& cellGuid) const {
    if (!_imagingServiceController || !_server || !_server->versionCompatibility()) return nullptr;
    auto manager = _imagingServiceController->framework()->state()->stateManager();
    auto list = manager ? manager->getTree(kImageCellListPath, false) : nullptr;
    return Utilities::getViewGuidinCellGuid(cellGuid, list.get(), *_server->versionCompatibility());
}

void ImagingViewController::setKOSOPInstanceUIDs(const std::set<std::string>& uids, const ZTGuid::Ref& cellGuid) {
    if (const auto controller = layoutController()) controller->setKOSOPInstanceUIDs(uids, cellGuid);
}

// ---------------------------------------------------------------------------------------------------- layout updates

void ImagingViewController::onLayoutUpdated(const base::Notification&) {
    // The collaboration role decides the first step: a host writes its image coordinates into the
    // application state, while a participant gets its menu and study browser closed. Without a
    // collaboration neither happens.
    const auto type = collaboratingType();
    if (type == CollaboratingTypeHost && _layoutViewController) {
        _layoutViewController->updateAppStateWithImageCoordinates();
    } else if (type == CollaboratingTypeParticipant) {
        closeImageViewerMenuAndStudyBrowser();
    }
    const auto controller = layoutController();
    // Starts the series the viewer was opened with, once the first layout exists. Until _series is
    // set the flag stays false, so a series set later is picked up at the next layout update. The
    // flag is raised before selectVolume, so a layout update arriving during the selection does
    // not start it twice. A waiting non-DICOM item takes precedence: the series is then marked as
    // done but not selected.
    if (!_firstDicomLoadComplete && _series) {
        _firstDicomLoadComplete = true;
        if (!_nonDicomInstance) {
            if (controller) controller->setupInitial2DViewGuids();
            selectVolume(nullptr, _series, nullptr);
        }
    }
    // Runs at the first layout update whether or not an item is waiting. An item that
    // loadNonDicomInstance had to put aside for lack of a cell is loaded now, with a null guid so
    // that it goes to the single layout's cell. Items arriving later do not need this path, as
    // they find a cell directly.
    if (!_firstNonDicomLoadComplete) {
        _firstNonDicomLoadComplete = true;
        if (controller) controller->setupInitial2DViewGuids();
        if (_nonDicomInstance) loadNonDicomInstance(_nonDicomInstance, nullptr);
    }
    updateTitle();
    // The layout screen fills its cells after this notification has reached the viewer: what they show is known in
    // the next pass.
    std::weak_ptr<ImagingViewController> weak = me();
    base::DispatchQueue::main()->async([weak] {
        if (const auto strong = weak.lock()) strong->updateDictationButtonVisibility();
    });
}

// Called on changes of the observed flag, so it returns unless the flag is now true. Lens and
// thickness control are switched off before the feature panels hear of the loaded state, and the
// audio and video model is created last.
void ImagingViewController::initialAppStateLoadedChanged() {
    if (!_imagingServiceController || !_imagingServiceController->initialAppStateLoaded()) return;
    const auto controller = layoutController();
    if (controller) {
        if (const auto& model = controller->layoutModel()) {
            model->setLensEnabled(false);
            model->setThicknessControlVisible(false);
        }
    }
    if (_featuresManager) _featuresManager->initialAppStateLoaded();
    if (_featuresManager) _featuresManager->createAudioVideoModel();
}

// ---------------------------------------------------------------------------------------------------- selecting

void ImagingViewController::selectVolume(const std::shared_ptr<Volume>& volume, const std::shared_ptr<Series>& series,
                                         const ZTGuid::Ref& cellGuid) {
    // The pair -1, -1 stands for no slice range; the full overload turns it into the whole stack.
    selectVolume(volume, series, -1, -1, cellGuid);
}

void ImagingViewController::selectVolume(const std::shared_ptr<Volume>& volume, const ZTGuid::Ref& cellGuid) {
    selectVolume(volume, -1, -1, cellGuid);
}

void ImagingViewController::selectVolume(const std::shared_ptr<Volume>& volume, std::int64_t firstSlice,
                                         std::int64_t lastSlice, const ZTGuid::Ref& cellGuid) {
    selectVolume(volume, nullptr, firstSlice, lastSlice, cellGuid);
}

// All other overloads end here. It fills in what the caller left out (cell, stack, slice range)
// and then passes the result to loadOrSelectData. Interaction goes back to navigation first, so a
// new picture does not open in measurement mode. A given series becomes the current _series;
// without one, the current series gets its study data from the first tracked study.
void ImagingViewController::selectVolume(std::shared_ptr<Volume> volume, const std::shared_ptr<Series>& series,
                                         std::int64_t firstSlice, std::int64_t lastSlice, ZTGuid::Ref cellGuid) {
    changeInteractionModeToNavigation();
    if (isEmptyGuid(cellGuid)) cellGuid = getSingleLayoutModeCellGuid();
    if (series) {
        if (_series != series) _series = series;
    } else {
        updateSeriesWithFirstTrackedStudy();
    }
    // Completes the slice range for the chosen stack. With -1, -1 the first slice becomes 0, and
    // as 0 > -1 the last becomes depth(), for example 40 for a stack of depth 40. A range of 5 to
    // 9 is kept, while 12 to 4 becomes 12 to depth(). Without a chosen stack the range stays as it
    // was passed.
    const std::int64_t first = std::max<std::int64_t>(firstSlice, 0);
    auto applySlices = [&](const Volume& chosen) {
        firstSlice = first;
        if (first > lastSlice) lastSlice = chosen.depth();
    };
    if (volume) {
        applySlices(*volume);
    } else if (_imagingServiceController && _imagingServiceController->studyManager() && series) {
        // No stack was named, but the study manager may already list some for this series; the
        // first is then selected. If it lists none, volume stays null and loadOrSelectData asks
        // for the series to be loaded instead.
        auto volumes =
            _imagingServiceController->studyManager()->volumesForSeriesUID(series->seriesInstanceUID().value_or(""));
        if (volumes && !volumes->empty()) {
            volume = volumes->front();
            applySlices(*volume);
        }
    }
    loadOrSelectData(volume, series, firstSlice, lastSlice, cellGuid);
    updateDictationButtonVisibility();
}

// Copies the study and patient fields of the first tracked study onto the current series. It
// changes the shared Series object in place, so other holders of that object see the new values
// too. Without a tracked study, its model or a current series, nothing is changed.
void ImagingViewController::updateSeriesWithFirstTrackedStudy() {
    const auto tracker = studyContentInImageViewerTracker();
    const auto& first = tracker ? tracker->firstTrackedStudy() : nullptr;
    const auto& model = first ? first->studyViewModel() : nullptr;
    if (!model || !_series) return;
    _series->setStudyDate(model->studyDate());
    _series->setStudyTime(model->studyTime());
    _series->setStudyDescription(model->studyDescription());
    _series->setStudyInstanceUID(model->studyInstanceUID());
    _series->setAccessionNumber(model->accessionNumber());
    _series->setReferringPhysiciansName(model->referringPhysiciansName());
    _series->setModalitiesInStudy(model->modalitiesInStudy());
    _series->setHashedStudyKey(model->hashedStudyKey());
    _series->setSeriesURL(model->seriesURL());
    _series->setPatientID(model->patientID());
    _series->setPatientName(model->patientName());
    _series->setPatientBirthDate(model->patientBirthDate());
    _series->setPatientSex(model->patientSex());
    _series->setIssuerOfPatientID(model->issuerOfPatientID());
    _series->setRepositoryName(model->repositoryName());
}

// Sends the actual command. With a stack it selects that stack and its slice range; without one it
// loads the whole series, and the slice range is not used. Stacks from such a load come back
// through onImagingDataLoadComplete.
void ImagingViewController::loadOrSelectData(const std::shared_ptr<Volume>& volume, const std::shared_ptr<Series>& series,
                                             std::int64_t firstSlice, std::int64_t lastSlice,
                                             const ZTGuid::Ref& cellGuid) {
    _modes->dismissCine();
    const auto controller = layoutController();
    if (controller) {
        // These three layouts are left for the single 2D one before the new data is requested, so
        // the change of layout precedes the selection at the service. Other layouts, such as split
        // views, keep their arrangement and just the addressed cell changes.
        switch (controller->layoutMode()) {
            case OrvixLayoutMode::single3D:
            case OrvixLayoutMode::mipMprThickSlab:
            case OrvixLayoutMode::fullScreen: controller->cmdChangeLayout(OrvixLayoutMode::single2D); break;
            default: break;
        }
    }
    if (!_imagingServiceController) return;
    if (volume) {
        _imagingServiceController->cmdSelectVolume(
            volume->volumeName(), Utilities::createLoadParamsForVolume(*volume, firstSlice, lastSlice), cellGuid);
    } else {
        _imagingServiceController->cmdLoadData(series, std::nullopt, cellGuid);
    }
}

// ---------------------------------------------------------------------------------------------------- image stacks

void ImagingViewController::onImagingDataLoadComplete(const base::Notification& notification) {
    // Notifications whose object is not a TOVTask are ignored, as are tasks marked as failed and
    // tasks without a parameter dictionary. A task that carries no data is not treated as failed.
    auto task = std::dynamic_pointer_cast<TOVTask>(notification.object);
    if (!task) return;
    if (task->data() && task->data()->result() == TovTaskResultFailed) return;
    const base::Dictionary* params = task->param().dictionary();
    if (!params) return;
    const auto uid = (*params)["SeriesInstanceUID"].text();
    // Servers with reified layouts name the target under CellGuid, others under ViewGuid. When the
    // server or its version information is missing, ViewGuid is read. Either way the value is used
    // as a cell guid from here on.
    const bool reified = _server && _server->versionCompatibility() &&
                         _server->versionCompatibility()->serverSupportsReifiedLayouts();
    auto cell = safeGuidWithString((*params)[reified ? "CellGuid" : "ViewGuid"].text());
    processVolumesForSeriesInstanceUID(uid.value_or(""), cell);
}

// The data of a series can be loaded before the study manager lists its stacks. If they are
// listed, one is selected at once; if not, the cell is parked until onStudyManagerUpdateCompleted
// finds them.
void ImagingViewController::processVolumesForSeriesInstanceUID(const std::string& seriesInstanceUID,
                                                               const ZTGuid::Ref& cellGuid) {
    const auto manager = _imagingServiceController ? _imagingServiceController->studyManager() : nullptr;
    auto volumes = manager ? manager->volumesForSeriesUID(seriesInstanceUID) : nullptr;
    if (volumes && !volumes->empty()) {
        onVolumeList(volumes, seriesInstanceUID, cellGuid);
    } else {
        // A load that names no cell went into the single layout's cell.
        waitForVolumesForSeriesInstanceUID(seriesInstanceUID, cellGuid ? cellGuid : getSingleLayoutModeCellGuid());
    }
}

void ImagingViewController::onStudyManagerUpdateCompleted(const base::Notification&) {
    const auto manager = _imagingServiceController ? _imagingServiceController->studyManager() : nullptr;
    if (!manager) return;
    std::vector<std::string> found;
    // A copy: the selections below may start new waits.
    for (const auto& [cellKey, seriesUID] : _stackWaits->pending()) {
        auto volumes = manager->volumesForSeriesUID(seriesUID);
        if (!volumes || volumes->empty()) continue;
        found.push_back(cellKey);
        onVolumeList(volumes, seriesUID, ZTGuid::guidWithString(cellKey));
    }
    for (const auto& cellKey : found) _stackWaits->release(cellKey);
}

// Decides which of a series' stacks a cell shows. A single stack is selected directly, for
// participants as well. With several, a participant selects nothing, and everyone else sees the
// popover and gets the stack the application state already names for that view, or the first one
// if it names none.
void ImagingViewController::onVolumeList(const std::shared_ptr<std::vector<std::shared_ptr<Volume>>>& volumes,
                                         const std::string& seriesInstanceUID, const ZTGuid::Ref& cellGuid) {
    if (!volumes || volumes->empty()) return;
    if (volumes->size() == 1) {
        selectVolume(volumes->front(), _series, cellGuid);
        return;
    }
    if (collaboratingType() == CollaboratingTypeParticipant) return;
    showImageStacksAvailablePopover();
    std::optional<std::string> selected;
    const auto viewGuid = cellGuid ? getViewGuidinCellGuid(*cellGuid) : nullptr;
    // The state is asked for the stack chosen earlier in this view. Each missing piece (cell,
    // view, version information, service) leaves selected empty, which leads to the first stack
    // below.
    if (viewGuid && _server && _server->versionCompatibility() && _imagingServiceController) {
        const auto path = Utilities::pathForSelectedVolumeForViewGuid(*viewGuid, *_server->versionCompatibility());
        selected = _imagingServiceController->framework()->state()->getValueWithAppStatePath(path);
    }
    std::shared_ptr<Volume> volume;
    if (!selected || selected->empty()) {
        volume = volumes->front();
    } else if (const auto& manager = _imagingServiceController->studyManager()) {
        // A name in selected can have come only from the branch above, which checked the service,
        // so it is not tested again here. If no volume results, selectVolume falls back to the
        // first stack listed for _series.
        volume = manager->volumeByName(selected, seriesInstanceUID);
    }
    selectVolume(volume, _series, cellGuid);
}

// Parks a series under its cell and thereby starts the timed wait whose end is reported to
// checkVolumesWereReceived. Without a cell there would be no key to store it under and no place to
// show the result, so the series is just logged.
void ImagingViewController::waitForVolumesForSeriesInstanceUID(const std::string& seriesInstanceUID,
                                                               const ZTGuid::Ref& cellGuid) {
    if (!cellGuid) {
        Logger::logWarning("A loaded series has no cell to wait for its image stacks in");
        return;
    }
    _stackWaits->wait(keyOf(*cellGuid), seriesInstanceUID);
}

void ImagingViewController::checkVolumesWereReceived(const std::vector<std::string>& cellKeys) {
    // The waits stay pending: stacks listed later are still selected.
    if (_stackWaits->isAnyPending(cellKeys)) ViewerAlertPresenter::showLoadFailedAlert();
}

// ---------------------------------------------------------------------------------------------------- non-DICOM

void ImagingViewController::loadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& instance, ZTGuid::Ref cellGuid) {
    // The item is remembered before any early return, because onLayoutUpdated loads it from this
    // member once a cell exists. Passing null clears the remembered item and leaves the cells as
    // they are.
    _nonDicomInstance = instance;
    if (!instance) return;
    if (isEmptyGuid(cellGuid)) cellGuid = getSingleLayoutModeCellGuid();
    // Before the first layout update there is no cell to name: the item waits for it (onLayoutUpdated).
    if (isEmptyGuid(cellGuid)) return;
    auto cell = _layoutViewController ? _layoutViewController->cellViewControllerWithCellGuid(cellGuid) : nullptr;
    const auto url = instance->loadURL() ? URLFromUnencodedString(*instance->loadURL()) : std::nullopt;
    // An item that the cell already shows is not loaded again, which avoids a needless spinner and
    // request. If there is no cell or no usable URL the comparison cannot be made, and loading
    // goes on.
    if (cell && url && cell->isDisplayingNonDicomUrl(*url)) return;
    if (cell) cell->hideContentViewController();
    if (_layoutViewController) _layoutViewController->startProgressSpinnerForCellGuid(cellGuid);
    if (_imagingServiceController) _imagingServiceController->cmdSelectClientData(instance, cellGuid);
    updateDictationButtonVisibility();
    // The viewer counts as not ready until the item has arrived; onClientDataLoadLayoutUpdate sets
    // the flag back to true.
    _appStatusReady = false;
}

// Ends the load begun in loadNonDicomInstance: the ready flag is set before the completion
// notification goes out, so its receivers already find the viewer ready. The tracker is updated
// after them.
void ImagingViewController::onClientDataLoadLayoutUpdate(const base::Notification&) {
    _appStatusReady = true;
    base::NotificationCenter::defaultCenter()->postNotification(ClientDataLoadCompleteNotification, _nonDicomInstance);
    if (auto tracker = studyContentInImageViewerTracker()) tracker->updateSharingImages();
}

// ---------------------------------------------------------------------------------------------------- session events

void ImagingViewController::onApplicationStatusChanged(const base::Notification&) {
    // Ready needs both the loaded initial state and the exact status text; a status that is not
    // set compares unequal and counts as not ready. The flag also drops back to false when the
    // status changes to something else.
    const bool ready = _imagingServiceController && _imagingServiceController->initialAppStateLoaded() &&
                       _imagingServiceController->appStatus() == std::optional<std::string>(kReadyStatus);
    _appStatusReady = ready;
    if (ready) updateDictationButtonVisibility();
}

void ImagingViewController::didSelectvolume() {
    if (_layoutViewController) _layoutViewController->updateLayout();
}

// Brings the layout in line after a study has gone: first the model, then the screen drawn from
// it, then the notification for the others. The viewer observes that notification too, so its own
// onLayoutUpdated also runs from here.
void ImagingViewController::didUnloadStudy() {
    const auto controller = layoutController();
    if (!controller || !_layoutViewController) return;
    controller->updateLayoutModel();
    _layoutViewController->updateLayout();
    base::NotificationCenter::defaultCenter()->postNotification(ClientEngineLayoutUpdatedNotification,
                                                                controller->layout());
    updateTitle();
}

void ImagingViewController::enableNavigationBar(bool enabled) {
    if (auto items = navigationItemController()) items->enableNavigationBar(enabled);
}

bool ImagingViewController::isInSplitViewMode() {
    const auto controller = layoutController();
    return controller && controller->isSplitView();
}

bool ImagingViewController::isInFullScreenMode() {
    const auto controller = layoutController();
    return controller && controller->layoutMode() == OrvixLayoutMode::fullScreen;
}

// Image exchange counts as available when the server offers at least one action for it; without a
// server it is not.
bool ImagingViewController::imageExchangeEnabled() { return _server && !_server->imageExchangeActions().empty(); }

void ImagingViewController::viewWillTransitionToSize(const ui::Size& size,
                                                     const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    // The mode helper is called on both sides of the base class: before it to prepare with the
    // coordinator, and after it to adapt to the new size. Keep the base call between the two.
    _modes->prepareForTransition(coordinator);
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    _modes->transitionToSize(size);
}

// Yields an empty string when there is no session or it has no credentials, so callers need no
// null check but have to expect an empty user. draftServer treats a missing server or URL the same
// way.
std::string ImagingViewController::draftUser() const {
    const auto& credentials = _session ? _session->credentials() : nullptr;
    return credentials ? credentials->user() : std::string();
}

std::string ImagingViewController::draftServer() const {
    const auto url = _server ? _server->url() : std::nullopt;
    return url ? url->absoluteString() : std::string();
}

// ---------------------------------------------------------------------------------------------------- the app controller

void ImagingViewController::updateToolbarWithItems(
    const std::optional<std::vector<std::shared_ptr<ui::BarButtonItem>>>& items) {
    // The items are set on the parent controller, so without a parent the call has no effect. No
    // list and an empty list do the same thing: they clear the toolbar.
    if (auto parent = parentViewController())
        parent->setToolbarItems(items.value_or(std::vector<std::shared_ptr<ui::BarButtonItem>>{}));
}

void ImagingViewController::closeImageViewerMenuAndStudyBrowser() {
    if (auto target = delegate()) target->closeImageViewerMenuAndStudyBrowser();
}

// Returning true marks the key as handled. Escape is handled even if nothing was open to close,
// and Delete just posts a notification and leaves the deletion to its observers. Other keys go to
// the base class.
bool ImagingViewController::pressKey(ui::KeyCommand key) {
    switch (key) {
        case ui::KeyCommand::Escape: {
            // The cine screen lies over the pictures, under the menu and the study browser: it goes once they have.
            auto target = delegate();
            // Escape closes one layer per press. With the menu open over the cine screen, the
            // first press closes the menu and the second the cine screen. Without a delegate the
            // menu counts as not shown, so the cine screen is closed at once.
            const auto cine = _featuresManager ? _featuresManager->cineViewController() : nullptr;
            if (cine && !(target && target->imageViewerMenuOrStudyBrowserIsShown())) {
                cine->closeButtonPressed(nullptr);
                return true;
            }
            closeImageViewerMenuAndStudyBrowser();
            return true;
        }
        case ui::KeyCommand::Delete:
            base::NotificationCenter::defaultCenter()->postNotification(kDeleteSelectedMeasurementNotification);
            return true;
        default: return ui::ViewController::pressKey(key);
    }
}

// ---------------------------------------------------------------------------------------------------- the collaborators

void ImagingViewController::onImagingServiceConnected(const base::Notification&) {
    // From here on the methods mostly pass calls to the helper in charge of the matter. The
    // helpers are dereferenced unchecked, which holds because initWithSession creates them before
    // the first observer is registered.
    _sessionLink->imagingServiceConnected();
}

void ImagingViewController::onUpdateFullScreenStudy(const base::Notification& notification) {
    _title->onUpdateFullScreenStudy(notification);
}

void ImagingViewController::applicationDidEnterBackgroundNotification(const base::Notification&) {
    _sessionLink->applicationDidEnterBackground();
}

void ImagingViewController::applicationWillTerminateNotification(const base::Notification&) {
    _sessionLink->applicationWillTerminate();
}

void ImagingViewController::showImageStacksAvailablePopover() { _alerts->showImageStacksAvailablePopover(); }
void ImagingViewController::hideImageStacksAvailablePopover() { _alerts->hideImageStacksAvailablePopover(); }
void ImagingViewController::toggleInteractionMode() { _modes->toggleInteractionMode(); }
// Besides outside callers, selectVolume uses this at the start of each selection, and the handler
// for kChangeToNavigationModeNotification ends here too.
void ImagingViewController::changeInteractionModeToNavigation() { _modes->changeInteractionModeToNavigation(); }
void ImagingViewController::changeInteractionModeToMeasurement() { _modes->changeInteractionModeToMeasurement(); }

// Registered in sharedInit as a notification handler, hence the parameter: the whole notification
// is passed on so that the helper can read the annotation type from it.
void ImagingViewController::changeInteractionModeToMeasurementWithAnnotationType(const base::Notification& notification) {
    _modes->changeInteractionModeToMeasurementWithAnnotationType(notification);
}

void ImagingViewController::showCine() { _modes->showCine(); }
std::optional<std::string> ImagingViewController::currentInteractionMode() const {
    return _modes->currentInteractionMode();
}

void ImagingViewController::updateTitle() { _title->updateTitle(); }
void ImagingViewController::jpegQualityMenuSelected() { _alerts->presentImageQualityPanel(); }
// Called after each selection, after a non-DICOM load has been requested, when the service reports
// ready, and one main-queue pass after a layout update, since what the cells show can change at
// each of these points.
void ImagingViewController::updateDictationButtonVisibility() { _dictation->updateDictationButtonVisibility(); }

void ImagingViewController::dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    _alerts->dismissCurrentAndPresentViewController(controller);
}

void ImagingViewController::displayDictationViewController() { _dictation->displayDictationViewController(); }
void ImagingViewController::toggleDictationOverlay() { _dictation->toggleDictationOverlay(); }
void ImagingViewController::startAudioVideo() { _audioVideo->startAudioVideo(); }
void ImagingViewController::stopAudioVideo() { _audioVideo->stopAudioVideo(); }
void ImagingViewController::endAudioVideoSession() { _audioVideo->endAudioVideoSession(); }

void ImagingViewController::updateCollaborationButtonVisibility() {
    _collaboration->updateCollaborationButtonVisibility();
}

void ImagingViewController::collaborationSessionEndedMessage(const std::string& message) {
    _collaboration->collaborationSessionEndedMessage(message);
}

void ImagingViewController::toggleCollaborationAcetate() { _collaboration->toggleCollaborationAcetate(); }

void ImagingViewController::collaborationSessionDidChange(double aspectRatio) {
    _collaboration->collaborationSessionDidChange(aspectRatio);
}

// Returns a reference to the helper's own pointer, not a copy. It follows later changes in the
// helper and is valid as long as the viewer lives; a caller that wants to keep the message screen
// should copy the shared_ptr.
const std::shared_ptr<HostNotSharingImagesViewController>& ImagingViewController::hostNotSharingImagesMessage() const {
    return _collaboration->hostNotSharingImagesMessage();
}

void ImagingViewController::onConnectionErrorWithTitle(const std::string& title, const std::string& message) {
    _sessionLink->onConnectionErrorWithTitle(title, message);
}

bool ImagingViewController::canLoadNewimage(const std::shared_ptr<base::Object>& object) {
    return _dictation->canLoadNewimage(object);
}

bool ImagingViewController::dictationIsAvailable() { return _dictation->dictationIsAvailable(); }
bool ImagingViewController::dictationIsActive() { return _dictation->dictationIsActive(); }

void ImagingViewController::imagingServiceDidConnectWithStatusCode(std::int64_t statusCode) {
    _sessionLink->imagingServiceDidConnectWithStatusCode(statusCode);
}

void ImagingViewController::collaborationStartedChanged(bool started) {
    _collaboration->collaborationStartedChanged(started);
}

void ImagingViewController::collaborationHostSharingImagesChanged(bool sharing) {
    _collaboration->collaborationHostSharingImagesChanged(sharing);
}

void ImagingViewController::collaboratingTypeChanged(std::uint64_t type) {
    _collaboration->collaboratingTypeChanged(type);
}

void ImagingViewController::collaborationCanInteractChanged(bool canInteract) {
    _collaboration->collaborationCanInteractChanged(canInteract);
}

void ImagingViewController::collaborationSessionHasBeenRemoved() {
    _collaboration->collaborationSessionHasBeenRemoved();
}

void ImagingViewController::collaborationFailedWithMessage(const std::string& message) {
    _collaboration->collaborationFailedWithMessage(message);
}

// Popovers are presented through _alerts, so their dismissal is reported back to it as well,
// letting it bring its own record of what is shown up to date.
void ImagingViewController::popoverPresentationControllerDidDismissPopover(ui::PopoverPresentationController& controller) {
    _alerts->popoverDidDismiss(controller);
}

// As with hostNotSharingImagesMessage, this is a reference into a helper, here _alerts, and the
// pointer behind it may be null or change after the call.
const std::shared_ptr<TextViewController>& ImagingViewController::textViewController() const {
    return _alerts->textViewController();
}

}  // namespace orvix
