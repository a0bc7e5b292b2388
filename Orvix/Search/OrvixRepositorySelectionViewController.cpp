/*
 * Shows the archives as a checklist in which a tap switches one on or off. The data source holds
 * the rule and does the saving, and its answer goes to finishToggle for the visible result. There
 * is therefore nothing left to save when "Done" is pressed, and the inherited handler is enough.
 */
#include "Orvix/Search/OrvixRepositorySelectionViewController.h"

#include "Orvix/Device/TovDeviceUtilities.h"
#include "platform/ui/TableView.h"

namespace orvix {

std::shared_ptr<OrvixRepositorySelectionViewController> OrvixRepositorySelectionViewController::create() {
    return std::shared_ptr<OrvixRepositorySelectionViewController>(new OrvixRepositorySelectionViewController);
}

void OrvixRepositorySelectionViewController::viewDidLoad() {
    OrvixSearchChoiceScreen::viewDidLoad();
    if (TovDeviceUtilities::isIPad()) setPreferredContentSize({375, 500});
    if (auto table = archivesTableView()) {
        table->setDataSource(repositoryListDataSource());
        table->setEditing(false, false);
        table->setAllowsSelection(true);
        // Row selection only delivers the tap; which archives are on is shown by the cells, so
        // several can be on with single selection.
        table->setAllowsMultipleSelection(false);
    }
    setUpChoiceScreen("Archives");
}

void OrvixRepositorySelectionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                             const ui::IndexPath& indexPath) {
    auto source = repositoryListDataSource();
    bool accepted = false;
    if (source && indexPath.row >= 0) {
        auto row = static_cast<std::size_t>(indexPath.row);
        // Looked up first to learn the present state. Without a repository accepted stays false
        // and the tap ends as a refusal.
        if (auto repository = source->getRepositoryAtIndex(row))
            accepted = source->setRepositoryAtIndex(row, !repository->enabled());
    }
    finishToggle(table, indexPath, accepted);
}

bool OrvixRepositorySelectionViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixRepositorySelectionViewController" || OrvixSearchChoiceScreen::isKindOfClassNamed(name);
}

}  // namespace orvix
