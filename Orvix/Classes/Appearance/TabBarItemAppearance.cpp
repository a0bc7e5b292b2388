/*
 * Colours tab bar item titles, brand tint while highlighted; nullopt stands where the navigation
 * bar passes its text size.
 */
#include "Appearance/TabBarItemAppearance.h"

#include "Appearance/TovAppearance.h"

void UITabBarItemTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TabBarItem");
    all.set("titleTextAttributes[normal]", TovAppearance::brandText(std::nullopt, ColorTableCellText));
    all.set("titleTextAttributes[highlighted]", TovAppearance::brandText(std::nullopt, ColorBrandTint));
}
