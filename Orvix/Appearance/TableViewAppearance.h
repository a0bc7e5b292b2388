#pragma once

namespace orvix {
// The UITableView (TovAppearance) category, the rules for tables: the brand tint, the view background, the brand's
// separators. The appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UITableViewTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
