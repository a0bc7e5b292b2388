/*
 * Creates the main screen and answers class-name queries for itself, passing other names to its
 * base.
 */
#include "Shell/OrvixMainViewController.h"

OrvixMainViewController::Ref OrvixMainViewController::create() { return Ref(new OrvixMainViewController); }

bool OrvixMainViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixMainViewController" || ui::ViewController::isKindOfClassNamed(name);
}
