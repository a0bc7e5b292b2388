#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"

#include <algorithm>

#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

namespace orvix {

namespace {

constexpr double kMargin = 10;
constexpr double kLineHeight = 22;
constexpr double kMarkWidth = 16;

}  // namespace

std::shared_ptr<OrvixStudyContentTableViewCell> OrvixStudyContentTableViewCell::create(const std::string& reuseIdentifier) {
    auto cell = std::shared_ptr<OrvixStudyContentTableViewCell>(new OrvixStudyContentTableViewCell());
    cell->initCell(ui::TableViewCellStyle::Default, reuseIdentifier);
    auto& content = *cell->contentView();
    cell->_dateLabel = addBrowserCellLabel(content, "dateLabel", 12);
    cell->_institutionlabel = addBrowserCellLabel(content, "institutionlabel", 12);
    cell->_descriptionLabel = addBrowserCellLabel(content, "descriptionLabel", 14);
    cell->_modalityLabel = addBrowserCellLabel(content, "modalityLabel", 12);
    cell->_imagesLabel = addBrowserCellLabel(content, "imagesLabel", 12);
    cell->_modalityLabel->setTextAlignment(ui::TextAlignment::Right);
    cell->_imagesLabel->setTextAlignment(ui::TextAlignment::Right);
    cell->_thumbnailView = ui::ImageView::create();
    cell->_thumbnailView->setIdentifier("thumbnailView");
    cell->_thumbnailView->setContentMode(ui::ContentMode::ScaleAspectFit);
    content.addSubview(cell->_thumbnailView);
    cell->_koReferenceView = ui::ImageView::create();
    cell->_koReferenceView->setIdentifier("koReferenceView");
    content.addSubview(cell->_koReferenceView);
    cell->_thumbnailViewWidthConstraint =
        ui::LayoutConstraint::create(cell->_thumbnailView, ui::LayoutAttribute::Width, kThumbnailWidth);
    return cell;
}

void OrvixStudyContentTableViewCell::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    _thumbnailView->setImage(nullptr);
    _koReferenceView->setImage(nullptr);
}

void OrvixStudyContentTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    const double thumbnail = std::max(0.0, _thumbnailViewWidthConstraint->constant());
    _thumbnailView->setFrame({b.x() + kMargin, b.midY() - thumbnail / 2, thumbnail, thumbnail});
    _koReferenceView->setFrame({b.x() + 2, b.y() + 4, kMarkWidth, kMarkWidth});
    const double left = b.x() + kMargin + thumbnail + (thumbnail > 0 ? kMargin : kMarkWidth);
    const double width = std::max(0.0, b.maxX() - kMargin - left);
    const double top = b.y() + (b.height() - 3 * kLineHeight) / 2;
    _descriptionLabel->setFrame({left, top, width * 0.75, kLineHeight});
    _modalityLabel->setFrame({left + width * 0.75, top, width * 0.25, kLineHeight});
    _dateLabel->setFrame({left, top + kLineHeight, width * 0.75, kLineHeight});
    _imagesLabel->setFrame({left + width * 0.75, top + kLineHeight, width * 0.25, kLineHeight});
    _institutionlabel->setFrame({left, top + 2 * kLineHeight, width, kLineHeight});
}

bool OrvixStudyContentTableViewCell::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixStudyContentTableViewCell" || ui::TableViewCell::isKindOfClassNamed(name);
}

StudyContentScreenViews makeStudyContentScreenViews(const std::string& rootIdentifier) {
    constexpr double kBarHeight = 44;
    StudyContentScreenViews views;
    views.root = ui::View::create({0, 0, 400, 600});
    views.root->setIdentifier(rootIdentifier);
    views.bar = ui::NavigationBar::create({0, 0, 400, kBarHeight});
    views.bar->setIdentifier("navigationBar");
    views.bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    views.bar->setItems({ui::NavigationItem::create()}, false);
    views.table = ui::TableView::create({0, kBarHeight, 400, 600 - kBarHeight}, ui::TableViewStyle::Plain);
    views.table->setIdentifier("tableView");
    views.table->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    views.root->addSubview(views.table);
    views.root->addSubview(views.bar);
    return views;
}

void configureStudyContentTable(ui::TableView& table, const std::shared_ptr<ui::TableViewDataSource>& dataSource,
                                const std::shared_ptr<ui::TableViewDelegate>& delegate, double rowHeight) {
    table.registerCellFactory(OrvixStudyContentTableViewCellIdentifier, [](const std::string& identifier) {
        return std::static_pointer_cast<ui::TableViewCell>(OrvixStudyContentTableViewCell::create(identifier));
    });
    table.setDataSource(dataSource);
    table.setDelegate(delegate);
    table.setAllowsMultipleSelection(true);
    table.setRowHeight(rowHeight);
}

std::shared_ptr<ui::Label> addBrowserCellLabel(ui::View& parent, const char* identifier, double size) {
    auto label = ui::Label::create();
    label->setIdentifier(identifier);
    label->setFont(ui::Font::fontWithName("brand", size));
    parent.addSubview(label);
    return label;
}

}  // namespace orvix
