#pragma once
// Switches: the brand tint, on and off.
// The appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UISwitchTovAppearance {
    static void applyStyling();
};
