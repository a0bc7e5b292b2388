/*
 * Builds a row action in one step: the constructor is private and the class has no setters, so
 * style, title and handler are given here.
 */
#include "platform/ui/TableViewRowAction.h"

namespace ui {

std::shared_ptr<TableViewRowAction> TableViewRowAction::rowActionWithStyle(TableViewRowActionStyle style,
                                                                           std::string title, Handler handler) {
    auto action = std::shared_ptr<TableViewRowAction>(new TableViewRowAction());
    action->_style = style;
    action->_title = std::move(title);
    action->_handler = std::move(handler);
    return action;
}

}  // namespace ui
