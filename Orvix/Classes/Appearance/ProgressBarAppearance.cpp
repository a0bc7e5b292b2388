/*
 * Colours the progress part of progress views with the brand tint.
 */
#include "Appearance/ProgressBarAppearance.h"

#include "Appearance/TovAppearance.h"

void UIProgressViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("ProgressView");
    TovAppearance::setBrandColor(all, "progressTintColor", ColorBrandTint);
}
