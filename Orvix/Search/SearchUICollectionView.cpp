/*
 * Creates the collection view with a flow layout whose minimum gaps between lines and between
 * items are zero, and answers class-name checks for itself before passing other names to its base
 * class.
 */
#include "Orvix/Search/SearchUICollectionView.h"

namespace orvix {

std::shared_ptr<SearchUICollectionView> SearchUICollectionView::create(const ui::Rect& frame) {
    auto view = std::shared_ptr<SearchUICollectionView>(new SearchUICollectionView);
    ui::CollectionViewFlowLayout layout;
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    view->initCollectionView(frame, layout);
    return view;
}

bool SearchUICollectionView::isKindOfClassNamed(std::string_view name) const {
    return name == "SearchUICollectionView" || ui::CollectionView::isKindOfClassNamed(name);
}

}  // namespace orvix
