/*
 * Styles text views inside the ambient-light test only; the containment condition is set on the
 * proxy first, so it covers all three attributes.
 */
#include "Orvix/Appearance/TextViewAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UITextViewTovAppearance::applyStyling() {
    ui::AppearanceProxy inTest("TextView");
    inTest.whenContainedIn({"AmbientLightTestViewController"});
    TovAppearance::setBrandColor(inTest, "backgroundColor", ColorViewBackground);
    TovAppearance::setBrandColor(inTest, "textColor", ColorTableCellText);
    inTest.set("font", TovAppearance::brandFont(16));
}

}  // namespace orvix
