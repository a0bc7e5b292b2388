/*
 * Fallback answers for a data source that does not give its own: a single section without titles,
 * whose rows can be edited but not moved.
 */
#include "platform/ui/TableViewDataSource.h"

namespace ui {

long TableViewDataSource::numberOfSectionsInTableView(TableView&) { return 1; }
std::optional<std::string> TableViewDataSource::tableViewTitleForHeaderInSection(TableView&, long) { return std::nullopt; }
std::optional<std::string> TableViewDataSource::tableViewTitleForFooterInSection(TableView&, long) { return std::nullopt; }
bool TableViewDataSource::tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
bool TableViewDataSource::tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
// Does nothing, so a source whose rows can be deleted must override it to change its data.
void TableViewDataSource::tableViewCommitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
void TableViewDataSource::tableViewMoveRowAtIndexPath(TableView&, const IndexPath&, const IndexPath&) {}

}  // namespace ui
