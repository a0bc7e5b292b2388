#pragma once
// The two dates of a range search, as buttons under "Start Date" and "End Date" in the device locale's long date
// style. A tap on one opens the date picker beside it (a popover of 320 x 260 points that stays a popover on a
// phone) and every pick moves that date; the other follows so that the start is never later than the end.
//
// It is the picker's delegate and the popover's; the picker is made on first use and dropped on a memory warning.
// Main thread only.
#include <cstdint>
#include <memory>

#include "Orvix/Search/OrvixSearchDatePickerViewController.h"
#include "platform/base/DateFormatter.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace orvix {

// Shows the picker as the search screens' popover, anchored to the rectangle of the source view: below it where the
// window has room, else below or beside it, where the window has the most, fitted to that room; never over the
// fields above it.
void presentSearchDatePicker(ui::ViewController& presenter, const std::shared_ptr<OrvixSearchDatePickerViewController>& picker,
                             const std::shared_ptr<ui::View>& sourceView, const ui::Rect& sourceRect,
                             std::weak_ptr<ui::PopoverPresentationControllerDelegate> popoverDelegate);

class OrvixSearchDateRangeViewController : public ui::ViewController,
                                           public ui::PopoverPresentationControllerDelegate,
                                           public OrvixSearchDatePickerViewControllerDelegate {
public:
    static constexpr double kHeight = 120;
    static std::shared_ptr<OrvixSearchDateRangeViewController> create();

    std::uint64_t activeDate() const { return _activeDate; }
    void setActiveDate(std::uint64_t which) { _activeDate = which; }
    const std::shared_ptr<base::DateFormatter>& dateFormatter() const { return _dateFormatter; }
    base::Date startDate() const { return _startDate; }
    base::Date endDate() const { return _endDate; }
    // Made on first use.
    const std::shared_ptr<OrvixSearchDatePickerViewController>& datePickerViewController();
    bool hasDatePickerViewController() const { return _datePickerViewController != nullptr; }
    std::shared_ptr<ui::Label> startDateLabel() const { return _startDateLabel.lock(); }
    std::shared_ptr<ui::Label> endDateLabel() const { return _endDateLabel.lock(); }
    std::shared_ptr<ui::Button> startDateButton() const { return _startDateButton.lock(); }
    std::shared_ptr<ui::Button> endDateButton() const { return _endDateButton.lock(); }

    void reset();
    void startDateButtonPressed(std::shared_ptr<base::Object> sender);
    void endDateButtonPressed(std::shared_ptr<base::Object> sender);
    void showOSNativeDatePickerForDateButton(const std::shared_ptr<ui::Button>& button);
    void showDatePickerForDateButton(const std::shared_ptr<ui::Button>& button);
    void updateWithDate(base::Date date) override;
    ui::ModalPresentationStyle adaptivePresentationStyleForPresentationController(ui::PopoverPresentationController& controller,
                                                                                 const ui::TraitCollection& traits) override;

    void loadView() override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixSearchDateRangeViewController() = default;
    void showDate(ui::Button* button, base::Date date);

    std::uint64_t _activeDate = 0;
    std::shared_ptr<base::DateFormatter> _dateFormatter;
    base::Date _startDate;
    base::Date _endDate;
    std::shared_ptr<OrvixSearchDatePickerViewController> _datePickerViewController;
    std::weak_ptr<ui::Label> _startDateLabel;
    std::weak_ptr<ui::Label> _endDateLabel;
    std::weak_ptr<ui::Button> _startDateButton;
    std::weak_ptr<ui::Button> _endDateButton;
};

}  // namespace orvix
