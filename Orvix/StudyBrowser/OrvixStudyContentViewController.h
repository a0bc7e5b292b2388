#pragma once
// The content of one study (or non-DICOM folder) inside the study browser: its structured reports, reports,
// documents and series as the study's content manager lists them, each row with date and time, institution, type,
// description, image count and, when the user wants them, a thumbnail. A bar carries the patient's name, "Studies"
// (back to the list) and "Related Studies" (a search for the patient's other studies, action 1 to the workflow
// delegate).
//
// Filling (setSeries): the key-object series are kept out of the list; for each study instance UID among them one
// key-object request (the key objects operation) asks which series and instances they reference, and its answer marks
// those series with the "KOIcon" and adds the key-object series with their counts. Each time the screen appears the
// thumbnails (the thumbnails operation) missing from the application delegate's cache are asked for, when the user
// preference for thumbnails is on; each that arrives goes into the cache and refreshes the list.
//
// Built in code; outlets by identifier: "navigationBar", "tableView", "relatedStudiesBarButton". The delegates and
// the data controller are held weakly, the content manager strongly. Main thread only; operation results arrive
// on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/StudyBrowser/SeriesDataSource.h"
#include "platform/base/Value.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace ui {
class BarButtonItem;
class NavigationBar;
class TableView;
}  // namespace ui

namespace orvix {

class OrvixWorkflowControllerDelegate;
class Series;
class StudyContentManager;
class StudyDataController;

class OrvixStudyContentViewControllerDelegate {
public:
    virtual ~OrvixStudyContentViewControllerDelegate() = default;
    virtual void didSelectSeriesWithIndexPath(const ui::IndexPath& indexPath,
                                              const std::shared_ptr<StudyContentManager>& studyContentManager) = 0;
    virtual bool containsMultipleImageStacksAtIndexPath(const ui::IndexPath& indexPath,
                                                        const std::shared_ptr<StudyContentManager>& studyContentManager) = 0;
    virtual std::vector<ui::IndexPath> getIndexPathsToSelectForStudyContent(
        const std::shared_ptr<StudyContentManager>& studyContentManager) = 0;
    virtual bool isInSplitMode() = 0;
    virtual bool isInFullScreenMode() = 0;
};

class OrvixStudyContentViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public OrvixOperationServiceClientProtocol {
public:
    static constexpr double kRowHeight = 82;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kEmptyHeight = 0.1;
    using Completion = SeriesDataSource::Completion;

    // initWithStudyDataController:
    static std::shared_ptr<OrvixStudyContentViewController> create(const std::shared_ptr<StudyDataController>& controller);

    void setSeries(const std::vector<std::shared_ptr<Series>>& series,
                   const std::vector<std::shared_ptr<NonDicomInstance>>& documents,
                   const std::string& studyIdentifier, Completion completion);
    void refreshTableView();

    // ---- thumbnails
    void loadMissingThumbnails();
    void loadThumbnailsForSeriesList(const SeriesDataSource::ItemList& items);
    void onThumbnailOperationFinished(const base::Dictionary& result);

    // ---- key objects
    // Study instance UID to the query of its key objects (the first series of each UID).
    base::Dictionary getKOQueryParamsFromKOSeries(const std::vector<std::shared_ptr<Series>>& koSeries) const;
    void findKOReferencedSeriesforArray(const std::vector<std::shared_ptr<Series>>& koSeries,
                                        const base::Dictionary& queryParams, const std::string& studyIdentifier);
    void loadKeyObjectListWithURLParams(const base::Dictionary& params, const std::vector<std::shared_ptr<Series>>& koSeries,
                                        const std::string& studyIdentifier);
    void onLoadKeyObjectsListOperationFinished(const base::Dictionary& result);
    void processOperationResult(const base::Dictionary& result) override;

    // ---- buttons
    void backButtonPressed(std::shared_ptr<base::Object> sender);
    void relatedStudiesButtonPressed(std::shared_ptr<base::Object> sender);
    base::Dictionary getRelatedStudiesParameters() const;

    // ---- fields
    std::shared_ptr<ui::TableView> tableView() const { return _tableView.lock(); }
    std::shared_ptr<ui::NavigationBar> navigationBar() const { return _navigationBar.lock(); }
    std::shared_ptr<ui::BarButtonItem> relatedStudiesBarButton() const { return _relatedStudiesBarButton.lock(); }
    const std::shared_ptr<StudyContentManager>& studyContentManager() const { return _studyContentManager; }
    void setStudyContentManager(std::shared_ptr<StudyContentManager> manager) { _studyContentManager = std::move(manager); }
    const std::optional<std::string>& studyIdentifier() const { return _studyIdentifier; }
    std::shared_ptr<OrvixStudyContentViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixStudyContentViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<OrvixWorkflowControllerDelegate> workFlowDelegate() const { return _workFlowDelegate.lock(); }
    void setWorkFlowDelegate(std::weak_ptr<OrvixWorkflowControllerDelegate> delegate) {
        _workFlowDelegate = std::move(delegate);
    }
    std::shared_ptr<StudyDataController> studyDataController() const { return _studyDataController.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;
    bool isKindOfClassNamed(std::string_view name) const override;

    // Table data source and delegate.
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long tableViewNumberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, long section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& tableView, long section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& tableView, long section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    OrvixStudyContentViewController() = default;
    std::shared_ptr<OrvixOperationServiceClientProtocol> asClient();
    void chooseRow(ui::TableView& tableView, const ui::IndexPath& indexPath);

    std::weak_ptr<ui::TableView> _tableView;
    std::weak_ptr<ui::NavigationBar> _navigationBar;
    std::weak_ptr<ui::BarButtonItem> _relatedStudiesBarButton;
    std::shared_ptr<StudyContentManager> _studyContentManager;
    std::optional<std::string> _studyIdentifier;
    std::weak_ptr<OrvixStudyContentViewControllerDelegate> _delegate;
    std::weak_ptr<OrvixWorkflowControllerDelegate> _workFlowDelegate;
    std::weak_ptr<StudyDataController> _studyDataController;
};

}  // namespace orvix
