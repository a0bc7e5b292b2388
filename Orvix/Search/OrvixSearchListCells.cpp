/*
 * Builds one row of a choice list in a single pass, styling a fresh cell's label, background and
 * image from the brand settings and the enabled flag; it keeps no state, so the returned cell
 * belongs to the caller.
 */
#include "Orvix/Search/OrvixSearchListCells.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace orvix {

std::shared_ptr<ui::TableViewCell> makeSearchChoiceCell(const std::string& reuseIdentifier, const std::string& text,
                                                        bool enabled) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, reuseIdentifier);
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(ui::Font::fontWithName("brand", 16));
    // Without a brand colour the label keeps its own.
    if (auto colour = BrandingStyle::getTableCellTextColor()) cell->textLabel()->setTextColor(*colour);
    BrandingStyle::applyCellBackgroundStyle(*cell);
    // If the image can't be found, the row still appears, with no mark.
    if (auto image = ui::Image::imageNamed(enabled ? "Checked" : "Unchecked"))
        cell->imageView()->setImage(image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate));
    return cell;
}

}  // namespace orvix
