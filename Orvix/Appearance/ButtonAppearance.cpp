/*
 * Tints buttons and their normal titles from the scheme, then gives those inside table cells a
 * fixed white title that no scheme key changes.
 */
#include "Orvix/Appearance/ButtonAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UIButtonTovAppearance::applyStyling() {
    ui::AppearanceProxy all("Button");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "titleColor[normal]", ColorBrandTint);
    ui::AppearanceProxy("Button").whenContainedIn({"TableViewCell"}).set("titleColor[normal]", ui::Color::whiteColor());
}

}  // namespace orvix
