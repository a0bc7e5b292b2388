/*
 * Builds the table cell for one choice of a search list, in the branding's font and colours, with
 * an image that shows whether the choice is on.
 */
#include "Search/OrvixSearchListCells.h"

#include "Appearance/BrandingStyle.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

std::shared_ptr<ui::TableViewCell> makeSearchChoiceCell(const std::string& reuseIdentifier, const std::string& text,
                                                        bool enabled) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, reuseIdentifier);
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(ui::Font::fontWithName("brand", 16));
    if (auto colour = BrandingStyle::getTableCellTextColor()) cell->textLabel()->setTextColor(*colour);
    BrandingStyle::applyCellBackgroundStyle(*cell);
    // A template image is drawn in the view's tint colour. If the named image can't be loaded, the
    // cell goes out without one.
    if (auto image = ui::Image::imageNamed(enabled ? "Checked" : "Unchecked"))
        cell->imageView()->setImage(image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate));
    return cell;
}
