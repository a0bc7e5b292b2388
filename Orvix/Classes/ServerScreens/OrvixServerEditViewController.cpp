/*
 * Shows the form for adding a server or editing an existing one, depending on whether create was
 * given an entry. loadView builds the controls and stores them in members, and viewDidLoad then
 * fills in texts, buttons and the entry's values. Done, or the return key in the address field,
 * collects the input in a fresh entry, validates it and stores it through the table's data source.
 * Both Done and Cancel leave by sending the delegate the action that shows server selection again.
 */
#include "ServerScreens/OrvixServerEditViewController.h"

#include "Appearance/BrandingStyle.h"
#include "Foundation/TovDeviceUtilities.h"
#include "ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "base/Bundle.h"
#include "base/Exception.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/Switch.h"
#include "ui/KeyboardFocus.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"


namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// Layout measures in points. A caption and its field are kGap apart and groups are kGroupGap
// apart, so a caption step is 22 + 6 = 28 and a field step is 36 + 16 = 52.
constexpr double kMargin = 20;
constexpr double kCaptionHeight = 22;
constexpr double kFieldHeight = 36;
constexpr double kGap = 6;
constexpr double kGroupGap = 16;

std::shared_ptr<ui::TextField> makeField(const std::string& identifier, double y, double width) {
    auto field = ui::TextField::create({kMargin, y, width, kFieldHeight});
    field->setIdentifier(identifier);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    return field;
}

std::shared_ptr<ui::Label> makeCaption(const std::string& identifier, double y, double width) {
    auto label = ui::Label::create({kMargin, y, width, kCaptionHeight});
    label->setIdentifier(identifier);
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    return label;
}

}  // namespace

// A null entry opens the form for adding; otherwise the given entry is the one that Done changes.
std::shared_ptr<OrvixServerEditViewController> OrvixServerEditViewController::create(const ServerEntry::Ref& entry) {
    auto screen = std::shared_ptr<OrvixServerEditViewController>(new OrvixServerEditViewController);
    screen->_serverEntry = entry;
    return screen;
}

std::shared_ptr<ui::BarButtonItem> OrvixServerEditViewController::cancelItem() const { return topLeftItem(); }

std::shared_ptr<ui::BarButtonItem> OrvixServerEditViewController::doneItem() const { return topRightItem(); }

// Lays the controls out from top to bottom with a running y: name caption at 16, name field at 44,
// address caption at 96, address field at 124 and the switch row at 176.
void OrvixServerEditViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto scroll = addContentScrollView();

    // Margins are taken off both sides: a scroll view 375 wide leaves 335 for the fields.
    double width = scroll->bounds().width() - 2 * kMargin;
    double y = kGroupGap;
    auto nameLabel = makeCaption("serverNameLabel", y, width);
    y += kCaptionHeight + kGap;
    auto nameField = makeField("serverNameTextfield", y, width);
    nameField->setReturnKeyType(ui::ReturnKeyType::Next);
    nameField->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
    y += kFieldHeight + kGroupGap;
    auto addressLabel = makeCaption("addressLabel", y, width);
    y += kCaptionHeight + kGap;
    auto addressField = makeField("addressTextfield", y, width);
    addressField->setReturnKeyType(ui::ReturnKeyType::Done);
    // Keyboard, capitals and correction are set so that typing does not alter an address.
    addressField->setKeyboardType(ui::KeyboardType::URL);
    addressField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    addressField->setAutocorrects(false);
    y += kFieldHeight + kGroupGap;
    auto secureLabel = makeCaption("secureConnectionLabel", y, width - ui::Switch::kSize.width - kGap);
    // Replaces the caption height with the switch's, so label and switch fill the same row. The
    // width stops kGap short of the switch.
    secureLabel->setFrame({kMargin, y, width - ui::Switch::kSize.width - kGap, ui::Switch::kSize.height});
    // The right edge lines up with the fields' right edge, and the flexible left margin keeps it
    // there when the width changes.
    auto secureSwitch = ui::Switch::create({kMargin + width - ui::Switch::kSize.width, y, 0, 0});
    secureSwitch->setIdentifier("secureConnectionSwitch");
    secureSwitch->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    y += ui::Switch::kSize.height + kGroupGap;
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{nameLabel, nameField, addressLabel, addressField,
                                                                          secureLabel, secureSwitch})
        scroll->addSubview(v);
    // By now y includes the gap below the last row, so the content ends with the same spacing it
    // began with.
    scroll->setContentSize({scroll->bounds().width(), y});

    _scrollView = scroll;
    _serverNameLabel = nameLabel;
    _serverNameTextfield = nameField;
    _addressLabel = addressLabel;
    _addressTextfield = addressField;
    _secureConnectionLabel = secureLabel;
    _secureConnectionSwitch = secureSwitch;
}

// Focus waits until the view is on screen. In a new form this is the name field; a filled-in form
// has no empty field to focus.
void OrvixServerEditViewController::viewDidAppear(bool animated) {
    TovPresentedModalViewController::viewDidAppear(animated);
    ui::focusFirstEmptyField(view());
}

// Relies on loadView having stored the controls. The getters are still checked for null before
// use.
void OrvixServerEditViewController::viewDidLoad() {
    TovPresentedModalViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    if (TovDeviceUtilities::isIPad()) {
        setPreferredContentSize({375, 500});
        // The preferred size on a tablet is meant to hold the whole form, so scrolling is turned
        // off there.
        if (auto scroll = scrollView()) scroll->setScrollEnabled(false);
    }
    // Buttons and text fields need a handle to this screen as target and delegate.
    // shared_from_this works because create puts the screen in a shared_ptr.
    auto self = std::static_pointer_cast<OrvixServerEditViewController>(shared_from_this());
    if (auto item = topNavigationBar()->topItem()) {
        item->setTitle(localized("Add Server"));
        item->setLeftBarButtonItem(ui::BarButtonItem::create(localized("Cancel"), ui::BarButtonItemStyle::Bordered, self,
                                                             base::Selector(&OrvixServerEditViewController::cancelButtonPressed)));
        item->setRightBarButtonItem(ui::BarButtonItem::create(localized("Done"), ui::BarButtonItemStyle::Done, self,
                                                              base::Selector(&OrvixServerEditViewController::doneButtonPressed)));
    }
    if (auto label = serverNameLabel()) label->setText(localized("Server Name"));
    if (auto label = addressLabel()) label->setText(localized("Address"));
    if (auto label = secureConnectionLabel()) label->setText(localized("Secure Connection"));
    for (const auto& field : {serverNameTextfield(), addressTextfield()})
        if (field) field->setDelegate(self);

    // Editing overrides the title set above and loads the stored values; a missing name or address
    // shows as empty text.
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

// Also called by the return key with a null sender, so the sender must not be used.
void OrvixServerEditViewController::doneButtonPressed(std::shared_ptr<base::Object>) {
    // Input goes into a separate entry first, so a failed validation leaves the edited entry and
    // the list untouched.
    auto entry = ServerEntry::create();
    auto nameField = serverNameTextfield();
    auto addressField = addressTextfield();
    auto toggle = secureConnectionSwitch();
    entry->setServerName(nameField ? nameField->text() : std::string());
    entry->setServerAddress(addressField ? addressField->text() : std::string());
    entry->setIsSecureConnection(toggle && toggle->isOn());
    // Applies to an added server only: editing copies name, address and security but not this
    // flag, so an edited default server stays the default.
    entry->setIsDefaultServer(false);

    base::Error error;
    // On failure the form stays open with its input, and the alert shows the reason that
    // validation put into the error.
    if (!entry->isValidEntry(&error)) {
        showAlert(error.localizedDescription);
        return;
    }
    // The action replaces this screen; keep it for the rest of the call.
    auto keep = shared_from_this();
    addOrUpdateExistingEntryWith(entry);
    if (auto target = delegate()) target->performAction({{WorkflowActionTypeKey, ServerSelectionActionShowServerSelection}});
}

void OrvixServerEditViewController::addOrUpdateExistingEntryWith(const ServerEntry::Ref& entry) {
    auto source = serverTableViewDataSource();
    if (!source || !entry) return;
    const auto& list = source->serverEntryList();
    // Changes the existing entry in place instead of adding a second one. The list cannot notice
    // such a change, so it has to be saved explicitly.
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
    // Fields are told apart by object identity. Return in the name field moves on to the address,
    // and return in the address field acts as Done.
    if (nameField && &textField == nameField.get()) {
        if (addressField) addressField->becomeFirstResponder();
    } else if (addressField && &textField == addressField.get()) {
        addressField->resignFirstResponder();
        doneButtonPressed(nullptr);
    }
    return true;
}

void OrvixServerEditViewController::showAlert(const std::string& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(localized("Error"), message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Cancel));
    presentViewController(alert, true);
}

// Answers for this class and, through the base call, for the names its base classes accept.
bool OrvixServerEditViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixServerEditViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}
