/*
 * Supplies the answers a table gets from a delegate that overrides nothing, so a subclass writes
 * just the operations it needs. Questions about size or views are answered with "nothing of my
 * own", which leaves the choice to the table, and the will-display, did-select and did-deselect
 * calls do nothing. No default reads the table or keeps state, so an override loses nothing by not
 * calling the one it replaces.
 */
#include "platform/ui/TableViewDelegate.h"

#include "platform/ui/View.h"

namespace ui {

std::optional<double> TableViewDelegate::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
    return std::nullopt;
}
std::optional<double> TableViewDelegate::tableViewHeightForHeaderInSection(TableView&, long) { return std::nullopt; }
std::optional<double> TableViewDelegate::tableViewHeightForFooterInSection(TableView&, long) { return std::nullopt; }
std::shared_ptr<View> TableViewDelegate::tableViewViewForHeaderInSection(TableView&, long) { return nullptr; }
void TableViewDelegate::tableViewWillDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
std::optional<IndexPath> TableViewDelegate::tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return indexPath;
}
void TableViewDelegate::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
void TableViewDelegate::tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
// The same answer for every index path. Whether a row may be edited at all is the data source's
// separate answer, tableViewCanEditRowAtIndexPath.
TableViewCellEditingStyle TableViewDelegate::tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
    return TableViewCellEditingStyle::Delete;
}
std::string TableViewDelegate::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) {
    return "Delete";
}
std::vector<std::shared_ptr<TableViewRowAction>> TableViewDelegate::tableViewEditActionsForRowAtIndexPath(
    TableView&, const IndexPath&) {
    return {};
}
IndexPath TableViewDelegate::tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView&, const IndexPath&,
                                                                               const IndexPath& proposed) {
    return proposed;
}

}  // namespace ui
