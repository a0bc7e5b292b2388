/*
 * Builds the root container screen through its factory and answers class-name checks for it and
 * its base class.
 */
#include "Orvix/Shell/OrvixMainViewController.h"

namespace orvix {

OrvixMainViewController::Ref OrvixMainViewController::create() { return Ref(new OrvixMainViewController); }

bool OrvixMainViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixMainViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
