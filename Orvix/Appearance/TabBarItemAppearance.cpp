/*
 * Colours tab bar item titles by state; passing no size leaves the font out of the attributes, so
 * only the colour is given.
 */
#include "Orvix/Appearance/TabBarItemAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UITabBarItemTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TabBarItem");
    all.set("titleTextAttributes[normal]", TovAppearance::brandText(std::nullopt, ColorTableCellText));
    all.set("titleTextAttributes[highlighted]", TovAppearance::brandText(std::nullopt, ColorBrandTint));
}

}  // namespace orvix
