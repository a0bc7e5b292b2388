#pragma once

namespace orvix {
// The UITextField (TovAppearance) category, the rules for text fields: the brand's type face at 16 points. The
// appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UITextFieldTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
