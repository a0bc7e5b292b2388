#pragma once
// A date picker in date mode: three wheels, day, month and year from left to right, each showing its value in a
// band with its neighbours above and below. A vertical drag on a wheel turns it one row for every kRowHeight
// points (dragging up brings later values), and each step of a desktop's wheel over it turns it one row (towards the user: later values); the day
// wheel runs through the days of the month shown, the month wheel through the months (the day clamped to the
// month's last), the year wheel through the years. The time of day is kept.
//
// The date never goes past the latest date or before the earliest one: a turn beyond them settles on the bound.
// Each turn the user makes that changes the date sends the value-changed actions once; setDate sends nothing.
// Dates are read in the device's calendar (base::Calendar). Month names are English whatever the locale; the locale
// is kept for callers that ask. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"
#include "platform/ui/Control.h"

namespace ui {

enum class DatePickerMode : long { Time = 0, Date = 1, DateAndTime = 2 };

class DatePicker : public Control {
public:
    static constexpr double kRowHeight = 36;
    static constexpr double kHeight = 216;
    static std::shared_ptr<DatePicker> create(const Rect& frame = {});

    base::Date date() const { return _date; }
    void setDate(base::Date date, bool animated = false);
    const std::optional<base::Date>& maximumDate() const { return _maximumDate; }
    void setMaximumDate(std::optional<base::Date> date);
    const std::optional<base::Date>& minimumDate() const { return _minimumDate; }
    void setMinimumDate(std::optional<base::Date> date);
    const std::string& locale() const { return _locale; }
    void setLocale(std::string identifier) { _locale = std::move(identifier); }
    DatePickerMode datePickerMode() const { return _mode; }
    void setDatePickerMode(DatePickerMode mode) { _mode = mode; }

    enum class Wheel { Day = 0, Month = 1, Year = 2 };
    // The wheel's rectangle in the picker's coordinates.
    Rect rectForWheel(Wheel wheel) const;
    // Turns a wheel by whole rows as the user does (later values for positive rows) and sends value changed when
    // the date changed.
    void turnWheel(Wheel wheel, int rows);
    // What the wheel shows in its band now ("31", "March", "2026").
    std::string titleForWheel(Wheel wheel, int offset = 0) const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    Size sizeThatFits(Size size) const override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    DatePicker() = default;
    base::Date clamped(base::Date date) const;
    base::Date moved(base::Date date, Wheel wheel, int rows) const;
    // What the wheel shows for the date.
    static std::string titleForDate(Wheel wheel, base::Date date);
    std::optional<Wheel> wheelAt(Point location) const;

    base::Date _date;
    std::optional<base::Date> _maximumDate;
    std::optional<base::Date> _minimumDate;
    std::string _locale = "en_US_POSIX";
    DatePickerMode _mode = DatePickerMode::Date;
    // The drag in progress: its wheel, where it started and the rows already turned.
    std::optional<Wheel> _dragWheel;
    double _dragStartY = 0;
    int _dragRows = 0;
    base::Date _dragStartDate;
    std::weak_ptr<Touch> _dragTouch;
};

}  // namespace ui
