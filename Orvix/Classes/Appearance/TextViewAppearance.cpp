/*
 * Styles text views inside AmbientLightTestViewController only: the proxy is narrowed first, then
 * given the background, text colour and font.
 */
#include "Appearance/TextViewAppearance.h"

#include "Appearance/TovAppearance.h"

void UITextViewTovAppearance::applyStyling() {
    ui::AppearanceProxy inTest("TextView");
    inTest.whenContainedIn({"AmbientLightTestViewController"});
    TovAppearance::setBrandColor(inTest, "backgroundColor", ColorViewBackground);
    TovAppearance::setBrandColor(inTest, "textColor", ColorTableCellText);
    inTest.set("font", TovAppearance::brandFont(16));
}
