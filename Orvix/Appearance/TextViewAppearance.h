#pragma once

namespace orvix {
// The UITextView (TovAppearance) category, the rules for text views of the ambient-light test: the view background, the
// cell text colour, the brand's type face at 16 points. The appearance rules are set once, at program entry
// (TovAppearance::applyBrandStyle). Main thread only.
struct UITextViewTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
