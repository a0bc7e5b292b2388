#pragma once

namespace orvix {
// The UITableViewCell (TovAppearance) category, the rules for table cells: the cell background. The appearance rules
// are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UITableViewCellTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
