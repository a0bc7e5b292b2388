#pragma once
// A collection of items in sections, laid out by a vertical flow layout: a section is its header, its items in
// rows (left to right, a new row when the next item does not fit the width less the section's insets; a row is
// as tall as its tallest item), then its footer; sections follow each other down. Item sizes, header and footer
// heights, insets and spacings come from the delegate when it gives them, else from the layout's own values.
// The content size is the whole of it, as wide as the view.
//
// Cells and supplementary views (headers "CollectionElementKindSectionHeader", footers
// "CollectionElementKindSectionFooter") are made by factories registered under a reuse identifier and handed out
// again after prepareForReuse once they leave the visible rectangle or the collection reloads. The collection
// keeps its own copy of the counts: reloadData asks for everything again in the next layout pass (cell queries
// run that layout first).
//
// A tap on a cell selects its item (when selection is allowed and the cell takes touches) and tells the delegate. scrollToItemAtIndexPath
// scrolls the item's rectangle into view; subclasses may refuse it.
//
// Main thread only. The data source and the delegate are held weakly.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class CollectionView;

inline constexpr const char* CollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* CollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

enum class CollectionViewScrollPosition : long { None = 0, Top = 1, CenteredVertically = 2, Bottom = 4 };

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual long collectionViewNumberOfItemsInSection(CollectionView& collectionView, long section) = 0;
    virtual std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& collectionView,
                                                                                     const IndexPath& indexPath) = 0;
    // A header or footer (kind) of the section; none by default.
    virtual std::shared_ptr<CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        CollectionView&, const std::string& /*kind*/, const IndexPath&) {
        return nullptr;
    }
};

// The delegate, with the flow layout's questions. Each answer is optional: nullopt keeps the layout's value.
class CollectionViewDelegateFlowLayout {
public:
    virtual ~CollectionViewDelegateFlowLayout() = default;
    virtual std::optional<Size> collectionViewSizeForItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<Size> collectionViewReferenceSizeForHeaderInSection(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<Size> collectionViewReferenceSizeForFooterInSection(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<EdgeInsets> collectionViewInsetForSectionAtIndex(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<double> collectionViewMinimumLineSpacingForSectionAtIndex(CollectionView&, long) {
        return std::nullopt;
    }
    virtual std::optional<double> collectionViewMinimumInteritemSpacingForSectionAtIndex(CollectionView&, long) {
        return std::nullopt;
    }
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
};

// The layout's own values.
struct CollectionViewFlowLayout {
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    Size headerReferenceSize;
    Size footerReferenceSize;
    EdgeInsets sectionInset;
};

class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    static std::shared_ptr<CollectionView> create(const Rect& frame = {}, CollectionViewFlowLayout layout = {});

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDelegateFlowLayout> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<CollectionViewDelegateFlowLayout> delegate);
    const CollectionViewFlowLayout& collectionViewLayout() const { return _layout; }
    void setCollectionViewLayout(CollectionViewFlowLayout layout);

    void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
    void registerSupplementaryViewFactory(const std::string& kind, const std::string& reuseIdentifier,
                                          SupplementaryFactory factory);
    // A waiting cell of that identifier, else a new one from its factory. An identifier nobody registered raises
    // NSInternalInconsistencyException, as on the platform.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier,
                                                                              const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                  const std::string& reuseIdentifier,
                                                                                  const IndexPath& indexPath);

    void reloadData();
    long numberOfSections();
    long numberOfItemsInSection(long section);
    // The item's rectangle in content coordinates (empty outside the counts).
    Rect frameForItemAtIndexPath(const IndexPath& indexPath);
    // The cell on screen for the item, or nullptr.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind, long section);

    virtual void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

    bool allowsSelection() const { return _allowsSelection; }
    void setAllowsSelection(bool allows) { _allowsSelection = allows; }
    std::vector<IndexPath> indexPathsForSelectedItems() const { return _selected; }

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    CollectionView() = default;
    void initCollectionView(const Rect& frame, CollectionViewFlowLayout layout);
    void didScroll() override { setNeedsLayout(); }

private:
    struct SectionLayout {
        Rect header, footer;
        std::vector<Rect> items;
    };
    void prepareLayout();
    void dropVisibleViews();
    void enqueueCell(const std::shared_ptr<CollectionViewCell>& cell);

    std::weak_ptr<CollectionViewDataSource> _dataSource;
    std::weak_ptr<CollectionViewDelegateFlowLayout> _delegate;
    CollectionViewFlowLayout _layout;
    std::map<std::string, CellFactory> _cellFactories;
    std::map<std::string, SupplementaryFactory> _supplementaryFactories;  // by kind + "/" + identifier
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> _reusableCells;
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> _reusableSupplementary;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> _visible;
    std::map<std::pair<std::string, long>, std::shared_ptr<CollectionReusableView>> _visibleSupplementary;
    std::vector<SectionLayout> _sections;
    bool _prepared = false;
    double _preparedWidth = -1;
    bool _allowsSelection = true;
    std::vector<IndexPath> _selected;
    std::optional<IndexPath> _tapCandidate;
};

}  // namespace ui
