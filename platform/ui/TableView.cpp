/*
 * Lays out a scrolling list of sections and rows, asks for cells just for the rows in view, and
 * handles selection, editing, swipe actions and reordering by touch. Counts, heights and titles
 * come from the data source and delegate and are cached in _sections; clearing _loaded makes the
 * next layout measure them again. layoutSubviews asks for cells, places them and sends them back
 * to the reuse queues, so other methods change state and leave the rest to it. _visible and
 * _selected are keyed by index path, so inserting, deleting or moving rows drops the first and
 * renumbers the second.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Exception.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
// Section heights used when the delegate gives no header height: the two header values apply to
// titled sections, the spacing to untitled ones in a grouped table.
constexpr double kPlainHeaderHeight = 28;
constexpr double kGroupedHeaderHeight = 38;
constexpr double kGroupedSpacing = 18;
}  // namespace

std::shared_ptr<TableView> TableView::create(const Rect& frame, TableViewStyle style) {
    auto table = std::shared_ptr<TableView>(new TableView);
    table->initScrollView(frame);
    // The style has to be stored before the first layout, because measureSection picks the default
    // header height by it.
    table->_style = style;
    Appearance::DefaultsScope defaults;
    table->setBackgroundColor(style == TableViewStyle::Grouped ? Color::white(0.94) : Color::whiteColor());
    return table;
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    _dataSource = std::move(dataSource);
    // Nothing is asked of the new data source here; the next layout drops the old cells and
    // measures afresh.
    _loaded = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    _delegate = delegate;
    // The base class keeps its own pointer to the same object, so scroll callbacks and table
    // callbacks reach one delegate. The conversion goes through lock(), so an expired pointer
    // arrives there as an empty one.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    _loaded = false;
    setNeedsLayout();
}

void TableView::setRowHeight(double height) {
    // Zero, negative and NaN heights all fail the comparison and fall back to 44.
    _rowHeight = height > 0 ? height : 44;
    _loaded = false;
    setNeedsLayout();
}

void TableView::setSeparatorColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("separatorColor");
    _separatorColor = color;
    // configureEditing also hands the separator colour to the cell, so running it again updates
    // the cells on screen. It asks the data source and delegate about each of those rows once
    // more.
    for (auto& [ip, cell] : _visible) configureEditing(*cell, ip);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    _separatorStyle = style;
    for (auto& [ip, cell] : _visible) configureEditing(*cell, ip);
}

// ---- measuring

TableView::Section TableView::measureSection(long s) {
    // Collects one section's heights and title without placing it; placeSections sets y later. The
    // result replaces a whole entry of _sections, which lets reloadSections measure a single
    // section again.
    Section section;
    auto source = dataSource();
    auto d = delegate();
    // A negative row count is taken as zero, which also keeps the reserve below from getting a
    // huge unsigned size.
    long rows = source ? std::max(0L, source->tableViewNumberOfRowsInSection(*this, s)) : 0;
    section.heights.reserve(static_cast<std::size_t>(rows));
    for (long r = 0; r < rows; ++r) {
        std::optional<double> h = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
        // A missing or negative height from the delegate means the table's own row height, while
        // zero is kept as a real height.
        section.heights.push_back(h && *h >= 0 ? *h : _rowHeight);
    }
    section.title = source ? source->tableViewTitleForHeaderInSection(*this, s) : std::nullopt;
    std::optional<double> header = d ? d->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
    // The delegate's height wins, even when it is zero and the section has a title. Without one, a
    // titled section gets 28 in a plain table or 38 in a grouped one, and an untitled section gets
    // 0 or 18.
    if (header && *header >= 0) section.header = *header;
    else if (section.title) section.header = _style == TableViewStyle::Grouped ? kGroupedHeaderHeight : kPlainHeaderHeight;
    else section.header = _style == TableViewStyle::Grouped ? kGroupedSpacing : 0;
    std::optional<double> footer = d ? d->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
    section.footer = footer && *footer >= 0 ? *footer : 0;
    return section;
}

// Asks for the height of every row up front, so the cost grows with the size of the whole table
// and not with what is on screen.
void TableView::measureAll() {
    auto source = dataSource();
    long count = source ? std::max(0L, source->numberOfSectionsInTableView(*this)) : 0;
    _sections.clear();
    for (long s = 0; s < count; ++s) _sections.push_back(measureSection(s));
    _loaded = true;
    placeSections();
}

// Stacks the sections from the cached heights without asking the delegate, so it is enough after a
// change to a few rows. For example, a first section with a header of 28, three rows of 44 and no
// footer ends at 160, which becomes the y of the next one.
void TableView::placeSections() {
    double y = 0;
    for (auto& section : _sections) {
        section.y = y;
        y += section.header;
        for (double h : section.heights) y += h;
        y += section.footer;
    }
    setContentSize({bounds().width(), y});
}

long TableView::numberOfRowsInSection(long section) const {
    // An unknown section has zero rows. Callers rely on this to reject a bad section and a bad row
    // with one test: in a table of two sections, row 0 of section 9 fails because 0 >= 0.
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<long>(_sections[static_cast<std::size_t>(section)].heights.size());
}

Rect TableView::rectForHeaderInSection(long s) const {
    if (s < 0 || s >= numberOfSections()) return {};
    const auto& section = _sections[static_cast<std::size_t>(s)];
    return {0, section.y, bounds().width(), section.header};
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
        return {};
    const auto& section = _sections[static_cast<std::size_t>(ip.section)];
    double y = section.y + section.header;
    // Row positions are not stored, so each call adds up the heights before the row. Row 2 under a
    // header of 28 with rows of 44 starts at 28 + 88 = 116 within its section.
    for (long r = 0; r < ip.row; ++r) y += section.heights[static_cast<std::size_t>(r)];
    return {0, y, bounds().width(), section.heights[static_cast<std::size_t>(ip.row)]};
}

Rect TableView::rectForSection(long s) const {
    if (s < 0 || s >= numberOfSections()) return {};
    const auto& section = _sections[static_cast<std::size_t>(s)];
    double h = section.header + section.footer;
    for (double r : section.heights) h += r;
    return {0, section.y, bounds().width(), h};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (long s = 0; s < numberOfSections(); ++s) {
        if (!rectForSection(s).contains(p)) continue;
        for (long r = 0; r < numberOfRowsInSection(s); ++r)
            if (rectForRowAtIndexPath({s, r}).contains(p)) return IndexPath{s, r};
        // The point is inside this section but on its header or footer, so no later section needs
        // to be tried.
        return std::nullopt;
    }
    return std::nullopt;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    // A pending reload has to be measured first, or the row's place would come from the old
    // heights.
    layoutIfNeeded();
    Rect row = rectForRowAtIndexPath(ip);
    // Covers paths outside the table, for which the rect is empty, as well as rows of zero height.
    if (row.isEmpty()) return;
    Rect b = bounds();
    Point o = b.origin;
    // In a view 480 high, a row from 440 to 484 gives an offset of 440 for Top, 462 - 240 = 222
    // for Middle and 484 - 480 = 4 for Bottom. The offset is clamped afterwards, so rows near
    // either end may not reach the asked place.
    switch (position) {
        case TableViewScrollPosition::Top: o.y = row.minY(); break;
        case TableViewScrollPosition::Middle: o.y = row.midY() - b.height() * 0.5; break;
        case TableViewScrollPosition::Bottom: o.y = row.maxY() - b.height(); break;
        case TableViewScrollPosition::None: scrollRectToVisible(row, animated); return;
    }
    setContentOffset(clampedOffset(o), animated);
}

// ---- cells

void TableView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory) {
    _factories[reuseIdentifier] = std::move(factory);
}

// Hands out the cell queued last, after prepareForReuse, and removes it from the queue so that it
// cannot serve two rows. Returns null when the queue is empty or unknown.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier) {
    auto it = _reusable.find(reuseIdentifier);
    if (it == _reusable.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier,
                                                                            const IndexPath&) {
    // A queued cell is preferred, and the registered factory runs just when there is none. An
    // identifier without a factory gives null, which layoutSubviews rejects if the data source
    // passes it on.
    if (auto cell = dequeueReusableCellWithIdentifier(reuseIdentifier)) return cell;
    auto factory = _factories.find(reuseIdentifier);
    return factory == _factories.end() ? nullptr : factory->second(reuseIdentifier);
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    // A cell without an identifier could not be asked for again, so it is not queued and goes away
    // with its last owner.
    if (!cell->reuseIdentifier().empty()) _reusable[cell->reuseIdentifier()].push_back(cell);
}

void TableView::dropVisibleCells() {
    // The map is emptied before the cells leave the view, so code run by their removal finds no
    // visible rows. The clear is needed because a moved-from map is left in an unspecified state.
    auto visible = std::move(_visible);
    _visible.clear();
    for (auto& [ip, cell] : visible) enqueue(cell);
    for (auto& [s, header] : _headers) header->removeFromSuperview();
    _headers.clear();
    setNeedsLayout();
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) {
    // Runs any pending layout first, so the answer matches the current data and scroll position. A
    // row out of view has no cell and gives null.
    layoutIfNeeded();
    auto it = _visible.find(ip);
    return it == _visible.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [ip, cell] : _visible) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> paths;
    for (auto& [ip, cell] : _visible) paths.push_back(ip);
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
    // Searches by pointer and, unlike the lookups above, does not force a layout, so it answers
    // for the cells as they stand.
    for (auto& [ip, c] : _visible)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) {
    layoutIfNeeded();
    auto it = _headers.find(section);
    return it == _headers.end() ? nullptr : it->second;
}

// Works out the editing and move controls for one row and gives them to its cell with the
// separator colour. An editable row without a delegate gets the Delete style; a row the data
// source does not allow to be edited gets None, whatever the delegate would say.
void TableView::configureEditing(TableViewCell& cell, const IndexPath& ip) {
    auto source = dataSource();
    auto d = delegate();
    bool canEdit = source && source->tableViewCanEditRowAtIndexPath(*this, ip);
    TableViewCellEditingStyle style =
        canEdit ? (d ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete)
                : TableViewCellEditingStyle::None;
    bool canMove = source && source->tableViewCanMoveRowAtIndexPath(*this, ip);
    cell.setEditingControls(style, canMove);
    cell.setSeparatorColor(_separatorStyle == TableViewCellSeparatorStyle::SingleLine ? _separatorColor : std::nullopt);
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!_loaded) {
        // Old cells go back to the queues before measuring, because their index paths belong to
        // the old counts.
        dropVisibleCells();
        measureAll();
    }
    auto source = dataSource();
    auto d = delegate();
    Rect visible = bounds();
    // Rows that left the view go back to the reuse queues.
    for (auto it = _visible.begin(); it != _visible.end();) {
        Rect r = rectForRowAtIndexPath(it->first);
        // The row being dragged stays even when its original place has scrolled out of view, since
        // the finger still holds its cell.
        bool moving = _reorderFrom && *_reorderFrom == it->first;
        if ((!r.intersects(visible) || r.isEmpty()) && !moving) {
            auto cell = it->second;
            // The cell is copied out first because erasing the entry destroys the map's own
            // reference; erase returns the next entry, which keeps the loop valid.
            it = _visible.erase(it);
            enqueue(cell);
        } else {
            ++it;
        }
    }
    for (long s = 0; s < numberOfSections(); ++s) {
        Rect sectionRect = rectForSection(s);
        Rect headerRect = rectForHeaderInSection(s);
        auto header = _headers.find(s);
        bool wantsHeader = !headerRect.isEmpty() && headerRect.intersects(visible);
        if (wantsHeader && header == _headers.end()) {
            std::shared_ptr<View> view = d ? d->tableViewViewForHeaderInSection(*this, s) : nullptr;
            const auto& title = _sections[static_cast<std::size_t>(s)].title;
            // The delegate's own view comes first; the standard header is built just for a title
            // without such a view. With neither, the space stays empty and the delegate is asked
            // again at the next layout.
            if (!view && title) {
                auto standard = TableViewHeaderFooterView::create();
                standard->textLabel()->setText(*title);
                view = standard;
            }
            if (view) header = _headers.emplace(s, view).first;
        } else if (!wantsHeader && header != _headers.end()) {
            header->second->removeFromSuperview();
            _headers.erase(header);
            header = _headers.end();
        }
        if (header != _headers.end()) {
            header->second->setFrame(headerRect);
            if (header->second->superview().get() != this) addSubview(header->second);
        }
        // Headers are dealt with above this test, so a section that left the view still loses its
        // header.
        if (!sectionRect.intersects(visible) || !source) continue;
        for (long r = 0; r < numberOfRowsInSection(s); ++r) {
            IndexPath ip{s, r};
            Rect rowRect = rectForRowAtIndexPath(ip);
            if (!rowRect.intersects(visible)) continue;
            auto found = _visible.find(ip);
            if (found != _visible.end()) {
                // touchesMoved sets the frame of the dragged cell; placing it here would snap it
                // back to its old row.
                if (!(_reorderFrom && *_reorderFrom == ip)) found->second->setFrame(rowRect);
                continue;
            }
            auto cell = source->tableViewCellForRowAtIndexPath(*this, ip);
            // A missing cell is a broken data source contract, so it is raised at once instead of
            // leaving a gap in the table.
            if (!cell) throw base::Exception(base::NSInternalInconsistencyException,
                                             "UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
            cell->setFrame(rowRect);
            configureEditing(*cell, ip);
            cell->setEditing(_editing, false);
            // Selection lives in _selected and not in the cells, so a recycled cell has its
            // selected state set again for the row it now shows.
            cell->setSelected(_selected.count(ip) > 0);
            // Recorded before the delegate hears of the cell, so indexPathForCell already finds it
            // during that callback.
            _visible[ip] = cell;
            insertSubview(cell, 0);
            if (d) d->tableViewWillDisplayCell(*this, *cell, ip);
        }
    }
    // New cells go in at the back, so headers are raised above the rows, and the dragged cell
    // after them, so that it passes over both.
    for (auto& [s, header] : _headers) bringSubviewToFront(header);
    if (_reorderFrom)
        if (auto moving = _visible.find(*_reorderFrom); moving != _visible.end()) bringSubviewToFront(moving->second);
}

// Scrolling just asks for a layout, which retires the rows that left and fetches those that came
// in.
void TableView::didScroll() { setNeedsLayout(); }

// ---- updates

void TableView::reloadData() {
    // This has to come before the cells are dropped, because it finds the open row's cell through
    // _visible.
    hideSwipeActions();
    _selected.clear();
    _confirmation.reset();
    _loaded = false;
    dropVisibleCells();
}

// Compares the data source's new counts with the cached old ones, so the caller must change its
// data before calling an update method. Deleting two of five rows gives a change of -2, and the
// data source must then report 3; any other count throws. It changes no cached state itself.
void TableView::checkCounts(const std::map<long, long>& deltas, const char* what, const std::set<long>& reloaded) {
    auto source = dataSource();
    long sections = source ? source->numberOfSectionsInTableView(*this) : 0;
    // These updates cannot add or remove sections, so the number has to stay the same. Without a
    // data source the count is 0, and the loop below, which uses the source, does not run.
    if (sections != numberOfSections()) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "Invalid update: invalid number of sections. The number of sections contained in the table "
                      "view after the update (%ld) must be equal to the number of sections before the update (%ld)",
                      sections, numberOfSections());
        throw base::Exception(base::NSInternalInconsistencyException, message);
    }
    for (long s = 0; s < sections; ++s) {
        if (reloaded.count(s)) continue;  // a reloaded section may hold anything
        long before = numberOfRowsInSection(s);
        auto delta = deltas.find(s);
        long change = delta == deltas.end() ? 0 : delta->second;
        long after = source->tableViewNumberOfRowsInSection(*this, s);
        if (after != before + change) {
            char message[400];
            std::snprintf(message, sizeof message,
                          "Invalid update: invalid number of rows in section %ld. The number of rows contained in an "
                          "existing section after the update (%ld) must be equal to the number of rows contained in "
                          "that section before the update (%ld), plus or minus the number of rows %s (%ld)",
                          s, after, before, what, change);
            throw base::Exception(base::NSInternalInconsistencyException, message);
        }
    }
}

void TableView::shiftSelection(long section, long row, long by) {
    // Set elements cannot be changed in place, so a new set is built. With row 3 and a shift of
    // -1, selected rows 1 and 4 of the section become 1 and 3.
    std::set<IndexPath> moved;
    for (const auto& ip : _selected) {
        if (ip.section == section && ip.row >= row) moved.insert({ip.section, ip.row + by});
        else moved.insert(ip);
    }
    _selected = std::move(moved);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    layoutIfNeeded();
    // The set drops duplicates, which would otherwise be counted and deleted twice, and sorts the
    // paths for the reverse pass below.
    std::set<IndexPath> unique(indexPaths.begin(), indexPaths.end());
    std::map<long, long> deltas;
    for (const auto& ip : unique) {
        if (ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
            throw base::Exception(base::NSInternalInconsistencyException,
                                  "attempt to delete row " + std::to_string(ip.row) + " from section " +
                                      std::to_string(ip.section) + ", which has " +
                                      std::to_string(numberOfRowsInSection(ip.section)) + " rows");
        --deltas[ip.section];
    }
    // All checks come before the first height is removed, so a rejected delete leaves the cached
    // sections as they were.
    checkCounts(deltas, "deleted");
    // Last first, so earlier places stay valid.
    for (auto it = unique.rbegin(); it != unique.rend(); ++it) {
        // The deleted row leaves the selection before the later ones move up, or its entry would
        // then mark the row that takes its place. Deleting rows 1 and 3 turns a selected row 5
        // into 4 and then 3.
        _selected.erase(*it);
        shiftSelection(it->section, it->row + 1, -1);
        auto& heights = _sections[static_cast<std::size_t>(it->section)].heights;
        heights.erase(heights.begin() + it->row);
    }
    _confirmation.reset();
    placeSections();
    dropVisibleCells();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    layoutIfNeeded();
    std::set<IndexPath> unique(indexPaths.begin(), indexPaths.end());
    std::map<long, long> deltas;
    for (const auto& ip : unique) ++deltas[ip.section];
    checkCounts(deltas, "inserted");
    auto d = delegate();
    // Paths name places in the finished table, so they are applied in ascending order. Inserting
    // at 0 and 2 into A, B gives X, A, B and then X, A, Y, B.
    for (const auto& ip : unique) {
        auto& heights = _sections[static_cast<std::size_t>(ip.section)].heights;
        // A row equal to the current count is allowed and appends at the end.
        if (ip.row < 0 || ip.row > static_cast<long>(heights.size()))
            throw base::Exception(base::NSInternalInconsistencyException,
                                  "attempt to insert row " + std::to_string(ip.row) + " into section " +
                                      std::to_string(ip.section));
        std::optional<double> h = d ? d->tableViewHeightForRowAtIndexPath(*this, ip) : std::nullopt;
        heights.insert(heights.begin() + ip.row, h && *h >= 0 ? *h : _rowHeight);
        shiftSelection(ip.section, ip.row, 1);
    }
    placeSections();
    dropVisibleCells();
}

void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation) {
    layoutIfNeeded();
    // The reloaded sections are exempt from the row check, but every other section must have kept
    // its count.
    checkCounts({}, "inserted or deleted", sections);
    for (long s : sections) {
        if (s < 0 || s >= numberOfSections())
            throw base::Exception(base::NSInternalInconsistencyException,
                                  "attempt to reload section " + std::to_string(s) + " but there are only " +
                                      std::to_string(numberOfSections()) + " sections");
        _sections[static_cast<std::size_t>(s)] = measureSection(s);
        // The old rows of this section may have no counterpart in the new ones, so their selection
        // is dropped while other sections keep theirs.
        std::erase_if(_selected, [&](const IndexPath& ip) { return ip.section == s; });
        if (_confirmation && _confirmation->section == s) _confirmation.reset();
    }
    placeSections();
    dropVisibleCells();
}

// Replaces the cells of the given rows at the next layout. Heights are not measured again and the
// selection stays; rows out of view are skipped, as they have no cell to replace.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    layoutIfNeeded();
    for (const auto& ip : indexPaths) {
        auto it = _visible.find(ip);
        if (it == _visible.end()) continue;
        auto cell = it->second;
        _visible.erase(it);
        enqueue(cell);
    }
    setNeedsLayout();
}

// ---- editing and selection

void TableView::setEditing(bool editing, bool animated) {
    // Comes before the early return, so even a call that keeps the mode closes an open swipe row.
    hideSwipeActions();
    if (editing == _editing) return;
    layoutIfNeeded();
    _editing = editing;
    _confirmation.reset();
    for (auto& [ip, cell] : _visible) {
        cell->setShowingDeleteConfirmation(false);
        configureEditing(*cell, ip);
        cell->setEditing(editing, animated);
    }
    // Selection follows the mode's own rules.
    bool keeps = editing ? _allowsSelectionDuringEditing : _allowsSelection;
    if (!keeps) {
        // Loops over a copy because deselectRowAtIndexPath erases from _selected. The delegate is
        // not told of these changes.
        for (auto& ip : std::vector<IndexPath>(_selected.begin(), _selected.end())) deselectRowAtIndexPath(ip, false);
    }
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (_selected.empty()) return std::nullopt;
    // With several rows selected this is the first in index path order, not the one chosen last.
    return *_selected.begin();
}

// Selects from code, without the delegate callbacks that handleTap sends. An empty path clears the
// selection; with single selection the other rows are deselected first.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition position) {
    // Right after a reload the counts are the data source's new ones, as the rows to select are.
    if (!_loaded) {
        dropVisibleCells();
        measureAll();
    }
    bool multiple = _editing ? _allowsMultipleSelectionDuringEditing : _allowsMultipleSelection;
    if (!multiple || !ip) {
        for (auto& old : std::vector<IndexPath>(_selected.begin(), _selected.end()))
            if (!ip || old != *ip) deselectRowAtIndexPath(old, animated);
    }
    if (!ip || ip->row < 0 || ip->row >= numberOfRowsInSection(ip->section)) return;
    _selected.insert(*ip);
    if (auto it = _visible.find(*ip); it != _visible.end()) it->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    _selected.erase(ip);
    if (auto it = _visible.find(ip); it != _visible.end()) it->second->setSelected(false, animated);
}

void TableView::handleTap(const IndexPath& ip) {
    // Delegate callbacks may let go of the last outside reference to the table, so this one keeps
    // it alive until the method returns.
    auto keep = shared_from_this();
    if (_confirmation) {
        // While a delete confirmation is open, a tap closes it and does nothing else.
        showDeleteConfirmation(std::nullopt);
        return;
    }
    bool canSelect = _editing ? _allowsSelectionDuringEditing : _allowsSelection;
    if (!canSelect) return;
    bool multiple = _editing ? _allowsMultipleSelectionDuringEditing : _allowsMultipleSelection;
    auto d = delegate();
    // With multiple selection a second tap on a row takes it out again, and the delegate is told.
    if (multiple && _selected.count(ip)) {
        deselectRowAtIndexPath(ip, false);
        if (d) d->tableViewDidDeselectRowAtIndexPath(*this, ip);
        return;
    }
    // The delegate may refuse by returning nothing or send the selection to another row, which is
    // why the target's range is checked next.
    std::optional<IndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
    if (!target || target->row < 0 || target->row >= numberOfRowsInSection(target->section)) return;
    if (!multiple) {
        for (auto& old : std::vector<IndexPath>(_selected.begin(), _selected.end())) {
            // A row tapped again under single selection is not deselected, but the delegate still
            // gets a new selection callback below.
            if (old == *target) continue;
            deselectRowAtIndexPath(old, false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, old);
        }
    }
    _selected.insert(*target);
    if (auto it = _visible.find(*target); it != _visible.end()) it->second->setSelected(true);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::showDeleteConfirmation(const std::optional<IndexPath>& ip) {
    // One row at a time can show the button, so the previous one is closed first. An empty path
    // stops there and serves as the way to close.
    if (_confirmation)
        if (auto it = _visible.find(*_confirmation); it != _visible.end()) it->second->setShowingDeleteConfirmation(false);
    _confirmation = ip;
    if (!ip) return;
    auto it = _visible.find(*ip);
    if (it == _visible.end()) {
        // A row out of view has no cell to carry the button, so no confirmation is left open for
        // it.
        _confirmation.reset();
        return;
    }
    auto d = delegate();
    std::string title = d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, *ip) : "Delete";
    it->second->setShowingDeleteConfirmation(true, title);
    if (auto button = it->second->deleteConfirmationButton())
        button->addTarget(weak_from_this(), base::Selector(&TableView::commitDeleteConfirmation, "commitDelete"),
                          ControlEventTouchUpInside);
    it->second->layoutIfNeeded();
}

void TableView::commitDeleteConfirmation() {
    if (!_confirmation) return;
    // Copied because closing the confirmation resets _confirmation. It is closed before the data
    // source is told, since that call may delete the row and drop its cell.
    IndexPath ip = *_confirmation;
    showDeleteConfirmation(std::nullopt);
    auto keep = shared_from_this();
    if (auto source = dataSource()) source->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
}

// Opens the delegate's actions on a row and reports whether it did. It needs a data source, a
// delegate, an editable row, at least one action and a visible cell; failing any of these, it
// returns false and leaves an already open row alone.
bool TableView::showSwipeActions(const IndexPath& ip) {
    auto source = dataSource();
    auto d = delegate();
    if (!source || !d || !source->tableViewCanEditRowAtIndexPath(*this, ip)) return false;
    auto actions = d->tableViewEditActionsForRowAtIndexPath(*this, ip);
    auto it = _visible.find(ip);
    if (actions.empty() || it == _visible.end()) return false;
    hideSwipeActions();
    std::vector<std::string> titles;
    std::vector<bool> destructive;
    for (const auto& action : actions) {
        titles.push_back(action->title());
        destructive.push_back(action->style() == TableViewRowActionStyle::Default);
    }
    it->second->setSwipeActionTitles(titles, destructive);
    for (const auto& button : it->second->swipeActionButtons())
        button->addTarget(weak_from_this(), base::Selector(&TableView::swipeActionTapped, "swipeActionTapped"),
                          ControlEventTouchUpInside);
    it->second->layoutIfNeeded();
    _swipeRow = ip;
    // Kept in the same order as the titles and buttons, because swipeActionTapped finds the action
    // by the button's index.
    _swipeActions = std::move(actions);
    return true;
}

void TableView::hideSwipeActions() {
    if (!_swipeRow) return;
    // The cell may have been retired since the row was opened; the stored row and actions are
    // cleared either way.
    if (auto it = _visible.find(*_swipeRow); it != _visible.end()) it->second->setSwipeActionTitles({});
    _swipeRow.reset();
    _swipeActions.clear();
}

void TableView::swipeActionTapped(std::shared_ptr<base::Object> sender) {
    if (!_swipeRow) return;
    auto it = _visible.find(*_swipeRow);
    if (it == _visible.end()) return;
    const auto& buttons = it->second->swipeActionButtons();
    for (std::size_t i = 0; i < buttons.size() && i < _swipeActions.size(); ++i) {
        if (buttons[i] != sender) continue;
        auto keep = shared_from_this();
        // The action and row are copied because the handler may reload the table, which clears
        // _swipeRow and _swipeActions. The loop ends right after the handler for the same reason.
        auto action = _swipeActions[i];
        const IndexPath row = *_swipeRow;
        if (action->handler()) action->handler()(*action, row);
        return;
    }
}

// ---- touches

std::optional<IndexPath> TableView::indexPathOfDeleteControl(Point p) {
    for (auto& [ip, cell] : _visible)
        if (auto control = cell->deleteControl(); control && control->convertRectToView(control->bounds(), this).contains(p))
            return ip;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathOfReorderControl(Point p) {
    for (auto& [ip, cell] : _visible)
        if (auto control = cell->reorderControl(); control && control->convertRectToView(control->bounds(), this).contains(p))
            return ip;
    return std::nullopt;
}

// Decides what a new touch is for: in editing mode the reorder control comes first, then the
// delete control; after them an open swipe row, and last a tap or swipe on a row. Further touches
// are ignored while one is tracked.
void TableView::touchesBegan(const TouchSet& touches, const Event& event) {
    if (touches.empty() || trackedTouch()) return;
    Point p = touches.front()->locationInView(this);
    _tapCandidate.reset();
    _reorderFrom.reset();
    _touchOnEditingControl = false;
    if (_editing) {
        if (auto ip = indexPathOfReorderControl(p)) {
            _reorderFrom = ip;
            // Remembers how far below the row's top the finger is, so the cell does not jump. A
            // touch at 150 on a row starting at 132 gives 18, and moving to 200 then puts the
            // cell's top at 182.
            _reorderGrab = p.y - rectForRowAtIndexPath(*ip).minY();
            _touchOnEditingControl = true;
            ScrollView::touchesBegan(touches, event);
            return;
        }
        if (auto ip = indexPathOfDeleteControl(p)) {
            _touchOnEditingControl = true;
            // Touching the control of the row whose confirmation is open closes it; touching
            // another row's control moves the confirmation there.
            showDeleteConfirmation(_confirmation == ip ? std::nullopt : ip);
            ScrollView::touchesBegan(touches, event);
            return;
        }
    }
    if (_swipeRow) {
        // A touch beside the buttons only puts the row back.
        hideSwipeActions();
        // The flag keeps the rest of this touch from scrolling the table or selecting a row.
        _touchOnEditingControl = true;
        ScrollView::touchesBegan(touches, event);
        return;
    }
    _tapCandidate = indexPathForRowAtPoint(p);
    _swipeCandidate = _editing ? std::nullopt : _tapCandidate;
    _swipeFrom = p;
    if (_tapCandidate && (_editing ? _allowsSelectionDuringEditing : _allowsSelection))
        if (auto it = _visible.find(*_tapCandidate); it != _visible.end()) it->second->setHighlighted(true);
    ScrollView::touchesBegan(touches, event);
}

void TableView::touchesMoved(const TouchSet& touches, const Event& event) {
    auto touch = trackedTouch();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    if (_reorderFrom) {
        Point p = touch->locationInView(this);
        if (auto it = _visible.find(*_reorderFrom); it != _visible.end()) {
            Rect f = it->second->frame();
            it->second->setFrame({f.x(), p.y - _reorderGrab, f.width(), f.height()});
            bringSubviewToFront(it->second);
        }
        // The base class does not see these moves, so the table does not scroll while a row is
        // dragged.
        return;
    }
    if (_touchOnEditingControl) return;
    if (_swipeCandidate) {
        constexpr double kSwipeDistance = 30;
        Point p = touch->locationInView(this);
        const double dx = p.x - _swipeFrom.x;
        const double dy = p.y - _swipeFrom.y;
        // A swipe must go at least 30 to the left and be more than twice as long as it is high.
        // Moving -40 by 15 passes; -40 by 25 does not, as 40 is less than 50, but it remains a
        // candidate until the vertical distance exceeds 30.
        if (dx <= -kSwipeDistance && -dx > 2 * std::abs(dy)) {
            // The candidate is used up here, so a row that has no actions is asked once per touch
            // and the moves then go on to the base class.
            const IndexPath row = *std::exchange(_swipeCandidate, std::nullopt);
            if (showSwipeActions(row)) {
                if (_tapCandidate)
                    if (auto it = _visible.find(*_tapCandidate); it != _visible.end()) it->second->setHighlighted(false);
                _tapCandidate.reset();
                _touchOnEditingControl = true;
                return;
            }
        } else if (std::abs(dy) > kSwipeDistance) {
            _swipeCandidate.reset();
        }
    }
    ScrollView::touchesMoved(touches, event);
    // Once the touch has become a scroll it can no longer select, so the highlight is removed and
    // the tap forgotten.
    if (isDragging() && _tapCandidate) {
        if (auto it = _visible.find(*_tapCandidate); it != _visible.end()) it->second->setHighlighted(false);
        _tapCandidate.reset();
    }
}

void TableView::touchesEnded(const TouchSet& touches, const Event& event) {
    auto touch = trackedTouch();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    Point p = touch->locationInView(this);
    ScrollView::touchesEnded(touches, event);
    auto keep = shared_from_this();
    if (_reorderFrom) {
        finishMove(p);
        return;
    }
    if (_touchOnEditingControl) return;
    if (auto candidate = std::exchange(_tapCandidate, std::nullopt)) {
        if (auto it = _visible.find(*candidate); it != _visible.end()) it->second->setHighlighted(false);
        // The finger must lift over the row it first touched; ending on another row or on a header
        // selects nothing.
        if (indexPathForRowAtPoint(p) == candidate) handleTap(*candidate);
    } else if (_confirmation && !isDragging()) {
        showDeleteConfirmation(std::nullopt);
    }
}

void TableView::touchesCancelled(const TouchSet& touches, const Event& event) {
    ScrollView::touchesCancelled(touches, event);
    _swipeCandidate.reset();
    if (_tapCandidate)
        if (auto it = _visible.find(*_tapCandidate); it != _visible.end()) it->second->setHighlighted(false);
    _tapCandidate.reset();
    if (_reorderFrom) {
        // The data source is not told of a cancelled drag. With _reorderFrom empty, the next
        // layout puts the cell back in its row or retires it if that is out of view.
        _reorderFrom.reset();
        setNeedsLayout();
    }
}

IndexPath TableView::proposedIndexPath(Point p, const IndexPath& from) const {
    // The place among the other rows where the dragged one would go: sections by where the finger is, rows by
    // the centres it passed.
    long sections = numberOfSections();
    long s = 0;
    if (p.y >= rectForSection(sections - 1).maxY()) {
        s = sections - 1;
    } else {
        for (long i = 0; i < sections; ++i)
            if (p.y < rectForSection(i).maxY()) {
                s = i;
                break;
            }
    }
    long rows = numberOfRowsInSection(s);
    long row = 0;
    for (long r = 0; r < rows; ++r) {
        // The dragged row is left out because the result counts places among the remaining rows.
        // With four rows of 44 and no header, dragging row 0 to y 120 passes the centres 66 and
        // 110 but not 154, so the proposal is row 2.
        if (s == from.section && r == from.row) continue;
        if (rectForRowAtIndexPath({s, r}).midY() < p.y) ++row;
    }
    return {s, row};
}

void TableView::finishMove(Point p) {
    IndexPath from = *_reorderFrom;
    _reorderFrom.reset();
    IndexPath proposed = proposedIndexPath(p, from);
    auto d = delegate();
    IndexPath to = d ? d->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*this, from, proposed) : proposed;
    // Within the same section the row itself no longer counts: four rows allow places 0 to 3,
    // while another section with four rows allows 0 to 4. A target outside these limits leaves the
    // row where it was.
    long maxRow = numberOfRowsInSection(to.section) - (to.section == from.section ? 1 : 0);
    if (to.section < 0 || to.section >= numberOfSections() || to.row < 0 || to.row > maxRow) to = from;
    if (to != from) {
        if (auto source = dataSource()) source->tableViewMoveRowAtIndexPath(*this, from, to);
        auto& fromHeights = _sections[static_cast<std::size_t>(from.section)].heights;
        double h = fromHeights[static_cast<std::size_t>(from.row)];
        // Removal comes before insertion, matching how the target was counted: taking A out of A,
        // B, C, D and inserting it at 2 gives B, C, A, D. The row keeps its height, so nothing is
        // measured again.
        fromHeights.erase(fromHeights.begin() + from.row);
        auto& toHeights = _sections[static_cast<std::size_t>(to.section)].heights;
        toHeights.insert(toHeights.begin() + to.row, h);
        // The moved row is taken out of the selection while the others are renumbered, first for
        // the gap it leaves and then for the place it takes, and is put back at its target.
        bool wasSelected = _selected.erase(from) > 0;
        shiftSelection(from.section, from.row + 1, -1);
        shiftSelection(to.section, to.row, 1);
        if (wasSelected) _selected.insert(to);
        placeSections();
    }
    dropVisibleCells();
    // Cells are rebuilt at once, also after a drag that changed nothing, so the dragged cell does
    // not stay where the finger left it.
    layoutIfNeeded();
}

bool TableView::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    // A separatorColor value of another type is not applied here and goes to the base class like
    // any other attribute.
    if (attribute == "separatorColor" && std::holds_alternative<Color>(value)) {
        setSeparatorColor(std::get<Color>(value));
        return true;
    }
    return ScrollView::applyAppearanceAttribute(attribute, value);
}

bool TableView::isKindOfClassNamed(std::string_view name) const {
    return name == "TableView" || ScrollView::isKindOfClassNamed(name);
}

}  // namespace ui
