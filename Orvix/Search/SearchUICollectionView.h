#pragma once
// The collection view of the configurable search fields: it ignores every request to scroll to an item, so the
// fields never move when one of them starts editing. Main thread only.
#include <memory>

#include "platform/ui/CollectionView.h"

namespace orvix {

class SearchUICollectionView : public ui::CollectionView {
public:
    static std::shared_ptr<SearchUICollectionView> create(const ui::Rect& frame = {});
    void scrollToItemAtIndexPath(const ui::IndexPath&, ui::CollectionViewScrollPosition, bool) override {}
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    SearchUICollectionView() = default;
};

}  // namespace orvix
