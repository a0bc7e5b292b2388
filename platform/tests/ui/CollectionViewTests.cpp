// The collection view's vertical flow layout, its cells and headers from the data source with reuse, taps that
// select (not on a cell that takes no touches), and a subclass that refuses to scroll.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/base/Exception.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Transaction.h"

namespace {

using namespace ui;

// Data source and delegate in one object, driven by sizes: the outer vector holds the sections,
// the inner ones the items. A test changes the content by assigning sizes and, if the view is
// already shown, calling reloadData.
class Items : public base::Object, public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
public:
    long numberOfSectionsInCollectionView(CollectionView&) override { return static_cast<long>(sizes.size()); }
    long collectionViewNumberOfItemsInSection(CollectionView&, long section) override {
        return static_cast<long>(sizes[static_cast<std::size_t>(section)].size());
    }
    std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& view,
                                                                             const IndexPath& ip) override {
        auto cell = view.dequeueReusableCellWithReuseIdentifier("Item", ip);
        // Encodes the index path so that a test can tell which item a reused cell now stands for:
        // section 1, row 0 gives 100. Tags are unique while a section has at most 100 items.
        cell->setTag(static_cast<int>(ip.section * 100 + ip.row));
        return cell;
    }
    std::shared_ptr<CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(CollectionView& view,
                                                                                           const std::string& kind,
                                                                                           const IndexPath& ip) override {
        return view.dequeueReusableSupplementaryViewOfKind(kind, "Header", ip);
    }
    std::optional<Size> collectionViewSizeForItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
        return sizes[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)];
    }
    std::optional<Size> collectionViewReferenceSizeForHeaderInSection(CollectionView&, long section) override {
        // Only section 1 has a header. The width of 0 does not matter, as a header in this
        // vertical layout spans the whole view.
        return section == 1 ? std::optional<Size>(Size{0, 30}) : std::nullopt;
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { selected.push_back(ip); }

    std::vector<std::vector<Size>> sizes;
    std::vector<IndexPath> selected;
};

// Stands for a subclass that takes over a public method to switch scrolling to items off.
class NoScrolling : public CollectionView {
public:
    static std::shared_ptr<NoScrolling> create(const Rect& frame) {
        auto view = std::shared_ptr<NoScrolling>(new NoScrolling);
        // Set-up is a second step after construction, so a subclass with its own create has to
        // call it before handing the view out.
        view->initCollectionView(frame, {});
        return view;
    }
    void scrollToItemAtIndexPath(const IndexPath&, CollectionViewScrollPosition, bool) override {}
};

class CollectionViewTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        window = keyWindow();
        items = std::make_shared<Items>();
    }
    // Registers the factories before the data source is set and the view shown, because dequeuing
    // an unregistered identifier throws. The final flush performs the pending layout, so cells
    // exist when this returns.
    std::shared_ptr<CollectionView> show(std::shared_ptr<CollectionView> view) {
        // Counts cells made for this view only, even when a test shows a second one.
        made = 0;
        view->registerCellFactory("Item", [this] {
            ++made;
            return CollectionViewCell::create();
        });
        view->registerSupplementaryViewFactory(CollectionElementKindSectionHeader, "Header",
                                               [] { return CollectionReusableView::create(); });
        view->setDataSource(items);
        view->setDelegate(items);
        window->addSubview(view);
        Transaction::flush();
        return view;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Items> items;
    int made = 0;
};

TEST_F(CollectionViewTest, FlowLayoutFillsRowsWrapsAndStacksSections) {
    CollectionViewFlowLayout layout;
    layout.minimumLineSpacing = 5;
    layout.minimumInteritemSpacing = 10;
    layout.sectionInset = {8, 20, 8, 20};
    // Insets of 20 leave x 20 to 355 for items. The first two take 20 to 120 and 130 to 230; the
    // third would run from 240 to 360 and so wraps. Its row starts at 8 + 60 + 5 = 73, below the
    // taller item, and ends at 113.
    items->sizes = {{{100, 40}, {100, 60}, {120, 40}}, {{335, 50}}};
    auto view = show(CollectionView::create({0, 0, 375, 667}, layout));
    // Section 0 ends at 113 + 8 = 121. Section 1 then places its header of 30, its top inset of 8
    // and its item at 159.
    const struct {
        IndexPath ip;
        Rect frame;
    } cases[] = {
        {{0, 0}, {20, 8, 100, 40}},
        {{0, 1}, {130, 8, 100, 60}},
        {{0, 2}, {20, 73, 120, 40}},   // 240 + 10 + 120 passes 355: a new row under the tallest
        {{1, 0}, {20, 121 + 30 + 8, 335, 50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view->frameForItemAtIndexPath(c.ip), c.frame) << toString(c.ip);
        auto cell = view->cellForItemAtIndexPath(c.ip);
        ASSERT_TRUE(cell) << toString(c.ip);
        EXPECT_EQ(cell->frame(), c.frame);
        EXPECT_EQ(cell->tag(), c.ip.section * 100 + c.ip.row);
    }
    EXPECT_EQ(view->contentSize(), (Size{375, 159 + 50 + 8}));
    auto header = view->supplementaryViewForElementKind(CollectionElementKindSectionHeader, 1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), (Rect{0, 121, 375, 30}));
    // The delegate returns no size for this section, so no header is made.
    EXPECT_FALSE(view->supplementaryViewForElementKind(CollectionElementKindSectionHeader, 0));
    // Item 1 covers x 130 to 230 and y 8 to 68. The next point lies right of the row's last item,
    // where there is nothing to hit.
    EXPECT_EQ(view->indexPathForItemAtPoint({140, 60}), (IndexPath{0, 1}));
    EXPECT_FALSE(view->indexPathForItemAtPoint({300, 20}));
}

TEST_F(CollectionViewTest, CellsAreReusedOnReloadAndOnlyVisibleOnesExist) {
    items->sizes = {std::vector<Size>(30, Size{375, 100})};
    auto view = show(CollectionView::create({0, 0, 375, 300}));
    // The default line spacing is 10, so rows are 110 apart and the fourth would start at 330,
    // outside the view.
    EXPECT_EQ(view->visibleCells().size(), 3u);  // 0, 110 and 220 start inside 300 points
    EXPECT_EQ(made, 3);
    view->reloadData();
    EXPECT_EQ(view->visibleCells().size(), 3u);
    EXPECT_EQ(made, 3);
    // Item 10 starts at 10 * 110 = 1100. Items 10 to 12 fill the view, and made stays at 3 because
    // the cells that left the screen serve them.
    view->setContentOffset({0, 1100});
    EXPECT_FALSE(view->cellForItemAtIndexPath({0, 0}));
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 10}));
    EXPECT_EQ(made, 3);
    // Shrinks the content while scrolled far past its new end; after the return to the top, just
    // the one remaining item may show.
    items->sizes = {{Size{375, 100}}};
    view->reloadData();
    view->setContentOffset({0, 0});
    EXPECT_EQ(view->visibleCells().size(), 1u);
    EXPECT_THROW(view->dequeueReusableCellWithReuseIdentifier("Nobody", {0, 0}), base::Exception);
}

TEST_F(CollectionViewTest, ATapSelectsAndADragDoesNot) {
    items->sizes = {{{375, 100}, {375, 100}}};
    auto view = show(CollectionView::create({0, 0, 375, 200}));
    TouchSimulator touches(window);
    // Item 0 covers y 0 to 100 and item 1 covers 110 to 210, so a tap at 150 chooses item 1.
    touches.tap({100, 150});
    ASSERT_EQ(items->selected.size(), 1u);
    EXPECT_EQ(items->selected[0], (IndexPath{0, 1}));
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 1})->isSelected());
    // Starts and ends on item 0, yet the movement makes it a drag and nothing is selected.
    touches.drag({100, 50}, {100, 10});
    EXPECT_EQ(items->selected.size(), 1u);
    // A cell that takes no touches cannot be chosen; the one beside it still can.
    view->cellForItemAtIndexPath({0, 0})->setUserInteractionEnabled(false);
    touches.tap({100, 50});
    EXPECT_EQ(items->selected.size(), 1u);
    EXPECT_FALSE(view->cellForItemAtIndexPath({0, 0})->isHighlighted());
    touches.tap({100, 150});
    // Item 1 was already selected; tapping it again is still reported to the delegate.
    EXPECT_EQ(items->selected.size(), 2u);
    view->setAllowsSelection(false);
    touches.tap({100, 150});
    EXPECT_EQ(items->selected.size(), 2u);
}

TEST_F(CollectionViewTest, ScrollingToAnItemCanBeRefusedByASubclass) {
    items->sizes = {std::vector<Size>(10, Size{375, 100})};
    auto plain = show(CollectionView::create({0, 0, 375, 200}));
    plain->scrollToItemAtIndexPath({0, 5}, CollectionViewScrollPosition::Top, false);
    // Row 5 starts at 5 * 110 = 550. The content is 10 * 100 + 9 * 10 = 1090 high, so the largest
    // offset is 890 and the target is not cut short.
    EXPECT_EQ(plain->contentOffset().y, 550);
    auto fixed = show(NoScrolling::create({0, 0, 375, 200}));
    // The same call with the same content, but the override has an empty body and the offset stays
    // at 0.
    fixed->scrollToItemAtIndexPath({0, 5}, CollectionViewScrollPosition::Top, false);
    EXPECT_EQ(fixed->contentOffset().y, 0);
}

}  // namespace
