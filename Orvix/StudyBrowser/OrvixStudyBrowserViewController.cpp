/*
 * Fills, sorts and marks the study table, and carries out the opening and closing of its rows.
 * Rows come from the study list data source, while the tracker and the viewer's layout decide
 * which of them are marked as selected. The marks are set by index path, so each table reload here
 * is followed by selectLoadedStudies. A chosen row ends in a request to the workflow delegate. A
 * closed row is taken out of the imaging controller, the content managers, the tracker and the
 * data source, in that order. The two child screens are made on first use, and cells stay
 * unpopulated while one covers the list.
 */
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/Logging/TtfsLogger.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/ImagingServiceControllerDelegate.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserTableViewCell.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewControllerDelegate.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/TOVLayout.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewRowAction.h"

namespace orvix {

using namespace zentile;

namespace {

// The English text itself is the lookup key, so rewording a string in the code also changes the
// key it is looked up by.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr double kRowHeight = OrvixStudyBrowserTableViewCell::kRowHeight;
constexpr double kSortMargin = 8;

// A null guid matches nothing, not even another null. Two cells without a guid are therefore never
// taken for the same cell.
bool sameGuid(const ZTGuid::Ref& a, const ZTGuid::Ref& b) { return a && b && a->isEqual(b.get()); }

}  // namespace

// The constructor is private and takes no arguments, so the object is completed here. Setting the
// delegate and registering the observer both need a shared pointer to the browser, which does not
// exist until construction has finished.
std::shared_ptr<OrvixStudyBrowserViewController> OrvixStudyBrowserViewController::create(
    std::shared_ptr<SessionController> sessionController, std::shared_ptr<ImagingServiceController> imagingServiceController,
    std::shared_ptr<StudyDataController> studyDataController,
    std::shared_ptr<OrvixStudyContentInImageViewerTracker> studyContentInImageViewerTracker) {
    auto browser = std::shared_ptr<OrvixStudyBrowserViewController>(new OrvixStudyBrowserViewController());
    browser->_sessionController = std::move(sessionController);
    browser->_imagingServiceController = std::move(imagingServiceController);
    browser->_studyDataController = std::move(studyDataController);
    browser->_studyContentInImageViewerTracker = std::move(studyContentInImageViewerTracker);
    // On other devices the field stays null, so users of splitSelectionViewController() have to
    // allow for that.
    if (ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
        browser->_splitSelectionViewController = OrvixSplitSelectionViewController::create();
        browser->_splitSelectionViewController->setDelegate(std::static_pointer_cast<OrvixSplitSelectionViewControllerDelegate>(browser));
    }
    // The closure holds the browser weakly. A strong capture would keep it alive for as long as
    // the registration lasts, and the destructor that ends the registration would never run.
    std::weak_ptr<OrvixStudyBrowserViewController> weak = browser;
    base::NotificationCenter::defaultCenter()->addObserver(
        weak, SplitControllerDismissPopoverNotification, nullptr, [weak](const base::Notification& notification) {
            if (auto self = weak.lock()) self->OnDismissSplitSelectionPopover(notification);
        });
    return browser;
}

// Weak pointers to the browser have already expired at this point, so the registration is removed
// by raw address.
OrvixStudyBrowserViewController::~OrvixStudyBrowserViewController() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
}

// Accepts its own name first and then asks the base class, so the names of its ancestors match
// too.
bool OrvixStudyBrowserViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixStudyBrowserViewController" || ui::ViewController::isKindOfClassNamed(name);
}

// ---------------------------------------------------------------------------------------------------- children

const std::shared_ptr<OrvixStudyContentViewController>& OrvixStudyBrowserViewController::studyContentViewController() {
    // The child gets the workflow delegate once, when it is made. setWorkflowDelegate changes only
    // the browser's own field, so it has to be called before the first use of this accessor for
    // the child to receive that delegate.
    if (!_studyContentViewController) {
        _studyContentViewController = OrvixStudyContentViewController::create(_studyDataController);
        auto self = std::static_pointer_cast<OrvixStudyBrowserViewController>(shared_from_this());
        _studyContentViewController->setDelegate(std::static_pointer_cast<OrvixStudyContentViewControllerDelegate>(self));
        _studyContentViewController->setWorkFlowDelegate(_workflowDelegate);
    }
    return _studyContentViewController;
}

const std::shared_ptr<OrvixImageStacksViewController>& OrvixStudyBrowserViewController::imageStacksViewController() {
    if (!_imageStacksViewController) {
        _imageStacksViewController = OrvixImageStacksViewController::create();
        auto self = std::static_pointer_cast<OrvixStudyBrowserViewController>(shared_from_this());
        _imageStacksViewController->setDelegate(std::static_pointer_cast<OrvixImageStacksViewControllerDelegate>(self));
        _imageStacksViewController->setWorkFlowDelegate(_workflowDelegate);
        // This sets only the starting frame; updateStudyBrowserSize keeps it in step with the
        // browser later on.
        _imageStacksViewController->view()->setFrame(view()->bounds());
        // Server support is read once, when the child is made. With no session controller, no
        // session or no compatibility information the flag is false.
        const auto session = _sessionController ? _sessionController->session() : nullptr;
        const auto& compatibility = session ? session->server()->versionCompatibility() : nullptr;
        _imageStacksViewController->setServerSupportsImageStacks(compatibility && compatibility->serverSupportsImageStacks());
    }
    return _imageStacksViewController;
}

// Reads the fields rather than the accessors, which would create the children just to ask about
// them. Existence alone is not enough: a child that was made earlier but now has no parent, or
// another one, does not count as covering the list.
bool OrvixStudyBrowserViewController::hostsChildScreen() const {
    auto hosted = [this](const std::shared_ptr<ui::ViewController>& child) {
        return child && child->parentViewController().get() == this;
    };
    return hosted(_studyContentViewController) || hosted(_imageStacksViewController);
}

// ---------------------------------------------------------------------------------------------------- services

std::shared_ptr<StudyListDataSource> OrvixStudyBrowserViewController::studyListDataSource() const {
    return _studyDataController->studyListDataSource();
}

std::optional<std::set<std::string>> OrvixStudyBrowserViewController::getKOSOPInstanceUIDsForSeries(
    const StudyViewModelConverter& series) const {
    return _studyDataController->studyContentManagerForStudy(series)->seriesDataSource()->koReferencedSopInstanceUID();
}

// Without an imaging controller the answer is false, so callers fall into the branch for an
// ordinary layout.
bool OrvixStudyBrowserViewController::isInSplitMode() {
    return _imagingServiceController && _imagingServiceController->isInSplitViewMode();
}

bool OrvixStudyBrowserViewController::isInFullScreenMode() {
    return _imagingServiceController && _imagingServiceController->isInFullScreenMode();
}

// The request travels as a dictionary, with the study stored as a base::Object under
// "SearchParameters". A null study, or one that is not a base::Object, gives a null cast and ends
// here silently, as does a missing workflow delegate.
void OrvixStudyBrowserViewController::loadSeriesListForStudy(const std::shared_ptr<StudyViewModelConverter>& study) {
    auto workflow = workflowDelegate();
    auto object = std::dynamic_pointer_cast<base::Object>(study);
    if (!workflow || !object) return;
    base::Dictionary action{{WorkflowActionTypeKey, static_cast<std::int64_t>(0)}};
    action.set("SearchParameters", base::Value(std::move(object)));
    workflow->performAction(action);
}

// The content screen is prepared only for a study that has a content manager and is also in the
// loaded list. The request to the workflow delegate goes out in either case, so stored content
// never takes the place of asking for it.
void OrvixStudyBrowserViewController::showSeriesListForStudy(const std::shared_ptr<StudyViewModelConverter>& study) {
    if (!study) return;
    auto manager = _studyDataController->studyContentManagerForStudy(*study);
    if (manager && studyListDataSource()->indexPathForLoadedStudy(*study)) {
        // A loaded study's content is at hand while its series list is asked for again.
        const auto& content = studyContentViewController();
        content->setStudyContentManager(manager);
        content->refreshTableView();
    }
    loadSeriesListForStudy(study);
}

// ---------------------------------------------------------------------------------------------------- order

std::vector<StudySortDescriptor> OrvixStudyBrowserViewController::sortDescriptorsForSortIndex(long index) {
    // The index is the segment's position, so the cases must keep the order of the titles set in
    // viewDidLoad. Each list holds all five fields with the chosen one in front, and time directly
    // after date. Index 2, "Date", gives date, time, name, ID, modalities. An index outside 0 to 3
    // gives an empty list.
    const StudySortDescriptor name("patientName", true, true);
    const StudySortDescriptor id("patientID", true);
    const StudySortDescriptor modalities("modalitiesInStudy", true, true);
    const StudySortDescriptor date("studyDate", false);
    const StudySortDescriptor time("studyTime", false);
    switch (index) {
        case 0: return {name, id, date, time, modalities};
        case 1: return {id, name, date, time, modalities};
        case 2: return {date, time, name, id, modalities};
        case 3: return {modalities, name, id, date, time};
        default: return {};
    }
}

void OrvixStudyBrowserViewController::sortResultsWithSortIndex(long index) {
    studyListDataSource()->sortUsingDescriptors(sortDescriptorsForSortIndex(index));
}

// The control is held weakly and is created in loadView. Before that, NoSegment stands in for the
// selection.
void OrvixStudyBrowserViewController::sortResultsWithCurrentSortIndex() {
    auto control = studySortSegmentedControl();
    sortResultsWithSortIndex(control ? control->selectedSegmentIndex() : ui::SegmentedControl::NoSegment);
}

// Related studies use the "Date" order of index 2, whatever segment the user has selected.
void OrvixStudyBrowserViewController::sortRelatedStudiesByStudyDate() {
    studyListDataSource()->sortRelatedStudiesUsingDescriptors(sortDescriptorsForSortIndex(2));
}

// The order of steps matters: sorting moves studies to other rows, the reload shows them there,
// and only then can the marks be placed on the right index paths. With no segment selected the
// list keeps its present order.
void OrvixStudyBrowserViewController::studySortSegmentedControlValueChanged(std::shared_ptr<base::Object>) {
    auto control = studySortSegmentedControl();
    if (!control || control->selectedSegmentIndex() == ui::SegmentedControl::NoSegment) return;
    sortResultsWithCurrentSortIndex();
    if (auto table = tableView()) table->reloadData();
    selectLoadedStudies();
}

void OrvixStudyBrowserViewController::sortFieldChanged(std::shared_ptr<base::Object>) {
    auto control = studySortSegmentedControl();
    if (!control || control->selectedSegmentIndex() == ui::SegmentedControl::NoSegment) return;
    sortResultsWithCurrentSortIndex();
    selectLoadedStudies();
}

// ---------------------------------------------------------------------------------------------------- the list

void OrvixStudyBrowserViewController::reloadTable() {
    // The content screen goes before the reload because tableViewCellForRowAtIndexPath returns
    // unpopulated cells while a child is hosted. Testing the field avoids creating the screen
    // merely to dismiss it.
    if (_studyContentViewController) dismissContentViewController(*this, _studyContentViewController);
    if (auto table = tableView()) table->reloadData();
    selectLoadedStudies();
}

// Takes down both child screens, whereas reloadTable dismisses only the content screen. It does
// not reload the table itself but tells the delegate that the view has changed.
void OrvixStudyBrowserViewController::refreshView() {
    if (_studyContentViewController) dismissContentViewController(*this, _studyContentViewController);
    if (_imageStacksViewController) dismissContentViewController(*this, _imageStacksViewController);
    if (auto target = delegate()) target->didUpdateStudyBrowserView();
}

// Only adds selections and clears none, so marks that no longer apply have to be removed
// beforehand. In full-screen mode one tracked study decides the mark; otherwise the cells of the
// layout do.
void OrvixStudyBrowserViewController::selectLoadedStudies() {
    auto table = tableView();
    if (!table || !_studyContentInImageViewerTracker) return;
    if (isInFullScreenMode()) {
        const auto& tracked = _studyContentInImageViewerTracker->fullScreenTrackedStudy();
        if (tracked && tracked->studyIdentifierKey())
            if (auto row = studyListDataSource()->indexPathForLoadedStudyIdentifier(*tracked->studyIdentifierKey()))
                table->selectRowAtIndexPath(row, false, ui::TableViewScrollPosition::None);
        // Full-screen mode ends here even when no row was found. The cells of the layout are not
        // used as a substitute.
        return;
    }
    selectLoadedStudiesByViewGuid();
}

// Marks at most two rows, pairing the first cell with the first tracked study and the last cell
// with the second. For cells A and B, tracked guids A and B mark both studies. With the single
// cell A, front and back are the same cell, so a second study tracked in B fails the guid test and
// is not marked.
void OrvixStudyBrowserViewController::selectLoadedStudiesByViewGuid() {
    auto table = tableView();
    auto layoutController = _imagingServiceController ? _imagingServiceController->layoutController() : nullptr;
    const auto& layout = layoutController ? layoutController->layout() : nullptr;
    // front() and back() are undefined on an empty vector, so a layout without views has to stop
    // here.
    if (!table || !layout || layout->viewsInLayout().empty()) return;
    const auto& views = layout->viewsInLayout();
    auto select = [&](const TOVLayoutSubViewInfo::Ref& view, const OrvixTrackedStudyInfo::Ref& tracked) {
        if (!view || !view->viewInfo() || !tracked || !sameGuid(view->viewInfo()->cellguid(), tracked->cellGuid())) return;
        if (!tracked->studyIdentifierKey()) return;
        if (auto row = studyListDataSource()->indexPathForLoadedStudyIdentifier(*tracked->studyIdentifierKey()))
            table->selectRowAtIndexPath(row, false, ui::TableViewScrollPosition::None);
    };
    select(views.front(), _studyContentInImageViewerTracker->firstTrackedStudy());
    select(views.back(), _studyContentInImageViewerTracker->secondTrackedStudy());
}

// A study that is alone in the viewer needs the tools around it closed first, and possibly the
// user's consent. One that shares the viewer, or is not displayed, goes straight to
// closeStudyAtIndexPath.
void OrvixStudyBrowserViewController::closeActionChosen(const ui::IndexPath& indexPath) {
    auto item = studyListDataSource()->objectAtIndexPath(indexPath);
    if (!item) return;
    const auto target = delegate();
    const auto& tracker = _studyContentInImageViewerTracker;
    // A study is judged by the tracker itself. Any other item counts as alone when the layout is
    // not split and the first tracked key equals its own. If nothing is tracked first, it is not
    // alone.
    bool alone = false;
    if (auto study = std::dynamic_pointer_cast<Study>(item)) {
        alone = tracker->isStudyAloneInView(*study);
    } else if (const auto& first = tracker->firstTrackedStudy()) {
        // A folder is alone in the viewer as a study is: the one cell shows it.
        alone = !tracker->isTrackingSplitLayout() && first->studyIdentifierKey() == item->getIdentifierKey();
    }
    if (alone) {
        // This comes before the dictation question, so it happens even if the user then chooses
        // "Cancel".
        if (target) target->closeCine();
        auto viewer = _imagingServiceController ? _imagingServiceController->delegate() : nullptr;
        // With an active dictation nothing is unloaded here. The delegate ends the dictation and
        // closes the study if the user confirms, and the early return keeps the steps below from
        // running before there is an answer.
        if (viewer && viewer->dictationIsActive()) {
            std::weak_ptr<OrvixStudyBrowserViewController> weak =
                std::static_pointer_cast<OrvixStudyBrowserViewController>(shared_from_this());
            // The handler outlives this call, so it keeps its own copy of the index path and only
            // a weak pointer to the browser. If the browser is gone when the user answers, nothing
            // happens.
            showDictationAlertForStudyChangedWithHandler([weak, indexPath] {
                auto self = weak.lock();
                if (!self) return;
                if (auto answer = self->delegate()) answer->endDictationAndCloseStudy(indexPath);
            });
            // Puts the swiped row back at once, without waiting for the answer to the alert.
            if (auto table = tableView()) table->setEditing(false, true);
            return;
        }
        if (target) {
            target->closeDictation();
            target->closeImageViewerMenu();
        }
        if (auto layoutController = _imagingServiceController ? _imagingServiceController->layoutController() : nullptr) {
            // The two modes single3D and mipMprThickSlab are switched to single2D before the data
            // is unloaded. Other modes are left as they are.
            const auto mode = layoutController->layoutMode();
            if (mode == OrvixLayoutMode::single3D || mode == OrvixLayoutMode::mipMprThickSlab)
                layoutController->cmdChangeLayout(OrvixLayoutMode::single2D);
        }
    }
    // The index path is valid only until the row is removed, so the study is closed first. Then
    // editing ends, and the reload shows the remaining rows and marks them at their new positions.
    closeStudyAtIndexPath(indexPath);
    if (auto table = tableView()) table->setEditing(false, true);
    reloadTable();
}

void OrvixStudyBrowserViewController::showDictationAlertForStudyChangedWithHandler(std::function<void()> handler) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        localized("Dictation"), localized("Do you want to discard your active report and continue?"),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Default,
                                                      [handler](ui::AlertAction&) {
                                                          // Calling an empty std::function throws, so this
                                                          // test lets a caller pass none.
                                                          if (handler) handler();
                                                      }));
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Cancel"), ui::AlertActionStyle::Default));
    presentViewController(alert, true);
}

// Does the unloading without any question or change of layout; closeActionChosen deals with those
// beforehand. An index path without an item changes nothing.
void OrvixStudyBrowserViewController::closeStudyAtIndexPath(const ui::IndexPath& indexPath) {
    const auto dataSource = studyListDataSource();
    auto item = dataSource->objectAtIndexPath(indexPath);
    if (!item) return;
    // The key is copied because the steps below still need it while the item is being taken out of
    // its owners.
    const std::string key = item->getIdentifierKey();
    if (auto study = std::dynamic_pointer_cast<Study>(item)) {
        // A study is unloaded by one command to the imaging controller. A folder is instead
        // replaced cell by cell, as the branch below does.
        if (_imagingServiceController) _imagingServiceController->cmdUnLoadData(study);
    } else if (std::dynamic_pointer_cast<Folder>(item)) {
        // The folder's documents leave the cells that show them: the placeholder item takes their place.
        for (const auto& tracked : {_studyContentInImageViewerTracker->firstTrackedStudy(),
                                    _studyContentInImageViewerTracker->secondTrackedStudy()}) {
            // Only cells tracked with this folder's key are touched. If the folder is in the first
            // cell and another study in the second, just the first receives the placeholder.
            if (tracked && tracked->studyIdentifierKey() == key && _imagingServiceController)
                _imagingServiceController->cmdSelectClientData(NonDicomInstance::dummyNonDicomInstanceForUnloading(),
                                                               tracked->cellGuid());
        }
    }
    // The content manager and the tracker are addressed by key, the data source by index path.
    // Removing the row comes after everything that concerns this item, and sharing is worked out
    // last, when the tracker has already been told of the unloading.
    _studyDataController->removeStudyContentManagerForKey(key);
    _studyContentInImageViewerTracker->studyWasUnLoadedWithKey(key);
    dataSource->unLoadStudyAtIndexPath(indexPath);
    _studyContentInImageViewerTracker->updateSharingImages();
}

// On a tablet whose parent measures 1024 by 768 the browser becomes 400 by 768. When multitasking
// in a parent 507 wide it takes all 507. If there are no application services, the app counts as
// not multitasking.
void OrvixStudyBrowserViewController::updateStudyBrowserSize() {
    auto parent = parentViewController();
    // Asking a controller for its view can load it, so a parent whose view is not loaded yet is
    // left alone. The children are tested in the same way below.
    if (!parent || !parent->isViewLoaded()) return;
    const ui::Rect parentBounds = parent->view()->bounds();
    auto services = AppServices::applicationDelegate();
    const bool multitasking = services && services->isMultitasking();
    const double width = TovDeviceUtilities::isIPad() && !multitasking ? kTabletWidth : parentBounds.width();
    const ui::Rect frame = view()->frame();
    const ui::Rect sized{frame.x(), frame.y(), width, parentBounds.height()};
    // viewWillLayoutSubviews calls this method, and a new frame can start another layout pass.
    // Writing the frame only when it differs lets the passes settle. The origin is kept, since
    // only the size is decided here.
    if (!(frame == sized)) view()->setFrame(sized);
    // Child frames are in the browser's own coordinates, so they start at 0, 0 wherever the
    // browser itself is placed.
    const ui::Rect childFrame{0, 0, width, parentBounds.height()};
    // The casts give both children one common type for the list. A child that was never made stays
    // null and is skipped.
    for (const std::shared_ptr<ui::ViewController>& child :
         {std::static_pointer_cast<ui::ViewController>(_studyContentViewController),
          std::static_pointer_cast<ui::ViewController>(_imageStacksViewController)})
        if (child && child->isViewLoaded() && !(child->view()->frame() == childFrame)) child->view()->setFrame(childFrame);
}

// ---------------------------------------------------------------------------------------------------- the screen

void OrvixStudyBrowserViewController::loadView() {
    auto root = ui::View::create({0, 0, kTabletWidth, 600});
    root->setIdentifier("studyBrowserView");
    // The four empty titles only fix the number of segments; viewDidLoad puts in the localized
    // text.
    auto control = ui::SegmentedControl::create({"", "", "", ""},
                                                {kSortMargin, kSortMargin, kTabletWidth - 2 * kSortMargin, kSortControlHeight});
    control->setIdentifier("studySortSegmentedControl");
    control->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // The control takes 29 points plus a margin of 8 above and below, so the table starts at 45
    // and is 555 high in the initial 600.
    const double top = kSortControlHeight + 2 * kSortMargin;
    auto table = ui::TableView::create({0, top, kTabletWidth, 600 - top}, ui::TableViewStyle::Plain);
    table->setIdentifier("tableView");
    table->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(control);
    root->addSubview(table);
    // The outlets are weak, so the root view has to own the control and the table. Without
    // addSubview they would be destroyed when this method returns.
    _studySortSegmentedControl = control;
    _tableView = table;
    setView(root);
}

void OrvixStudyBrowserViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    auto self = std::static_pointer_cast<OrvixStudyBrowserViewController>(shared_from_this());
    if (auto table = tableView()) {
        // tableViewCellForRowAtIndexPath casts dequeued cells to this class without checking, so
        // the factory must go on producing it for this identifier.
        table->registerCellFactory(OrvixStudyBrowserTableViewCellIdentifier, [](const std::string& identifier) {
            return std::static_pointer_cast<ui::TableViewCell>(OrvixStudyBrowserTableViewCell::create(identifier));
        });
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        // Two studies can be on display in a split layout, and both rows must be able to stay
        // marked. It also means that a tap on a marked row arrives as a deselection, which
        // tableViewDidDeselectRowAtIndexPath handles.
        table->setAllowsMultipleSelection(true);
        table->setAllowsMultipleSelectionDuringEditing(true);
        table->setRowHeight(kRowHeight);
    }
    view()->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    if (auto control = studySortSegmentedControl()) {
        // The positions here are the indexes that sortDescriptorsForSortIndex switches on.
        // Reordering the titles means reordering its cases too.
        const char* const titles[] = {"Name", "ID", "Date", "Modality"};
        for (long index = 0; index < 4; ++index) control->setTitle(localized(titles[index]), index);
        // The first segment is selected before the handler is attached, and no sort is run here.
        control->setSelectedSegmentIndex(0);
        control->addTarget(self, base::Selector(&OrvixStudyBrowserViewController::studySortSegmentedControlValueChanged,
                                                "studySortSegmentedControlValueChanged"),
                           ui::ControlEventValueChanged);
    }
}

// The viewer may show other studies than when the list was last seen, so rows and marks are both
// renewed. The marks come after the reload because they refer to the rows as they stand then.
void OrvixStudyBrowserViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto table = tableView()) table->reloadData();
    selectLoadedStudies();
    updateStudyBrowserSize();
}

void OrvixStudyBrowserViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    updateStudyBrowserSize();
}

void OrvixStudyBrowserViewController::viewWillTransitionToSize(const ui::Size& size,
                                                               const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    // The popover is closed before the size changes, through the same method that answers the
    // notification. The notification is built by hand and carries no sender and no data.
    OnDismissSplitSelectionPopover({SplitControllerDismissPopoverNotification, nullptr, {}});
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
}

void OrvixStudyBrowserViewController::traitCollectionDidChange(const ui::TraitCollection& previous) {
    ui::ViewController::traitCollectionDidChange(previous);
    auto services = AppServices::applicationDelegate();
    const bool multitasking = services && services->isMultitasking();
    // While multitasking the width follows the parent; otherwise only the height does. The mask
    // acts only on later size changes of the parent, so the present frame is set right afterwards
    // by updateStudyBrowserSize.
    view()->setAutoresizingMask(multitasking ? ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight
                                             : ui::AutoresizingFlexibleHeight);
    updateStudyBrowserSize();
}

void OrvixStudyBrowserViewController::didReceiveMemoryWarning() { ui::ViewController::didReceiveMemoryWarning(); }

// ---------------------------------------------------------------------------------------------------- table

long OrvixStudyBrowserViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<long>(studyListDataSource()->numberOfSections());
}

// An empty second section still reports one row, which carries the "Search produced no results"
// text. An empty first section reports 0. Code that uses a row of section 1 must therefore check
// the real count, as chooseRow does.
long OrvixStudyBrowserViewController::tableViewNumberOfRowsInSection(ui::TableView&, long section) {
    const auto count = static_cast<long>(studyListDataSource()->countForSection(section));
    return section == 1 && count == 0 ? 1 : count;
}

std::shared_ptr<ui::TableViewCell> OrvixStudyBrowserViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // This cell is returned as it is while a child screen covers the list, with no look at the
    // data source. The table has to be reloaded once the child is gone for its rows to have
    // content.
    auto studyCell = [&] {
        return std::static_pointer_cast<OrvixStudyBrowserTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(OrvixStudyBrowserTableViewCellIdentifier, indexPath));
    };
    // Behind a child screen the list is not seen.
    if (hostsChildScreen()) return studyCell();
    const auto dataSource = studyListDataSource();
    // This is the same condition that adds the extra row in tableViewNumberOfRowsInSection, and
    // the two must stay alike. The data source has no item for that row, so it is handled before
    // objectAtIndexPath is asked.
    if (indexPath.section == 1 && dataSource->countForSection(1) == 0) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(NoResultsCellIdentifier);
        // viewDidLoad registers no factory for this identifier, so the first cell has to be made
        // here. Later ones can come from the reuse queue.
        if (!cell) cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, NoResultsCellIdentifier);
        cell->textLabel()->setFont(ui::Font::fontWithName("brand", 16));
        if (auto color = BrandingStyle::getTableCellTextColor()) cell->textLabel()->setTextColor(*color);
        BrandingStyle::applyCellBackgroundStyle(*cell);
        cell->textLabel()->setText(localized("Search produced no results"));
        return cell;
    }
    auto cell = studyCell();
    BrandingStyle::applyCellBackgroundStyle(*cell);
    if (auto item = dataSource->objectAtIndexPath(indexPath)) cell->populateCellFromDisplayableItem(*item->getStudyViewModel());
    return cell;
}

std::optional<std::string> OrvixStudyBrowserViewController::tableViewTitleForHeaderInSection(ui::TableView&, long section) {
    return studyListDataSource()->titleForHeaderInSection(section);
}

std::optional<double> OrvixStudyBrowserViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                       const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> OrvixStudyBrowserViewController::tableViewHeightForHeaderInSection(ui::TableView&, long) {
    return kHeaderHeight;
}

void OrvixStudyBrowserViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) {
    chooseRow(tableView, indexPath);
}

// The table has already cleared the mark when this is called. The row is selected again so that it
// stays marked, and then takes the same path as a first tap.
void OrvixStudyBrowserViewController::tableViewDidDeselectRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) {
    // A tap on the selected row opens it again.
    tableView.selectRowAtIndexPath(indexPath, false, ui::TableViewScrollPosition::None);
    chooseRow(tableView, indexPath);
}

void OrvixStudyBrowserViewController::chooseRow(ui::TableView&, const ui::IndexPath& indexPath) {
    // The reset comes before the row is checked, so a tap on the "no results" row resets the
    // measurement as well.
    TtfsLogger::resetTtfsLogger();
    const auto dataSource = studyListDataSource();
    // Shuts out the "no results" row: with a real count of 0, row 0 fails the test and nothing is
    // requested.
    if (indexPath.row < dataSource->countForSection(indexPath.section))
        showSeriesListForStudy(dataSource->objectAtIndexPath(indexPath));
}

// Only loaded studies, in section 0, can be closed. tableViewEditActionsForRowAtIndexPath applies
// the same rule, so the two have to change together.
bool OrvixStudyBrowserViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section == 0;
}

void OrvixStudyBrowserViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle,
                                                                  const ui::IndexPath&) {
    // The "Close" action does the work.
}

std::vector<std::shared_ptr<ui::TableViewRowAction>> OrvixStudyBrowserViewController::tableViewEditActionsForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section != 0) return {};
    // The table keeps the action, and the browser's view keeps the table. A strong pointer in the
    // closure could therefore close a cycle and keep the browser alive.
    std::weak_ptr<OrvixStudyBrowserViewController> weak =
        std::static_pointer_cast<OrvixStudyBrowserViewController>(shared_from_this());
    // The action uses the index path it is handed when tapped, not the one this method was called
    // with.
    return {ui::TableViewRowAction::rowActionWithStyle(ui::TableViewRowActionStyle::Default, localized("Close"),
                                                       [weak](ui::TableViewRowAction&, const ui::IndexPath& row) {
                                                           if (auto self = weak.lock()) self->closeActionChosen(row);
                                                       })};
}

}  // namespace orvix
