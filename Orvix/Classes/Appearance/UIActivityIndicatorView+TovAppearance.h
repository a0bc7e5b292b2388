#pragma once
// Spinners: the brand tint.
// The appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UIActivityIndicatorViewTovAppearance {
    static void applyStyling();
};
