/*
 * Gives activity indicators the brand tint as their colour through the appearance proxy.
 */
#include "Appearance/ActivityIndicatorAppearance.h"

#include "Appearance/TovAppearance.h"

void UIActivityIndicatorViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("ActivityIndicatorView");
    TovAppearance::setBrandColor(all, "color", ColorBrandTint);
}
