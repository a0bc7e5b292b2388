#pragma once
// What a table tells and asks its delegate; every operation is optional. Heights answer nullopt for the table's
// own (its row height; a section header's height is 28 points when the section has a title, else 0).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewRowAction.h"

namespace ui {

class TableView;
class View;

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView& tableView, long section);
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView& tableView, long section);
    // nullptr: the table's own header view showing the data source's title.
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& tableView, long section);
    virtual void tableViewWillDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath);
    // The row to select instead, or nullopt for none; the default keeps the row.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& tableView,
                                                                            const IndexPath& indexPath);
    virtual std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tableView,
                                                                                  const IndexPath& indexPath);
    // The buttons a leftward swipe on the row shows (rows the data source lets edit only); none by default, and
    // a row without actions does not swipe.
    virtual std::vector<std::shared_ptr<TableViewRowAction>> tableViewEditActionsForRowAtIndexPath(
        TableView& tableView, const IndexPath& indexPath);
    // Where a row being dragged from one place may go when the finger proposes another; the default agrees.
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView& tableView, const IndexPath& from,
                                                                        const IndexPath& proposed);
};

}  // namespace ui
