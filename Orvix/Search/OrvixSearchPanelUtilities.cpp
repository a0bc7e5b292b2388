/*
 * Maps segment positions to titles and to start dates, switching between two sets by one feature
 * flag. The flag is read again on each call, so titles and dates agree only while it stays the
 * same between setup and lookup. Position is the sole link between a title and its date: a change
 * to one list needs the same change in the matching switch.
 */
#include "Orvix/Search/OrvixSearchPanelUtilities.h"

#include "Orvix/Configuration/AppConfiguration.h"
#include "platform/base/Bundle.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/ui/SegmentedControl.h"

namespace orvix {

namespace {

bool usesTarselSpans() { return AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureCustomDateSpanTarsel); }

// Titles go to positions 0, 1, 2 and so on, so the control must already have that many segments.
void setTitles(ui::SegmentedControl& control, std::initializer_list<const char*> titles) {
    long index = 0;
    for (const char* title : titles) control.setTitle(base::Bundle::mainBundle()->localizedString(title), index++);
}

base::Date daysBack(std::int64_t days) { return base::Calendar::currentCalendar()->dateByAddingDays(-days, base::wallNow()); }

base::Date monthsBack(std::int64_t months) {
    return base::Calendar::currentCalendar()->dateByAddingMonths(-months, base::wallNow());
}

}  // namespace

void OrvixSearchPanelUtilities::setupDateSegmentedControl(ui::SegmentedControl& control) {
    if (usesTarselSpans())
        setupTarselDateSegmentedControl(control);
    else
        setupDefaultDateSegmentedControl(control);
}

void OrvixSearchPanelUtilities::setupDefaultDateSegmentedControl(ui::SegmentedControl& control) {
    setTitles(control, {"Any", "1d", "3d", "1w", "1m", "6m"});
}

void OrvixSearchPanelUtilities::setupTarselDateSegmentedControl(ui::SegmentedControl& control) {
    // The sixth segment sits at index 5. The count check lets this run again on a control already
    // cut to five.
    if (control.numberOfSegments() > 5) control.removeSegmentAtIndex(5, false);
    setTitles(control, {"Any", "1d", "3d", "2w", "4w"});
}

std::optional<base::Date> OrvixSearchPanelUtilities::startDateForDateSpanSelectedIndex(std::uint64_t index) {
    return usesTarselSpans() ? startDateForTarselSegmentedControlAtIndex(index)
                             : startDateForDefaultSegmentedControlAtIndex(index);
}

std::optional<base::Date> OrvixSearchPanelUtilities::startDateForDefaultSegmentedControlAtIndex(std::uint64_t index) {
    switch (index) {
        // Today counts as the first day, so a span of N days goes back N - 1: "3d" on the 10th
        // starts on the 8th.
        case 1: return daysBack(0);
        case 2: return daysBack(2);
        case 3: return daysBack(6);
        case 4: return monthsBack(1);
        case 5: return monthsBack(6);
        default: return std::nullopt;
    }
}

std::optional<base::Date> OrvixSearchPanelUtilities::startDateForTarselSegmentedControlAtIndex(std::uint64_t index) {
    switch (index) {
        case 1: return daysBack(0);
        case 2: return daysBack(2);
        case 3: return daysBack(13);
        case 4: return monthsBack(1);
        default: return std::nullopt;
    }
}

}  // namespace orvix
