#pragma once
// The UITableViewHeaderFooterView (TovAppearance) category, the rules for section headers and footers of tables: their
// content view takes the header-footer background. The category's setContentViewBackgroundColor is the operation the
// appearance rule calls (registered by class name). Set once, at program entry (TovAppearance::applyBrandStyle). Main
// thread only.
#include "platform/graphics/Color.h"

namespace ui {
class TableViewHeaderFooterView;
}

namespace orvix {

struct UITableViewHeaderFooterViewTovAppearance {
    static void applyStyling();
};

// Sets the background colour of the view's content view.
void setContentViewBackgroundColor(ui::TableViewHeaderFooterView& view, const ui::Color& color);

}  // namespace orvix
