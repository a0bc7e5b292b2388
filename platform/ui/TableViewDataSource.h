#pragma once
// What a table asks of its data source. The row count and the cells are required; the rest is optional with the
// platform's defaults (one section, no titles, every row editable, no row movable).
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual long numberOfSectionsInTableView(TableView& tableView);
    virtual long tableViewNumberOfRowsInSection(TableView& tableView, long section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                          const IndexPath& indexPath) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& tableView, long section);
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& tableView, long section);
    virtual bool tableViewCanEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual bool tableViewCanMoveRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual void tableViewCommitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                             const IndexPath& indexPath);
    virtual void tableViewMoveRowAtIndexPath(TableView& tableView, const IndexPath& from, const IndexPath& to);
};

}  // namespace ui
