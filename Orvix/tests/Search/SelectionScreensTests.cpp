// The modality and archive screens and the workflow between them and the panel: toggles and their refusals,
// moves, the server's list reloaded once, Done bringing back the same panel, and the actions the workflow routes.
#include <gtest/gtest.h>

#include "Orvix/Search/OrvixModalitySelectionViewController.h"
#include "Orvix/Search/OrvixRepositorySelectionViewController.h"
#include "Search/SearchTestSupport.h"
#include "support/LogCapture.h"
#include "platform/ui/TableViewHeaderFooterView.h"

using namespace orvix;

namespace {

using searchtest::SearchScreenTest;

// Opens both selection screens by tapping the panel's own buttons, so the route through the
// workflow is tested along with the screens. Each opener returns what the shell then presents as
// that type.
class SelectionScreensTest : public SearchScreenTest {
protected:
    std::shared_ptr<OrvixModalitySelectionViewController> openModalities(const std::shared_ptr<OrvixSearchPanelViewController>& panel) {
        touches->tapView(panel->modalityConfigurationButton());
        return shell->presented<OrvixModalitySelectionViewController>();
    }
    std::shared_ptr<OrvixRepositorySelectionViewController> openArchives(const std::shared_ptr<OrvixSearchPanelViewController>& panel) {
        touches->tapView(panel->archivesConfigurationButton());
        return shell->presented<OrvixRepositorySelectionViewController>();
    }
    static ui::Color headerColour(ui::TableView& table) {
        auto header = std::dynamic_pointer_cast<ui::TableViewHeaderFooterView>(table.headerViewForSection(0));
        // A missing header, or one of another class, reads as clear, so a check for red fails
        // instead of crashing.
        return header ? header->contentView()->backgroundColor() : ui::Color::clear();
    }
};

TEST_F(SelectionScreensTest, ASixthModalityIsRefusedWithARedHeaderForHalfASecond) {
    // Installed before any screen exists, so that the header's timer runs on the clock the test
    // advances and no real time is spent.
    auto clock = state.installVirtualClock();
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    // Five of the six are on, which is exactly the limit, so turning on PT in row 5 is the first
    // change that must be refused.
    answerModalities({{"CT", true}, {"MR", true}, {"US", true}, {"XA", true}, {"NM", true}, {"PT", false}});
    auto screen = openModalities(panel);
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    EXPECT_EQ(screen->topNavigationBar()->topItem()->title(), "Modality Options");
    EXPECT_EQ(table->dataSource()->tableViewTitleForHeaderInSection(*table, 0), "Select up to 5 modalities");
    EXPECT_TRUE(table->isEditing());
    // Taken before the refused tap, because the last check needs the colour to return to.
    const ui::Color normal = headerColour(*table);

    tapRow(*table, {0, 5});
    EXPECT_FALSE(workflow->modalityListDataSource()->modalityList()->modalities()->at(5)->enabled());
    EXPECT_EQ(headerColour(*table), ui::Color::redColor());
    // The refused row must not remain selected in the table either.
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // At 0.4 s the header is still red; the next step brings the total to 0.6 s, past the half
    // second, and the normal colour is back.
    orvixtest::ScopedUiState::advance(clock, 0.4);
    EXPECT_EQ(headerColour(*table), ui::Color::redColor());
    orvixtest::ScopedUiState::advance(clock, 0.2);
    EXPECT_EQ(headerColour(*table), normal);

    tapRow(*table, {0, 0});  // one off, then the sixth fits
    tapRow(*table, {0, 5});
    // With CT off and PT on, five modalities are enabled again. The selectable list puts "Any"
    // before them, which makes six entries and shows that "Any" does not count towards the limit.
    EXPECT_EQ(workflow->modalityListDataSource()->getSelectableModalityList(),
              (std::vector<std::string>{"Any", "MR", "US", "XA", "NM", "PT"}));
    auto cell = table->cellForRowAtIndexPath({0, 5});
    ASSERT_TRUE(cell && cell->imageView()->image());
    // The row's image is drawn as a template, so it takes its colour from the tint and not from
    // its own pixels.
    EXPECT_EQ(cell->imageView()->image()->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(cell->textLabel()->font(), ui::Font::fontWithName("brand", 16));
}

TEST_F(SelectionScreensTest, AMoveChangesThePanelsSegmentsAfterDoneAndTheSamePanelComesBack) {
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    answerModalities({{"CT", true}, {"MR", true}, {"US", false}, {"XA", true}});
    // Text typed before leaving is the evidence, checked after Done, that the panel was kept and
    // not rebuilt.
    typeInto(panel->patientNameTextfield(), "Doe*");
    // The segments are Any, CT, MR and XA at this point, so index 2 is MR.
    panel->modalitySelectionSegmentedControl()->setSelectedSegmentIndex(2);
    auto screen = openModalities(panel);
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    // Moving row 3 to row 0 turns CT, MR, US, XA into XA, CT, MR, US. US is disabled and gets no
    // segment, which leaves Any, XA, CT, MR.
    table->dataSource()->tableViewMoveRowAtIndexPath(*table, {0, 3}, {0, 0});
    // A drop proposed in section 1 is sent back to the row's starting place, so a row cannot leave
    // the modality section.
    EXPECT_EQ(table->delegate()->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*table, {0, 3}, {1, 0}),
              (ui::IndexPath{0, 3}));
    tapItem(screen->topNavigationBar(), screen->topRightItem());
    EXPECT_EQ(shell->presented().get(), panel.get());
    EXPECT_EQ(segmentTitles(*panel->modalitySelectionSegmentedControl()),
              (std::vector<std::string>{"Any", "XA", "CT", "MR"}));
    // MR was chosen before the move, yet the selection is back on "Any". Keeping index 2 would
    // have silently changed the choice to CT.
    EXPECT_EQ(panel->modalitySelectionSegmentedControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(panel->patientNameTextfield()->text(), "Doe*");
    // The new order is also on disk by the time the panel is back.
    EXPECT_TRUE(documents.exists(SavedModalityOptionsFileName));
    // A new screen each time, the same data source behind it.
    auto second = openModalities(panel);
    ASSERT_TRUE(second);
    EXPECT_NE(second, screen);
    EXPECT_EQ(second->modalityListDataSource(), workflow->modalityListDataSource());
}

TEST_F(SelectionScreensTest, ReloadPressedTwiceAsksOnceAndEndsItsObservationOnce) {
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    answerModalities({{"CT", true}});
    auto screen = openModalities(panel);
    ASSERT_TRUE(screen);
    // Earlier steps already made requests of this kind, so the presses are measured against this
    // count and not against zero.
    const std::size_t before = requests[OrvixOperation::ModalityList].size();
    // The same list object is checked through every reload below, and holding it here keeps it
    // valid after the screen has been released.
    auto list = workflow->modalityListDataSource()->modalityList();
    tapItem(screen->bottomToolbar(), screen->resetButton());
    // The first press is still unanswered, so this one must add neither a request nor a second
    // observation.
    tapItem(screen->bottomToolbar(), screen->resetButton());
    EXPECT_EQ(requests[OrvixOperation::ModalityList].size(), before + 1);
    EXPECT_TRUE(screen->modalityKVOIsActive());
    EXPECT_TRUE(list->hasObservers("modalities"));
    // Goes to the newest request, which is the reload's. The answer ends the observation and
    // replaces the rows in the server's order, MR before CT.
    answerModalities({{"MR", true}, {"CT", false}});
    EXPECT_FALSE(screen->modalityKVOIsActive());
    EXPECT_FALSE(list->hasObservers("modalities"));
    EXPECT_EQ(shownRows(*screen->tableView(), 0), (std::vector<std::string>{"MR*", "CT*"}));
    // A memory warning while a reload is pending ends the observation; the late answer changes nothing here.
    tapItem(screen->bottomToolbar(), screen->resetButton());
    screen->didReceiveMemoryWarning();
    EXPECT_FALSE(list->hasObservers("modalities"));
    // Starts a fresh observation after the warning ended the previous one, so the last check
    // covers a screen that goes away while its reload is pending.
    tapItem(screen->bottomToolbar(), screen->resetButton());
    // Drops the test's own reference first, so that the dismissal can let the screen go; the list
    // must then have no observer left.
    screen.reset();
    shell->root->dismissViewControllerAnimated(false);
    EXPECT_FALSE(list->hasObservers("modalities"));
}

TEST_F(SelectionScreensTest, TheLastArchiveStaysOnAndTheSummaryCounts) {
    auto clock = state.installVirtualClock();
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    answerRepositories({{"ARCHIVE", true}, {"RESEARCH", true}});
    // Refreshes the summary after the answer. With both archives enabled it reads "All" and not "2
    // of 2".
    panel->updateArchiveSelectionInfo();
    EXPECT_EQ(panel->archiveSelectionInfo()->text(), "All");
    auto screen = openArchives(panel);
    ASSERT_TRUE(screen);
    auto table = screen->archivesTableView();
    EXPECT_EQ(screen->topNavigationBar()->topItem()->title(), "Archives");
    // Unlike the modality table, this one is not in editing mode.
    EXPECT_FALSE(table->isEditing());
    // Allowed, because RESEARCH is still on. That leaves one enabled archive for the refusal that
    // follows.
    tapRow(*table, {0, 0});
    EXPECT_FALSE(RepositoryList::singleton()->allRepositories()[0]->enabled());
    tapRow(*table, {0, 1});  // the last one enabled
    EXPECT_TRUE(RepositoryList::singleton()->allRepositories()[1]->enabled());
    EXPECT_EQ(headerColour(*table), ui::Color::redColor());
    // The header has already lost its red at exactly half a second.
    orvixtest::ScopedUiState::advance(clock, 0.5);
    EXPECT_NE(headerColour(*table), ui::Color::redColor());
    tapItem(screen->topNavigationBar(), screen->topRightItem());
    ASSERT_EQ(shell->presented().get(), panel.get());
    // One archive enabled out of two known.
    EXPECT_EQ(panel->archiveSelectionInfo()->text(), "1 of 2");
}

TEST_F(SelectionScreensTest, TheWorkflowRoutesOnlyItsOwnActions) {
    orvixtest::LogCapture log;
    // Obtained without being shown, which is why the shell must still count no presentations
    // further down.
    auto panel = workflow->getSearchPanelViewController();
    EXPECT_EQ(workflow->getSearchPanelViewController(), panel);
    EXPECT_EQ(panel->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    // Asking for the panel twice has made one repository request, since the second call returned
    // the existing panel.
    EXPECT_EQ(requests[OrvixOperation::RepositoryList].size(), 1u);
    // None of these four types is forwarded or presents anything; each leaves one log line, hence
    // the four counted below.
    for (int type : {7, 8, 9, 11}) workflow->performAction({{WorkflowActionTypeKey, type}});
    EXPECT_TRUE(shell->actions.empty());
    EXPECT_EQ(shell->presentations, 0);
    EXPECT_EQ(log.linesStartingWith("INFO Unhandled action request sent to search workflow controller").size(), 4u);
    // The extra key shows that the search action reaches the shell as it was given, and not as a
    // copy rebuilt from known keys.
    base::Dictionary search{{WorkflowActionTypeKey, 10}, {"Marker", "kept"}};
    workflow->performAction(search);
    ASSERT_EQ(shell->actions.size(), 1u);
    EXPECT_EQ(shell->actions[0], search);
    workflow->performAction({{WorkflowActionTypeKey, 6}});
    EXPECT_TRUE(shell->presented<OrvixRepositorySelectionViewController>());
    // Type 4 brings back the panel obtained at the start, now in place of the archive screen that
    // type 6 presented.
    workflow->performAction({{WorkflowActionTypeKey, 4}});
    EXPECT_EQ(shell->presented().get(), panel.get());
    workflow->setupSearchWorkflowController();
    // The count covers the whole test, so a second request for the rules caused by this setup call
    // would make it two and fail.
    EXPECT_EQ(requests[OrvixOperation::SearchCriteria].size(), 1u);
}

}  // namespace
