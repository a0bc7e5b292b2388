/*
 * Supplies the looks of the menu grid: the sizes of its items, headers and footers, the cell with
 * an icon above a title, the header with a title and the footer with a thin line. Each create
 * function adds the subviews without frames, and layoutSubviews places them from the current
 * bounds, so a view that changes size is laid out afresh. Texts and icons are not set here.
 */
#include "Menu/OrvixMenuCollectionViews.h"

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

constexpr double kIconSize = 40;
constexpr double kTitleHeight = 24;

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
    cell->_menuIcon = icon;
    auto title = ui::Label::create();
    title->setFont(ui::Font::systemFont(11));
    title->setTextColor(ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    cell->contentView()->addSubview(title);
    cell->_titleLabel = title;
    // The border is there from the start but clear, so a colour alone is enough to make it show.
    cell->layer()->setBorderWidth(1.0);
    cell->layer()->setBorderColor(ui::Color::clear());
    return cell;
}

// In a 75 by 75 cell the icon is at x (75 - 40) / 2 = 17.5 and reaches from y 6 to 46; the title
// starts at 75 - 24 - 2 = 49 and is 71 wide, so the two stay 3 apart. A cell lower than 72 would
// make them overlap.
void OrvixMenuCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    if (auto icon = menuIcon())
        icon->setFrame({(bounds.size.width - kIconSize) / 2, 6, kIconSize, kIconSize});
    if (auto title = titleLabel())
        title->setFrame({2, bounds.size.height - kTitleHeight - 2, bounds.size.width - 4, kTitleHeight});
}

// Answers for its own name, then asks the base class, so the names of the ancestors match too.
bool OrvixMenuCollectionViewCell::isKindOfClassNamed(std::string_view name) const {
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

// The title keeps 10 free on either side: a header 60 wide leaves it 40.
void OrvixMenuHeaderCollectionReusableView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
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

// Places the line at half height with 10 free on either side: a 60 by 30 footer has it at y 15, 40
// wide and 1 high.
void OrvixMenuFooterCollectionReusableView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    if (auto separator = separatorView())
        separator->setFrame({10, bounds().size.height / 2, bounds().size.width - 20, 1});
}

bool OrvixMenuFooterCollectionReusableView::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixMenuFooterCollectionReusableView" || ui::CollectionReusableView::isKindOfClassNamed(name);
}
