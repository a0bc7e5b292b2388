// The search panel as a user drives it: typing, Return, the validation alerts and what reaches the app controller,
// Clear, the date modes and the configurable fields per server configuration.
#include <gtest/gtest.h>

#include "Search/SearchTestSupport.h"
#include "support/LogCapture.h"
#include "platform/ui/ScrollView.h"

using namespace orvix;

namespace {

using searchtest::SearchScreenTest;

class SearchPanelTest : public SearchScreenTest {};

// One panel serves the whole table, so each case first drops the actions and alerts of the case
// before it, sets the rules and clears the fields. What is left to decide the outcome is the two
// rules and the typed text.
TEST_F(SearchPanelTest, ValidationDecidesWhatIsSent) {
    const struct {
        const char* name;
        bool allow, warn;
        const char* patientName;
        const char* birthDate;  // typed into the birth-date field
        // An index into the alert's actions, where 0 is OK and 1 is Cancel. It is empty just where
        // no alert is expected, so it is read only after alertTitle has been checked.
        std::optional<std::size_t> answer;  // the action tapped on the alert
        const char* alertTitle;
        const char* alertMessage;
        // A refusal offers OK alone, while the question before listing the whole archive offers OK
        // and Cancel.
        std::size_t actions;  // of the alert
        bool sent;
    } cases[] = {
        {"not permitted", false, true, "", "", 0, "Warning: Unbounded Search",
         "Unbounded searches are not permitted. Please refine your search criteria.", 1, false},
        {"not permitted without a warning", false, false, "", "", 0, "Warning: Unbounded Search",
         "Unbounded searches are not permitted. Please refine your search criteria.", 1, false},
        {"confirmed", true, true, "", "", 0, "Warning: Unbounded Search",
         "You are about to list the entire archive contents. This may take a long time.", 2, true},
        {"cancelled", true, true, "", "", 1, "Warning: Unbounded Search",
         "You are about to list the entire archive contents. This may take a long time.", 2, false},
        {"allowed without a warning", true, false, "", "", std::nullopt, nullptr, nullptr, 0, true},
        {"invalid birth date", false, true, "", "31.01.1970", 0, "Warning: Invalid Birth Date",
         "The date of birth you entered is invalid. Please use date format yyyy-MM-dd or yyyyMMdd.", 1, false},
        {"bounded", false, true, "Doe*", "", std::nullopt, nullptr, nullptr, 0, true},
    };
    configureFields(std::vector<std::string>{"PatientBirthDate"});
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    for (const auto& c : cases) {
        shell->actions.clear();
        ui::AlertController::clearPresentedAlerts();
        // The rules change while the panel is already on screen, so a search has to follow the
        // rules as they now stand, not those from when the panel was first shown.
        setRules(c.allow, c.warn);
        panel->clearSearchPanel(nullptr);
        if (*c.patientName) typeInto(panel->patientNameTextfield(), c.patientName);
        // The birth date is the single configured field, so its cell is row 0. It is looked up
        // after the clear, in time for the typing below.
        auto cell = std::dynamic_pointer_cast<OrvixDateOfBirthSearchCollectionViewCell>(
            panel->searchFieldsCollectionVC()->collectionView()->cellForItemAtIndexPath({0, 0}));
        ASSERT_TRUE(cell) << c.name;
        if (*c.birthDate) typeInto(cell->dateOfBirthTextField(), c.birthDate);
        tapPanelSearch(panel);
        auto alert = lastAlert();
        if (c.alertTitle) {
            ASSERT_TRUE(alert) << c.name;
            EXPECT_EQ(alert->alertTitle(), c.alertTitle) << c.name;
            EXPECT_EQ(alert->message(), c.alertMessage) << c.name;
            ASSERT_EQ(alert->actions().size(), c.actions) << c.name;
            EXPECT_EQ(alert->actions()[0]->title(), "OK") << c.name;
            // The focus has left the name field by the time the alert is up.
            EXPECT_FALSE(panel->patientNameTextfield()->isFirstResponder()) << c.name;
            if (c.actions == 2) {
                EXPECT_EQ(alert->actions()[1]->title(), "Cancel") << c.name;
            }
            // In the two cases that ask for confirmation this tap makes the whole difference: OK
            // sends the search, Cancel does not. On a refusal, OK just closes the matter and
            // nothing is sent.
            alert->tapAction(*c.answer);
        } else {
            EXPECT_FALSE(alert) << c.name;
        }
        EXPECT_EQ(searchesSent().size(), c.sent ? 1u : 0u) << c.name;
        // The panel lets go of its parameters once they are handed on, and still holds them after
        // a refusal or a cancel. A null pointer therefore goes together with a sent search.
        EXPECT_EQ(panel->searchParameters() == nullptr, c.sent) << c.name;
        EXPECT_EQ(shell->presented().get(), panel.get()) << c.name;  // the panel stays until the app controller acts
        // The typed name stays in the field whether the search was sent or stopped, so the user
        // can refine it.
        EXPECT_EQ(panel->patientNameTextfield()->text(), c.patientName) << c.name;
    }
}

TEST_F(SearchPanelTest, ReturnInEveryFieldSearchesWithWhatWasTyped) {
    configureFields(std::vector<std::string>{"StudyDescription", "ReferringPhysiciansName", "PatientBirthDate"});
    // An empty rest of the panel must not raise an alert here, so unbounded searches are allowed
    // without a warning.
    setRules(true, false);
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    auto fields = panel->searchFieldsCollectionVC()->collectionView();
    // Reaches the text field through the type that the plain text cells and the birth-date cell
    // share. A row without such a cell gives null, which the ASSERT at the top of the loop catches
    // before anything is typed.
    auto cellField = [&](long row) {
        auto cell = fields->cellForItemAtIndexPath({0, row});
        auto configurable = dynamic_cast<ConfigurableSearchFieldCollectionViewCell*>(cell.get());
        return configurable ? configurable->searchFieldTextField() : nullptr;
    };
    const struct {
        std::shared_ptr<ui::TextField> field;
        const char* typed;
        const char* key;
        // The value in the query, which can differ from the typed text: the birth date 1970-01-31
        // is sent as 19700131, without its hyphens.
        const char* sent;
    } cases[] = {
        {panel->patientNameTextfield(), "Doe*", "PatientName", "Doe*"},
        {panel->patientIDTextfield(), "RS1001", "PatientID", "RS1001"},
        {panel->accessionNumberTextfield(), "ACC1001", "AccessionNumber", "ACC1001"},
        {cellField(0), "Chest", "StudyDescription", "Chest"},
        {cellField(1), "Grey", "ReferringPhysiciansName", "Grey"},
        {cellField(2), "1970-01-31", "PatientBirthDate", "19700131"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.field) << c.key;
        shell->actions.clear();
        // The sent query is compared with a dictionary of one entry, so text left over from the
        // previous field would fail the next case.
        panel->clearSearchPanel(nullptr);
        // The newline at the end stands for the Return key, and it starts the search without a tap
        // on the Search button.
        typeInto(c.field, std::string(c.typed) + "\n");
        auto sent = searchesSent();
        ASSERT_EQ(sent.size(), 1u) << c.key;
        EXPECT_EQ(sent[0], (base::Dictionary{{c.key, c.sent}})) << c.key;
    }
}

TEST_F(SearchPanelTest, ClearInRangeModeReturnsToTheSpansWithEverythingReset) {
    configureFields(std::vector<std::string>{"StudyDescription"});
    // A clock that stands still lets the dates after the reset be compared with now exactly.
    auto clock = state.installVirtualClock();
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    typeInto(panel->patientIDTextfield(), "RS1001");
    // A span other than the first is chosen before the switch to range mode, so that the return to
    // index 0 after Clear shows a real reset.
    panel->dateRangeSelectionSegmentedControl()->setSelectedSegmentIndex(3);
    // The same button that opens the range swaps the controls: the range screen becomes a child of
    // the panel and the span segments are hidden.
    touches->tapView(panel->dateConfigurationButton());
    EXPECT_EQ(panel->dateSearchMode(), 1u);
    EXPECT_EQ(panel->dateLabel()->text(), "Date between");
    auto range = panel->dateRangeViewController();
    EXPECT_EQ(range->parentViewController(), panel);
    EXPECT_TRUE(panel->dateRangeSelectionSegmentedControl()->isHidden());
    range->setActiveDate(0);
    range->updateWithDate({clock->now().timeIntervalSince1970 - 5 * 86400});
    // Makes sure the start really moved, as otherwise the check after Clear could pass without a
    // reset.
    ASSERT_NE(range->startDate(), clock->now());

    // With a minute gone by, dates kept from when the range was created no longer equal now. The
    // checks below therefore hold only if Clear reads the clock again, for the end date too, which
    // was not edited.
    clock->advance(60);
    tapItem(panel->bottomToolbar(), panel->clearButton());
    EXPECT_EQ(panel->dateSearchMode(), 0u);
    EXPECT_EQ(panel->dateLabel()->text(), "Date within last");
    EXPECT_FALSE(range->parentViewController());
    EXPECT_FALSE(panel->dateRangeSelectionSegmentedControl()->isHidden());
    EXPECT_EQ(panel->dateRangeSelectionSegmentedControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(panel->modalitySelectionSegmentedControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(range->startDate(), clock->now());
    EXPECT_EQ(range->endDate(), clock->now());
    EXPECT_EQ(range->startDateButton()->currentTitle(), range->dateFormatter()->stringFromDate(clock->now()));
    EXPECT_EQ(panel->patientIDTextfield()->text(), "");
    // A cleared field keeps its key with an empty value here. Such empty values are left out
    // later, when the query is built.
    EXPECT_EQ(panel->searchFieldsCollectionVC()->getSearchParameters(), (base::Dictionary{{"StudyDescription", ""}}));
}

// Two searches go out from the same panel, the first by span and the second by range. Both are
// examined after the second one, so the first must not have been changed by it.
TEST_F(SearchPanelTest, ARangeSearchSendsTheRangeAndASpanSearchItsIndex) {
    setRules(true, false);
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    panel->dateRangeSelectionSegmentedControl()->setSelectedSegmentIndex(2);
    tapPanelSearch(panel);
    touches->tapView(panel->dateConfigurationButton());
    tapPanelSearch(panel);
    std::vector<std::shared_ptr<SearchParameters>> sent;
    for (const auto& action : shell->actions) sent.push_back(action[SearchParametersActionKey].objectAs<SearchParameters>());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]->dateSpanSelectedIndex(), 2u);
    // Still false after the range search, which shows that the second tap did not reuse the
    // parameters already handed on.
    EXPECT_FALSE(sent[0]->userDefinedDateRange());
    EXPECT_TRUE(sent[1]->userDefinedDateRange());
    // The range search takes its start from the range screen, which is still open as the panel's
    // child.
    EXPECT_EQ(sent[1]->startDate(), panel->dateRangeViewController()->startDate());
}

TEST_F(SearchPanelTest, ConfigurableFieldsFollowTheConfiguration) {
    const struct {
        std::optional<std::vector<std::string>> fields;
        // The heights fit 65 for each field plus 10: 10 + 3 * 65 = 205 for three fields and 10 +
        // 65 = 75 for one. Without fields the area takes no room at all, not even the 10.
        double height;
        // The keys that remain, in the configured order. Names are matched by exact case, so
        // "studydescription" is dropped just as "Unknown" is, and the list shrinks from three
        // names to one field.
        std::vector<std::string> keys;
    } cases[] = {
        {std::nullopt, 0, {}},
        {std::vector<std::string>{}, 0, {}},
        {std::vector<std::string>{"StudyDescription", "ReferringPhysiciansName", "PatientBirthDate"}, 205,
         {"StudyDescription", "ReferringPhysiciansName", "PatientBirthDate"}},
        {std::vector<std::string>{"PatientBirthDate", "studydescription", "Unknown"}, 75, {"PatientBirthDate"}},
    };
    for (const auto& c : cases) {
        // A new workflow for each configuration, so that the panel is built from these fields and
        // not from those of the previous case.
        workflow = OrvixSearchWorkflowController::create();
        workflow->setDelegate(shell);
        configureFields(c.fields);
        setRules(true, false);
        auto panel = showPanel();
        ASSERT_TRUE(panel);
        window->layoutIfNeeded();
        auto fields = panel->searchFieldsCollectionVC();
        EXPECT_EQ(fields->collectionViewHeight(), c.height);
        EXPECT_EQ(panel->configurableFieldsView()->frame().height(), c.height);
        // The scrolled content grows with the fields, so they push the rest down instead of
        // covering it.
        EXPECT_EQ(panel->scrollView()->contentSize().height >= 425 + c.height, true);
        std::vector<std::string> keys;
        for (const auto& [key, value] : fields->getSearchParameters()) keys.push_back(key);
        // The comparison includes the order, since the dictionary is walked in the order in which
        // the fields were added.
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(static_cast<std::size_t>(fields->collectionView()->visibleCells().size()), c.keys.size());
        shell->actions.clear();
        tapPanelSearch(panel);
        ASSERT_EQ(searchesSent().size(), 1u);
        // The configured fields are empty, so their keys, which the check above still found, do
        // not reach the query.
        EXPECT_EQ(searchesSent()[0], base::Dictionary{});
    }
}

TEST_F(SearchPanelTest, AFieldKeepsItsTextWhenItsCellIsMadeAgain) {
    configureFields(std::vector<std::string>{"StudyDescription", "PatientBirthDate"});
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    auto view = panel->searchFieldsCollectionVC()->collectionView();
    auto cell = std::dynamic_pointer_cast<OrvixSearchTextFieldCollectionViewCell>(view->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->searchFieldLabel()->text(), "Study Description");
    typeInto(cell->searchTextField(), "Chest");
    // Makes the cells again. The text can come back only if it is kept outside the cell it was
    // typed into.
    view->reloadData();
    auto again = std::dynamic_pointer_cast<OrvixSearchTextFieldCollectionViewCell>(view->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->searchTextField()->text(), "Chest");
    auto birth = std::dynamic_pointer_cast<OrvixDateOfBirthSearchCollectionViewCell>(view->cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(birth);
    EXPECT_EQ(birth->dateOfBirthLabel()->text(), "Date of Birth");
    // Remembered so that it can be compared after the clear. Ten characters is the length of a
    // date such as 1970-01-31; the text itself is not checked.
    const std::string placeholder = birth->dateOfBirthTextField()->placeholder();
    EXPECT_EQ(placeholder.size(), 10u);
    // Clears the configurable fields alone, without the rest of the panel. The typed text goes,
    // but the birth date's placeholder has to stay, since it is a hint and not input.
    panel->searchFieldsCollectionVC()->clearSearchFields();
    EXPECT_EQ(again->searchTextField()->text(), "");
    EXPECT_EQ(birth->dateOfBirthTextField()->placeholder(), placeholder);
}

// Typing goes into the patient name at once; coming back from another field's screen leaves the focus where it was.
TEST_F(SearchPanelTest, OpensWithTheFocusInThePatientNameAndKeepsAFocusGivenElsewhere) {
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->patientNameTextfield()->isFirstResponder());
    panel->patientIDTextfield()->becomeFirstResponder();
    // Called directly to stand for the return from another screen. The focus has been moved to the
    // patient ID before, and appearing again must not pull it back to the name.
    panel->viewDidAppear(false);
    EXPECT_TRUE(panel->patientIDTextfield()->isFirstResponder());
    EXPECT_FALSE(panel->patientNameTextfield()->isFirstResponder());
}

// A new user has no saved options: the panel appears before the server's list arrives, and offers the list's enabled
// codes once it does, without being shown again.
TEST_F(SearchPanelTest, TheModalitySegmentsFollowTheServersListWhenItArrivesAfterThePanelAppeared) {
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    // The control is held across the server's answer and the second showing, so the checks below
    // look at this same control being filled, not at a new one.
    const auto& control = panel->modalitySelectionSegmentedControl();
    EXPECT_EQ(segmentTitles(*control), std::vector<std::string>{"Any"}) << "nothing from the server yet";
    // US is switched off on the server and gets no segment. "Any" does not come from the server's
    // list and stays in front, so two enabled codes make three segments.
    answerModalities({{"CT", true}, {"MR", true}, {"US", false}});
    EXPECT_EQ(segmentTitles(*control), (std::vector<std::string>{"Any", "CT", "MR"}));
    // Replacing the segments leaves "Any" selected, so the late answer does not turn into a
    // modality criterion.
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    // Shown again, it offers the same.
    tapItem(panel->topNavigationBar(), panel->topLeftItem());
    showPanel();
    EXPECT_EQ(segmentTitles(*control), (std::vector<std::string>{"Any", "CT", "MR"}));
}

TEST_F(SearchPanelTest, LoadsItsTextsAndShowsTheArchivesSummary) {
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    answerRepositories({{"ARCHIVE", true}, {"RESEARCH", false}, {"MAIN", false}});
    // The answer came after the panel was shown, so the summary is asked for explicitly. One of
    // the three archives is enabled, which gives "1 of 3".
    panel->updateArchiveSelectionInfo();
    EXPECT_EQ(panel->archiveSelectionInfo()->text(), "1 of 3");
    EXPECT_EQ(panel->topNavigationBar()->topItem()->title(), "Search Input");
    EXPECT_EQ(panel->topLeftItem()->title(), "Cancel");
    EXPECT_EQ(panel->topRightItem()->title(), "Search");
    EXPECT_EQ(panel->patientNameTextfield()->placeholder(), "Last, First");
    EXPECT_EQ(segmentTitles(*panel->dateRangeSelectionSegmentedControl()),
              (std::vector<std::string>{"Any", "1d", "3d", "1w", "1m", "6m"}));
    tapItem(panel->topNavigationBar(), panel->topLeftItem());
    // Cancel does not close the panel by itself: it asks the delegate to dismiss it, and the shell
    // records which controller was meant.
    ASSERT_EQ(shell->dismissed.size(), 1u);
    EXPECT_EQ(shell->dismissed[0], panel.get());
}

}  // namespace

namespace {

class SearchPanelDelegateTest : public searchtest::SearchScreenTest {};

// With a delegate that takes no actions, a search has nowhere to go: it shows no alert and leaves
// no parameters behind. A button that would open another screen ends in a dismissal instead.
TEST_F(SearchPanelDelegateTest, ADelegateWithoutActionsGetsNoSearchAndOnlyDismissals) {
    setRules(true, false);
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    shell->takesActions = false;
    // The same shell is set again through the narrower interface, so the panel has to find out
    // anew what its delegate can do.
    panel->setDelegate(std::static_pointer_cast<TovPresentedViewControllerDelegate>(shell));
    tapPanelSearch(panel);
    EXPECT_FALSE(lastAlert());
    EXPECT_FALSE(panel->searchParameters());
    touches->tapView(panel->modalityConfigurationButton());
    ASSERT_EQ(shell->dismissed.size(), 1u);
    EXPECT_EQ(shell->dismissed[0], panel.get());
    EXPECT_TRUE(shell->actions.empty());
}

TEST_F(SearchPanelDelegateTest, AnUnknownDateModeIsLoggedAndSearchesWithTheDefaultDates) {
    // Created before the search, since it has to be listening when the message is written.
    orvixtest::LogCapture log;
    setRules(true, false);
    // The default span, 1, differs from the 4 chosen on the control below, so the index that is
    // sent tells where it came from.
    workflow->searchCriteriaDefaults()->setMobileDefaultDateSpanSelectedIndex(1);
    auto panel = showPanel();
    ASSERT_TRUE(panel);
    panel->dateRangeSelectionSegmentedControl()->setSelectedSegmentIndex(4);
    // The spans are mode 0 and the range is mode 1, so 7 matches neither. The search still goes
    // out, with the dates the parameters started with.
    panel->setDateSearchMode(7);
    tapPanelSearch(panel);
    EXPECT_TRUE(log.contains("ERROR Search Panel - Unknown date selection mode"));
    ASSERT_EQ(shell->actions.size(), 1u);
    auto sent = shell->actions[0][SearchParametersActionKey].objectAs<SearchParameters>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->dateSpanSelectedIndex(), 1u);
    EXPECT_FALSE(sent->userDefinedDateRange());
}

}  // namespace
