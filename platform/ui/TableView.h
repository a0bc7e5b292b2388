#pragma once
// A table: sections of rows, each row a cell that the data source gives (reusing cells by reuse identifier),
// with optional section headers (the data source's title in a header-footer view, or the delegate's own view).
// The table keeps its own copy of the section and row counts: reloadData asks for everything again,
// reloadSections for those sections' rows, and deleteRows / insertRows check that the data source's counts
// changed by exactly what was deleted or inserted (a mismatch raises NSInternalInconsistencyException, as on the
// platform, rather than showing rows that are not there).
//
// Cells exist for the rows in view; layout (a later pass, or layoutIfNeeded, which the cell queries run first)
// asks the data source for them.
//
// Touches (from the touch simulator or a backend, through hit-testing: a touch on a cell's plain parts reaches
// the table): a tap selects the row (when selection is allowed: allowsSelection, or while editing
// allowsSelectionDuringEditing), telling the delegate (willSelect, which may redirect or refuse; didDeselect for
// a row that loses the selection; didSelect). With multiple selection a tap on a selected row deselects it. While
// editing, a tap on a row's delete control shows its "Delete" confirmation button, whose tap commits the delete
// through the data source; any other tap hides the confirmation. Outside editing, a leftward drag on a row that
// the data source lets edit and for which the delegate has actions (tableViewEditActionsForRowAtIndexPath) shows
// their buttons at the row's right end and puts the table in editing (isEditing) for that row; a tap on a button
// runs its action's handler, setEditing(false), reloadData or a touch elsewhere hides them again. A drag on a reorder control moves the row: where
// it is let go proposes a place, the delegate's target-index-path hook decides the place, and the data source
// moves its row (the table moves its counts along). Other drags scroll.
//
// Appearance attributes: "separatorColor", besides View's ("backgroundColor", "tintColor"). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace ui {

class TableViewHeaderFooterView;

enum class TableViewStyle : long { Plain = 0, Grouped = 1 };
enum class TableViewRowAnimation : long { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition : long { None = 0, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle : long { None = 0, SingleLine = 1 };

class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;

    static std::shared_ptr<TableView> create(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return _style; }

    // Both held weakly.
    std::shared_ptr<TableViewDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return _rowHeight; }
    void setRowHeight(double height);
    std::optional<Color> separatorColor() const { return _separatorColor; }
    void setSeparatorColor(std::optional<Color> color);
    TableViewCellSeparatorStyle separatorStyle() const { return _separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);

    // Cells.
    void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
    // A waiting cell of that identifier, or nullptr.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
    // The same, making one with the registered factory when none waits (nullptr without a factory).
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier,
                                                                     const IndexPath& indexPath);
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::shared_ptr<View> headerViewForSection(long section);

    // Counts and geometry as the table knows them.
    long numberOfSections() const { return static_cast<long>(_sections.size()); }
    long numberOfRowsInSection(long section) const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForHeaderInSection(long section) const;
    Rect rectForSection(long section) const;
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // Updates.
    void reloadData();
    void reloadSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);

    // Editing.
    bool isEditing() const { return _editing || _swipeRow.has_value(); }
    // The row whose swipe actions show, if any.
    const std::optional<IndexPath>& swipedRow() const { return _swipeRow; }
    void setEditing(bool editing, bool animated);

    // Selection.
    bool allowsSelection() const { return _allowsSelection; }
    void setAllowsSelection(bool allows) { _allowsSelection = allows; }
    bool allowsMultipleSelection() const { return _allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { _allowsMultipleSelection = allows; }
    bool allowsSelectionDuringEditing() const { return _allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { _allowsSelectionDuringEditing = allows; }
    bool allowsMultipleSelectionDuringEditing() const { return _allowsMultipleSelectionDuringEditing; }
    void setAllowsMultipleSelectionDuringEditing(bool allows) { _allowsMultipleSelectionDuringEditing = allows; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const { return {_selected.begin(), _selected.end()}; }
    // Programmatic selection tells the delegate nothing, as on the platform.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    TableView() = default;
    void didScroll() override;

private:
    struct Section {
        std::vector<double> heights;
        double header = 0;
        double footer = 0;
        std::optional<std::string> title;
        double y = 0;  // top of the header
    };
    Section measureSection(long section);
    void measureAll();
    void placeSections();
    void dropVisibleCells();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void configureEditing(TableViewCell& cell, const IndexPath& indexPath);
    std::optional<IndexPath> indexPathOfDeleteControl(Point p);
    std::optional<IndexPath> indexPathOfReorderControl(Point p);
    IndexPath proposedIndexPath(Point p, const IndexPath& from) const;
    void handleTap(const IndexPath& indexPath);
    void showDeleteConfirmation(const std::optional<IndexPath>& indexPath);
    void commitDeleteConfirmation();
    void finishMove(Point p);
    bool showSwipeActions(const IndexPath& indexPath);
    void hideSwipeActions();
    void swipeActionTapped(std::shared_ptr<base::Object> sender);
    void checkCounts(const std::map<long, long>& deltas, const char* what, const std::set<long>& reloaded = {});
    void shiftSelection(long section, long row, long by);

    TableViewStyle _style = TableViewStyle::Plain;
    std::weak_ptr<TableViewDataSource> _dataSource;
    std::weak_ptr<TableViewDelegate> _delegate;
    double _rowHeight = 44;
    std::optional<Color> _separatorColor = Color::white(0.78);
    TableViewCellSeparatorStyle _separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    std::vector<Section> _sections;
    bool _loaded = false;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> _visible;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> _reusable;
    std::map<std::string, CellFactory> _factories;
    std::map<long, std::shared_ptr<View>> _headers;
    bool _editing = false;
    bool _allowsSelection = true;
    bool _allowsMultipleSelection = false;
    bool _allowsSelectionDuringEditing = false;
    bool _allowsMultipleSelectionDuringEditing = false;
    std::set<IndexPath> _selected;
    std::optional<IndexPath> _confirmation;
    // The touch in progress.
    std::optional<IndexPath> _tapCandidate;
    std::optional<IndexPath> _reorderFrom;
    double _reorderGrab = 0;
    bool _touchOnEditingControl = false;
    // A swipe: where the touch began and on which row; the row whose actions show, and the actions.
    std::optional<IndexPath> _swipeCandidate;
    Point _swipeFrom;
    std::optional<IndexPath> _swipeRow;
    std::vector<std::shared_ptr<TableViewRowAction>> _swipeActions;
};

}  // namespace ui
