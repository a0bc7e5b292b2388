/*
 * Shows a menu tree as a sectioned grid of tiles and reports the chosen one. The tree is first
 * flattened into a fixed set of sections, and the collection view then asks for counts, cells,
 * headings and sizes, all answered from those sections. A tap goes to the delegate before the
 * panel touches its own state, since the delegate may load other items or drop the panel. New
 * items reach a view that is already loaded only through reloadData.
 */
#include "Orvix/Menu/TovMenuCollectionViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orvix {

namespace {

constexpr double kHeaderHeight = 30;
constexpr double kDisabledTitleAlpha = 0.35;
constexpr double kFooterHeight = 5;

}  // namespace

std::shared_ptr<TovMenuCollectionViewController> TovMenuCollectionViewController::create(
    const OrvixMenuCollectionViewLayout& layout, const std::vector<TovMenuModel::Ref>& menuItems) {
    auto controller = std::shared_ptr<TovMenuCollectionViewController>(new TovMenuCollectionViewController());
    // The layout and the items are stored before any view exists; loadView later hands the layout
    // to the collection view.
    controller->_layout = layout;
    controller->updateMenuItems(menuItems);
    return controller;
}

void TovMenuCollectionViewController::updateMenuItems(const std::vector<TovMenuModel::Ref>& menuItems) {
    // Starting again from empty sections makes each call replace the earlier items instead of
    // adding to them.
    _menuItems.assign(kSectionCount, {});
    for (const auto& item : menuItems) {
        if (!item) continue;
        if (item->childMenus().empty()) {
            addMenuItem(item);
        } else {
            // A parent with children gives no tile of its own; its children take its place, each
            // by its own group and not the parent's. Only one level is opened, so children of a
            // child are not shown.
            for (const auto& child : item->childMenus()) addMenuItem(child);
        }
    }
}

void TovMenuCollectionViewController::addMenuItem(const TovMenuModel::Ref& item) {
    // The range is tested while the group is still signed, because a negative one cast to size_t
    // would become a huge index. Children arrive here unchecked, hence the null test.
    if (!item || item->group() < 0 || item->group() >= kSectionCount) return;
    _menuItems[static_cast<std::size_t>(item->group())].push_back(item);
}

void TovMenuCollectionViewController::loadView() {
    // The frame is only a starting size, as the mask below lets the view grow with its parent. At
    // 368 points a row holds at most four tiles of 75 (300 points); a fifth would need 375.
    auto view = ui::CollectionView::create({0, 0, 368, 500}, _layout);
    view->setIndicatorStyle(ui::ScrollViewIndicatorStyle::White);
    // Opaque: what lies under the menu (the picture, its overlay's text) would show through its empty places.
    view->setBackgroundColor(ui::Color::white(0.1));
    view->registerCellFactory(OrvixMenuCollectionViewCellIdentifier, [] { return OrvixMenuCollectionViewCell::create(); });
    view->registerSupplementaryViewFactory(ui::CollectionElementKindSectionHeader,
                                           OrvixMenuHeaderCollectionReusableViewIdentifier,
                                           [] { return OrvixMenuHeaderCollectionReusableView::create(); });
    view->registerSupplementaryViewFactory(ui::CollectionElementKindSectionFooter,
                                           OrvixMenuFooterCollectionReusableViewIdentifier,
                                           [] { return OrvixMenuFooterCollectionReusableView::create(); });
    // shared_from_this needs a shared owner, which create provides, so the view must not be loaded
    // from the constructor.
    auto self = std::static_pointer_cast<TovMenuCollectionViewController>(shared_from_this());
    view->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    view->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self));
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setView(view);
}

std::shared_ptr<ui::CollectionView> TovMenuCollectionViewController::collectionView() {
    return std::static_pointer_cast<ui::CollectionView>(view());
}

void TovMenuCollectionViewController::reloadData() {
    // Asking for the collection view would load it, so a panel not yet on show is left alone; it
    // reads the current items when its view is loaded.
    if (isViewLoaded()) collectionView()->reloadData();
}

// The pointer leads into the section's own vector and is good only until the items change. A
// caller that lets other code run in between must copy the reference first.
const TovMenuModel::Ref* TovMenuCollectionViewController::itemAt(const ui::IndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(_menuItems.size())) return nullptr;
    const auto& section = _menuItems[static_cast<std::size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(section.size())) return nullptr;
    return &section[static_cast<std::size_t>(indexPath.row)];
}

long TovMenuCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&, long section) {
    if (section < 0 || section >= static_cast<long>(_menuItems.size())) return 0;
    return static_cast<long>(_menuItems[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<ui::CollectionViewCell> TovMenuCollectionViewController::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<OrvixMenuCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(OrvixMenuCollectionViewCellIdentifier, indexPath));
    const auto* found = itemAt(indexPath);
    // A path that matches no item still has to give a cell, so the dequeued one is returned as it
    // is.
    if (!found) return cell;
    const auto& item = *found;
    cell->titleLabel()->setText(item->title());
    // The title's face follows its length.
    cell->setNeedsLayout();
    auto icon = cell->menuIcon();
    // An item without an image name gets the "Menu" picture. A name that finds no image clears the
    // icon, so a reused cell does not keep its former picture.
    auto image = ui::Image::imageNamed(item->imageName().value_or("Menu"));
    // Template rendering drops the picture's own colours, which lets the tint set below show
    // whether the tile is enabled.
    icon->setImage(image ? image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate) : nullptr);
    cell->layer()->setBorderWidth(1.0);
    // Both cases set a colour, since a reused cell may still carry the border of a selected tile.
    cell->layer()->setBorderColor(item->selected() ? ui::Color::white(2.0 / 3.0) : ui::Color::clear());
    cell->setUserInteractionEnabled(item->enabled());
    // A tile that takes no touch says so in its title as well as its icon (cells are reused: both ways).
    cell->titleLabel()->setAlpha(item->enabled() ? 1.0 : kDisabledTitleAlpha);
    if (item->enabled())
        BrandingStyle::applyBrandTint(*icon);
    else
        icon->setTintColor(BrandingStyle::getTableHeaderFooterBGColor());
    return cell;
}

std::shared_ptr<ui::CollectionReusableView> TovMenuCollectionViewController::collectionViewViewForSupplementaryElementOfKind(
    ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) {
    if (kind == ui::CollectionElementKindSectionHeader) {
        auto header = std::static_pointer_cast<OrvixMenuHeaderCollectionReusableView>(
            collectionView.dequeueReusableSupplementaryViewOfKind(kind, OrvixMenuHeaderCollectionReusableViewIdentifier,
                                                                  indexPath));
        const auto& section = _menuItems[static_cast<std::size_t>(indexPath.section)];
        // Items are filed by group, so the first one can name the heading for its whole section.
        header->titleLabel()->setText(section.empty() ? std::string()
                                                      : section.front()->stringNameForGroup(section.front()->group()));
        return header;
    }
    // Each kind other than the section header is answered with a footer.
    return collectionView.dequeueReusableSupplementaryViewOfKind(kind, OrvixMenuFooterCollectionReusableViewIdentifier,
                                                                 indexPath);
}

std::optional<ui::Size> TovMenuCollectionViewController::collectionViewReferenceSizeForHeaderInSection(
    ui::CollectionView& collectionView, long section) {
    // A zero size removes the heading of an empty section; otherwise the heading spans the panel,
    // in place of the layout's 60 points.
    if (collectionViewNumberOfItemsInSection(collectionView, section) == 0) return ui::Size{0, 0};
    return ui::Size{collectionView.bounds().size.width, kHeaderHeight};
}

std::optional<ui::Size> TovMenuCollectionViewController::collectionViewReferenceSizeForFooterInSection(
    ui::CollectionView& collectionView, long section) {
    if (collectionViewNumberOfItemsInSection(collectionView, section) == 0) return ui::Size{0, 0};
    return ui::Size{collectionView.bounds().size.width, kFooterHeight};
}

void TovMenuCollectionViewController::collectionViewDidSelectItemAtIndexPath(ui::CollectionView&,
                                                                            const ui::IndexPath& indexPath) {
    // The delegate may replace this panel while it handles the choice.
    auto keepAlive = shared_from_this();
    const auto* found = itemAt(indexPath);
    // This copy keeps the item alive and comparable even if the delegate reloads the sections. It
    // is null when the path matches nothing, and the delegate is still told.
    const TovMenuModel::Ref item = found ? *found : nullptr;
    if (auto delegate = _delegate.lock()) delegate->didSelectMenuItem(item, *this);
    if (item && item->tag() == TovMenuTagPresets) {
        // The delegate may have loaded other items; mark only in the section the choice was made in, if it is
        // still there.
        if (const auto* still = itemAt(indexPath); still && *still == item) {
            // Clearing the whole section before marking the choice leaves one selected preset at
            // most.
            for (const auto& other : _menuItems[static_cast<std::size_t>(indexPath.section)]) other->setSelected(false);
            item->setSelected(true);
        }
    }
    // Runs after each choice, not just presets, so that changes the delegate made to the items are
    // drawn as well.
    reloadData();
}

bool TovMenuCollectionViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "TovMenuCollectionViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
