/*
 * Colours tab bars only; the titles of their items have rules of their own in
 * UITabBarItemTovAppearance.
 */
#include "Orvix/Appearance/TabBarAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UITabBarTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TabBar");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "barTintColor", ColorViewBackground);
}

}  // namespace orvix
