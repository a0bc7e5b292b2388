#pragma once
// One panel of the viewer's menu: the tiles of a menu tree in three sections (view, tools, other), each non-empty
// section under its heading and over a separator. A chosen tile is reported to the delegate first; a chosen preset
// then becomes the section's selected tile, and the panel reloads. The delegate may replace or forget this panel
// while it handles the choice: the panel keeps itself alive until its own handling is over.
//
// The delegate is held weakly. Main thread only.
#include <memory>
#include <vector>

#include "Orvix/Menu/OrvixMenuCollectionViews.h"
#include "Orvix/Menu/TovMenuModel.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"

namespace orvix {

class TovMenuCollectionViewController;

class TovMenuCollectionViewControllerDelegate {
public:
    virtual ~TovMenuCollectionViewControllerDelegate() = default;
    virtual void didSelectMenuItem(const TovMenuModel::Ref& menuItem, TovMenuCollectionViewController& sender) = 0;
};

class TovMenuCollectionViewController : public ui::ViewController,
                                        public ui::CollectionViewDataSource,
                                        public ui::CollectionViewDelegateFlowLayout {
public:
    using Sections = std::vector<std::vector<TovMenuModel::Ref>>;
    static constexpr long kSectionCount = 3;

    // initWithCollectionViewLayout:menuItems:
    static std::shared_ptr<TovMenuCollectionViewController> create(const OrvixMenuCollectionViewLayout& layout,
                                                                   const std::vector<TovMenuModel::Ref>& menuItems);

    // Three empty sections, then for each top-level item its children when it has any, else the item itself, each
    // into the section of its group; items of group 3 or more are dropped.
    void updateMenuItems(const std::vector<TovMenuModel::Ref>& menuItems);
    void addMenuItem(const TovMenuModel::Ref& item);
    // The panel's collection view (loads the view).
    std::shared_ptr<ui::CollectionView> collectionView();
    void reloadData();

    std::shared_ptr<TovMenuCollectionViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<TovMenuCollectionViewControllerDelegate>& delegate) { _delegate = delegate; }
    const Sections& menuItems() const { return _menuItems; }

    void loadView() override;

    // Data source and flow-layout delegate.
    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return kSectionCount; }
    long collectionViewNumberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                 const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> collectionViewReferenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                                          long section) override;
    std::optional<ui::Size> collectionViewReferenceSizeForFooterInSection(ui::CollectionView& collectionView,
                                                                          long section) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                const ui::IndexPath& indexPath) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    TovMenuCollectionViewController() = default;
    const TovMenuModel::Ref* itemAt(const ui::IndexPath& indexPath) const;

    std::weak_ptr<TovMenuCollectionViewControllerDelegate> _delegate;
    Sections _menuItems;
    OrvixMenuCollectionViewLayout _layout;
};

}  // namespace orvix
