/*
 * Gives a display mode a printable form made from its size.
 */
#include "platform/graphics/ScreenMode.h"

namespace ui {

std::string toString(const ScreenMode& mode) { return "<ScreenMode: " + toString(mode.size) + ">"; }

}  // namespace ui
