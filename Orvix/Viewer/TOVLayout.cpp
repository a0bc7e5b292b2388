/*
 * Makes empty layouts and prints one as text, its views in the order they were added.
 */
#include "Orvix/Viewer/TOVLayout.h"

namespace orvix {

using namespace zentile;

TOVLayout::Ref TOVLayout::create() { return Ref(new TOVLayout()); }

std::string TOVLayout::description() const {
    std::string text = "<TOVLayout";
    for (const auto& info : _viewsInLayout) text += " " + (info ? info->description() : std::string("(null)"));
    return text + ">";
}

}  // namespace orvix
