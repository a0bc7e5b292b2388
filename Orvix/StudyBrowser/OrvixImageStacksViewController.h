#pragma once
// The image stacks of one series, shown by the study browser over the study's content when the viewer's study
// manager holds several for the series: a bar with "Image Stacks" and a "Study Contents" back button, and one row
// per stack. With the server's image-stack support a row shows the stack's label; without it, the patient ID, the
// study and series descriptions and the stack's depth. The stack the viewer shows is selected. A tap on a row (also
// on the selected one) hands that stack to the delegate. Built in code; outlets by identifier: "navigationBar",
// "tableView". The delegates are held weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace ui {
class NavigationBar;
class TableView;
}  // namespace ui

namespace orvix {

class OrvixWorkflowControllerDelegate;
class Volume;

class OrvixImageStacksViewControllerDelegate {
public:
    virtual ~OrvixImageStacksViewControllerDelegate() = default;
    virtual void didSelectVolume(const std::shared_ptr<Volume>& volume, const ui::IndexPath& indexPath) = 0;
    virtual bool isInSplitMode() = 0;
    virtual bool shouldSelectCellWithVolumeName(const std::optional<std::string>& volumeName) = 0;
};

class OrvixImageStacksViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 82;
    static std::shared_ptr<OrvixImageStacksViewController> create();

    bool serverSupportsImageStacks() const { return _serverSupportsImageStacks; }
    void setServerSupportsImageStacks(bool supports) { _serverSupportsImageStacks = supports; }
    std::shared_ptr<ui::TableView> tableView() const { return _tableView.lock(); }
    const std::vector<std::shared_ptr<Volume>>& imageStacks() const { return _imageStacks; }
    // Stores the stacks and reloads the list.
    void setImageStacks(std::vector<std::shared_ptr<Volume>> stacks);
    std::shared_ptr<ui::NavigationBar> navigationBar() const { return _navigationBar.lock(); }
    std::shared_ptr<OrvixImageStacksViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixImageStacksViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<OrvixWorkflowControllerDelegate> workFlowDelegate() const { return _workFlowDelegate.lock(); }
    void setWorkFlowDelegate(std::weak_ptr<OrvixWorkflowControllerDelegate> delegate) {
        _workFlowDelegate = std::move(delegate);
    }
    const std::optional<ui::IndexPath>& selectedVolumeIndexPath() const { return _selectedVolumeIndexPath; }

    // None when the index is not below the number of stacks.
    std::shared_ptr<Volume> volumeAtIndex(long index) const;
    void backButtonPushed(std::shared_ptr<base::Object> sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;
    bool isKindOfClassNamed(std::string_view name) const override;

    // Table data source and delegate.
    long tableViewNumberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    OrvixImageStacksViewController() = default;
    void chooseRow(ui::TableView& tableView, const ui::IndexPath& indexPath);

    bool _serverSupportsImageStacks = false;
    std::weak_ptr<ui::TableView> _tableView;
    std::vector<std::shared_ptr<Volume>> _imageStacks;
    std::weak_ptr<ui::NavigationBar> _navigationBar;
    std::weak_ptr<OrvixImageStacksViewControllerDelegate> _delegate;
    std::weak_ptr<OrvixWorkflowControllerDelegate> _workFlowDelegate;
    std::optional<ui::IndexPath> _selectedVolumeIndexPath;
};

}  // namespace orvix
