/*
 * Asks the server list's data source directly what a table would ask it, and has the selection
 * screen choose where a dragged row may land. The source reads the configured list's file and
 * requests the demonstration list when it is made, so a test writes the file and sets the mode
 * before creating it. The fixture records that request, and answerDemoList then delivers the
 * entries to whoever asked. Outcomes are read from the source's answers, from the table's cells,
 * and from namesOnFile, which loads the file into a fresh list and so shows what was really
 * stored.
 */
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "Orvix/ServerScreens/OrvixServerListDataSource.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace orvix;

namespace {

using screentest::ScreenTest;
using ui::IndexPath;

class ServerListDataSourceTest : public ScreenTest {
protected:
    // Belongs to no window until a test adds it; calls made straight to the source take it only as
    // an argument.
    std::shared_ptr<ui::TableView> table = ui::TableView::create({0, 0, 375, 500});
};

TEST_F(ServerListDataSourceTest, SectionsRowsAndHeadersInBothModes) {
    writeConfiguredList({"alpha", "beta", "gamma"});
    // An absent answer leaves the request open, while an empty vector is an answer that brings no
    // servers. Both give two sections and no demonstration rows, because the second section
    // depends on the mode and not on having entries.
    struct Case {
        bool demoMode;
        std::optional<std::vector<std::string>> demoAnswer;  // none: no answer yet
        long sections;
        long demoRows;
        std::size_t requests;
    };
    for (const auto& c : {Case{false, std::nullopt, 1, 0, 0}, Case{true, std::nullopt, 2, 0, 1},
                          Case{true, std::vector<std::string>{}, 2, 0, 1},
                          Case{true, std::vector<std::string>{"demo one", "demo two"}, 2, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "demo mode " << c.demoMode << ", answer " << c.demoAnswer.has_value());
        setDemoMode(c.demoMode);
        // The fixture keeps its record through the whole loop, so it is emptied to count this
        // case's requests alone.
        demoRequests.clear();
        auto source = OrvixServerListDataSource::create();
        EXPECT_EQ(demoRequests.size(), c.requests) << "the demonstration list is asked for when the source is made";
        // An ASSERT inside answerDemoList only leaves that helper. The wrapper ends this test too,
        // before counts that lack the answer can mislead.
        if (c.demoAnswer) {
            ASSERT_NO_FATAL_FAILURE(answerDemoList(*c.demoAnswer));
        }

        auto& t = *table;
        EXPECT_EQ(source->numberOfSectionsInTableView(t), c.sections);
        EXPECT_EQ(source->tableViewNumberOfRowsInSection(t, 0), 3);
        // Section 1 may be asked about even when only one section is reported; it then has 0 rows
        // instead of failing, and section 2 behaves the same way.
        EXPECT_EQ(source->tableViewNumberOfRowsInSection(t, 1), c.demoRows);
        EXPECT_EQ(source->tableViewNumberOfRowsInSection(t, 2), 0);
        EXPECT_EQ(source->tableViewTitleForHeaderInSection(t, 0), "Servers");
        EXPECT_EQ(source->tableViewTitleForHeaderInSection(t, 1), "Demo Servers");
        EXPECT_EQ(source->tableViewTitleForHeaderInSection(t, 2), "");
        // Editing and moving depend on the section number alone, so section 1 refuses both even in
        // the cases where it has no row 0.
        for (long section : {0L, 1L}) {
            EXPECT_EQ(source->tableViewCanEditRowAtIndexPath(t, {section, 0}), section == 0);
            EXPECT_EQ(source->tableViewCanMoveRowAtIndexPath(t, {section, 0}), section == 0);
        }
        // Three configured servers make row 2 the last valid one. A row or section past the end
        // gives nullptr, and {1, 1} exists only after the answer with two names.
        EXPECT_EQ(*source->entryAtIndexPath({0, 2})->serverName(), "gamma");
        EXPECT_EQ(source->entryAtIndexPath({0, 3}), nullptr);
        EXPECT_EQ(source->entryAtIndexPath({1, 1}) != nullptr, c.demoRows == 2);
        EXPECT_EQ(source->entryAtIndexPath({2, 0}), nullptr);

        // Asking again reads only the demonstration list.
        writeConfiguredList({"delta"});
        source->reloadServerList();
        EXPECT_EQ(source->tableViewNumberOfRowsInSection(t, 0), 3) << "the configured list is not read again";
        // Creation asked once and the reload once more, so the count is 2 * 1 with the mode on and
        // 2 * 0 with it off.
        EXPECT_EQ(demoRequests.size(), 2 * c.requests);
        // The documents directory is shared by the cases: the file naming delta has to go and the
        // three names come back before the next source reads it.
        std::filesystem::remove(documents.file(ConfiguredServerListFileName));
        writeConfiguredList({"alpha", "beta", "gamma"});
    }
}

TEST_F(ServerListDataSourceTest, CellsShowTheNameInTheBrandAndMarkTheDefaultServer) {
    setDemoMode(true);
    writeConfiguredList({"alpha", "beta"});
    auto source = OrvixServerListDataSource::create();
    ASSERT_NO_FATAL_FAILURE(answerDemoList({"demo"}));
    auto& t = *table;
    struct Case {
        IndexPath row;
        std::string text;
        bool marked;
    };
    // The first configured entry is the default, so alpha alone carries a mark. A demonstration
    // server has none, although it is the first row of its section.
    for (const auto& c : {Case{{0, 0}, "alpha", true}, Case{{0, 1}, "beta", false}, Case{{1, 0}, "demo", false}}) {
        SCOPED_TRACE(ui::toString(c.row));
        auto cell = source->tableViewCellForRowAtIndexPath(t, c.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), "ServerEntryTableCell");
        EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Default);
        EXPECT_EQ(cell->textLabel()->text(), c.text);
        EXPECT_EQ(cell->textLabel()->font(), ui::Font::fontWithName("brand", 16));
        EXPECT_EQ(cell->textLabel()->textColor(), *TovAppearance::brandColor(ColorTableCellText));
        EXPECT_EQ(cell->backgroundColor(), *TovAppearance::brandColor(ColorTableCellBackground));
        EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), *TovAppearance::brandColor(ColorBrandTintHighlight));
        EXPECT_TRUE(cell->showsReorderControl());
        auto mark = cell->imageView()->image();
        EXPECT_EQ(mark != nullptr, c.marked);
        if (mark) {
            EXPECT_EQ(mark->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate) << "tinted like the cell";
        }
        // The first cell is still held here, so a second one cannot reuse its address and
        // comparing the pointers is conclusive.
        EXPECT_NE(source->tableViewCellForRowAtIndexPath(t, c.row), cell) << "a new cell each time";
    }
}

TEST_F(ServerListDataSourceTest, DeletesAndMovesChangeTheListAndItsFile) {
    writeConfiguredList({"alpha", "beta", "gamma"});
    auto source = OrvixServerListDataSource::create();
    auto screen = OrvixServerSelectionViewController::create();  // the table's delegate, as on the screen
    // The table needs its source, its delegate and a layout pass before the edits, because the
    // deletion below has to change rows that it already shows.
    table->setDataSource(source);
    table->setDelegate(screen);
    window->addSubview(table);
    window->layoutIfNeeded();

    // The target row counts in the list without the moved entry: taking alpha out leaves beta and
    // gamma, and index 2 is then the end. The star travels with alpha, so being the default
    // belongs to the entry and not to the first place.
    source->tableViewMoveRowAtIndexPath(*table, {0, 0}, {0, 2});
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"beta", "gamma", "alpha*"}));
    source->tableViewMoveRowAtIndexPath(*table, {0, 0}, {1, 0});
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"beta", "gamma", "alpha*"})) << "never into another section";

    // Deleting the default row: the first remaining row takes the mark, in the file and on the table.
    source->tableViewCommitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, {0, 2});
    // Row 2 was alpha after the move above, so the default server is the one that went, and beta,
    // now first, inherits the star.
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"beta*", "gamma"}));
    EXPECT_EQ(shownRows(*table, 0), (std::vector<std::string>{"beta*", "gamma"}));
    source->tableViewCommitEditingStyle(*table, ui::TableViewCellEditingStyle::Insert, {0, 0});
    EXPECT_EQ(namesOnFile().size(), 2u) << "deleting is the only editing there is";
}

TEST_F(ServerListDataSourceTest, AMovedRowStaysInItsOwnSection) {
    auto screen = OrvixServerSelectionViewController::create();
    setDemoMode(true);
    writeConfiguredList({"alpha", "beta", "gamma"});
    auto source = OrvixServerListDataSource::create();
    ASSERT_NO_FATAL_FAILURE(answerDemoList({"demo one", "demo two"}));
    // The screen is handed the source only through the table here, so the table must have it and
    // be laid out before the screen is asked about rows.
    table->setDataSource(source);
    table->layoutIfNeeded();
    struct Case {
        IndexPath from, proposed, target;
    };
    // A proposed row in the same section is kept. One in a later section becomes the last row of
    // the row's own section, so {0, 1} towards {5, 0} ends at {0, 2} even though section 5 does
    // not exist. One in an earlier section becomes the first row, so {1, 1} towards {0, 2} ends at
    // {1, 0}.
    for (const auto& c : {Case{{0, 0}, {0, 2}, {0, 2}}, Case{{0, 2}, {0, 0}, {0, 0}}, Case{{0, 0}, {1, 0}, {0, 2}},
                          Case{{0, 1}, {1, 1}, {0, 2}}, Case{{0, 1}, {5, 0}, {0, 2}}, Case{{1, 1}, {0, 2}, {1, 0}},
                          Case{{1, 0}, {1, 1}, {1, 1}}}) {
        EXPECT_EQ(screen->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*table, c.from, c.proposed), c.target)
            << ui::toString(c.from) << " to " << ui::toString(c.proposed);
    }
}

}  // namespace
