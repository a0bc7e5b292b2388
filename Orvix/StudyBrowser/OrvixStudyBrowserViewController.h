#pragma once
// The study browser: a four-way sort control ("Name", "ID", "Date", "Modality") over a list in two sections, the
// studies (or exams) loaded in the viewer and the current results (the last search's, or the studies related to a
// study). A tap on a study row starts the time-to-first-slice measurement and asks the workflow delegate for that
// study's content, which it then shows in the study content screen, a child screen over the list (as the image
// stacks screen is). A leftward swipe on a loaded row offers "Close", which unloads the study from the viewer.
//
// Width: 400 points on a tablet that is not multitasking, else the parent's width; the height is the parent's.
//
// Built in code; outlets by identifier: "studySortSegmentedControl", "tableView". The delegate (the app
// controller) and the workflow delegate are held weakly; the four model objects and the two child screens
// strongly. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvix/StudyBrowser/OrvixImageStacksViewController.h"
#include "Orvix/StudyBrowser/OrvixSplitSelectionViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyContentViewController.h"
#include "Orvix/StudyBrowser/StudySortDescriptor.h"
#include "Orvix/Viewer/TovLayoutViewController.h"  // SplitControllerDismissPopoverNotification
#include "platform/net/URL.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace zentile {
class ZTGuid;
}  // namespace zentile
namespace net {
class URL;
}
namespace base {
struct Notification;
}
namespace ui {
class SegmentedControl;
class TableView;
}  // namespace ui

namespace orvix {

class ImagingServiceController;
class OrvixStudyBrowserViewControllerDelegate;
class OrvixStudyContentInImageViewerTracker;
class OrvixWorkflowControllerDelegate;
class SessionController;
class StudyContentManager;
class StudyDataController;
class StudyListDataSource;
class StructuredReport;
class Series;
class StudyViewModelConverter;
class Instance;

inline constexpr const char* NoResultsCellIdentifier = "NoResultsCellIdentifier";

class OrvixStudyBrowserViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public OrvixStudyContentViewControllerDelegate,
                                        public OrvixImageStacksViewControllerDelegate,
                                        public OrvixSplitSelectionViewControllerDelegate,
                                        public ui::PopoverPresentationControllerDelegate {
public:
    static constexpr double kTabletWidth = 400;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kSortControlHeight = 29;

    // initWithSessionController:imagingServiceController:studyDataController:studyContentInImageViewerTracker:
    static std::shared_ptr<OrvixStudyBrowserViewController> create(
        std::shared_ptr<SessionController> sessionController, std::shared_ptr<ImagingServiceController> imagingServiceController,
        std::shared_ptr<StudyDataController> studyDataController,
        std::shared_ptr<OrvixStudyContentInImageViewerTracker> studyContentInImageViewerTracker);
    ~OrvixStudyBrowserViewController() override;

    // ---- fields
    // Set by the app controller while it shows the screen; the screen itself never reads it.
    bool isVisible() const { return _isVisible; }
    void setIsVisible(bool visible) { _isVisible = visible; }
    std::shared_ptr<OrvixStudyBrowserViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixStudyBrowserViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<OrvixWorkflowControllerDelegate> workflowDelegate() const { return _workflowDelegate.lock(); }
    void setWorkflowDelegate(std::weak_ptr<OrvixWorkflowControllerDelegate> delegate) {
        _workflowDelegate = std::move(delegate);
    }
    const std::shared_ptr<StudyContentManager>& lastLoadedStudyContentManager() const {
        return _lastLoadedStudyContentManager;
    }
    void setLastLoadedStudyContentManager(std::shared_ptr<StudyContentManager> manager) {
        _lastLoadedStudyContentManager = std::move(manager);
    }
    std::shared_ptr<ui::SegmentedControl> studySortSegmentedControl() const { return _studySortSegmentedControl.lock(); }
    std::shared_ptr<ui::TableView> tableView() const { return _tableView.lock(); }
    const std::shared_ptr<SessionController>& sessionController() const { return _sessionController; }
    const std::shared_ptr<ImagingServiceController>& imagingServiceController() const { return _imagingServiceController; }
    const std::shared_ptr<StudyDataController>& studyDataController() const { return _studyDataController; }
    const std::shared_ptr<OrvixStudyContentInImageViewerTracker>& studyContentInImageViewerTracker() const {
        return _studyContentInImageViewerTracker;
    }
    // Made on first use.
    const std::shared_ptr<OrvixStudyContentViewController>& studyContentViewController();
    const std::shared_ptr<OrvixImageStacksViewController>& imageStacksViewController();
    // Made on a tablet only (split layouts exist there alone); nullptr elsewhere.
    const std::shared_ptr<OrvixSplitSelectionViewController>& splitSelectionViewController() const {
        return _splitSelectionViewController;
    }

    // ---- services
    std::shared_ptr<StudyListDataSource> studyListDataSource() const;
    std::optional<std::set<std::string>> getKOSOPInstanceUIDsForSeries(const StudyViewModelConverter& series) const;
    bool isInSplitMode() override;
    bool isInFullScreenMode() override;
    void loadSeriesListForStudy(const std::shared_ptr<StudyViewModelConverter>& study);
    void showSeriesListForStudy(const std::shared_ptr<StudyViewModelConverter>& study);

    // ---- order
    void sortResultsWithCurrentSortIndex();
    void sortResultsWithSortIndex(long index);
    void sortRelatedStudiesByStudyDate();
    static std::vector<StudySortDescriptor> sortDescriptorsForSortIndex(long index);
    void sortFieldChanged(std::shared_ptr<base::Object> sender);
    void studySortSegmentedControlValueChanged(std::shared_ptr<base::Object> sender);

    // ---- the list and its children
    void reloadTable();
    void refreshView();
    void selectLoadedStudies();
    void selectLoadedStudiesByViewGuid();
    void closeStudyAtIndexPath(const ui::IndexPath& indexPath);
    // "Dictation": whether to discard the active report; "OK" runs the handler, "Cancel" nothing.
    void showDictationAlertForStudyChangedWithHandler(std::function<void()> handler);
    void updateStudyBrowserSize();
    void OnDismissSplitSelectionPopover(const base::Notification& notification);

    // ---- opening what the content lists (the road to the viewer)
    void didSelectSeriesWithIndexPath(const ui::IndexPath& indexPath,
                                      const std::shared_ptr<StudyContentManager>& studyContentManager) override;
    bool containsMultipleImageStacksAtIndexPath(const ui::IndexPath& indexPath,
                                                const std::shared_ptr<StudyContentManager>& studyContentManager) override;
    std::vector<ui::IndexPath> getIndexPathsToSelectForStudyContent(
        const std::shared_ptr<StudyContentManager>& studyContentManager) override;
    void didSelectVolume(const std::shared_ptr<Volume>& volume, const ui::IndexPath& indexPath) override;
    bool shouldSelectCellWithVolumeName(const std::optional<std::string>& volumeName) override;
    // The study's first item: the launch URL's series when the list holds it, else as the one-argument form.
    void loadFirstItemInternal(const std::string& studyIdentifier,
                               const std::vector<std::shared_ptr<StudyContentViewModelConverter>>& items);
    // Its first series, else its most recent structured report, else its most recent PDF report.
    void loadFirstItemInternal(const std::string& studyIdentifier);
    void loadItemAtIndexPath(const ui::IndexPath& indexPath, const std::shared_ptr<StudyContentManager>& studyContentManager,
                             const std::shared_ptr<zentile::ZTGuid>& cellGuid);
    void loadSeries(const std::shared_ptr<Series>& series, const std::shared_ptr<zentile::ZTGuid>& cellGuid);
    void loadStructuredReport(const std::shared_ptr<StructuredReport>& report);
    void loadVolume(const std::shared_ptr<Volume>& volume, const ui::IndexPath& indexPath);
    void logAndAlertNoSeries();
    bool shouldHighlightStudyContentAtIndexPath(const ui::IndexPath& indexPath, const std::optional<std::string>& name,
                                                const std::shared_ptr<StudyContentManager>& studyContentManager);
    bool isDicomSeriesInImageViewer(const ui::IndexPath& indexPath, const std::optional<std::string>& name,
                                    const std::shared_ptr<StudyContentManager>& studyContentManager);
    bool isNonDicomInImageViewer(const ui::IndexPath& indexPath, const std::optional<std::string>& name,
                                 const std::shared_ptr<StudyContentManager>& studyContentManager);
    // The report address of a PDF item: the instance as one path segment, each query value strictly encoded,
    // relative to the session server's address.
    std::optional<net::URL> pdfReportURL(const Series& series, const Instance& instance) const;

    // ---- the split-selection popover (tablet)
    void didSelectSplitSelectionWithIndex(long index) override;
    void showSplitSelectionPopover();
    void dismissSplitSelectionPopover();
    ui::ModalPresentationStyle adaptivePresentationStyleForPresentationController(
        ui::PopoverPresentationController& controller, const ui::TraitCollection& traits) override;

    // ---- the screen
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(const ui::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;
    void didReceiveMemoryWarning() override;
    bool isKindOfClassNamed(std::string_view name) const override;

    // ---- table data source and delegate
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long tableViewNumberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, long section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& tableView, long section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;
    std::vector<std::shared_ptr<ui::TableViewRowAction>> tableViewEditActionsForRowAtIndexPath(
        ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    OrvixStudyBrowserViewController() = default;
    void chooseRow(ui::TableView& tableView, const ui::IndexPath& indexPath);
    // The "Close" action of a loaded row.
    void closeActionChosen(const ui::IndexPath& indexPath);
    // Whether a child screen covers the list.
    bool hostsChildScreen() const;

    bool _isVisible = false;
    std::weak_ptr<OrvixStudyBrowserViewControllerDelegate> _delegate;
    std::weak_ptr<OrvixWorkflowControllerDelegate> _workflowDelegate;
    std::shared_ptr<StudyContentManager> _lastLoadedStudyContentManager;
    std::weak_ptr<ui::SegmentedControl> _studySortSegmentedControl;
    std::weak_ptr<ui::TableView> _tableView;
    std::shared_ptr<SessionController> _sessionController;
    std::shared_ptr<ImagingServiceController> _imagingServiceController;
    std::shared_ptr<StudyDataController> _studyDataController;
    std::shared_ptr<OrvixStudyContentInImageViewerTracker> _studyContentInImageViewerTracker;
    std::shared_ptr<OrvixStudyContentViewController> _studyContentViewController;
    std::shared_ptr<OrvixImageStacksViewController> _imageStacksViewController;
    std::shared_ptr<OrvixSplitSelectionViewController> _splitSelectionViewController;
};

}  // namespace orvix
