#pragma once
// The form that adds a server or changes a configured one: its name, its address (a host with an optional port)
// and whether it is reached over a secure connection. "Done" (or the return key in the address field) checks the
// input with the rules of ServerEntry; invalid input gets an "Error" alert with the rule's message and nothing is
// stored, valid input is stored in the shared list (which saves itself) and the delegate is asked to show the
// server selection again (ServerSelectionActionShowServerSelection). "Cancel" asks for the selection without storing
// anything.
//
// Texts are stored as typed. An edited entry keeps its place in the list and its default flag.
//
// Built in code on the presented-screen frame; outlets by identifier: "scrollView", "serverNameLabel",
// "addressLabel", "secureConnectionLabel", "serverNameTextfield", "addressTextfield", "secureConnectionSwitch",
// and the top bar's items ("Cancel" on the left, "Done" on the right). The data source, the outlets and the edited
// entry are held weakly (the list owns its entries). Main thread only.
#include <memory>

#include "Orvix/ServerScreens/OrvixServerListDataSource.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/TovUIElements/TovPresentedModalViewController.h"
#include "platform/ui/TextFieldDelegate.h"

namespace ui {
class BarButtonItem;
class Label;
class ScrollView;
class Switch;
class TextField;
}  // namespace ui

namespace orvix {

class OrvixServerEditViewController : public TovPresentedModalViewController, public ui::TextFieldDelegate {
public:
    // initWithServerEntry: none adds a new server.
    static std::shared_ptr<OrvixServerEditViewController> create(const ServerEntry::Ref& entry = nullptr);

    std::shared_ptr<OrvixServerListDataSource> serverTableViewDataSource() const { return _serverTableViewDataSource.lock(); }
    void setServerTableViewDataSource(std::weak_ptr<OrvixServerListDataSource> source) {
        _serverTableViewDataSource = std::move(source);
    }
    std::shared_ptr<ui::ScrollView> scrollView() const { return _scrollView.lock(); }
    std::shared_ptr<ui::Label> serverNameLabel() const { return _serverNameLabel.lock(); }
    std::shared_ptr<ui::Label> addressLabel() const { return _addressLabel.lock(); }
    std::shared_ptr<ui::Label> secureConnectionLabel() const { return _secureConnectionLabel.lock(); }
    std::shared_ptr<ui::TextField> serverNameTextfield() const { return _serverNameTextfield.lock(); }
    std::shared_ptr<ui::TextField> addressTextfield() const { return _addressTextfield.lock(); }
    std::shared_ptr<ui::Switch> secureConnectionSwitch() const { return _secureConnectionSwitch.lock(); }
    ServerEntry::Ref serverEntry() const { return _serverEntry.lock(); }
    std::shared_ptr<ui::BarButtonItem> cancelItem() const;
    std::shared_ptr<ui::BarButtonItem> doneItem() const;

    void loadView() override;
    void viewDidLoad() override;
    // The focus goes to the first empty field, so typing needs no click first.
    void viewDidAppear(bool animated) override;

    void cancelButtonPressed(std::shared_ptr<base::Object> sender);
    void doneButtonPressed(std::shared_ptr<base::Object> sender);
    void addOrUpdateExistingEntryWith(const ServerEntry::Ref& entry);

    bool textFieldShouldReturn(ui::TextField& textField) override;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixServerEditViewController() = default;
    void showAlert(const std::string& message);

    std::weak_ptr<OrvixServerListDataSource> _serverTableViewDataSource;
    std::weak_ptr<ui::ScrollView> _scrollView;
    std::weak_ptr<ui::Label> _serverNameLabel;
    std::weak_ptr<ui::Label> _addressLabel;
    std::weak_ptr<ui::Label> _secureConnectionLabel;
    std::weak_ptr<ui::TextField> _serverNameTextfield;
    std::weak_ptr<ui::TextField> _addressTextfield;
    std::weak_ptr<ui::Switch> _secureConnectionSwitch;
    std::weak_ptr<ServerEntry> _serverEntry;
};

}  // namespace orvix
