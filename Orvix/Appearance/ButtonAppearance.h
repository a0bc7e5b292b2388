#pragma once

namespace orvix {
// The UIButton (TovAppearance) category, the rules for buttons: the brand tint and normal titles in it; white normal
// titles inside table cells. The appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main
// thread only.
struct UIButtonTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
