/*
 * Uses plain new because std::make_shared cannot reach the private constructor; title and handler
 * end up in the action.
 */
#include "platform/ui/AlertAction.h"

namespace ui {

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(const std::string& title, AlertActionStyle style,
                                                          Handler handler) {
    return std::shared_ptr<AlertAction>(new AlertAction(title, style, std::move(handler)));
}

}  // namespace ui
