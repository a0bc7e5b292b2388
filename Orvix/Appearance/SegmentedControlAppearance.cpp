/*
 * Colours segmented controls so that the two title states mirror the control: a normal title has
 * the tint's colour, a highlighted one the background's.
 */
#include "Orvix/Appearance/SegmentedControlAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UISegmentedControlTovAppearance::applyStyling() {
    ui::AppearanceProxy all("SegmentedControl");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "backgroundColor", ColorViewBackground);
    all.set("titleTextAttributes[highlighted]", TovAppearance::brandText(13, ColorViewBackground));
    all.set("titleTextAttributes[normal]", TovAppearance::brandText(13, ColorBrandTint));
}

}  // namespace orvix
