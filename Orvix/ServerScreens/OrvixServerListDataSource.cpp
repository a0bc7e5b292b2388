/*
 * Translates between the table's index paths and the entries of one ServerEntryList. Counts and
 * cells are read from the list on each call and no copy of the rows is kept, so after a change to
 * the list the table is out of step until it is updated. Deletions and moves go the other way,
 * from the table to the list. Partial table updates depend on tableShowsListSections; when the
 * section counts differ, the whole table is reloaded. The methods use the list without a null
 * check, relying on create to have set it.
 */
#include "Orvix/ServerScreens/OrvixServerListDataSource.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/base/Bundle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

}  // namespace

OrvixServerListDataSource::Ref OrvixServerListDataSource::create() {
    Ref source(new OrvixServerListDataSource);
    source->_serverEntryList = ServerEntryList::create();
    source->_serverEntryList->loadServerList();
    return source;
}

void OrvixServerListDataSource::reloadServerList() { _serverEntryList->loadDemoServerList(); }

ServerEntry::Ref OrvixServerListDataSource::entryAtIndexPath(const ui::IndexPath& indexPath) const {
    // Checked before the cast, since a row of -1 would turn into a huge unsigned index.
    if (indexPath.row < 0) return nullptr;
    auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 0) {
        const auto& configured = _serverEntryList->configuredServers();
        // With three configured servers, rows 0 to 2 give an entry and row 3 gives none.
        return row < configured.size() ? configured[row] : nullptr;
    }
    if (indexPath.section == 1) {
        const auto& demo = _serverEntryList->demoServers();
        return demo && row < demo->size() ? (*demo)[row] : nullptr;
    }
    return nullptr;
}

long OrvixServerListDataSource::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<long>(_serverEntryList->numberOfServerListSections());
}

// These counts must agree with entryAtIndexPath, which looks the rows up in the same list; a row
// counted here but not found there gets a cell without text. An absent demonstration list counts
// as zero rows.
long OrvixServerListDataSource::tableViewNumberOfRowsInSection(ui::TableView&, long section) {
    if (section == 0) return static_cast<long>(_serverEntryList->count());
    if (section == 1) {
        const auto& demo = _serverEntryList->demoServers();
        return demo ? static_cast<long>(demo->size()) : 0;
    }
    return 0;
}

std::shared_ptr<ui::TableViewCell> OrvixServerListDataSource::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    // A new cell each time: rows are few, and a reused cell would keep the default mark of another row.
    auto entry = entryAtIndexPath(indexPath);
    // Compares the objects, not their contents, so two servers with equal names and addresses are
    // told apart. The first test also keeps a row without an entry from matching when nothing is
    // being connected, as both pointers would then be null.
    const bool connecting = entry && entry == _connectingEntry;
    // Value1 provides the detail label that "Connecting..." needs below; the default style has
    // none.
    auto cell = ui::TableViewCell::create(connecting ? ui::TableViewCellStyle::Value1 : ui::TableViewCellStyle::Default,
                                          ServerEntryTableCellIdentifier);
    cell->textLabel()->setFont(ui::Font::fontWithName("brand", 16));
    // Only an absent name shows as "(null)"; an empty one leaves the row blank.
    if (entry) cell->textLabel()->setText(entry->serverName().value_or("(null)"));
    if (auto color = BrandingStyle::getTableCellTextColor()) cell->textLabel()->setTextColor(*color);
    BrandingStyle::applyCellBackgroundStyle(*cell);
    cell->setShowsReorderControl(true);
    if (connecting) {
        cell->detailTextLabel()->setText(localized("Connecting..."));
        cell->detailTextLabel()->setFont(ui::Font::fontWithName("brand", 14));
        auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::Gray);
        spinner->startAnimating();
        cell->setAccessoryView(spinner);
    }
    if (entry && entry->isDefaultServer()) {
        // Template rendering uses just the shape of the image and draws it in the tint color. If
        // the image cannot be found, the row simply has no mark.
        if (auto mark = ui::Image::imageNamed("DefaultServer"))
            cell->imageView()->setImage(mark->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate));
    }
    return cell;
}

std::optional<std::string> OrvixServerListDataSource::tableViewTitleForHeaderInSection(ui::TableView&, long section) {
    if (section == 0) return localized("Servers");
    if (section == 1) return localized("Demo Servers");
    return std::string();
}

bool OrvixServerListDataSource::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section == 0;
}

bool OrvixServerListDataSource::tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section == 0;
}

void OrvixServerListDataSource::tableViewCommitEditingStyle(ui::TableView& tableView,
                                                            ui::TableViewCellEditingStyle style,
                                                            const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete || indexPath.section != 0 || indexPath.row < 0) return;
    // Asked before the removal, so the answer compares the table with the list it was showing and
    // not with the changed one.
    bool current = tableShowsListSections(tableView);
    // The list must shrink before deleteRowsAtIndexPaths, because the table checks its new row
    // count against the data source: when one of three servers is deleted, it must be told two by
    // then.
    _serverEntryList->removeServerEntryAtIndex(static_cast<std::size_t>(indexPath.row));
    if (!current) {
        tableView.reloadData();
        return;
    }
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Automatic);
    // The default mark moves to the first remaining server when the default one went.
    tableView.reloadSections({indexPath.section}, ui::TableViewRowAnimation::Automatic);
}

void OrvixServerListDataSource::tableViewMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& from,
                                                            const ui::IndexPath& to) {
    // Moves into or out of the demonstration section are ignored. The table has already moved the
    // row on screen, so only the list has to follow.
    if (from.section != 0 || to.section != 0 || from.row < 0 || to.row < 0) return;
    _serverEntryList->moveServerEntryFromIndex(static_cast<std::size_t>(from.row), static_cast<std::size_t>(to.row));
}

bool OrvixServerListDataSource::tableShowsListSections(const ui::TableView& tableView) const {
    // If the list now has two sections and the table was last loaded with one, this is false, and
    // updating section 1 alone would name a section the table does not know.
    return tableView.numberOfSections() == static_cast<long>(_serverEntryList->numberOfServerListSections());
}

void OrvixServerListDataSource::reloadSections(ui::TableView& tableView, const std::set<long>& sections) const {
    if (tableShowsListSections(tableView))
        tableView.reloadSections(sections, ui::TableViewRowAnimation::Automatic);
    else
        tableView.reloadData();
}

}  // namespace orvix
