/*
 * Sets the font only; the black text comes from the label rules.
 */
#include "Orvix/Appearance/TextFieldAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UITextFieldTovAppearance::applyStyling() {
    ui::AppearanceProxy("TextField").set("font", TovAppearance::brandFont(16));
}

}  // namespace orvix
