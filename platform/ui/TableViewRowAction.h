#pragma once
// One action a table row offers when it is swiped to the left: a title, a style (the colour of its button) and
// the handler that runs when the button is tapped, with the action and the row. The table asks its delegate for
// a row's actions (tableViewEditActionsForRowAtIndexPath) each time the row is swiped. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Object.h"
#include "platform/ui/IndexPath.h"

namespace ui {

enum class TableViewRowActionStyle : long { Default = 0, Destructive = Default, Normal = 1 };

class TableViewRowAction : public base::Object {
public:
    using Handler = std::function<void(TableViewRowAction& action, const IndexPath& indexPath)>;

    static std::shared_ptr<TableViewRowAction> rowActionWithStyle(TableViewRowActionStyle style, std::string title,
                                                                  Handler handler);

    TableViewRowActionStyle style() const { return _style; }
    const std::string& title() const { return _title; }
    const Handler& handler() const { return _handler; }

private:
    TableViewRowAction() = default;

    TableViewRowActionStyle _style = TableViewRowActionStyle::Default;
    std::string _title;
    Handler _handler;
};

}  // namespace ui
