/*
 * Builds a date wheel under a navigation bar and keeps one held date in step with it. Loading
 * first creates the views, then gives the wheel its limit, locale and held date and the bar its
 * title and buttons. A change by the user, or a tap on "Today", flows from the wheel into the held
 * date and on to the delegate. A date set by the owner takes the same way into the held date, but
 * the delegate is not called for it here.
 */
#include "Orvix/Search/OrvixSearchDatePickerViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/base/Bundle.h"
#include "platform/base/Clock.h"
#include "platform/base/Locale.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace orvix {

using ui::LayoutAttribute;
using ui::LayoutConstraint;

namespace {
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }
}  // namespace

// The held date starts at the present moment, so viewDidLoad has a date for the wheel even if
// setDate was never called.
std::shared_ptr<OrvixSearchDatePickerViewController> OrvixSearchDatePickerViewController::create() {
    auto picker = std::shared_ptr<OrvixSearchDatePickerViewController>(new OrvixSearchDatePickerViewController);
    picker->_date = base::wallNow();
    return picker;
}

void OrvixSearchDatePickerViewController::loadView() {
    auto root = ui::View::create({0, 0, 320, 260});
    auto bar = ui::NavigationBar::create({0, 0, 320, ui::NavigationBar::kHeight});
    bar->setIdentifier("navigationBar");
    // The untitled item is pushed so that viewDidLoad finds a top item to carry the title and both
    // buttons; with no top item it would skip them.
    bar->pushNavigationItem(ui::NavigationItem::create(""), false);
    auto wheel = ui::DatePicker::create({0, ui::NavigationBar::kHeight, 320, 260 - ui::NavigationBar::kHeight});
    wheel->setIdentifier("datePicker");
    wheel->setDatePickerMode(ui::DatePickerMode::Date);
    root->addSubview(bar);
    root->addSubview(wheel);
    // This constraint goes through a variable because statusBarConstraint() hands it out later.
    auto top = LayoutConstraint::create(bar, LayoutAttribute::Top, root, LayoutAttribute::Top, 1, 0);
    root->addConstraint(top);
    root->addConstraint(LayoutConstraint::create(bar, LayoutAttribute::Left, root, LayoutAttribute::Left, 1, 0));
    root->addConstraint(LayoutConstraint::create(bar, LayoutAttribute::Right, root, LayoutAttribute::Right, 1, 0));
    root->addConstraint(LayoutConstraint::create(bar, LayoutAttribute::Height, ui::NavigationBar::kHeight));
    root->addConstraint(LayoutConstraint::create(wheel, LayoutAttribute::Top, bar, LayoutAttribute::Bottom, 1, 0));
    root->addConstraint(LayoutConstraint::create(wheel, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom, 1, 0));
    root->addConstraint(LayoutConstraint::create(wheel, LayoutAttribute::Left, root, LayoutAttribute::Left, 1, 0));
    root->addConstraint(LayoutConstraint::create(wheel, LayoutAttribute::Right, root, LayoutAttribute::Right, 1, 0));
    // From here the view tree keeps the bar, wheel and constraint alive. The members below are
    // weak, so their getters give null once the view is gone.
    setView(root);
    _navigationBar = bar;
    _datePicker = wheel;
    _statusBarConstraint = top;
}

void OrvixSearchDatePickerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    auto self = std::static_pointer_cast<OrvixSearchDatePickerViewController>(shared_from_this());
    if (auto wheel = datePicker()) {
        // The limit is in place before the held date is set, so the wheel takes that date under
        // it.
        wheel->setMaximumDate(base::wallNow());
        wheel->setLocale(base::Locale::currentLocaleIdentifier());
        wheel->setDate(_date);
        wheel->addTarget(self, base::Selector(&OrvixSearchDatePickerViewController::dateChanged),
                         ui::ControlEventValueChanged);
    }
    if (auto item = navigationBar()->topItem()) {
        item->setTitle(localized("Select Date"));
        item->setLeftBarButtonItem(ui::BarButtonItem::create(localized("Today"), ui::BarButtonItemStyle::Bordered, self,
                                                             base::Selector(&OrvixSearchDatePickerViewController::todayButtonPressed)));
        item->setRightBarButtonItem(ui::BarButtonItem::create(localized("Done"), ui::BarButtonItemStyle::Done, self,
                                                              base::Selector(&OrvixSearchDatePickerViewController::doneButtonPressed)));
    }
}

void OrvixSearchDatePickerViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto wheel = datePicker()) wheel->setDate(_date, animated);
}

// The date is read back from the wheel instead of stored as passed in, so the held date is the one
// the wheel settled on.
void OrvixSearchDatePickerViewController::setDate(base::Date date) {
    loadViewIfNeeded();
    if (auto wheel = datePicker()) {
        wheel->setDate(date, false);
        _date = wheel->date();
    }
}

// Stores and reports the new date itself, as dateChanged does for a turn of the wheel. The picker
// stays open.
void OrvixSearchDatePickerViewController::todayButtonPressed(std::shared_ptr<base::Object>) {
    auto wheel = datePicker();
    if (!wheel) return;
    wheel->setDate(base::wallNow(), true);
    _date = wheel->date();
    if (auto d = delegate()) d->updateWithDate(_date);
}

void OrvixSearchDatePickerViewController::dateChanged(std::shared_ptr<base::Object>) {
    auto wheel = datePicker();
    if (!wheel) return;
    _date = wheel->date();
    if (auto d = delegate()) d->updateWithDate(_date);
}

// Nothing is handed over here: each pick reached the delegate when it was made.
void OrvixSearchDatePickerViewController::doneButtonPressed(std::shared_ptr<base::Object>) {
    dismissViewControllerAnimated(true);
}

bool OrvixSearchDatePickerViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixSearchDatePickerViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
