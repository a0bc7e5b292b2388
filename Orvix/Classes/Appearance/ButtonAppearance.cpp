/*
 * Gives buttons the brand tint for both tint and normal title.
 */
#include "Appearance/ButtonAppearance.h"

#include "Appearance/TovAppearance.h"

void UIButtonTovAppearance::applyStyling() {
    ui::AppearanceProxy all("Button");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "titleColor[normal]", ColorBrandTint);
    // Limited to buttons inside table cells, whose normal titles become white instead.
    ui::AppearanceProxy("Button").whenContainedIn({"TableViewCell"}).set("titleColor[normal]", ui::Color::whiteColor());
}
