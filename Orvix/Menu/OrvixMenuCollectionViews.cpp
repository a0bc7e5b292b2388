/*
 * Builds the menu panel's tile, section header and section footer, and gives the flow layout its
 * default sizes. Each view comes from a create function that adds its subviews once and keeps only
 * weak references to them. Frames are worked out in layoutSubviews from the current bounds, so a
 * view follows whatever size it is given. The tile also picks its title's face during layout, by
 * measuring the text at smaller and smaller sizes, so a change of text calls for a new layout
 * pass.
 */
#include "Orvix/Menu/OrvixMenuCollectionViews.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/graphics/TextLayout.h"

namespace orvix {

namespace {

constexpr double kIconSize = 36;
constexpr double kIconTop = 5;
// Two lines of the title's face, under the icon.
constexpr double kTitleHeight = 30;
constexpr double kTitleFontSize = 11;
// The title's room keeps clear of the tile's sides: a line that fills the tile to its edges reads as wider than it.
constexpr double kTitleInset = 5;
constexpr double kSmallestTitleFontSize = 8;

// Whether the title reads whole in the rectangle at that face: no word broken inside, at most two lines, nothing
// cut off.
bool titleFits(const std::string& text, const ui::Font& font, double width, double height) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        // A run of spaces gives an empty word, which is skipped. "Slab Thickness" is measured as
        // characters 0 to 4 and 5 to 14, end excluded. Each word is held against the full width on
        // its own, because the wrapped layout below could break a long word in two and still
        // report two lines.
        if (end > start) {
            ui::TextLayout word(std::string_view(text).substr(start, end - start), font);
            if (word.size().width > width) return false;
        }
        start = end + 1;
    }
    ui::TextLayout lines(text, font);
    lines.setWidth(width);
    lines.setMaximumNumberOfLines(2);
    return !lines.isTruncated() && lines.lineCount() <= 2 && lines.size().height <= height;
}

// The tile's own face where the title fits, else the largest smaller one that does (down to the smallest).
ui::Font titleFont(const std::string& text, double width, double height) {
    // Tries 11, 10 and 9 points in turn. The smallest size, 8, is returned without being measured,
    // so there is a face even for a title that fits at none of them.
    for (double size = kTitleFontSize; size > kSmallestTitleFontSize; size -= 1)
        if (titleFits(text, ui::Font::systemFont(size), width, height)) return ui::Font::systemFont(size);
    return ui::Font::systemFont(kSmallestTitleFontSize);
}

}  // namespace

OrvixMenuCollectionViewLayout::OrvixMenuCollectionViewLayout() {
    itemSize = {75, 75};
    headerReferenceSize = {60, 30};
    footerReferenceSize = {60, 30};
}

std::shared_ptr<OrvixMenuCollectionViewCell> OrvixMenuCollectionViewCell::create(const ui::Rect& frame) {
    auto cell = std::shared_ptr<OrvixMenuCollectionViewCell>(new OrvixMenuCollectionViewCell());
    cell->initCell(frame);
    auto icon = ui::ImageView::create();
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    cell->contentView()->addSubview(icon);
    // The cell's reference is weak, so the icon lives only as long as the content view holds it as
    // a subview.
    cell->_menuIcon = icon;
    auto title = ui::Label::create();
    title->setFont(ui::Font::systemFont(kTitleFontSize));
    title->setTextColor(ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setNumberOfLines(2);
    cell->contentView()->addSubview(title);
    cell->_titleLabel = title;
    // The border has its width from the start and is merely clear, so marking a tile as selected
    // is a change of colour.
    cell->layer()->setBorderWidth(1.0);
    cell->layer()->setBorderColor(ui::Color::clear());
    return cell;
}

void OrvixMenuCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // In a 75 point wide tile the icon starts at x = (75 - 36) / 2 = 19.5 and ends at y = 5 + 36 =
    // 41.
    if (auto icon = menuIcon())
        icon->setFrame({(bounds.size.width - kIconSize) / 2, kIconTop, kIconSize, kIconSize});
    if (auto title = titleLabel()) {
        // In a 75 x 75 tile the title starts at y = 75 - 30 - 2 = 43, two points below the icon,
        // and is 75 - 10 = 65 points wide.
        title->setFrame({kTitleInset, bounds.size.height - kTitleHeight - 2, bounds.size.width - 2 * kTitleInset,
                         kTitleHeight});
        // The frame is set first because the face is fitted to the width that results from it.
        title->setFont(titleFont(title->text(), title->bounds().size.width, kTitleHeight));
    }
}

bool OrvixMenuCollectionViewCell::isKindOfClassNamed(std::string_view name) const {
    // A name that is not this class's own is passed on to the base class, so a tile also answers
    // to the names its base accepts.
    return name == "OrvixMenuCollectionViewCell" || ui::CollectionViewCell::isKindOfClassNamed(name);
}

std::shared_ptr<OrvixMenuHeaderCollectionReusableView> OrvixMenuHeaderCollectionReusableView::create(
    const ui::Rect& frame) {
    auto view = std::shared_ptr<OrvixMenuHeaderCollectionReusableView>(new OrvixMenuHeaderCollectionReusableView());
    view->initWithFrame(frame);
    auto title = ui::Label::create();
    title->setFont(ui::Font::boldSystemFont(14));
    title->setTextColor(ui::Color::whiteColor());
    view->addSubview(title);
    view->_titleLabel = title;
    return view;
}

void OrvixMenuHeaderCollectionReusableView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    // Ten points stay free on each side: a 320 point header leaves 300 for its heading.
    if (auto title = titleLabel()) title->setFrame({10, 0, bounds().size.width - 20, bounds().size.height});
}

bool OrvixMenuHeaderCollectionReusableView::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixMenuHeaderCollectionReusableView" || ui::CollectionReusableView::isKindOfClassNamed(name);
}

std::shared_ptr<OrvixMenuFooterCollectionReusableView> OrvixMenuFooterCollectionReusableView::create(
    const ui::Rect& frame) {
    auto view = std::shared_ptr<OrvixMenuFooterCollectionReusableView>(new OrvixMenuFooterCollectionReusableView());
    view->initWithFrame(frame);
    auto separator = ui::View::create();
    separator->setBackgroundColor(ui::Color::white(0.6));
    view->addSubview(separator);
    view->_separatorView = separator;
    return view;
}

void OrvixMenuFooterCollectionReusableView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    // The line has the same side margins as the heading. In a footer 5 points high it sits at y =
    // 2.5.
    if (auto separator = separatorView())
        separator->setFrame({10, bounds().size.height / 2, bounds().size.width - 20, 1});
}

bool OrvixMenuFooterCollectionReusableView::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixMenuFooterCollectionReusableView" || ui::CollectionReusableView::isKindOfClassNamed(name);
}

}  // namespace orvix
