// The range screen's two dates through the picker: the start never later than the end, "Today", no future
// dates, and the picker a popover above or below the tapped button that leaves the dates' captions in view.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Orvix/Search/OrvixSearchDateRangeViewController.h"
#include "Search/SearchTestSupport.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverPresentationController.h"

using namespace orvix;

namespace {

using searchtest::SearchScreenTest;

constexpr double kDay = 86400;

class DateRangeTest : public SearchScreenTest {
protected:
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) savedZone = zone;
        setenv("TZ", "UTC0", 1);
        tzset();
        SearchScreenTest::SetUp();
        clock = state.installVirtualClock();
        clock->setNow({1775014200});
        panel = showPanel();
        ASSERT_TRUE(panel);
        touches->tapView(panel->dateConfigurationButton());
        range = panel->dateRangeViewController();
        window->layoutIfNeeded();
    }
    std::shared_ptr<OrvixSearchDatePickerViewController> openPicker(const std::shared_ptr<ui::Button>& button) {
        touches->tapView(button);
        return std::dynamic_pointer_cast<OrvixSearchDatePickerViewController>(panel->presentedViewController());
    }
    void TearDown() override {
        SearchScreenTest::TearDown();
        if (savedZone.empty()) unsetenv("TZ"); else setenv("TZ", savedZone.c_str(), 1);
        tzset();
    }
    double now() const { return clock->now().timeIntervalSince1970; }
    // The picker's popover lies in the window and leaves in view what the reader may still fill in or read: the
    // search fields above the dates, the "Start Date" and "End Date" captions and both dates.
    void expectClearOfTheFields(ui::ViewController& picker) {
        const ui::Rect shown = picker.view()->convertRectToView(picker.view()->bounds(), window.get());
        EXPECT_EQ(window->bounds().intersection(shown), shown) << "the popover lies outside the window";
        const std::shared_ptr<ui::View> fields[] = {
            panel->patientNameTextfield(),  panel->patientIDTextfield(),   panel->accessionNumberTextfield(),
            panel->modalitySelectionSegmentedControl(), range->startDateLabel(), range->endDateLabel(),
            range->startDateButton(),       range->endDateButton()};
        for (const auto& field : fields) {
            ASSERT_TRUE(field);
            const ui::Rect place = field->convertRectToView(field->bounds(), window.get());
            EXPECT_FALSE(shown.intersects(place)) << "the popover covers " << field->identifier();
        }
    }

    std::string savedZone;
    std::shared_ptr<base::VirtualClock> clock;
    std::shared_ptr<OrvixSearchPanelViewController> panel;
    std::shared_ptr<OrvixSearchDateRangeViewController> range;
};

TEST_F(DateRangeTest, TheOtherDateFollowsSoThatTheStartIsNeverLater) {
    const struct {
        const char* name;
        double start, end;  // days from now before the pick
        int active;
        double picked;
        double expectedStart, expectedEnd;
    } cases[] = {
        {"end before the start", -5, -2, 1, -9, -9, -9},
        {"end after the start", -5, -2, 1, -3, -5, -3},
        {"start after the end", -5, -2, 0, -1, -1, -1},
        {"start before the end", -5, -2, 0, -8, -8, -2},
        {"same day, later time", -2, -2, 0, -2 + 0.1, -2 + 0.1, -2 + 0.1},
        {"no date being edited", -5, -2, 2, -1, -5, -2},
    };
    for (const auto& c : cases) {
        range->setActiveDate(0);
        range->updateWithDate({now() + c.start * kDay});
        range->setActiveDate(1);
        range->updateWithDate({now() + c.end * kDay});
        range->setActiveDate(static_cast<std::uint64_t>(c.active));
        range->updateWithDate({now() + c.picked * kDay});
        EXPECT_EQ(range->startDate().timeIntervalSince1970, now() + c.expectedStart * kDay) << c.name;
        EXPECT_EQ(range->endDate().timeIntervalSince1970, now() + c.expectedEnd * kDay) << c.name;
        EXPECT_EQ(range->startDateButton()->currentTitle(), range->dateFormatter()->stringFromDate(range->startDate())) << c.name;
        EXPECT_EQ(range->endDateButton()->currentTitle(), range->dateFormatter()->stringFromDate(range->endDate())) << c.name;
    }
}

TEST_F(DateRangeTest, ThePickerOpensClearOfTheFieldsAndTodayMovesTheEditedDate) {
    range->setActiveDate(1);
    range->updateWithDate({now() - 10 * kDay});
    range->setActiveDate(0);
    range->updateWithDate({now() - 20 * kDay});
    auto picker = openPicker(range->endDateButton());
    ASSERT_TRUE(picker);
    EXPECT_EQ(range->activeDate(), 1u);
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    // A popover on a phone, not the full screen, under the dates where the phone's window has less room than it
    // would take: its wheel still shows the rows beside the chosen one. As wide as the dates' row, so that the rows
    // under it do not stick out at its sides.
    const ui::Rect row = range->view()->convertRectToView(range->view()->bounds(), nullptr);
    const ui::Rect popover = picker->view()->convertRectToView(picker->view()->bounds(), nullptr);
    EXPECT_GE(popover.width(), 320);
    EXPECT_LE(popover.minX(), std::max(row.minX(), ui::PopoverPresentationController::kMargin));
    EXPECT_GE(popover.maxX(), std::min(row.maxX(), 375 - ui::PopoverPresentationController::kMargin));
    EXPECT_LE(picker->view()->frame().height(), 260);
    EXPECT_GE(picker->datePicker()->bounds().height(), 3 * ui::DatePicker::kRowHeight);
    EXPECT_EQ(picker->popoverPresentationController()->arrowDirection(), ui::PopoverArrowDirectionUp);
    expectClearOfTheFields(*picker);
    EXPECT_EQ(picker->navigationBar()->topItem()->title(), "Select Date");
    EXPECT_EQ(picker->datePicker()->date().timeIntervalSince1970, now() - 10 * kDay);

    // A turn of the wheel to a future day stays on today; "Today" moves the end to now and keeps the start.
    picker->datePicker()->turnWheel(ui::DatePicker::Wheel::Year, 1);
    EXPECT_LE(range->endDate().timeIntervalSince1970, now());
    tapItem(picker->navigationBar(), picker->navigationBar()->topItem()->leftBarButtonItem());
    EXPECT_EQ(range->endDate().timeIntervalSince1970, now());
    EXPECT_EQ(range->startDate().timeIntervalSince1970, now() - 20 * kDay);
    tapItem(picker->navigationBar(), picker->navigationBar()->topItem()->rightBarButtonItem());
    EXPECT_FALSE(panel->presentedViewController());

    // The start's picker: a pick after the end moves the end along.
    picker = openPicker(range->startDateButton());
    ASSERT_TRUE(picker);
    EXPECT_EQ(range->activeDate(), 0u);
    expectClearOfTheFields(*picker);
    picker->datePicker()->turnWheel(ui::DatePicker::Wheel::Month, 1);
    EXPECT_LE(range->startDate(), range->endDate());
    touches->tap({5, 650});  // outside the popover
    EXPECT_FALSE(panel->presentedViewController());
}

TEST_F(DateRangeTest, TheBirthDatePickerFillsTheFieldAndTypingStaysAsTyped) {
    workflow = OrvixSearchWorkflowController::create();
    workflow->setDelegate(shell);
    configureFields(std::vector<std::string>{"PatientBirthDate"});
    panel = showPanel();
    ASSERT_TRUE(panel);
    auto cell = std::dynamic_pointer_cast<OrvixDateOfBirthSearchCollectionViewCell>(
        panel->searchFieldsCollectionVC()->collectionView()->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    typeInto(cell->dateOfBirthTextField(), "1970-1-31");
    touches->tapView(cell->dateButton());
    auto picker = std::dynamic_pointer_cast<OrvixSearchDatePickerViewController>(panel->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datePicker()->date().timeIntervalSince1970, now());  // set to now, not to the typed text
    EXPECT_EQ(cell->dateOfBirthTextField()->text(), "1970-1-31");
    picker->datePicker()->turnWheel(ui::DatePicker::Wheel::Year, -56);
    EXPECT_EQ(cell->dateOfBirthTextField()->text(), "1970-04-01");
    EXPECT_EQ(panel->searchFieldsCollectionVC()->getSearchParameters(),
              (base::Dictionary{{"PatientBirthDate", "1970-04-01"}}));
}

// In a tablet's window, where the search panel is a sheet in the middle, the popover of either date opens clear of
// the fields with its whole wheel.
TEST_F(DateRangeTest, InATabletsWindowThePickerOpensClearOfTheFieldsWithItsWholeWheel) {
    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    window->setFrame({0, 0, 1024, 768});
    window->layoutIfNeeded();
    for (const auto& button : {range->startDateButton(), range->endDateButton()}) {
        SCOPED_TRACE(button->identifier());
        auto picker = openPicker(button);
        ASSERT_TRUE(picker);
        window->layoutIfNeeded();
        expectClearOfTheFields(*picker);
        EXPECT_GE(picker->datePicker()->bounds().height(), 5 * ui::DatePicker::kRowHeight) << "the whole wheel shows";
        tapItem(picker->navigationBar(), picker->navigationBar()->topItem()->rightBarButtonItem());
        ASSERT_FALSE(panel->presentedViewController());
    }
}

}  // namespace
