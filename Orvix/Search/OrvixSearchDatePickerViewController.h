#pragma once
// A date wheel with "Today" and "Done" under the title "Select Date", shown as a popover. Every date the user
// picks, and "Today", goes to the delegate's updateWithDate; "Done" closes the picker. The wheel's latest date is
// the moment the view loads (no future dates). The delegate is held weakly. Main thread only.
#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"

namespace ui {
class DatePicker;
class LayoutConstraint;
class NavigationBar;
}  // namespace ui

namespace orvix {

class OrvixSearchDatePickerViewControllerDelegate {
public:
    virtual ~OrvixSearchDatePickerViewControllerDelegate() = default;
    virtual void updateWithDate(base::Date date) = 0;
};

class OrvixSearchDatePickerViewController : public ui::ViewController {
public:
    static std::shared_ptr<OrvixSearchDatePickerViewController> create();

    std::shared_ptr<OrvixSearchDatePickerViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixSearchDatePickerViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<ui::NavigationBar> navigationBar() const { return _navigationBar.lock(); }
    std::shared_ptr<ui::DatePicker> datePicker() const { return _datePicker.lock(); }
    std::shared_ptr<ui::LayoutConstraint> statusBarConstraint() const { return _statusBarConstraint.lock(); }

    // Sets the wheel without animation (the view is loaded first).
    void setDate(base::Date date);
    void todayButtonPressed(std::shared_ptr<base::Object> sender);
    void doneButtonPressed(std::shared_ptr<base::Object> sender);
    void dateChanged(std::shared_ptr<base::Object> sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixSearchDatePickerViewController() = default;

    std::weak_ptr<OrvixSearchDatePickerViewControllerDelegate> _delegate;
    std::weak_ptr<ui::NavigationBar> _navigationBar;
    std::weak_ptr<ui::DatePicker> _datePicker;
    std::weak_ptr<ui::LayoutConstraint> _statusBarConstraint;
    base::Date _date;  // the date held, set again on the wheel at each appearance
};

}  // namespace orvix
