/*
 * Drives a table view by touches and direct calls against a small changeable model that is both
 * its data source and its delegate. The fixture puts the table in a window and flushes a
 * transaction, so cells are laid out before a test body starts. Tests then either change the
 * model's rows and tell the table, or tap, drag and swipe and let the table call back into the
 * model. The order matters in both cases: the model changes first, because the table checks an
 * announced update against the model's counts. Outcomes are read on both sides, from the model's
 * records and from the cells shown.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/base/Exception.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/TouchSimulator.h"

namespace {

using namespace ui;

// Two sections of names, as a server list shows them: the first editable and movable, the second neither.
class Servers : public base::Object, public TableViewDataSource, public TableViewDelegate {
public:
    static std::shared_ptr<Servers> create() { return std::shared_ptr<Servers>(new Servers); }

    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(rows.size()); }
    // Counts come straight from rows, so a test that edits rows changes the answer at once, before
    // the table has been told anything.
    long tableViewNumberOfRowsInSection(TableView&, long s) override { return static_cast<long>(rows[s].size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        // A cell is made only when none can be reused, and made counts those, which lets a test
        // tell reuse from creation.
        auto cell = table.dequeueReusableCellWithIdentifier("ServerEntryTableCell");
        if (!cell) {
            cell = TableViewCell::create(TableViewCellStyle::Default, "ServerEntryTableCell");
            ++made;
        }
        // Set outside the branch above because a reused cell may still carry another row's text.
        cell->textLabel()->setText(rows[ip.section][ip.row]);
        cell->setShowsReorderControl(true);
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, long s) override {
        return s == 0 ? "Servers" : "Demo Servers";
    }
    // The section alone decides, here and for moving, so rows of section 1 get neither editing
    // controls nor swipe actions.
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath& ip) override { return ip.section == 0; }
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath& ip) override { return ip.section == 0; }
    void tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle, const IndexPath& ip) override {
        // The row leaves the model before the table hears of it. With three rows, the table
        // expects 3 - 1 = 2 after the deletion and compares that with what the model now reports.
        rows[ip.section].erase(rows[ip.section].begin() + ip.row);
        table.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Automatic);
        table.reloadSections({ip.section}, TableViewRowAnimation::Automatic);
    }
    void tableViewMoveRowAtIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override {
        // The name is copied before the erase destroys it. The target index counts with the row
        // already taken out: moving Alpha from 0 to 2 in Alpha, Bravo, Charlie leaves Bravo,
        // Charlie, and inserting at 2 puts Alpha last.
        auto name = rows[from.section][from.row];
        rows[from.section].erase(rows[from.section].begin() + from.row);
        rows[to.section].insert(rows[to.section].begin() + to.row, name);
    }
    std::optional<double> tableViewHeightForHeaderInSection(TableView&, long) override { return 40; }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        selected.push_back(rows[ip.section][ip.row]);
        // Deselects from inside the selection callback, so the table has to cope with its
        // selection changing while it is still reporting it.
        if (deselectOnSelect) table.deselectRowAtIndexPath(ip, false);
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        deselected.push_back(rows[ip.section][ip.row]);
    }
    // Rows stay in their own section.
    IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView& table, const IndexPath& from,
                                                                const IndexPath& proposed) override {
        // A target in an earlier section becomes the first row of the row's own section, and one
        // in a later section becomes its last row. With two rows in section 0, a proposed {1, 1}
        // turns into {0, 1}. The max keeps an empty section from giving row -1.
        if (proposed.section < from.section) return {from.section, 0};
        if (proposed.section > from.section) return {from.section, std::max(0L, table.numberOfRowsInSection(from.section) - 1)};
        return proposed;
    }

    std::vector<std::shared_ptr<TableViewRowAction>> tableViewEditActionsForRowAtIndexPath(TableView&,
                                                                                         const IndexPath&) override {
        // An empty list means the row has nothing to offer, and a swipe on it then opens nothing.
        if (!offerActions) return {};
        // The handler looks the row's name up when it runs, not when the action is made. It
        // captures this, so the model must outlive the actions.
        auto record = [this](TableViewRowAction& action, const IndexPath& ip) {
            ran.push_back(action.title() + " " + rows[ip.section][ip.row]);
        };
        // The order here is the order of the buttons: "Close" is first and "More" second, which
        // the swipe test relies on when it picks one by position.
        return {TableViewRowAction::rowActionWithStyle(TableViewRowActionStyle::Default, "Close", record),
                TableViewRowAction::rowActionWithStyle(TableViewRowActionStyle::Normal, "More", record)};
    }

    std::vector<std::vector<std::string>> rows{{"Alpha", "Bravo", "Charlie"}, {"Demo One", "Demo Two"}};
    bool offerActions = true;
    std::vector<std::string> ran;
    std::vector<std::string> selected, deselected;
    bool deselectOnSelect = false;
    int made = 0;
};

class TableViewTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        window = keyWindow();
        table = TableView::create({0, 0, 375, 667});
        servers = Servers::create();
        table->setDataSource(servers);
        table->setDelegate(servers);
        window->addSubview(table);
        // Without this the table would not have been laid out yet, and the tests would find no
        // cells to look at or touch.
        Transaction::flush();
    }
    // Asks for a cell at each index path in turn. Rows without a cell are skipped, so the result
    // lists what is in view, in table order, and not the whole model.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        for (long s = 0; s < table->numberOfSections(); ++s)
            for (long r = 0; r < table->numberOfRowsInSection(s); ++r)
                if (auto cell = table->cellForRowAtIndexPath({s, r})) titles.push_back(cell->textLabel()->text());
        return titles;
    }
    // The touch simulator works in window coordinates, so the row's centre is converted. It holds
    // only for the current scroll offset and must be worked out again after scrolling.
    Point centre(const IndexPath& ip) { return table->convertPointToView(table->rectForRowAtIndexPath(ip).center(), window.get()); }

    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Servers> servers;
};

TEST_F(TableViewTest, SectionsHeadersAndCellsComeFromTheDataSourceAndCellsAreReused) {
    EXPECT_EQ(table->numberOfSections(), 2);
    // The second header starts below the first header and three rows: 40 + 3 * 44 = 172. Row {1,
    // 1} follows after that header and one more row, at 172 + 40 + 44 = 256.
    EXPECT_EQ(table->rectForHeaderInSection(1), (Rect{0, 40 + 3 * 44, 375, 40}));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}), (Rect{0, 40 + 3 * 44 + 40 + 44, 375, 44}));
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Demo One", "Demo Two"}));
    auto header = std::dynamic_pointer_cast<TableViewHeaderFooterView>(table->headerViewForSection(1));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->textLabel()->text(), "Demo Servers");
    // All five rows fit, since the content is 2 * 40 + 5 * 44 = 300 points high in a table of 667,
    // so there is one cell for each row.
    EXPECT_EQ(servers->made, 5);
    table->reloadData();
    EXPECT_EQ(shownTitles().size(), 5u);
    EXPECT_EQ(servers->made, 5) << "a reload reuses the cells it had";

    // Only the rows in view have cells.
    table->setFrame({0, 0, 375, 100});
    // The table now shows the content from 150 to 250. Row {0, 2} spans 128 to 172, the second
    // header 172 to 212 and row {1, 0} 212 to 256, so both rows are partly in view and the others
    // are not.
    table->setContentOffset({0, 150});
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 2}, {1, 0}}));
    // The first row ends at 40 + 44 = 84, so y = 85 is just inside the second one.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 40 + 44 + 1}), (IndexPath{0, 1}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 5}), std::nullopt) << "a header is no row";
}

TEST_F(TableViewTest, TapsSelectRowsAndEditingModeDecidesWhetherTheyMay) {
    TouchSimulator touches(window);
    touches.tap(centre({0, 1}));
    EXPECT_EQ(servers->selected, std::vector<std::string>{"Bravo"});
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    touches.tap(centre({1, 0}));
    EXPECT_EQ(servers->deselected, std::vector<std::string>{"Bravo"}) << "single selection moves";
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());

    // A drag scrolls instead of selecting.
    table->setFrame({0, 0, 375, 200});
    // The table is now 200 points high with 300 of content, which leaves room to scroll. The
    // finger goes up by 60, and the offset is only required to pass 40, so the exact distance is
    // left open.
    touches.drag(centre({0, 0}), {centre({0, 0}).x, centre({0, 0}).y - 60}, 6);
    // Still Bravo and Demo One from the two taps, so the drag added no selection.
    EXPECT_EQ(servers->selected.size(), 2u);
    EXPECT_GT(table->contentOffset().y, 40);
    table->setContentOffset({0, 0});

    // Demo One is selected at this point, and entering editing mode has to clear it.
    table->setEditing(true, false);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt) << "no selection while editing unless allowed";
    touches.tap(centre({0, 0}));
    EXPECT_EQ(servers->selected.size(), 2u);
    // From here a tap while editing is reported again. The model deselects the row in the
    // callback, so Alpha is recorded as selected although no selection remains.
    table->setAllowsSelectionDuringEditing(true);
    servers->deselectOnSelect = true;
    touches.tap(centre({0, 0}));
    EXPECT_EQ(servers->selected.back(), "Alpha");
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt) << "the delegate deselected it";

    table->setEditing(false, false);
    servers->deselectOnSelect = false;
    table->setAllowsMultipleSelection(true);
    // The first tap selects Charlie and the second, on the same row, takes the selection back.
    touches.tap(centre({0, 2}));
    touches.tap(centre({0, 2}));
    EXPECT_EQ(servers->deselected.back(), "Charlie") << "a second tap deselects with multiple selection";

    // A row selected right after a reload, before any layout, stays selected.
    servers->rows[1].push_back("Demo Three");
    table->reloadData();
    // Row 2 of section 1 exists only through the row just added. The selection is made while the
    // reload has not been laid out, so that layout must not drop it.
    table->selectRowAtIndexPath(IndexPath{1, 2}, false, TableViewScrollPosition::None);
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{IndexPath{1, 2}}));
    // The row spans 300 to 344, below the 200 points in view, and has to be scrolled in before it
    // has a cell to ask.
    table->scrollToRowAtIndexPath({1, 2}, TableViewScrollPosition::Top, false);
    auto cell = table->cellForRowAtIndexPath({1, 2});
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isSelected());
}

TEST_F(TableViewTest, InEditingModeRowsAreDeletedAndMovedThroughTheirControls) {
    // Installed before editing starts, so the slide runs on a clock that the test moves by hand
    // instead of waiting for real time.
    auto clock = installVirtualClock();
    table->setEditing(true, true);
    auto alpha = table->cellForRowAtIndexPath({0, 0});
    auto demo = table->cellForRowAtIndexPath({1, 0});
    ASSERT_NE(alpha->deleteControl(), nullptr);
    ASSERT_NE(alpha->reorderControl(), nullptr);
    EXPECT_EQ(demo->deleteControl(), nullptr) << "rows that cannot be edited show no controls";
    EXPECT_EQ(demo->reorderControl(), nullptr);
    // The frame already has its final value while the slide is still running; the movement lives
    // in the layer's animations, checked next.
    EXPECT_EQ(alpha->contentView()->frame().x(), TableViewCell::kEditingControlWidth);
    EXPECT_FALSE(alpha->contentView()->layer()->runningAnimations().empty()) << "the content slides over";
    advance(clock, 0.31);
    EXPECT_TRUE(alpha->contentView()->layer()->runningAnimations().empty());

    // Delete control, then the confirmation: the data source commits, and the rows follow.
    TouchSimulator touches(window);
    auto bravo = table->cellForRowAtIndexPath({0, 1});
    // The delete control only brings up the confirmation button. The model is untouched until that
    // button is tapped.
    touches.tapView(bravo->deleteControl());
    ASSERT_NE(bravo->deleteConfirmationButton(), nullptr);
    EXPECT_EQ(bravo->deleteConfirmationButton()->currentTitle(), "Delete");
    touches.tap(centre({0, 2}));
    EXPECT_EQ(bravo->deleteConfirmationButton(), nullptr) << "a tap elsewhere hides the confirmation";
    EXPECT_EQ(servers->selected.size(), 0u) << "and selects nothing";
    touches.tapView(bravo->deleteControl());
    // This reaches the model's commit callback, which removes Bravo and then tells the table.
    touches.tapView(bravo->deleteConfirmationButton());
    EXPECT_EQ(servers->rows[0], (std::vector<std::string>{"Alpha", "Charlie"}));
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Alpha", "Charlie", "Demo One", "Demo Two"}));

    // Dragging Alpha far below the demo servers: the hook keeps it last in its own section.
    auto grip = table->cellForRowAtIndexPath({0, 0})->reorderControl();
    // Alpha's centre is at 62 and ends up near 362, past the 2 * 40 + 4 * 44 = 256 points of
    // content. The model's hook turns a target in section 1 into {0, 1}, the last of the two rows
    // left in section 0.
    touches.dragView(grip, {0, 300}, 8);
    EXPECT_EQ(servers->rows[0], (std::vector<std::string>{"Charlie", "Alpha"}));
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Charlie", "Alpha", "Demo One", "Demo Two"}));
    // And back up above the first row.
    touches.dragView(table->cellForRowAtIndexPath({0, 1})->reorderControl(), {0, -200}, 8);
    EXPECT_EQ(servers->rows[0], (std::vector<std::string>{"Alpha", "Charlie"}));
    // A short drag that stays on its own place moves nothing.
    touches.dragView(table->cellForRowAtIndexPath({0, 0})->reorderControl(), {0, 10}, 2);
    // From the centre at 62 the finger gets to 72, still inside the row's span of 40 to 84, so no
    // move is committed.
    EXPECT_EQ(servers->rows[0], (std::vector<std::string>{"Alpha", "Charlie"}));
}

TEST_F(TableViewTest, ALeftwardSwipeOnAnEditableRowShowsTheDelegatesActionsAndATapRunsOne) {
    TouchSimulator touches(window);
    // The starting point is worked out at each call, so it fits the scroll offset of that moment.
    // A negative dx is a swipe to the left.
    auto swipe = [&](const IndexPath& ip, double dx, double dy) {
        const Point from = centre(ip);
        touches.drag(from, {from.x + dx, from.y + dy}, 6);
    };
    auto titles = [&](const IndexPath& ip) {
        std::vector<std::string> out;
        // The row must be in view, because the cell is used without a check.
        for (const auto& button : table->cellForRowAtIndexPath(ip)->swipeActionButtons())
            out.push_back(button->titleForState(ControlStateNormal).value_or(""));
        return out;
    };

    // Drags that are no leftward swipe of an editable row with actions leave every row as it is.
    struct Case {
        const char* what;
        IndexPath row;
        double dx, dy;
        bool offer;
    };
    // Each case breaks one condition: direction, distance, the sideways part outweighing the
    // downward one (40 against 60), the row being editable, and there being actions to show.
    for (const Case& c : {Case{"rightward", {0, 1}, 120, 0, true}, Case{"too short", {0, 1}, -20, 0, true},
                          Case{"mostly downward", {0, 1}, -40, 60, true}, Case{"a row it may not edit", {1, 0}, -120, 0, true},
                          Case{"no actions", {0, 1}, -120, 0, false}}) {
        // Set before the swipe, since the model is asked for its actions only once the swipe is
        // under way.
        servers->offerActions = c.offer;
        swipe(c.row, c.dx, c.dy);
        EXPECT_EQ(table->swipedRow(), std::nullopt) << c.what;
        EXPECT_FALSE(table->isEditing()) << c.what;
        EXPECT_TRUE(titles(c.row).empty()) << c.what;
        // A vertical part of the drag may have scrolled the table; the next case starts from the
        // top again.
        table->setContentOffset({0, 0});
    }
    servers->offerActions = true;

    // The 4 points of vertical drift are small beside the 120 to the left and must not spoil the
    // swipe.
    swipe({0, 1}, -120, 4);
    EXPECT_EQ(table->swipedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->isEditing()) << "the swiped row is edited";
    EXPECT_EQ(titles({0, 1}), (std::vector<std::string>{"Close", "More"}));
    EXPECT_TRUE(servers->selected.empty()) << "a swipe selects nothing";
    const auto buttons = table->cellForRowAtIndexPath({0, 1})->swipeActionButtons();
    // The first button's right edge is converted into the table's coordinates, where the row ends
    // at 375.
    EXPECT_LE(buttons.front()->convertRectToView(buttons.front()->bounds(), table.get()).maxX(), 375.0)
        << "the buttons sit inside the row";

    touches.tapView(buttons[1]);
    EXPECT_EQ(servers->ran, std::vector<std::string>{"More Bravo"});
    EXPECT_EQ(table->swipedRow(), (IndexPath{0, 1})) << "the handler decides when editing ends";
    // The handler only records its run, so the row stays open until editing is ended here.
    table->setEditing(false, false);
    EXPECT_FALSE(table->isEditing());
    EXPECT_TRUE(titles({0, 1}).empty());

    // A touch beside the buttons only puts the row back; a reload does too.
    swipe({0, 0}, -120, 0);
    ASSERT_EQ(table->swipedRow(), (IndexPath{0, 0}));
    // The touch lands on another row, yet it only closes the open one: Charlie is not selected.
    touches.tap(centre({0, 2}));
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    EXPECT_TRUE(servers->selected.empty());
    swipe({0, 2}, -120, 0);
    ASSERT_EQ(table->swipedRow(), (IndexPath{0, 2}));
    touches.tapView(table->cellForRowAtIndexPath({0, 2})->swipeActionButtons().front());
    EXPECT_EQ(servers->ran.back(), "Close Charlie");
    table->reloadData();
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    EXPECT_TRUE(titles({0, 2}).empty());
}

TEST_F(TableViewTest, UpdatesThatDisagreeWithTheDataSourceAreRefused) {
    // Charlie is selected before the refused updates so that the last steps can show the selection
    // surviving them and following its row.
    table->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
    // The model lost a row but the table is told of none: the counts disagree.
    servers->rows[0].pop_back();
    // Section 0 now has two rows where the table knows three, and only section 1 is announced as
    // reloaded, so the missing row is unaccounted for.
    EXPECT_THROW(table->reloadSections({1}, TableViewRowAnimation::None), base::Exception)
        << "a section whose count changed without being reloaded is refused";
    servers->rows[0].push_back("Charlie");
    // With Charlie back and Alpha gone, the section has gone from three rows to two. Deleting two
    // rows would leave 3 - 2 = 1, which does not match.
    servers->rows[0].erase(servers->rows[0].begin());
    try {
        table->deleteRowsAtIndexPaths({{0, 0}, {0, 1}}, TableViewRowAnimation::Automatic);
        FAIL() << "two rows deleted from a section that lost one";
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), base::NSInternalInconsistencyException);
    }
    EXPECT_THROW(table->deleteRowsAtIndexPaths({{0, 7}}, TableViewRowAnimation::None), base::Exception);
    // The one deletion that fits: 3 - 1 = 2. It works only because the refused updates left the
    // table still counting three rows. Charlie moves from row 2 to row 1.
    table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1})) << "the selection moves up with its row";
    servers->rows[1].insert(servers->rows[1].begin(), "Demo Zero");
    // The model already holds the new row at index 0, and the section's count goes from two to
    // three as announced.
    table->insertRowsAtIndexPaths({{1, 0}}, TableViewRowAnimation::Automatic);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Bravo", "Charlie", "Demo Zero", "Demo One", "Demo Two"}));
}

}  // namespace
