#pragma once
// The first screen: the configured servers and, in demonstration mode, the demonstration servers. A tap on a row
// asks the delegate to connect to that server (ServerSelectionActionConnect). In edit mode ("Edit" / "Done" on the
// right of the top bar) configured rows are deleted, reordered within their section and opened for editing
// (ServerSelectionActionShowServerEdit with the entry); in default-server mode (the "Set Default Server" button in the
// bottom bar) a tap on a configured row makes it the default. The "+" on the left asks for the edit screen of a new
// server (ServerSelectionActionShowServerEdit).
//
// While a picked server is being connected to (setConnectingEntry), its row shows a spinner and "Connecting...",
// and "Cancel" takes the place of the "+": it asks the delegate to end the attempt
// (ServerSelectionActionCancelConnecting).
//
// The screen reloads its table whenever the server list announces a change of its demonstration list, and asks
// for that list again when the application becomes active, for as long as it is on display; once it has left the
// display it observes nothing more. A memory warning changes none of this: the screen still shows the list, so
// it keeps following it.
//
// Built in code on the presented-screen frame; outlets by identifier: "tableView", "defaultServerButton", and
// the base's "topNavigationBar" (left item: add, right item: edit) and "bottomToolbar". The data source and the
// outlets are held weakly (the workflow controller owns the data source). Main thread only.
#include <memory>

#include "Orvix/ServerScreens/OrvixServerListDataSource.h"
#include "Orvix/TovUIElements/TovPresentedModalViewController.h"
#include "platform/ui/TableViewDelegate.h"

namespace ui {
class BarButtonItem;
class Button;
class TableView;
}  // namespace ui

namespace orvix {

class OrvixServerSelectionViewController : public TovPresentedModalViewController, public ui::TableViewDelegate {
public:
    static constexpr double kSectionHeaderHeight = 40;
    static std::shared_ptr<OrvixServerSelectionViewController> create();
    ~OrvixServerSelectionViewController() override;

    bool isSetDefaultServerMode() const { return _isSetDefaultServerMode; }
    // Disables both items of the top bar while on, and shows the button's title in the heavy face.
    void setIsSetDefaultServerMode(bool on);
    std::shared_ptr<OrvixServerListDataSource> serverTableViewDataSource() const { return _serverTableViewDataSource.lock(); }
    void setServerTableViewDataSource(std::weak_ptr<OrvixServerListDataSource> source) {
        _serverTableViewDataSource = std::move(source);
    }
    std::shared_ptr<ui::TableView> tableView() const { return _tableView.lock(); }
    std::shared_ptr<ui::Button> defaultServerButton() const { return _defaultServerButton.lock(); }
    // The items of the top bar (none before the view is loaded).
    std::shared_ptr<ui::BarButtonItem> addServerItem() const;
    std::shared_ptr<ui::BarButtonItem> editServerListItem() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // Actions of the controls.
    void toggleTableEditMode(std::shared_ptr<base::Object> sender);
    void toggleSetDefaultServerMode(std::shared_ptr<base::Object> sender);
    void showServerEditPanel(std::shared_ptr<base::Object> sender);

    // The entry a connection is being made to, or nullptr when none is.
    void setConnectingEntry(ServerEntry::Ref entry);
    ServerEntry::Ref connectingEntry() const;
    void cancelConnecting(std::shared_ptr<base::Object> sender);

    void updateUIforTableEditingState();
    void refreshDemoServerList();
    void reloadTable();
    // Whether the screen follows the list's notifications now.
    bool isObservingNotifications() const { return _observing; }

    // The table's delegate.
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& tableView, long section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) override;
    // A row stays in its own section: above it, it goes first; below it, last.
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& from,
                                                                    const ui::IndexPath& proposed) override;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixServerSelectionViewController() = default;
    void editServerEntryAtIndexPath(const ui::IndexPath& indexPath);
    void showServerEditPanelForIndexPath(const ui::IndexPath& indexPath);
    void setDefaultServerAtIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView);
    void sizeDefaultServerButton();
    void startObserving();
    void stopObserving();

    bool _isSetDefaultServerMode = false;
    std::weak_ptr<OrvixServerListDataSource> _serverTableViewDataSource;
    std::weak_ptr<ui::TableView> _tableView;
    std::weak_ptr<ui::Button> _defaultServerButton;
    bool _observing = false;
    std::shared_ptr<ui::BarButtonItem> _addItemWhileConnecting;  // the "+" while "Cancel" stands in its place
};

}  // namespace orvix
