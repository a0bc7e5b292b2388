// The date picker's wheels turned by drags and by a desktop's wheel, the latest date it allows, and when it sends
// value changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "platform/base/DateFormatter.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PointerTouches.h"
#include "platform/ui/TouchSimulator.h"

namespace {

using namespace ui;

// Counts the value-changed actions the picker sends, whatever the date.
class Counter : public base::Object {
public:
    void changed() { ++count; }
    int count = 0;
};

// Shows a picker set to 31 March 2024, 10:30 in a window. That last day of a long month makes
// wrapping and clamping show up after a single turn.
class DatePickerTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        if (const char* zone = std::getenv("TZ")) savedZone = zone;
        // Dates are read and written in the local zone, so a fixed one without daylight saving
        // keeps the expected texts the same on every machine. The C library takes up the change
        // with tzset.
        setenv("TZ", "UTC0", 1);
        tzset();
        window = keyWindow();
        picker = DatePicker::create({0, 100, 320, DatePicker::kHeight});
        picker->addTarget(counter, base::Selector(&Counter::changed), ControlEventValueChanged);
        window->addSubview(picker);
        // Set after the counter is registered, yet it counts nothing, because setting a date by
        // code sends no action.
        picker->setDate(day("2024-03-31 10:30"));
    }
    void TearDown() override {
        // An empty saved zone means there was none to put back, so the variable is removed.
        if (savedZone.empty()) unsetenv("TZ"); else setenv("TZ", savedZone.c_str(), 1);
        tzset();
        ToolkitTest::TearDown();
    }
    // The text has to match the pattern, since the result is used without a check.
    static base::Date day(const char* text) { return *base::DateFormatter::create("yyyy-MM-dd HH:mm")->dateFromString(text); }
    static std::string shown(base::Date date) { return base::DateFormatter::create("yyyy-MM-dd HH:mm")->stringFromDate(date); }
    // Wheel rectangles are in the picker's coordinates; touches need the window's.
    Point wheelCentre(DatePicker::Wheel wheel) const {
        return picker->convertPointToView(picker->rectForWheel(wheel).center(), window.get());
    }

    std::string savedZone;
    std::shared_ptr<Window> window;
    std::shared_ptr<DatePicker> picker;
    // Made with the fixture itself, so it exists by the time SetUp registers it as the target.
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
};

TEST_F(DatePickerTest, TurningAWheelMovesItsFieldAndKeepsTheRestValid) {
    const struct {
        DatePicker::Wheel wheel;
        // Positive rows go to later values, negative ones to earlier.
        int rows;
        const char* expected;
    } cases[] = {
        {DatePicker::Wheel::Day, 1, "2024-03-01 10:30"},     // the day wheel wraps within the month
        {DatePicker::Wheel::Day, -2, "2024-03-29 10:30"},
        {DatePicker::Wheel::Month, -1, "2024-02-29 10:30"},  // the day clamped to the month's last
        {DatePicker::Wheel::Month, 10, "2024-01-31 10:30"},
        {DatePicker::Wheel::Year, -1, "2023-03-31 10:30"},
    };
    for (const auto& c : cases) {
        // Every case starts again from the same date and a zero count, so each turn is judged
        // alone. Ten months on from March wraps round to January of the same year, as a wheel does
        // not carry into its neighbour.
        picker->setDate(day("2024-03-31 10:30"));
        counter->count = 0;
        picker->turnWheel(c.wheel, c.rows);
        EXPECT_EQ(shown(picker->date()), c.expected) << static_cast<int>(c.wheel) << " " << c.rows;
        EXPECT_EQ(counter->count, 1);
    }
    // A leap day moved to a year without one becomes 28 February, and the row after the 28th is
    // then the 1st again.
    picker->setDate(day("2024-02-29 08:00"));
    picker->turnWheel(DatePicker::Wheel::Year, 1);
    EXPECT_EQ(shown(picker->date()), "2025-02-28 08:00");
    EXPECT_EQ(picker->titleForWheel(DatePicker::Wheel::Month), "February");
    EXPECT_EQ(picker->titleForWheel(DatePicker::Wheel::Day, 1), "1");
}

TEST_F(DatePickerTest, NoDateBeyondTheLatestAndOnlyUserTurnsSendChanges) {
    picker->setMaximumDate(day("2024-04-02 09:00"));
    counter->count = 0;
    // The clamp takes over the whole latest date, time included, so 10:30 becomes 09:00.
    picker->turnWheel(DatePicker::Wheel::Month, 1);  // 30 April: past the latest date
    EXPECT_EQ(shown(picker->date()), "2024-04-02 09:00");
    EXPECT_EQ(counter->count, 1);
    picker->turnWheel(DatePicker::Wheel::Year, 1);  // stays on the bound: no change, nothing sent
    EXPECT_EQ(counter->count, 1);
    // A date set by code is held to the latest date as well, but sends nothing.
    picker->setDate(day("2030-01-01 00:00"));
    EXPECT_EQ(shown(picker->date()), "2024-04-02 09:00");
    EXPECT_EQ(counter->count, 1);
}

TEST_F(DatePickerTest, ADragTurnsTheWheelUnderItAndTheMouseWheelTurnsIt) {
    TouchSimulator touches(window);
    Point start = wheelCentre(DatePicker::Wheel::Day);
    // Dragging up brings later days: two rows on from the 31st wraps to the 2nd. The 5 points
    // beyond the two rows are not enough to turn a third.
    touches.drag(start, {start.x, start.y - 2 * DatePicker::kRowHeight - 5}, 6);
    EXPECT_EQ(shown(picker->date()), "2024-03-02 10:30");
    EXPECT_EQ(counter->count, 1);  // once, when the wheel settles
    Point year = wheelCentre(DatePicker::Wheel::Year);
    // Dragging down goes back, here by one year; the month and day stay.
    touches.drag(year, {year.x, year.y + DatePicker::kRowHeight + 1}, 3);
    EXPECT_EQ(shown(picker->date()), "2023-03-02 10:30");
    PointerTouches pointer;
    pointer.wheel(window, wheelCentre(DatePicker::Wheel::Day), -1);  // towards the user: later values
    EXPECT_EQ(shown(picker->date()), "2023-03-03 10:30");
    // Two drags and one step of the wheel, one action for each.
    EXPECT_EQ(counter->count, 3);
}

// The rows a reader can pick read on the picker's backdrop, dark or light, whatever its tint: each has pixels of at
// least 4.5 times the backdrop's contrast (the chosen row stays in the tint). A row that a turn reaches only by
// settling on the latest date (its month or year, from a later day before it) is such a row too.
TEST_F(DatePickerTest, TheRowsAReaderCanPickReadOnTheBackdrop) {
    // Turns an sRGB channel from 0 to 1 into linear light, as the WCAG contrast formula needs.
    auto lightness = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // Relative luminance of an ARGB pixel; the alpha byte is ignored.
    auto luminance = [&](std::uint32_t pixel) {
        return 0.2126 * lightness(((pixel >> 16) & 0xFF) / 255.0) + 0.7152 * lightness(((pixel >> 8) & 0xFF) / 255.0) +
               0.0722 * lightness((pixel & 0xFF) / 255.0);
    };
    using Row = std::pair<DatePicker::Wheel, int>;
    // The two rows on either side of the chosen one, which is left out because it is drawn in the
    // tint.
    const std::vector<Row> days = {{DatePicker::Wheel::Day, -2}, {DatePicker::Wheel::Day, -1},
                                   {DatePicker::Wheel::Day, 1},  {DatePicker::Wheel::Day, 2}};
    const struct {
        const char* name;
        Color backdrop;
        const char* date;
        std::optional<const char*> latest;
        std::vector<Row> rows;
    } cases[] = {
        {"near black", Color::white(0.11), "2024-03-31 10:30", std::nullopt, days},
        {"light", Color::white(0.97), "2024-03-31 10:30", std::nullopt, days},
        {"near black, the latest date in the month two on", Color::white(0.11), "2024-02-20 10:30", "2024-04-10 09:00",
         {{DatePicker::Wheel::Month, 1}, {DatePicker::Wheel::Month, 2}, {DatePicker::Wheel::Day, 2}}},
        {"near black, the latest date in the next year", Color::white(0.11), "2023-06-20 10:30", "2024-04-10 09:00",
         {{DatePicker::Wheel::Year, 1}, {DatePicker::Wheel::Year, -2}}},
    };
    picker->setTintColor(Color::rgba(0.0, 0.48, 1.0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a latest date clears the one before it, so no limit carries over.
        picker->setMaximumDate(c.latest ? std::optional(day(*c.latest)) : std::nullopt);
        for (const auto& [wheel, offset] : c.rows) {
            // The row can be picked: a turn to it shows its value.
            picker->setDate(day(c.date));
            // Read before the turn, because offsets count from the chosen row. From 20 February
            // two months on is 20 April, past the latest date, so the picker settles on 10 April;
            // the month still reads as the title promised.
            const std::string title = picker->titleForWheel(wheel, offset);
            picker->turnWheel(wheel, offset);
            ASSERT_EQ(picker->titleForWheel(wheel), title);
        }
        // The turns above moved the date, and the rows have to be drawn around the starting one.
        picker->setDate(day(c.date));
        window->setBackgroundColor(c.backdrop);
        picker->setNeedsDisplay();
        // At scale 1 a point is a pixel, so window coordinates can be used to read pixels.
        auto bitmap = BitmapContext::create(window->bounds().size, 1.0);
        ASSERT_TRUE(bitmap);
        // Draws the whole window and not just the picker, so the backdrop is under the rows.
        window->layer()->renderInContext(*bitmap);
        for (const auto& [wheel, offset] : c.rows) {
            const Rect column = picker->convertRectToView(picker->rectForWheel(wheel), window.get());
            // Samples the backdrop near the column's top left corner, away from the middle where
            // the titles are.
            const double back =
                luminance(bitmap->pixelAt(static_cast<int>(column.x()) + 2, static_cast<int>(column.minY()) + 2));
            // Rows lie one row height apart around the column's middle, negative offsets above it.
            const double mid = column.midY() + offset * DatePicker::kRowHeight;
            // A contrast ratio cannot be below 1, the value for two equal colours.
            double best = 1;
            for (int y = static_cast<int>(mid - 10); y < static_cast<int>(mid + 10); ++y)
                for (int x = static_cast<int>(column.minX()); x < static_cast<int>(column.maxX()); ++x) {
                    const double l = luminance(bitmap->pixelAt(x, y));
                    // The lighter goes over the darker, so it works for both backdrops; white on
                    // black would give 1.05 / 0.05 = 21. The best pixel is kept because the edges
                    // of letters blend into the backdrop.
                    best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
                }
            EXPECT_GE(best, 4.5) << "the row " << offset << " from the chosen one on the wheel "
                                 << static_cast<int>(wheel);
        }
    }
}

}  // namespace
