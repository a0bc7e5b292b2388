/*
 * Lays out a table between a top bar and a bottom toolbar and turns taps into action dictionaries
 * for the delegate. loadView creates the views, then viewDidLoad connects them; the data source is
 * read there just once, so it must be set before the view loads. Table editing, default-server
 * mode and a pending connection all change the same bar items. A tap on a row is read by the first
 * two of these states, in that order. Rows come from the data source, and the table is reloaded
 * after a change to it or a notification.
 */
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"

#include <algorithm>

#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"

namespace orvix {

using ui::LayoutAttribute;
using ui::LayoutConstraint;

namespace {

// The English text is itself the lookup key, so rewording a literal in this file also changes
// which translation is looked up.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

}  // namespace

std::shared_ptr<OrvixServerSelectionViewController> OrvixServerSelectionViewController::create() {
    // The constructor is private, so std::make_shared could not call it. Owning the object from
    // the start by a shared_ptr is what lets the other methods use shared_from_this.
    return std::shared_ptr<OrvixServerSelectionViewController>(new OrvixServerSelectionViewController);
}

// Covers a screen that is destroyed without having disappeared first. After viewWillDisappear the
// call returns at once, because _observing is already false.
OrvixServerSelectionViewController::~OrvixServerSelectionViewController() { stopObserving(); }

// The item is looked up by its place in the bar, not stored. While a connection is pending, this
// returns the "Cancel" item that setConnectingEntry has put on the left.
std::shared_ptr<ui::BarButtonItem> OrvixServerSelectionViewController::addServerItem() const {
    auto bar = topNavigationBar();
    return bar && bar->topItem() ? bar->topItem()->leftBarButtonItem() : nullptr;
}

std::shared_ptr<ui::BarButtonItem> OrvixServerSelectionViewController::editServerListItem() const {
    auto bar = topNavigationBar();
    return bar && bar->topItem() ? bar->topItem()->rightBarButtonItem() : nullptr;
}

void OrvixServerSelectionViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto root = view();
    auto table = ui::TableView::create(contentFrame(), ui::TableViewStyle::Plain);
    table->setIdentifier("tableView");
    root->addSubview(table);
    auto bar = topNavigationBar();
    auto toolbar = bottomToolbar();
    // With multiplier 1 and constant 0, each constraint makes two edges coincide: the table fills
    // the height between the bars and the full width of root. The table is added to root first, so
    // both ends of each constraint are in one view tree.
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Top, bar, LayoutAttribute::Bottom, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Bottom, toolbar, LayoutAttribute::Top, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Left, root, LayoutAttribute::Left, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Right, root, LayoutAttribute::Right, 1, 0));

    auto button = ui::Button::create(ui::ButtonType::System);
    button->setIdentifier("defaultServerButton");
    // The flexible spaces on both sides share the leftover width equally, which keeps the button
    // centred whatever its title's width.
    toolbar->setItems({ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                       ui::BarButtonItem::createWithCustomView(button),
                       ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace)});
    // The fields are weak, so they are set from locals once the view tree holds the views. If a
    // view were not placed in the tree, its field would expire when this method returns.
    _tableView = table;
    _defaultServerButton = button;
}

void OrvixServerSelectionViewController::viewDidLoad() {
    TovPresentedModalViewController::viewDidLoad();
    // Only the iPad gets a size of its own; on other devices the presentation decides.
    if (TovDeviceUtilities::isIPad()) setPreferredContentSize({375, 500});
    auto self = std::static_pointer_cast<OrvixServerSelectionViewController>(shared_from_this());
    if (auto table = tableView()) {
        table->setDataSource(serverTableViewDataSource());
        table->setDelegate(self);
        table->setAllowsMultipleSelectionDuringEditing(false);
        // A tap in edit mode opens the row's entry for editing. Without this setting the table
        // would not report such taps to tableViewDidSelectRowAtIndexPath.
        table->setAllowsSelectionDuringEditing(true);
    }
    if (auto item = topNavigationBar()->topItem()) {
        item->setTitle(localized("Select a Server"));
        item->setLeftBarButtonItem(ui::BarButtonItem::createWithSystemItem(
            ui::BarButtonSystemItem::Add, self, base::Selector(&OrvixServerSelectionViewController::showServerEditPanel)));
        item->setRightBarButtonItem(ui::BarButtonItem::create(
            localized("Edit"), ui::BarButtonItemStyle::Bordered, self,
            base::Selector(&OrvixServerSelectionViewController::toggleTableEditMode)));
    }
    if (auto button = defaultServerButton()) {
        button->setTitle(localized("Set Default Server"));
        button->setTitleColor(ui::Color::white(0.5), ui::ControlStateDisabled);
        button->titleLabel()->setFont(ui::Font::fontWithName("brand", 16));
        button->addTarget(self, base::Selector(&OrvixServerSelectionViewController::toggleSetDefaultServerMode),
                          ui::ControlEventTouchUpInside);
        // Comes after the title and the font, because sizeToFit measures both.
        sizeDefaultServerButton();
    }
    startObserving();
}

void OrvixServerSelectionViewController::viewWillLayoutSubviews() {
    TovPresentedModalViewController::viewWillLayoutSubviews();
    sizeDefaultServerButton();
}

// Observing starts only in viewDidLoad, so this ends it for as long as the view stays loaded. The
// workflow controller makes a new screen for each showing, and that one starts observing again.
void OrvixServerSelectionViewController::viewWillDisappear(bool animated) {
    stopObserving();
    TovPresentedModalViewController::viewWillDisappear(animated);
}

void OrvixServerSelectionViewController::didReceiveMemoryWarning() {
    // The screen is still showing the list, so it goes on following it: a table left behind by a change of the
    // demonstration list would show stale rows, and the next delete would be refused for its stale counts.
    TovPresentedModalViewController::didReceiveMemoryWarning();
}

void OrvixServerSelectionViewController::startObserving() {
    // A second registration would run each handler twice for one notification.
    if (_observing) return;
    _observing = true;
    auto center = base::NotificationCenter::defaultCenter();
    // The handlers capture a weak pointer so that the notification center does not keep the screen
    // alive. With a strong one the destructor could not run while the handlers are registered.
    // Once the screen is gone, lock gives null and the handler does nothing.
    std::weak_ptr<OrvixServerSelectionViewController> weak =
        std::static_pointer_cast<OrvixServerSelectionViewController>(shared_from_this());
    // This handler only asks for the list. The table is redrawn by the second handler, when the
    // list announces its change.
    center->addObserver(weak, ui::ApplicationDidBecomeActiveNotification, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->refreshDemoServerList();
    });
    center->addObserver(weak, OrvixServerTableReloadedNotification, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->reloadTable();
    });
}

void OrvixServerSelectionViewController::stopObserving() {
    if (!_observing) return;
    _observing = false;
    // Removes both registrations in one call, by the observer's address. Plain this is used
    // because the destructor also comes here, when shared_from_this no longer works.
    base::NotificationCenter::defaultCenter()->removeObserver(this);
}

// The toolbar is marked for layout because a new button width moves the button's centred position.
// Whatever changes the title or its font has to call this afterwards.
void OrvixServerSelectionViewController::sizeDefaultServerButton() {
    auto button = defaultServerButton();
    if (!button) return;
    button->sizeToFit();
    if (auto toolbar = bottomToolbar()) toolbar->setNeedsLayout();
}

void OrvixServerSelectionViewController::toggleTableEditMode(std::shared_ptr<base::Object>) {
    auto table = tableView();
    if (!table) return;
    // The table's own editing flag is the only record of edit mode, so it is switched first and
    // updateUIforTableEditingState then reads it back.
    table->setEditing(!table->isEditing(), true);
    updateUIforTableEditingState();
}

// Turning off the default-server button while editing, as setIsSetDefaultServerMode turns off
// "Edit" in its own mode, keeps the two modes from being entered together through the controls. A
// missing table counts as not editing.
void OrvixServerSelectionViewController::updateUIforTableEditingState() {
    auto table = tableView();
    bool editing = table && table->isEditing();
    if (auto item = editServerListItem()) item->setTitle(localized(editing ? "Done" : "Edit"));
    if (auto item = addServerItem()) item->setEnabled(!editing);
    if (auto button = defaultServerButton()) button->setEnabled(!editing);
}

void OrvixServerSelectionViewController::toggleSetDefaultServerMode(std::shared_ptr<base::Object>) {
    setIsSetDefaultServerMode(!_isSetDefaultServerMode);
}

// The button itself stays enabled, since a second press is the way out of the mode without picking
// a server. The heavy face has a different width, so the button is fitted again after each change.
void OrvixServerSelectionViewController::setIsSetDefaultServerMode(bool on) {
    _isSetDefaultServerMode = on;
    if (auto item = addServerItem()) item->setEnabled(!on);
    if (auto item = editServerListItem()) item->setEnabled(!on);
    if (auto button = defaultServerButton()) {
        button->titleLabel()->setFont(ui::Font::fontWithName(on ? "brand-heavy" : "brand", 16));
        sizeDefaultServerButton();
    }
}

void OrvixServerSelectionViewController::showServerEditPanel(std::shared_ptr<base::Object>) {
    // No entry goes with the action, and the workflow controller takes that as a request for a new
    // server.
    performActionOrDismiss({{WorkflowActionTypeKey, ServerSelectionActionShowServerEdit}});
}

void OrvixServerSelectionViewController::setConnectingEntry(ServerEntry::Ref entry) {
    auto source = serverTableViewDataSource();
    // The same entry again, or null when nothing is pending, changes nothing, so repeated calls
    // cost no reload.
    if (!source || source->connectingEntry() == entry) return;
    source->setConnectingEntry(entry);
    reloadTable();
    auto bar = topNavigationBar();
    auto item = bar ? bar->topItem() : nullptr;
    if (!item) return;
    // _addItemWhileConnecting also tells whether "Cancel" is showing. Take entry A, then B, then
    // null: A stores the "+" and shows "Cancel"; B finds the field filled and takes neither
    // branch, so the stored "+" is not overwritten by "Cancel"; null puts the "+" back.
    if (entry && !_addItemWhileConnecting) {
        _addItemWhileConnecting = item->leftBarButtonItem();
        auto self = std::static_pointer_cast<OrvixServerSelectionViewController>(shared_from_this());
        item->setLeftBarButtonItem(ui::BarButtonItem::create(localized("Cancel"), ui::BarButtonItemStyle::Bordered, self,
                                                             base::Selector(&OrvixServerSelectionViewController::cancelConnecting)));
    } else if (!entry && _addItemWhileConnecting) {
        item->setLeftBarButtonItem(std::move(_addItemWhileConnecting));
        // The move empties the field only if the setter really takes the pointer over. The reset
        // makes sure of it, so that the next connection stores the "+" again.
        _addItemWhileConnecting.reset();
    }
}

ServerEntry::Ref OrvixServerSelectionViewController::connectingEntry() const {
    auto source = serverTableViewDataSource();
    return source ? source->connectingEntry() : nullptr;
}

// Only passes the request on. The spinner and "Cancel" stay until setConnectingEntry is called
// with null. Without a delegate that takes actions, nothing happens.
void OrvixServerSelectionViewController::cancelConnecting(std::shared_ptr<base::Object>) {
    auto target = delegate();
    if (target && target->respondsToPerformAction())
        target->performAction({{WorkflowActionTypeKey, ServerSelectionActionCancelConnecting}});
}

void OrvixServerSelectionViewController::refreshDemoServerList() {
    if (auto source = serverTableViewDataSource()) source->reloadServerList();
}

void OrvixServerSelectionViewController::reloadTable() {
    if (auto table = tableView()) table->reloadData();
}

std::optional<double> OrvixServerSelectionViewController::tableViewHeightForHeaderInSection(ui::TableView&, long) {
    return kSectionHeaderHeight;
}

void OrvixServerSelectionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                         const ui::IndexPath& indexPath) {
    // The action may replace this screen; keep it until the row is deselected.
    auto keep = shared_from_this();
    // Editing is tested first, so it wins over default-server mode. Section 0 holds the configured
    // servers; in both modes a tap in another section is only deselected.
    if (table.isEditing()) {
        if (indexPath.section == 0) editServerEntryAtIndexPath(indexPath);
    } else if (!_isSetDefaultServerMode) {
        auto source = serverTableViewDataSource();
        auto target = delegate();
        if (source && target) {
            // A path without an entry sends no request.
            if (auto entry = source->entryAtIndexPath(indexPath))
                target->performAction({{WorkflowActionTypeKey, ServerSelectionActionConnect}, {ServerEntryActionKey, entry}});
        }
    } else if (indexPath.section == 0) {
        setDefaultServerAtIndexPath(indexPath, table);
    }
    // Reached from every branch, so a row does not stay highlighted, even when the tap had no
    // effect.
    table.deselectRowAtIndexPath(indexPath, false);
}

void OrvixServerSelectionViewController::editServerEntryAtIndexPath(const ui::IndexPath& indexPath) {
    showServerEditPanelForIndexPath(indexPath);
}

void OrvixServerSelectionViewController::showServerEditPanelForIndexPath(const ui::IndexPath& indexPath) {
    auto source = serverTableViewDataSource();
    auto target = delegate();
    if (!source || !target || !target->respondsToPerformAction()) return;
    // A row without an entry must send nothing: the action without an entry would open the screen
    // for a new server.
    if (auto entry = source->entryAtIndexPath(indexPath))
        target->performAction({{WorkflowActionTypeKey, ServerSelectionActionShowServerEdit}, {ServerEntryActionKey, entry}});
}

void OrvixServerSelectionViewController::setDefaultServerAtIndexPath(const ui::IndexPath& indexPath,
                                                                    ui::TableView& table) {
    auto source = serverTableViewDataSource();
    // The row is checked before the cast because -1 as std::size_t would become the largest index.
    // Rows of section 0 map directly to the list, so row 2 is entry 2.
    if (!source || indexPath.row < 0) return;
    source->serverEntryList()->setAsDefaultServerAtIndex(static_cast<std::size_t>(indexPath.row));
    // Only section 0 is redrawn, as the default can only be one of its rows. The mode then ends
    // after this single choice, which enables the top bar's items again.
    source->reloadSections(table, {0});
    setIsSetDefaultServerMode(false);
}

ui::TableViewCellEditingStyle OrvixServerSelectionViewController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    // The answer is the same for every row, whatever its section. This method does not decide
    // which rows can be edited at all.
    return ui::TableViewCellEditingStyle::Delete;
}

ui::IndexPath OrvixServerSelectionViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& proposed) {
    // With three rows in section 0, moving {0, 1} towards {1, 0} gives {0, 2}, the last row of its
    // own section. Moving {1, 2} towards {0, 1} gives {1, 0}. The max keeps the row at 0 if the
    // table reports no rows, where the subtraction would give -1.
    if (proposed.section < from.section) return {from.section, 0};
    if (proposed.section > from.section) return {from.section, std::max(0L, table.numberOfRowsInSection(from.section) - 1)};
    return proposed;
}

bool OrvixServerSelectionViewController::isKindOfClassNamed(std::string_view name) const {
    // Falls back to the base class, so the names of its ancestors match too.
    return name == "OrvixServerSelectionViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
