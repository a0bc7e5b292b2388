/*
 * Tints spinners through setBrandColor, which leaves the "color" attribute unset when the scheme
 * lacks the key.
 */
#include "Orvix/Appearance/ActivityIndicatorAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UIActivityIndicatorViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("ActivityIndicatorView");
    TovAppearance::setBrandColor(all, "color", ColorBrandTint);
}

}  // namespace orvix
