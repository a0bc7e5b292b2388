#pragma once

namespace orvix {
// The UISwitch (TovAppearance) category, the rules for switches: the brand tint, on and off. The appearance rules are
// set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UISwitchTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
