/*
 * Serves one ModalityList both as the rows of the selection table and as the choices of the search
 * panel. Creation starts the loading, and later calls read the list as it stands, so they must
 * cope with options that are absent. Moves are passed on to the list; toggles do not come through
 * here but reach the list through modalityList().
 */
#include "Orvix/Search/OrvixModalityListDataSource.h"

#include "Orvix/Models/ModalityUtilities.h"
#include "Orvix/Search/OrvixSearchListCells.h"
#include "platform/base/Bundle.h"
#include "platform/ui/TableViewCell.h"

namespace orvix {

OrvixModalityListDataSource::Ref OrvixModalityListDataSource::create() {
    Ref source(new OrvixModalityListDataSource);
    source->_modalityList = ModalityList::create();
    source->_modalityList->loadModalityList();
    return source;
}

// With CT enabled, MR disabled and US enabled the result is "Any" (as ModalityUtilities words it),
// CT, US. An enabled option without a code still adds an entry, an empty text.
std::vector<std::string> OrvixModalityListDataSource::getSelectableModalityList() const {
    std::vector<std::string> list{ModalityUtilities::anyModalityString()};
    if (const auto& options = _modalityList->modalities())
        for (const auto& option : *options)
            if (option && option->enabled()) list.push_back(option->modality().value_or(""));
    return list;
}

long OrvixModalityListDataSource::tableViewNumberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(_modalityList->count());
}

std::shared_ptr<ui::TableViewCell> OrvixModalityListDataSource::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                              const ui::IndexPath& indexPath) {
    const auto& options = _modalityList->modalities();
    ModalityOption::Ref option;
    // A row outside the options, or a list without any, leaves the option null and gives an
    // unchecked cell without text.
    if (options && indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < options->size())
        option = (*options)[static_cast<std::size_t>(indexPath.row)];
    auto cell = makeSearchChoiceCell(ModalityTableCellIdentifier, option ? option->modality().value_or("") : std::string(),
                                     option && option->enabled());
    cell->setShowsReorderControl(true);
    return cell;
}

std::optional<std::string> OrvixModalityListDataSource::tableViewTitleForHeaderInSection(ui::TableView&, long) {
    // The localised format is filled by hand: a translation is never used as a printf format.
    std::string out = base::Bundle::mainBundle()->localizedString("Select up to %d modalities");
    auto at = out.find("%d");
    // A translation without the placeholder is shown as it stands. Otherwise, with a limit of 5,
    // "%d" is found at 13 and the two characters from there are replaced by "5".
    if (at == std::string::npos) return out;
    return out.substr(0, at) + std::to_string(ModalityUtilities::maxNumberOfSelectableModalities()) + out.substr(at + 2);
}

bool OrvixModalityListDataSource::tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return true; }

void OrvixModalityListDataSource::tableViewMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& from,
                                                             const ui::IndexPath& to) {
    // A negative row would turn into a huge index in the casts below.
    if (from.row < 0 || to.row < 0) return;
    _modalityList->moveModalityOptionWithIndex(static_cast<std::size_t>(from.row), static_cast<std::size_t>(to.row));
}

}  // namespace orvix
