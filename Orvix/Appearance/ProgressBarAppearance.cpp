/*
 * Colours the filled part of progress bars, leaving the track without a rule here.
 */
#include "Orvix/Appearance/ProgressBarAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UIProgressViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("ProgressView");
    TovAppearance::setBrandColor(all, "progressTintColor", ColorBrandTint);
}

}  // namespace orvix
