/*
 * Couples a title and a style with the code to run when the action is chosen. The constructor is
 * private, so outside code gets actions from the factory, as shared pointers, and nothing here
 * changes them afterwards.
 */
#pragma once
// One button of an alert.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace ui {

enum class AlertActionStyle : long { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction : public base::Object {
public:
    using Handler = std::function<void(AlertAction&)>;

    // A handler may be empty: the action then only dismisses its alert.
    static std::shared_ptr<AlertAction> actionWithTitle(const std::string& title, AlertActionStyle style,
                                                        Handler handler = {});

    const std::string& title() const { return _title; }
    AlertActionStyle style() const { return _style; }
    bool hasHandler() const { return static_cast<bool>(_handler); }
    // Hands the action itself to the handler, so one function can serve several actions. The
    // handler stays stored, so a second call runs it again.
    void callHandler() {
        if (_handler) _handler(*this);
    }

private:
    AlertAction(std::string title, AlertActionStyle style, Handler handler)
        : _title(std::move(title)), _style(style), _handler(std::move(handler)) {}

    std::string _title;
    AlertActionStyle _style;
    Handler _handler;
};

}  // namespace ui
