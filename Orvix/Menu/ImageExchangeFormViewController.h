#pragma once
// The "Share Study" screen: the studies loaded in the viewer (the study list data source's loaded studies, folders
// left out) and the server's image-exchange actions as up to three toolbar buttons, with the actions from the
// third on in a popover list when there are four or more. Pressing an action with a study selected asks the
// server for the address of that action's exchange page (the image-exchange URL operation) and opens it in the system
// browser; every press sends its own request and every answer is handled as it arrives, also after the form has closed.
//
// The address is the server's, and its query carries the patient's data: it is repaired before it is opened
// (blanks, escapes), only http and https addresses are opened, and no log line holds it with its query.
//
// The delegate is held weakly; the data source, the lists, the buttons and the popover list are held. Main thread
// only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/TovUIElements/TovPresentedModalViewController.h"
#include "platform/net/URL.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace ui {
class BarButtonItem;
class TableView;
}

namespace orvix {

class StudyListDataSource;

// The plain table screen of the popover list.
class ImageExchangeActionTableViewController : public ui::ViewController {
public:
    static std::shared_ptr<ImageExchangeActionTableViewController> create();
    void loadView() override;
    std::shared_ptr<ui::TableView> tableView();

private:
    ImageExchangeActionTableViewController() = default;
};

class ImageExchangeFormViewController : public TovPresentedModalViewController,
                                        public OrvixOperationServiceClientProtocol,
                                        public ui::PopoverPresentationControllerDelegate,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr double kPreferredWidth = 400;
    static constexpr double kPreferredHeight = 620;

    // init
    static std::shared_ptr<ImageExchangeFormViewController> create();

    // The server's address made fit to open: blanks in the query become "+", elsewhere "%20"; characters a host or
    // a path may not hold are escaped, escapes the address already holds are kept. None when it is no URL then.
    static std::optional<net::URL> repairedImageExchangeURL(const std::string& address);

    void setupButtons();
    void leftBarButtonPressedWithSender(std::shared_ptr<base::Object> sender);
    void middleBarButtonPressedWithSender(std::shared_ptr<base::Object> sender);
    void rightBarButtonPressedWithSender(std::shared_ptr<base::Object> sender);
    void doneImageExchangeWithSender(std::shared_ptr<base::Object> sender);
    void getUrlForAction(const std::string& actionId);
    void processOperationResult(const base::Dictionary& result) override;
    void executeOpenURL(const std::string& address);
    void hideActionInfoTableViewIfVisible();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Both lists: the study list is patientInfoTableView, the action list the popover's table.
    long tableViewNumberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, long section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::ModalPresentationStyle adaptivePresentationStyleForPresentationController(
        ui::PopoverPresentationController& controller, const ui::TraitCollection& traits) override;
    bool isKindOfClassNamed(std::string_view name) const override;

    const std::shared_ptr<StudyListDataSource>& studyListDataSource() const { return _studyListDataSource; }
    void setStudyListDataSource(std::shared_ptr<StudyListDataSource> dataSource) {
        _studyListDataSource = std::move(dataSource);
    }
    const std::vector<std::string>& actionIds() const { return _actionIds; }
    void setActionIds(std::vector<std::string> ids) { _actionIds = std::move(ids); }
    const std::vector<std::string>& actionNames() const { return _actionNames; }
    void setActionNames(std::vector<std::string> names) { _actionNames = std::move(names); }
    const std::shared_ptr<ImageExchangeActionTableViewController>& actionInfoTableView() const {
        return _actionInfoTableView;
    }
    const std::shared_ptr<ui::BarButtonItem>& leftBarButton() const { return _leftBarButton; }
    const std::shared_ptr<ui::BarButtonItem>& middleBarButton() const { return _middleBarButton; }
    const std::shared_ptr<ui::BarButtonItem>& rightBarButton() const { return _rightBarButton; }
    const std::shared_ptr<ui::TableView>& patientInfoTableView() const { return _patientInfoTableView; }

private:
    ImageExchangeFormViewController() = default;
    std::shared_ptr<ImageExchangeFormViewController> self() {
        return std::static_pointer_cast<ImageExchangeFormViewController>(shared_from_this());
    }
    // Action k (from 1), when there is one.
    void sendAction(std::size_t k);
    void showActionInfoTableView();
    void showAlert(const std::string& message);
    bool isActionList(const ui::TableView& tableView) const;

    std::shared_ptr<StudyListDataSource> _studyListDataSource;
    std::vector<std::string> _actionIds;
    std::vector<std::string> _actionNames;
    std::shared_ptr<ImageExchangeActionTableViewController> _actionInfoTableView;
    std::shared_ptr<ui::BarButtonItem> _leftBarButton;
    std::shared_ptr<ui::BarButtonItem> _middleBarButton;
    std::shared_ptr<ui::BarButtonItem> _rightBarButton;
    std::shared_ptr<ui::TableView> _patientInfoTableView;
};

}  // namespace orvix
