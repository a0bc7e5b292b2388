/*
 * Keeps registered bar buttons in a map and rebuilds both sides of one navigation item from it
 * whenever the navigation state is set or an update is asked for. A state change runs through
 * setNavigationState to updateNavigationBar, which picks the buttons and ends in
 * enableNavigationBar, so the stored enabled flag also reaches newly placed buttons. The same
 * state change passes the collaboration role on to the window title. The navigation item may be
 * null: state and flags are then still recorded, but nothing is arranged.
 */
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"

#include <vector>

#include "Orvix/TovUIElements/OrvixWindowTitle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace orvix {

OrvixMainNavigationItemController::Ref OrvixMainNavigationItemController::create(
    std::shared_ptr<ui::NavigationItem> navigationItem) {
    return Ref(new OrvixMainNavigationItemController(std::move(navigationItem)));
}

OrvixMainNavigationItemController::OrvixMainNavigationItemController(std::shared_ptr<ui::NavigationItem> item)
    : _navigationItem(std::move(item)) {
    // Room for five entries up front, not a limit: the map still grows past it.
    _availableBarButtonItems.reserve(5);
}

// A null item is ignored and leaves an earlier button under the key in place; a non-null one
// replaces it.
void OrvixMainNavigationItemController::addBarButtonItem(std::shared_ptr<ui::BarButtonItem> item, const std::string& key) {
    if (item) _availableBarButtonItems[key] = std::move(item);
}

std::shared_ptr<ui::BarButtonItem> OrvixMainNavigationItemController::button(const std::string& key) const {
    // Looked up with find because operator[] would insert an empty entry for an unknown key, and
    // could not be used in a const method.
    auto it = _availableBarButtonItems.find(key);
    return it == _availableBarButtonItems.end() ? nullptr : it->second;
}

// Builds the list afresh on each call, study browser before search. A button that was not
// registered is skipped, so the list can be empty but never holds a null.
std::vector<std::shared_ptr<ui::BarButtonItem>> OrvixMainNavigationItemController::leftButtons() const {
    std::vector<std::shared_ptr<ui::BarButtonItem>> items;
    if (auto browser = button(StudyBrowserButtonKey)) items.push_back(browser);
    if (!_searchIsRestricted)
        if (auto search = button(SearchButtonKey)) items.push_back(search);
    return items;
}

void OrvixMainNavigationItemController::setNavigationState(std::uint64_t state) {
    _navigationState = state;
    updateNavigationBar();
    // The window says which side of a collaboration it is, so that a host's and a participant's windows on one
    // desktop are told apart.
    using OrvixWindowTitle::Role;
    // Set on each state change, so going back to normal also clears the mark: state 3 gives host,
    // 1 and 2 give participant, and 0 or an unknown value such as 7 gives none.
    OrvixWindowTitle::setRole(state == OrvixNavigationStateCollaborationHost ? Role::host
                              : state == OrvixNavigationStateCollaborationParticipant ||
                                      state == OrvixNavigationStateCollaborationParticipantWithAcetate
                                  ? Role::participant
                                  : Role::none);
}

// Replaces both lists whole rather than editing them, so no button of the previous state can
// linger. A participant gets an empty left side, a host keeps the left buttons, and the acetate
// button joins only in states 2 and 3, after the menu button in the list.
void OrvixMainNavigationItemController::updateNavigationBar() {
    if (!_navigationItem) return;
    std::vector<std::shared_ptr<ui::BarButtonItem>> right;
    if (auto menu = button(MenuButtonKey)) right.push_back(menu);
    auto withAcetate = [&] {
        if (auto acetate = button(CollaborationAcetateButtonKey)) right.push_back(acetate);
    };
    switch (_navigationState) {
        case OrvixNavigationStateCollaborationParticipant: _navigationItem->setLeftBarButtonItems({}, true); break;
        case OrvixNavigationStateCollaborationParticipantWithAcetate:
            _navigationItem->setLeftBarButtonItems({}, true);
            withAcetate();
            break;
        case OrvixNavigationStateCollaborationHost:
            _navigationItem->setLeftBarButtonItems(leftButtons(), true);
            withAcetate();
            break;
        default: _navigationItem->setLeftBarButtonItems(leftButtons(), true); break;
    }
    _navigationItem->setRightBarButtonItems(std::move(right), true);
    // Must follow both set calls, because it walks the items now on the bar: a button placed while
    // the bar is disabled would otherwise keep whatever enabled state it had.
    enableNavigationBar(_enabled);
}

void OrvixMainNavigationItemController::enableNavigationBar(bool enabled) {
    // Stored before the null check so that enabled() and later arrangements see the value even
    // without a navigation item.
    _enabled = enabled;
    if (!_navigationItem) return;
    auto menu = button(MenuButtonKey);
    for (const auto& item : _navigationItem->leftBarButtonItems())
        if (item != menu) item->setEnabled(enabled);
    for (const auto& item : _navigationItem->rightBarButtonItems())
        if (item != menu) item->setEnabled(enabled);
}

void OrvixMainNavigationItemController::updateTitle(const std::string& title) {
    if (_navigationItem) _navigationItem->setTitle(title);
}

// Forgets the buttons and lifts the search restriction, but keeps the navigation state and the
// enabled flag, so the next arrangement still follows them. The title changes at once.
void OrvixMainNavigationItemController::resetNavigationBar() {
    _searchIsRestricted = false;
    _availableBarButtonItems.clear();
    updateTitle("Orvix");
}

}  // namespace orvix
