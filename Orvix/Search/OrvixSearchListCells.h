#pragma once
// The rows of the modality and archive selection tables: a new default-style cell with the item's text in the
// brand's regular face at 16 points in the brand's cell text colour, the brand's cell background, and the "Checked"
// or "Unchecked" image drawn as a template so that it takes the tint.
#include <memory>
#include <string>

namespace ui {
class TableViewCell;
}

namespace orvix {

std::shared_ptr<ui::TableViewCell> makeSearchChoiceCell(const std::string& reuseIdentifier, const std::string& text,
                                                        bool enabled);

}  // namespace orvix
