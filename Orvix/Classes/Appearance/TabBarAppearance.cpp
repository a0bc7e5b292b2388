/*
 * Gives tab bars the brand tint and, like navigation bars, the view background.
 */
#include "Appearance/TabBarAppearance.h"

#include "Appearance/TovAppearance.h"

void UITabBarTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TabBar");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "barTintColor", ColorViewBackground);
}
