#pragma once
// An alert or action sheet with a title, a message and actions.
//
// The headless platform shows nothing: every alert that is presented is recorded, in order, in a process-wide list
// that tests read (presentedAlerts) and clear. tapAction stands in for the user's tap: it dismisses the alert and
// then calls the action's handler. Main thread only, except the record, which any thread may read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/AlertAction.h"
#include "ui/ViewController.h"

namespace ui {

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

    // The user tapping the action at that index (nothing for an index out of range).
    void tapAction(std::size_t index);

    // Every alert presented since the last clear, oldest first.
    static std::vector<std::shared_ptr<AlertController>> presentedAlerts();
    static void clearPresentedAlerts();

protected:
    void viewDidAppear(bool animated) override;

private:
    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style)
        : _alertTitle(std::move(title)), _message(std::move(message)), _preferredStyle(style) {}

    std::optional<std::string> _alertTitle;
    std::optional<std::string> _message;
    AlertControllerStyle _preferredStyle;
    std::vector<std::shared_ptr<AlertAction>> _actions;
};

}  // namespace ui
