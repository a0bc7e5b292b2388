/*
 * Builds the server form in code, fills it from the edited entry when there is one, and turns the
 * input into a stored server. loadView creates the views and sets the outlets; viewDidLoad then
 * labels, wires and fills them. The Done button and the return key of the address field both end
 * in doneButtonPressed, which collects the input in a new entry, checks it and hands it to
 * addOrUpdateExistingEntryWith. The screen never closes itself: Cancel and a successful Done send
 * the delegate the same action.
 */
#include "Orvix/ServerScreens/OrvixServerEditViewController.h"

#include "Orvix/ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "Orvix/TovUIElements/TovFormColumn.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

}  // namespace

std::shared_ptr<OrvixServerEditViewController> OrvixServerEditViewController::create(const ServerEntry::Ref& entry) {
    auto screen = std::shared_ptr<OrvixServerEditViewController>(new OrvixServerEditViewController);
    // Only a weak reference is kept, so the entry must be owned elsewhere; once it is gone,
    // serverEntry() returns none and the screen behaves as for a new server.
    screen->_serverEntry = entry;
    return screen;
}

// viewDidLoad ties the left item to cancelButtonPressed and the right one to doneButtonPressed.
std::shared_ptr<ui::BarButtonItem> OrvixServerEditViewController::cancelItem() const { return topLeftItem(); }

std::shared_ptr<ui::BarButtonItem> OrvixServerEditViewController::doneItem() const { return topRightItem(); }

void OrvixServerEditViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto scroll = addContentScrollView();
    TovFormColumn column(scroll);
    auto nameLabel = column.addCaption("serverNameLabel");
    auto nameField = column.addField("serverNameTextfield");
    // The return key types match textFieldShouldReturn: Next moves on to the address, Done submits
    // the form.
    nameField->setReturnKeyType(ui::ReturnKeyType::Next);
    nameField->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
    auto addressLabel = column.addCaption("addressLabel");
    auto addressField = column.addField("addressTextfield");
    addressField->setReturnKeyType(ui::ReturnKeyType::Done);
    addressField->setKeyboardType(ui::KeyboardType::URL);
    addressField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    // Capitals and corrections meant for prose would alter a typed host name.
    addressField->setAutocorrects(false);
    auto [secureLabel, secureSwitch] = column.addSwitchRow("secureConnectionLabel", "secureConnectionSwitch");
    column.finish();

    // These members are weak and keep no view alive; they work only while the view tree owns the
    // views, which is why the other methods check each outlet before using it.
    _scrollView = scroll;
    _serverNameLabel = nameLabel;
    _serverNameTextfield = nameField;
    _addressLabel = addressLabel;
    _addressTextfield = addressField;
    _secureConnectionLabel = secureLabel;
    _secureConnectionSwitch = secureSwitch;
}

void OrvixServerEditViewController::viewDidAppear(bool animated) {
    TovPresentedModalViewController::viewDidAppear(animated);
    ui::focusFirstEmptyField(view());
}

void OrvixServerEditViewController::viewDidLoad() {
    TovPresentedModalViewController::viewDidLoad();
    applyFormStyle(scrollView());
    setTopBarItems(localized("Add Server"), base::Selector(&OrvixServerEditViewController::cancelButtonPressed),
                   localized("Done"), base::Selector(&OrvixServerEditViewController::doneButtonPressed));
    if (auto label = serverNameLabel()) label->setText(localized("Server Name"));
    if (auto label = addressLabel()) label->setText(localized("Address"));
    if (auto label = secureConnectionLabel()) label->setText(localized("Secure Connection"));
    auto self = std::static_pointer_cast<OrvixServerEditViewController>(shared_from_this());
    for (const auto& field : {serverNameTextfield(), addressTextfield()})
        if (field) field->setDelegate(self);

    // Has to follow setTopBarItems, whose "Add Server" title is replaced here. An absent name or
    // address shows as an empty field.
    if (auto entry = serverEntry()) {
        if (auto item = topNavigationBar()->topItem()) item->setTitle(localized("Edit Server"));
        if (auto field = serverNameTextfield()) field->setText(entry->serverName().value_or(""));
        if (auto field = addressTextfield()) field->setText(entry->serverAddress().value_or(""));
        if (auto toggle = secureConnectionSwitch()) toggle->setOn(entry->isSecureConnection());
    }
}

void OrvixServerEditViewController::cancelButtonPressed(std::shared_ptr<base::Object>) {
    if (auto target = delegate()) target->performAction({{WorkflowActionTypeKey, ServerSelectionActionShowServerSelection}});
}

void OrvixServerEditViewController::doneButtonPressed(std::shared_ptr<base::Object>) {
    // The input goes into a separate entry, so a failed check leaves both the edited entry and the
    // list untouched.
    auto entry = ServerEntry::create();
    auto nameField = serverNameTextfield();
    auto addressField = addressTextfield();
    auto toggle = secureConnectionSwitch();
    entry->setServerName(nameField ? nameField->text() : std::string());
    entry->setServerAddress(addressField ? addressField->text() : std::string());
    entry->setIsSecureConnection(toggle && toggle->isOn());
    // Matters only for an added server: addOrUpdateExistingEntryWith does not copy this flag, so
    // editing the default server leaves it the default.
    entry->setIsDefaultServer(false);

    base::Error error;
    // On failure the form stays open with the typed texts, and the user can correct them and try
    // again.
    if (!entry->isValidEntry(&error)) {
        showAlert(error.localizedDescription);
        return;
    }
    // The action replaces this screen; keep it for the rest of the call.
    auto keep = shared_from_this();
    // Stored before the action is sent, so the selection screen finds the list already up to date.
    addOrUpdateExistingEntryWith(entry);
    if (auto target = delegate()) target->performAction({{WorkflowActionTypeKey, ServerSelectionActionShowServerSelection}});
}

void OrvixServerEditViewController::addOrUpdateExistingEntryWith(const ServerEntry::Ref& entry) {
    auto source = serverTableViewDataSource();
    if (!source || !entry) return;
    // A reference into the data source, which the local shared pointer keeps alive for the whole
    // call.
    const auto& list = source->serverEntryList();
    // An edited entry is changed in place: it stays the same object at the same position, and
    // other holders of it see the new values. The list takes no part in these setters, hence the
    // explicit save. A new entry goes through addServerEntry instead.
    if (auto edited = serverEntry()) {
        edited->setServerName(entry->serverName());
        edited->setServerAddress(entry->serverAddress());
        edited->setIsSecureConnection(entry->isSecureConnection());
        list->saveServerListToFile();
    } else {
        list->addServerEntry(entry);
    }
}

bool OrvixServerEditViewController::textFieldShouldReturn(ui::TextField& textField) {
    auto nameField = serverNameTextfield();
    auto addressField = addressTextfield();
    if (nameField && &textField == nameField.get()) {
        if (addressField) addressField->becomeFirstResponder();
    } else if (addressField && &textField == addressField.get()) {
        // Editing ends before the form is submitted, so an alert or the next screen does not
        // appear over an active field. The sender is null because doneButtonPressed ignores it.
        addressField->resignFirstResponder();
        doneButtonPressed(nullptr);
    }
    // Touch no member from here on: the action may have replaced this screen, and the reference
    // doneButtonPressed held on it has already been released.
    return true;
}

void OrvixServerEditViewController::showAlert(const std::string& message) {
    presentOKAlert(localized("Error"), message, ui::AlertActionStyle::Cancel);
}

bool OrvixServerEditViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixServerEditViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
