#pragma once
// Feeds the server selection table from one ServerEntryList: section 0 the configured servers in list order,
// section 1 (while demonstration mode is on) the demonstration servers. Configured rows may be deleted and moved
// within their section; the changes go to the list, which saves itself. Demonstration rows are read only.
//
// Made once by the server selection workflow controller and shared by every selection and edit screen it makes,
// so they all see one list. Main thread only.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Orvix/Servers/ServerEntryList.h"
#include "platform/base/Object.h"
#include "platform/ui/TableViewDataSource.h"

namespace ui {
class TableView;
}

namespace orvix {

inline constexpr const char* ServerEntryTableCellIdentifier = "ServerEntryTableCell";

class OrvixServerListDataSource : public base::Object, public ui::TableViewDataSource {
public:
    using Ref = std::shared_ptr<OrvixServerListDataSource>;

    // Makes the list and loads it: the configured list from the file, then the demonstration list request.
    static Ref create();

    const ServerEntryList::Ref& serverEntryList() const { return _serverEntryList; }
    // The entry being connected to: its row shows a spinner and "Connecting..." (nullptr: none). The table
    // shows the change when it reloads.
    const ServerEntry::Ref& connectingEntry() const { return _connectingEntry; }
    void setConnectingEntry(ServerEntry::Ref entry) { _connectingEntry = std::move(entry); }

    // Asks for the demonstration list again; the configured list is not read again.
    void reloadServerList();

    // The entry shown at the row: configured for section 0, demonstration for section 1; none for anything else.
    ServerEntry::Ref entryAtIndexPath(const ui::IndexPath& indexPath) const;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long tableViewNumberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, long section) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& from,
                                     const ui::IndexPath& to) override;

    // Whether the table still shows as many sections as the list has. It does not after demonstration mode was
    // switched on or off until the list's answer reloads it (an answer that may never come); a partial update of
    // the table is refused then, so changes reload the whole table instead.
    bool tableShowsListSections(const ui::TableView& tableView) const;
    // Reloads the sections with the automatic animation, or the whole table when its sections are out of date.
    void reloadSections(ui::TableView& tableView, const std::set<long>& sections) const;

private:
    OrvixServerListDataSource() = default;

    ServerEntryList::Ref _serverEntryList;
    ServerEntry::Ref _connectingEntry;
};

}  // namespace orvix
