#pragma once
// An alert or action sheet with a title, a message and actions.
//
// Test programs switch on a process-wide record of the alerts presented, in order, which they read
// (presentedAlerts) and clear; a program that does not switch it on keeps no alert beyond its presentation.
// Presented over a window, it dims what is behind it and shows a box with the title, the message and
// one button per action (side by side for two actions of an alert, else stacked; an action sheet's box sits at
// the bottom). A tap on a button, or tapAction, dismisses the alert and then calls the action's handler. It is
// presented over the full screen: the presenter stays in the window. Main thread only, except the record, which
// any thread may read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertAction.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Button;
class View;

enum class AlertControllerStyle : long { ActionSheet = 0, Alert = 1 };

class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                     std::optional<std::string> message,
                                                                     AlertControllerStyle preferredStyle);

    const std::optional<std::string>& alertTitle() const { return _alertTitle; }
    const std::optional<std::string>& message() const { return _message; }
    AlertControllerStyle preferredStyle() const { return _preferredStyle; }

    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return _actions; }

    // The action Return answers; one of actions(), else none.
    std::shared_ptr<AlertAction> preferredAction() const { return _preferredAction; }
    void setPreferredAction(std::shared_ptr<AlertAction> action);

    // The user tapping the action at that index (nothing for an index out of range).
    void tapAction(std::size_t index);
    // A desktop keyboard's answers: Return taps the preferred action, else the only one; Escape the cancel
    // action. False when the alert has no such action.
    bool answerReturn();
    bool answerEscape();
    // The button showing the action at that index once the view is loaded, or nullptr.
    std::shared_ptr<Button> buttonForAction(std::size_t index) const;

    void loadView() override;

    // Off by default. While on, every alert presented is kept until the record is cleared.
    static void setRecordsPresentedAlerts(bool records);
    static bool recordsPresentedAlerts();
    // Every alert presented since the last clear while the record was on, oldest first.
    static std::vector<std::shared_ptr<AlertController>> presentedAlerts();
    static void clearPresentedAlerts();

    void viewDidAppear(bool animated) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style)
        : _alertTitle(std::move(title)), _message(std::move(message)), _preferredStyle(style) {}
    void buildBox();
    void buttonTapped(std::shared_ptr<Button> sender);

    std::optional<std::string> _alertTitle;
    std::optional<std::string> _message;
    AlertControllerStyle _preferredStyle;
    std::vector<std::shared_ptr<AlertAction>> _actions;
    std::shared_ptr<AlertAction> _preferredAction;
    std::shared_ptr<View> _box;
    std::vector<std::shared_ptr<Button>> _buttons;
};

}  // namespace ui
