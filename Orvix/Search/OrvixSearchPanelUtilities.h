#pragma once
// The date spans the search panel offers under "Date within last": the titles of the six segments and the start
// date each one stands for, in the default set ("Any", "1d", "3d", "1w", "1m", "6m") or, with the configured
// feature "AppFeatureCustomDateSpanTarsel", the alternate set ("Any", "1d", "3d", "2w", "4w", its sixth segment
// removed). A start is now moved back by whole days or calendar months in the device's calendar, the time of day
// kept; "Any" and an index without a segment have none. Main thread only.
#include <cstdint>
#include <optional>

#include "platform/base/Value.h"

namespace ui {
class SegmentedControl;
}

namespace orvix {

class OrvixSearchPanelUtilities {
public:
    // The control has six segments.
    static void setupDateSegmentedControl(ui::SegmentedControl& control);
    static void setupDefaultDateSegmentedControl(ui::SegmentedControl& control);
    static void setupTarselDateSegmentedControl(ui::SegmentedControl& control);

    static std::optional<base::Date> startDateForDateSpanSelectedIndex(std::uint64_t index);
    static std::optional<base::Date> startDateForDefaultSegmentedControlAtIndex(std::uint64_t index);
    static std::optional<base::Date> startDateForTarselSegmentedControlAtIndex(std::uint64_t index);

    OrvixSearchPanelUtilities() = delete;
};

}  // namespace orvix
