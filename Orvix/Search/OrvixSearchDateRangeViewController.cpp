/*
 * Holds the start and end of a date range and lets one shared picker edit either of them. A tap on
 * a date button records which date is being edited, puts that date on the wheel and opens the
 * popover over the same view. Picks come back through updateWithDate, which reads that record to
 * choose the date to move and then pulls the other along if the order would break. The record must
 * therefore be set before the picker can report anything.
 */
#include "Orvix/Search/OrvixSearchDateRangeViewController.h"

#include <algorithm>

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/base/Bundle.h"
#include "platform/base/Clock.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr double kMargin = 4;
constexpr double kRowHeight = 44;
constexpr double kPickerWidth = 320;
constexpr double kPickerHeight = 260;

}  // namespace

// Does nothing without a picker or while the picker is already presented, so a repeated call
// leaves the open popover as it is.
void presentSearchDatePicker(ui::ViewController& presenter, const std::shared_ptr<OrvixSearchDatePickerViewController>& picker,
                             const std::shared_ptr<ui::View>& sourceView, const ui::Rect& sourceRect,
                             std::weak_ptr<ui::PopoverPresentationControllerDelegate> popoverDelegate) {
    if (!picker || picker->presentingViewController()) return;
    // The popover style comes first, since the popover controller fetched below belongs to that
    // style.
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    // At least as wide as the source (the panel's width): narrower, the rows under it would stick out at its sides.
    const double sourceWidth = sourceView ? sourceView->convertRectToView(sourceRect, nullptr).width() : 0;
    // A source 300 points wide gives a width of 320, one 700 points wide gives 700; the height
    // stays 260.
    picker->setPreferredContentSize({std::max(kPickerWidth, sourceWidth), kPickerHeight});
    auto popover = picker->popoverPresentationController();
    // Under the source, else beside it, where the window has the most room: over it the popover would cover the
    // search fields above the date, which the reader may still fill in.
    popover->setPermittedArrowDirections(ui::PopoverArrowDirectionUp | ui::PopoverArrowDirectionLeft |
                                         ui::PopoverArrowDirectionRight);
    popover->setSourceView(sourceView);
    popover->setSourceRect(sourceRect);
    popover->setDelegate(std::move(popoverDelegate));
    presenter.presentViewController(picker, true);
}

std::shared_ptr<OrvixSearchDateRangeViewController> OrvixSearchDateRangeViewController::create() {
    return std::shared_ptr<OrvixSearchDateRangeViewController>(new OrvixSearchDateRangeViewController);
}

void OrvixSearchDateRangeViewController::loadView() {
    auto root = ui::View::create({0, 0, 320, kHeight});
    // Two equal columns with a margin at each side and one between: (320 - 12) / 2 = 154, so the
    // columns start at 4 and 162 and the second ends at 316.
    double half = (320 - 3 * kMargin) / 2;
    // A label covers y 8 to 30 and the button under it 34 to 78, inside the view's height of 120.
    auto makeLabel = [&](const char* identifier, double x) {
        auto label = ui::Label::create({x, 8, half, 22});
        label->setIdentifier(identifier);
        root->addSubview(label);
        return label;
    };
    auto makeButton = [&](const char* identifier, double x) {
        auto button = ui::Button::create(ui::ButtonType::System, {x, 34, half, kRowHeight});
        button->setIdentifier(identifier);
        button->titleLabel()->setFont(ui::Font::systemFont(14));
        root->addSubview(button);
        return button;
    };
    auto startLabel = makeLabel("startDateLabel", kMargin);
    auto endLabel = makeLabel("endDateLabel", 2 * kMargin + half);
    auto startButton = makeButton("startDateButton", kMargin);
    auto endButton = makeButton("endDateButton", 2 * kMargin + half);
    // The left column keeps its left edge and the right column its right edge, so both take a
    // share of any extra width.
    startLabel->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleRightMargin);
    startButton->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleRightMargin);
    endLabel->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleLeftMargin);
    endButton->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleLeftMargin);
    setView(root);
    // The root view owns the labels and buttons; these weak members only find them again.
    _startDateLabel = startLabel;
    _endDateLabel = endLabel;
    _startDateButton = startButton;
    _endDateButton = endButton;
}

void OrvixSearchDateRangeViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    _activeDate = 0;
    // The formatter must exist before reset() runs at the end, because showDate writes no title
    // without it.
    _dateFormatter = base::DateFormatter::create();
    _dateFormatter->setDateStyle(base::DateFormatterStyle::Long);
    view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    startDateLabel()->setText(localized("Start Date"));
    endDateLabel()->setText(localized("End Date"));
    auto self = std::static_pointer_cast<OrvixSearchDateRangeViewController>(shared_from_this());
    startDateButton()->addTarget(self, base::Selector(&OrvixSearchDateRangeViewController::startDateButtonPressed),
                                 ui::ControlEventTouchUpInside);
    endDateButton()->addTarget(self, base::Selector(&OrvixSearchDateRangeViewController::endDateButtonPressed),
                               ui::ControlEventTouchUpInside);
    reset();
}

// A missing button or formatter is skipped, so a date can be stored before the view has loaded;
// reset() in viewDidLoad then replaces it.
void OrvixSearchDateRangeViewController::showDate(ui::Button* button, base::Date date) {
    if (button && _dateFormatter) button->setTitle(_dateFormatter->stringFromDate(date));
}

// Both dates take a single clock reading, so they start out equal and the start is not later than
// the end. Called before the view is loaded, this triggers viewDidLoad, which runs reset() once
// itself; the outer call then sets both dates again.
void OrvixSearchDateRangeViewController::reset() {
    loadViewIfNeeded();
    _startDate = _endDate = base::wallNow();
    showDate(startDateButton().get(), _startDate);
    showDate(endDateButton().get(), _endDate);
}

// The picker refers back to this controller weakly, so owning it here makes no cycle. The result
// is a reference to the member, which a memory warning can empty: copy the pointer to keep the
// picker longer.
const std::shared_ptr<OrvixSearchDatePickerViewController>& OrvixSearchDateRangeViewController::datePickerViewController() {
    if (!_datePickerViewController) {
        _datePickerViewController = OrvixSearchDatePickerViewController::create();
        _datePickerViewController->setDelegate(
            std::static_pointer_cast<OrvixSearchDateRangeViewController>(shared_from_this()));
    }
    return _datePickerViewController;
}

// The active date is switched before the picker is touched, so a pick that follows lands on the
// start date. The wheel then opens on the date shown on the button.
void OrvixSearchDateRangeViewController::startDateButtonPressed(std::shared_ptr<base::Object>) {
    _activeDate = 0;
    datePickerViewController()->setDate(_startDate);
    showOSNativeDatePickerForDateButton(startDateButton());
}

void OrvixSearchDateRangeViewController::endDateButtonPressed(std::shared_ptr<base::Object>) {
    _activeDate = 1;
    datePickerViewController()->setDate(_endDate);
    showOSNativeDatePickerForDateButton(endDateButton());
}

void OrvixSearchDateRangeViewController::showOSNativeDatePickerForDateButton(const std::shared_ptr<ui::Button>& button) {
    showDatePickerForDateButton(button);
}

void OrvixSearchDateRangeViewController::showDatePickerForDateButton(const std::shared_ptr<ui::Button>& button) {
    // The button's frame can serve as a rectangle in view() because loadView adds the button
    // directly to the root.
    if (!button) return;
    // The date's caption above its button is part of the source, so that the popover leaves it in view, and so is
    // the other date beside it: a popover beside the dates leaves both in view.
    ui::Rect source = button->frame();
    // The rectangle spans the full width from the caption's top to the button's bottom. In the
    // initial layout that is y 8 to 78, a height of 70. Without a caption the button's frame alone
    // is used.
    if (auto caption = button == endDateButton() ? endDateLabel() : startDateLabel())
        source = ui::Rect::make(view()->bounds().x(), caption->frame().minY(), view()->bounds().width(),
                                source.maxY() - caption->frame().minY());
    presentSearchDatePicker(*this, datePickerViewController(), view(), source,
                            std::static_pointer_cast<OrvixSearchDateRangeViewController>(shared_from_this()));
}

// With a range of 10 to 20 May, picking 25 May as the start moves the end to 25 May too, and
// picking 5 May as the end moves the start to 5 May. Equal dates are left alone. An active date
// other than 0 or 1 changes nothing.
void OrvixSearchDateRangeViewController::updateWithDate(base::Date date) {
    if (_activeDate == 1) {
        _endDate = date;
        showDate(endDateButton().get(), date);
        if (_startDate > _endDate) {
            _startDate = date;
            showDate(startDateButton().get(), date);
        }
    } else if (_activeDate == 0) {
        _startDate = date;
        showDate(startDateButton().get(), date);
        if (_startDate > _endDate) {
            _endDate = date;
            showDate(endDateButton().get(), date);
        }
    }
}

// None turns off the adaptation to a full-screen style in compact widths, so the picker stays a
// popover.
ui::ModalPresentationStyle OrvixSearchDateRangeViewController::adaptivePresentationStyleForPresentationController(
    ui::PopoverPresentationController&, const ui::TraitCollection&) {
    return ui::ModalPresentationStyle::None;
}

void OrvixSearchDateRangeViewController::didReceiveMemoryWarning() {
    ui::ViewController::didReceiveMemoryWarning();
    // A picker on screen is kept: if it were dropped, the next tap would make a second one, and
    // the check in presentSearchDatePicker would look at that one instead. Dropping a hidden
    // picker loses no date, as both dates live here and are set on the wheel before each showing.
    if (_datePickerViewController && !_datePickerViewController->presentingViewController())
        _datePickerViewController.reset();
}

bool OrvixSearchDateRangeViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixSearchDateRangeViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
