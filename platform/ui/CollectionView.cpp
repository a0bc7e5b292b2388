/*
 * Computes rectangles for sectioned items once per layout pass and builds views only for those
 * that meet the visible bounds. prepareLayout asks the source and delegate for counts and sizes
 * and fills _sections; layoutSubviews then compares those rectangles with the bounds, sends
 * departed cells to the reuse lists and asks the source for new ones, which it normally gets
 * through the dequeue methods. Changes to the source, delegate or layout clear _prepared and
 * request a layout, so the work happens later, in one place. Touch handlers keep one tap candidate
 * from touch down to touch up and turn it into the selection.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

// Puts the kind in front of the identifier, so a header and a footer registered under the same
// identifier keep separate factories and reuse lists.
std::string supplementaryKey(const std::string& kind, const std::string& identifier) { return kind + "/" + identifier; }

}  // namespace

// Setup runs after the shared_ptr owns the view, so code it calls may use shared_from_this. The
// constructor is protected, which rules out make_shared here.
std::shared_ptr<CollectionView> CollectionView::create(const Rect& frame, CollectionViewFlowLayout layout) {
    auto view = std::shared_ptr<CollectionView>(new CollectionView);
    view->initCollectionView(frame, layout);
    return view;
}

void CollectionView::initCollectionView(const Rect& frame, CollectionViewFlowLayout layout) {
    initScrollView(frame);
    _layout = layout;
}

// A new source means other counts and other cells, so this does a full reload, which also clears
// the selection.
void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
    _dataSource = std::move(dataSource);
    reloadData();
}

// Sizes, insets and spacings may come from the delegate, so the stored rectangles are out of date.
// Unlike a new data source, a new delegate leaves the selection alone.
void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegateFlowLayout> delegate) {
    _delegate = std::move(delegate);
    _prepared = false;
    setNeedsLayout();
}

void CollectionView::setCollectionViewLayout(CollectionViewFlowLayout layout) {
    _layout = layout;
    _prepared = false;
    setNeedsLayout();
}

// Registering an identifier again replaces its factory, but cells already waiting under it are
// still handed out first.
void CollectionView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory) {
    _cellFactories[reuseIdentifier] = std::move(factory);
}

void CollectionView::registerSupplementaryViewFactory(const std::string& kind, const std::string& reuseIdentifier,
                                                      SupplementaryFactory factory) {
    _supplementaryFactories[supplementaryKey(kind, reuseIdentifier)] = std::move(factory);
}

// Takes the most recently returned cell first and runs the factory only when none is waiting. The
// index path plays no part in the choice.
std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& reuseIdentifier, const IndexPath&) {
    auto& waiting = _reusableCells[reuseIdentifier];
    if (!waiting.empty()) {
        auto cell = waiting.back();
        waiting.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = _cellFactories.find(reuseIdentifier);
    if (factory == _cellFactories.end())
        throw base::Exception(base::NSInternalInconsistencyException,
                              "could not dequeue a view of kind: UICollectionElementKindCell with identifier " +
                                  reuseIdentifier + " - must register a class for the identifier");
    auto cell = factory->second();
    // The identifier is what enqueueCell later files the cell under; without it the cell would not
    // be kept for reuse. It is set through the returned pointer at once, so a factory must not
    // return null.
    cell->setReuseIdentifier(reuseIdentifier);
    return cell;
}

// Works like the cell version, but looks up by kind and identifier together, so a waiting footer
// is not handed out as a header.
std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& reuseIdentifier, const IndexPath&) {
    const std::string key = supplementaryKey(kind, reuseIdentifier);
    auto& waiting = _reusableSupplementary[key];
    if (!waiting.empty()) {
        auto view = waiting.back();
        waiting.pop_back();
        view->prepareForReuse();
        return view;
    }
    auto factory = _supplementaryFactories.find(key);
    if (factory == _supplementaryFactories.end())
        throw base::Exception(base::NSInternalInconsistencyException,
                              "could not dequeue a view of kind: " + kind + " with identifier " + reuseIdentifier +
                                  " - must register a class for the identifier");
    auto view = factory->second();
    view->setReuseIdentifier(reuseIdentifier);
    return view;
}

// Takes a cell off screen and files it under its identifier. A cell the source built without an
// identifier is not kept, and lives on only if someone else holds it.
void CollectionView::enqueueCell(const std::shared_ptr<CollectionViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setSelected(false);
    if (!cell->reuseIdentifier().empty()) _reusableCells[cell->reuseIdentifier()].push_back(cell);
}

// Returns the shown cells, headers and footers to the reuse lists. Each map is moved out and
// emptied before its views are touched, so code that runs during their removal does not find them
// listed as visible.
void CollectionView::dropVisibleViews() {
    auto visible = std::move(_visible);
    _visible.clear();
    for (auto& [ip, cell] : visible) enqueueCell(cell);
    auto supplementary = std::move(_visibleSupplementary);
    _visibleSupplementary.clear();
    for (auto& [key, view] : supplementary) {
        view->removeFromSuperview();
        _reusableSupplementary[supplementaryKey(key.first, view->reuseIdentifier())].push_back(view);
    }
}

// Index paths may name different items after a reload, so the selection and a tap in progress are
// both forgotten. The source is not asked for anything here; that waits for the layout pass.
void CollectionView::reloadData() {
    _selected.clear();
    _tapCandidate.reset();
    _prepared = false;
    dropVisibleViews();
    setNeedsLayout();
}

// Rebuilds the rectangles when they were invalidated or the width changed, since width decides
// where rows break. A change of height or of scroll position alone costs nothing here.
void CollectionView::prepareLayout() {
    if (_prepared && _preparedWidth == bounds().width()) return;
    // Set before the source and delegate are called, so a count they ask of this view does not
    // start a second pass inside this one. Such a question sees only the sections finished so far.
    _prepared = true;
    _preparedWidth = bounds().width();
    _sections.clear();
    auto source = dataSource();
    auto flow = delegate();
    const double width = bounds().width();
    double y = 0;
    // A source that is gone gives zero sections, so the loop below, which uses the source without
    // a check, does not run.
    long sections = source ? source->numberOfSectionsInCollectionView(*this) : 0;
    for (long s = 0; s < sections; ++s) {
        SectionLayout section;
        EdgeInsets inset = _layout.sectionInset;
        double lineSpacing = _layout.minimumLineSpacing, itemSpacing = _layout.minimumInteritemSpacing;
        Size header = _layout.headerReferenceSize, footer = _layout.footerReferenceSize;
        // Each value the delegate leaves as nullopt falls back to the layout's own, separately for
        // each section.
        if (flow) {
            inset = flow->collectionViewInsetForSectionAtIndex(*this, s).value_or(inset);
            lineSpacing = flow->collectionViewMinimumLineSpacingForSectionAtIndex(*this, s).value_or(lineSpacing);
            itemSpacing = flow->collectionViewMinimumInteritemSpacingForSectionAtIndex(*this, s).value_or(itemSpacing);
            header = flow->collectionViewReferenceSizeForHeaderInSection(*this, s).value_or(header);
            footer = flow->collectionViewReferenceSizeForFooterInSection(*this, s).value_or(footer);
        }
        // Headers and footers span the full width and take only their height from the reference
        // size; the section's insets apply to the items.
        section.header = {0, y, width, header.height};
        y += header.height + inset.top;
        const double left = inset.left, right = width - inset.right;
        double x = left, rowHeight = 0;
        bool rowOpen = false;
        long items = source->collectionViewNumberOfItemsInSection(*this, s);
        for (long i = 0; i < items; ++i) {
            Size size = _layout.itemSize;
            if (flow) size = flow->collectionViewSizeForItemAtIndexPath(*this, {s, i}).value_or(size);
            // Starts a new row when the item would pass the right edge. With width 320, insets of
            // 10, and items 50 wide spaced by 10, items start at 10, 70, 130, 190 and 250; a sixth
            // would run from 310 to 360, past 310, so it wraps. The tiny tolerance keeps rounding
            // from pushing out an item that fits exactly. As rowOpen is needed too, an item wider
            // than the row still gets placed, without an empty row before it.
            if (rowOpen && x + size.width > right + 1e-9) {
                y += rowHeight + lineSpacing;
                x = left;
                rowHeight = 0;
            }
            section.items.push_back({x, y, size.width, size.height});
            x += size.width + itemSpacing;
            rowHeight = std::max(rowHeight, size.height);
            rowOpen = true;
        }
        // The last row has no line spacing after it, and a section without items adds no row
        // height at all, only its insets.
        if (rowOpen) y += rowHeight;
        y += inset.bottom;
        section.footer = {0, y, width, footer.height};
        y += footer.height;
        _sections.push_back(std::move(section));
    }
    // By now y has passed every header, row, inset and footer, so it is the height of the whole
    // content, or 0 when there are no sections.
    setContentSize({width, y});
}

long CollectionView::numberOfSections() {
    prepareLayout();
    return static_cast<long>(_sections.size());
}

// An unknown section counts as empty, which lets callers check a row against this result without
// checking the section first.
long CollectionView::numberOfItemsInSection(long section) {
    prepareLayout();
    if (section < 0 || section >= static_cast<long>(_sections.size())) return 0;
    return static_cast<long>(_sections[static_cast<std::size_t>(section)].items.size());
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& ip) {
    // The count call also brings the layout up to date and returns 0 for a bad section, so this
    // one test guards both indexes used below.
    if (ip.row < 0 || ip.row >= numberOfItemsInSection(ip.section)) return {};
    return _sections[static_cast<std::size_t>(ip.section)].items[static_cast<std::size_t>(ip.row)];
}

// Runs again after each scroll, because didScroll requests a layout. Cells that left are recycled
// before new ones are requested, so one pass can reuse the same cells at the other edge.
void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!_prepared || _preparedWidth != bounds().width()) {
        // The views on screen belong to the old rectangles and perhaps to old counts, so they go
        // back for reuse before new rectangles are computed.
        dropVisibleViews();
        prepareLayout();
    }
    auto source = dataSource();
    // Bounds are compared directly with content rectangles, so their origin acts as the scroll
    // position.
    const Rect visible = bounds();
    for (auto it = _visible.begin(); it != _visible.end();) {
        Rect rect = frameForItemAtIndexPath(it->first);
        if (!rect.intersects(visible)) {
            // This copy keeps the cell alive, as erasing the map entry drops the map's own pointer
            // before enqueueCell needs the cell.
            auto cell = it->second;
            it = _visible.erase(it);
            enqueueCell(cell);
        } else {
            it->second->setFrame(rect);
            ++it;
        }
    }
    // Without a source nothing new can be made, though cells already shown have been moved or
    // recycled above.
    if (!source) return;
    for (long s = 0; s < static_cast<long>(_sections.size()); ++s) {
        const auto& section = _sections[static_cast<std::size_t>(s)];
        for (const auto& [kind, rect] : {std::pair{std::string(CollectionElementKindSectionHeader), section.header},
                                         std::pair{std::string(CollectionElementKindSectionFooter), section.footer}}) {
            auto key = std::make_pair(kind, s);
            // An empty rectangle means no header or footer is wanted, so the source is not asked
            // for one. The count test avoids asking again for a view already in place.
            if (rect.isEmpty() || !rect.intersects(visible) || _visibleSupplementary.count(key)) continue;
            if (auto view = source->collectionViewViewForSupplementaryElementOfKind(*this, kind, {s, 0})) {
                view->setFrame(rect);
                addSubview(view);
                _visibleSupplementary[key] = view;
            }
        }
        for (long i = 0; i < static_cast<long>(section.items.size()); ++i) {
            const Rect& rect = section.items[static_cast<std::size_t>(i)];
            IndexPath ip{s, i};
            if (!rect.intersects(visible) || _visible.count(ip)) continue;
            auto cell = source->collectionViewCellForItemAtIndexPath(*this, ip);
            if (!cell) continue;
            cell->setFrame(rect);
            // Selection is stored by index path and not in the cells, so a recycled cell takes the
            // state of the item it now shows, and a selected item scrolled away comes back
            // selected.
            cell->setSelected(std::find(_selected.begin(), _selected.end(), ip) != _selected.end());
            addSubview(cell);
            _visible[ip] = cell;
        }
    }
}

// Pending layout runs first, so a cell asked for right after reloadData can be found. An item
// outside the visible bounds gives nullptr even though it exists.
std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip) {
    layoutIfNeeded();
    auto it = _visible.find(ip);
    return it == _visible.end() ? nullptr : it->second;
}

// The cells come in the order of the map's index paths, not the order in which they appeared.
std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    layoutIfNeeded();
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (auto& [ip, cell] : _visible) cells.push_back(cell);
    return cells;
}

// Compares pointers with the cells now shown, so a cell that has gone back for reuse gives
// nullopt.
std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
    layoutIfNeeded();
    for (auto& [ip, visible] : _visible)
        if (visible.get() == cell) return ip;
    return std::nullopt;
}

// Searches the stored rectangles and not the cells, so it also finds items that are off screen.
// Points in spacing, insets, headers or footers give nullopt.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) {
    prepareLayout();
    for (long s = 0; s < static_cast<long>(_sections.size()); ++s) {
        const auto& items = _sections[static_cast<std::size_t>(s)].items;
        for (long i = 0; i < static_cast<long>(items.size()); ++i)
            if (items[static_cast<std::size_t>(i)].contains(point)) return IndexPath{s, i};
    }
    return std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                       long section) {
    layoutIfNeeded();
    auto it = _visibleSupplementary.find({kind, section});
    return it == _visibleSupplementary.end() ? nullptr : it->second;
}

// An index path outside the counts has an empty rectangle and scrolls nowhere. For an item from
// 500 to 550 in a view 400 high, Top asks for offset 500, CenteredVertically for 525 - 200 = 325,
// and Bottom for 550 - 400 = 150. The horizontal offset stays as it is in these three cases.
void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip, CollectionViewScrollPosition position, bool animated) {
    Rect rect = frameForItemAtIndexPath(ip);
    if (rect.isEmpty()) return;
    switch (position) {
        case CollectionViewScrollPosition::Top: setContentOffset({contentOffset().x, rect.minY()}, animated); break;
        case CollectionViewScrollPosition::CenteredVertically:
            setContentOffset({contentOffset().x, rect.midY() - bounds().height() / 2}, animated);
            break;
        case CollectionViewScrollPosition::Bottom:
            setContentOffset({contentOffset().x, rect.maxY() - bounds().height()}, animated);
            break;
        case CollectionViewScrollPosition::None: scrollRectToVisible(rect, animated); break;
    }
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event& event) {
    if (touches.empty() || trackedTouch()) return;
    // With selection off there is no candidate, so the later handlers scroll as usual but select
    // nothing.
    _tapCandidate = _allowsSelection ? indexPathForItemAtPoint(touches.front()->locationInView(this)) : std::nullopt;
    if (_tapCandidate) {
        // A cell that takes no touches cannot be chosen, as on the platform.
        auto cell = cellForItemAtIndexPath(*_tapCandidate);
        if (cell && !cell->isUserInteractionEnabled()) _tapCandidate.reset();
        else if (cell) cell->setHighlighted(true);
    }
    ScrollView::touchesBegan(touches, event);
}

void CollectionView::touchesMoved(const TouchSet& touches, const Event& event) {
    // The base class goes first so that isDragging already reflects this move. Once a drag starts,
    // the candidate is given up for good, and moving back over the cell does not restore it.
    ScrollView::touchesMoved(touches, event);
    if (isDragging() && _tapCandidate) {
        if (auto cell = cellForItemAtIndexPath(*_tapCandidate)) cell->setHighlighted(false);
        _tapCandidate.reset();
    }
}

// Selects only if the finger lifts over the same item it went down on and no drag came between.
void CollectionView::touchesEnded(const TouchSet& touches, const Event& event) {
    auto touch = trackedTouch();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    // The position is read before the base class ends its own tracking of the touch.
    Point p = touch->locationInView(this);
    ScrollView::touchesEnded(touches, event);
    // Cleared before any cell or delegate code runs, so the tap cannot be handled twice.
    auto candidate = std::exchange(_tapCandidate, std::nullopt);
    if (!candidate) return;
    if (auto cell = cellForItemAtIndexPath(*candidate)) cell->setHighlighted(false);
    if (indexPathForItemAtPoint(p) != candidate) return;
    // Holds the view through the delegate call, which may release its last other owner.
    auto keep = shared_from_this();
    for (const auto& previous : _selected)
        if (auto cell = cellForItemAtIndexPath(previous)) cell->setSelected(false);
    // Selection holds one item at a time. Tapping the item already selected goes through the same
    // steps and tells the delegate again.
    _selected = {*candidate};
    if (auto cell = cellForItemAtIndexPath(*candidate)) cell->setSelected(true);
    if (auto flow = delegate()) flow->collectionViewDidSelectItemAtIndexPath(*this, *candidate);
}

// Removes the highlight and drops the candidate; the existing selection stays.
void CollectionView::touchesCancelled(const TouchSet& touches, const Event& event) {
    ScrollView::touchesCancelled(touches, event);
    if (_tapCandidate)
        if (auto cell = cellForItemAtIndexPath(*_tapCandidate)) cell->setHighlighted(false);
    _tapCandidate.reset();
}

bool CollectionView::isKindOfClassNamed(std::string_view name) const {
    return name == "CollectionView" || ScrollView::isKindOfClassNamed(name);
}

}  // namespace ui
