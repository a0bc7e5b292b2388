/*
 * Sets the brand font at size 16 as the text field default.
 */
#include "Appearance/TextFieldAppearance.h"

#include "Appearance/TovAppearance.h"

void UITextFieldTovAppearance::applyStyling() {
    ui::AppearanceProxy("TextField").set("font", TovAppearance::brandFont(16));
}
