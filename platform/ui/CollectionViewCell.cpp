/*
 * Builds header, footer and cell views, and resets a cell's state before it is shown again. A cell
 * gets its content view in initCell, so subclass creation must go through it.
 */
#include "platform/ui/CollectionViewCell.h"

namespace ui {

std::shared_ptr<CollectionReusableView> CollectionReusableView::create(const Rect& frame) {
    auto view = std::shared_ptr<CollectionReusableView>(new CollectionReusableView);
    view->initWithFrame(frame);
    return view;
}

bool CollectionReusableView::isKindOfClassNamed(std::string_view name) const {
    return name == "CollectionReusableView" || View::isKindOfClassNamed(name);
}

std::shared_ptr<CollectionViewCell> CollectionViewCell::create(const Rect& frame) {
    auto cell = std::shared_ptr<CollectionViewCell>(new CollectionViewCell);
    cell->initCell(frame);
    return cell;
}

void CollectionViewCell::initCell(const Rect& frame) {
    initWithFrame(frame);
    // Made from the bounds, so the frame has to be set first; the flexible mask then keeps it at
    // the cell's size.
    _contentView = View::create(bounds());
    _contentView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(_contentView);
}

void CollectionViewCell::prepareForReuse() {
    // Writes the fields directly, so setter overrides in subclasses do not run here.
    _selected = false;
    _highlighted = false;
}

bool CollectionViewCell::isKindOfClassNamed(std::string_view name) const {
    return name == "CollectionViewCell" || CollectionReusableView::isKindOfClassNamed(name);
}

}  // namespace ui
