/*
 * Lets the user toggle, reorder and reset the modality options. A tap goes through the data source
 * to the ModalityList, whose answer decides whether finishToggle redraws the row or flashes the
 * header. Reset is asynchronous: the screen observes the list, asks it to reset, and reloads the
 * table when "modalities" changes. _modalityKVOIsActive marks that pending state, and
 * stopObservingModalities is the one place that ends it.
 */
#include "Orvix/Search/OrvixModalitySelectionViewController.h"

#include "Orvix/Device/TovDeviceUtilities.h"
#include "platform/base/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"

namespace orvix {

std::shared_ptr<OrvixModalitySelectionViewController> OrvixModalitySelectionViewController::create() {
    return std::shared_ptr<OrvixModalitySelectionViewController>(new OrvixModalitySelectionViewController);
}

// Removal goes by the plain this pointer, since no shared pointer to the screen can be obtained
// any more during destruction.
OrvixModalitySelectionViewController::~OrvixModalitySelectionViewController() { stopObservingModalities(); }

void OrvixModalitySelectionViewController::loadView() {
    // The base builds the bottom toolbar that is filled below, so it has to run first.
    OrvixSearchChoiceScreen::loadView();
    auto self = std::static_pointer_cast<OrvixModalitySelectionViewController>(shared_from_this());
    _resetButton = ui::BarButtonItem::create(base::Bundle::mainBundle()->localizedString("Reset"),
                                             ui::BarButtonItemStyle::Bordered, self,
                                             base::Selector(&OrvixModalitySelectionViewController::resetButtonPressed));
    bottomToolbar()->setItems({ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                               _resetButton});
}

void OrvixModalitySelectionViewController::viewDidLoad() {
    if (TovDeviceUtilities::isIPad()) setPreferredContentSize({375, 500});
    if (auto table = tableView()) {
        table->setDataSource(modalityListDataSource());
        table->setEditing(true, false);
        // The table stays in editing mode for the reorder handles, and toggling depends on row
        // taps, so selection must be allowed while editing.
        table->setAllowsSelectionDuringEditing(true);
        table->setAllowsMultipleSelectionDuringEditing(false);
    }
    setUpChoiceScreen("Modality Options");
    OrvixSearchChoiceScreen::viewDidLoad();
}

void OrvixModalitySelectionViewController::doneButtonPressed(std::shared_ptr<base::Object> sender) {
    if (auto source = modalityListDataSource()) source->modalityList()->saveModalityList();
    OrvixSearchChoiceScreen::doneButtonPressed(std::move(sender));
}

void OrvixModalitySelectionViewController::resetButtonPressed(std::shared_ptr<base::Object>) {
    auto source = modalityListDataSource();
    // One observation at a time: a second one would be added under the same observer, while the
    // flag can account for only one.
    if (_modalityKVOIsActive || !source) return;
    // Set before reset() is called, because observeValueForKeyPath ignores a change that comes
    // while the flag is down.
    _modalityKVOIsActive = true;
    const auto& list = source->modalityList();
    _observedList = list;
    // The list belongs to the data source and can outlive the screen, so the callback holds the
    // screen weakly and does not keep it alive.
    std::weak_ptr<OrvixModalitySelectionViewController> weak =
        std::static_pointer_cast<OrvixModalitySelectionViewController>(shared_from_this());
    list->addObserver(shared_from_this(), "modalities", [weak](base::Object&, const std::string& keyPath) {
        if (auto self = weak.lock()) self->observeValueForKeyPath(keyPath);
    });
    list->reset();
}

void OrvixModalitySelectionViewController::observeValueForKeyPath(const std::string& keyPath) {
    if (keyPath != "modalities" || !_modalityKVOIsActive) return;
    // Ends the observation before the reload, so the next press of Reset is accepted again. The
    // callback's own strong pointer keeps the screen alive meanwhile.
    stopObservingModalities();
    if (auto table = tableView()) table->reloadData();
}

void OrvixModalitySelectionViewController::stopObservingModalities() {
    if (!_modalityKVOIsActive) return;
    // Cleared first, which makes further calls do nothing. The list is held weakly; if it is gone
    // there is nothing left to remove the observer from.
    _modalityKVOIsActive = false;
    if (auto list = _observedList.lock()) list->removeObserver(this, "modalities");
    _observedList.reset();
}

void OrvixModalitySelectionViewController::didReceiveMemoryWarning() {
    stopObservingModalities();
    OrvixSearchChoiceScreen::didReceiveMemoryWarning();
}

void OrvixModalitySelectionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                           const ui::IndexPath& indexPath) {
    auto source = modalityListDataSource();
    bool accepted = false;
    if (source && indexPath.row >= 0) {
        const auto& list = source->modalityList();
        const auto& options = list->modalities();
        auto row = static_cast<std::size_t>(indexPath.row);
        // Asks for the opposite of the present state. A row outside the options leaves accepted
        // false and is treated like a refusal.
        if (options && row < options->size()) accepted = list->setModalityAtIndex(row, !(*options)[row]->enabled());
    }
    finishToggle(table, indexPath, accepted);
}

ui::IndexPath OrvixModalitySelectionViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& from, const ui::IndexPath& proposed) {
    // Answering the starting position cancels a drag into another section.
    return proposed.section == from.section ? proposed : from;
}

bool OrvixModalitySelectionViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixModalitySelectionViewController" || OrvixSearchChoiceScreen::isKindOfClassNamed(name);
}

}  // namespace orvix
