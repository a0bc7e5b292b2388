/*
 * Keeps one date and shows it as three columns of text worked out afresh from that date at every
 * draw. Wheel steps and drags both get their candidate from moved(), pass it through clamped() and
 * ask for a redraw. A wheel step goes through turnWheel(), which stores the result and sends the
 * actions at once. A drag always starts again from the date saved at its touch down, and sends the
 * actions only when it ends on another date.
 */
#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// C++ remainders take the sign of the dividend, hence the second addition of count: wrap(0, 1, 31)
// has -1 % 31 = -1, then 30, and gives 31.
int wrap(int value, int first, int count) { return first + (((value - first) % count) + count) % count; }

}  // namespace

// A wheel's column: the desktop's wheel over it turns that wheel; touches go on to the picker.
class DatePickerWheelView : public View {
public:
    // The picker holds its columns as subviews, so a column refers back to it weakly to avoid a
    // cycle.
    static std::shared_ptr<DatePickerWheelView> create(std::weak_ptr<DatePicker> picker, DatePicker::Wheel wheel) {
        auto view = std::shared_ptr<DatePickerWheelView>(new DatePickerWheelView);
        view->initWithFrame({});
        view->_picker = std::move(picker);
        view->_wheel = wheel;
        return view;
    }
    bool scrollWheel(double steps) override {
        auto picker = _picker.lock();
        if (!picker || !picker->isEnabled() || !std::isfinite(steps)) return false;
        int rows = static_cast<int>(std::lround(steps));
        // A fraction that rounds to no row still turns one in its direction: 0.3 becomes 1, -0.3
        // becomes -1.
        if (rows == 0) rows = steps > 0 ? 1 : -1;
        // Away from the user shows the earlier values, as a list scrolls towards its top.
        picker->turnWheel(_wheel, -rows);
        return true;
    }
    DatePicker::Wheel wheel() const { return _wheel; }

private:
    DatePickerWheelView() = default;
    std::weak_ptr<DatePicker> _picker;
    DatePicker::Wheel _wheel = DatePicker::Wheel::Day;
};

// The columns need a shared pointer to the picker and its bounds, so they are made here, after
// initWithFrame, and not in the constructor.
std::shared_ptr<DatePicker> DatePicker::create(const Rect& frame) {
    auto picker = std::shared_ptr<DatePicker>(new DatePicker);
    picker->initWithFrame(frame);
    picker->_date = base::wallNow();
    for (Wheel wheel : {Wheel::Day, Wheel::Month, Wheel::Year}) {
        auto column = DatePickerWheelView::create(picker, wheel);
        column->setFrame(picker->rectForWheel(wheel));
        picker->addSubview(column);
    }
    return picker;
}

// The date is clamped before it is stored, so date() may answer another one than was passed. The
// animation flag is ignored.
void DatePicker::setDate(base::Date date, bool) {
    _date = clamped(date);
    setNeedsDisplay();
}

void DatePicker::setMaximumDate(std::optional<base::Date> date) {
    // Storing the date again pulls it inside the new bound without sending actions. Lifting a
    // bound does not bring back a date it had moved.
    _maximumDate = date;
    setDate(_date);
}

void DatePicker::setMinimumDate(std::optional<base::Date> date) {
    _minimumDate = date;
    setDate(_date);
}

base::Date DatePicker::clamped(base::Date date) const {
    if (_maximumDate && date > *_maximumDate) date = *_maximumDate;
    // The earliest date is applied last, so it wins should the two bounds cross.
    if (_minimumDate && date < *_minimumDate) date = *_minimumDate;
    return date;
}

// Day and month wrap without carrying: a day row after 31 January gives 1 January, a month row
// after December gives January of the same year. A shorter month cuts the day: 29 February 2024
// and one year row give 28 February 2025. The bounds are left to the caller.
base::Date DatePicker::moved(base::Date date, Wheel wheel, int rows) const {
    auto calendar = base::Calendar::currentCalendar();
    base::DateComponents c = calendar->components(date);
    switch (wheel) {
        case Wheel::Day: c.day = wrap(c.day + rows, 1, base::Calendar::daysInMonth(c.year, c.month)); break;
        case Wheel::Month:
            c.month = wrap(c.month + rows, 1, 12);
            c.day = std::min(c.day, base::Calendar::daysInMonth(c.year, c.month));
            break;
        case Wheel::Year:
            c.year += rows;
            c.day = std::min(c.day, base::Calendar::daysInMonth(c.year, c.month));
            break;
    }
    // The fraction of a second is added back to the rebuilt date. floor keeps it positive before
    // 1970 as well: -1.25 gives 0.75 over the whole second -2.
    double fraction = date.timeIntervalSince1970 - std::floor(date.timeIntervalSince1970);
    return {calendar->dateFromComponents(c).timeIntervalSince1970 + fraction};
}

void DatePicker::turnWheel(Wheel wheel, int rows) {
    if (rows == 0) return;
    base::Date next = clamped(moved(_date, wheel, rows));
    // A turn against a bound, or one that wraps all the way round, ends on the same date and sends
    // nothing.
    if (next == _date) return;
    _date = next;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

std::string DatePicker::titleForWheel(Wheel wheel, int offset) const {
    // The neighbour's date is not clamped, so rows beyond a bound still have a title; drawRect
    // dims them.
    return titleForDate(wheel, offset ? moved(_date, wheel, offset) : _date);
}

std::string DatePicker::titleForDate(Wheel wheel, base::Date shown) {
    base::DateComponents c = base::Calendar::currentCalendar()->components(shown);
    switch (wheel) {
        case Wheel::Day: return std::to_string(c.day);
        case Wheel::Month: return kMonthNames[c.month - 1];
        case Wheel::Year: return std::to_string(c.year);
    }
    return {};
}

Rect DatePicker::rectForWheel(Wheel wheel) const {
    Rect b = bounds();
    // Day and year narrow, the month's names wide.
    const double day = b.width() * 0.25, month = b.width() * 0.45;
    switch (wheel) {
        case Wheel::Day: return {b.x(), b.y(), day, b.height()};
        case Wheel::Month: return {b.x() + day, b.y(), month, b.height()};
        // The year takes what is left, so the columns fill the width: 320 points split into 80,
        // 144 and 96.
        case Wheel::Year: return {b.x() + day + month, b.y(), b.width() - day - month, b.height()};
    }
    return {};
}

std::optional<DatePicker::Wheel> DatePicker::wheelAt(Point location) const {
    for (Wheel wheel : {Wheel::Day, Wheel::Month, Wheel::Year})
        if (rectForWheel(wheel).contains(location)) return wheel;
    return std::nullopt;
}

void DatePicker::layoutSubviews() {
    Control::layoutSubviews();
    for (const auto& child : subviews())
        if (auto column = std::dynamic_pointer_cast<DatePickerWheelView>(child)) column->setFrame(rectForWheel(column->wheel()));
}

// Control's own tracking is not called, so a drag neither highlights the picker nor sends touch
// events. One touch drives the drag and others are ignored while it lives; the weak reference lets
// a vanished touch free the picker.
void DatePicker::touchesBegan(const TouchSet& touches, const Event&) {
    if (touches.empty() || !isEnabled() || _dragTouch.lock()) return;
    auto touch = touches.front();
    Point p = touch->locationInView(this);
    _dragWheel = wheelAt(p);
    if (!_dragWheel) return;
    _dragTouch = touch;
    _dragStartY = p.y;
    _dragRows = 0;
    _dragStartDate = _date;
}

void DatePicker::touchesMoved(const TouchSet& touches, const Event&) {
    auto touch = _dragTouch.lock();
    if (!touch || !_dragWheel || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    // Truncation asks for a full row of travel either way: 80 points up are 80 / 36 = 2.2, so 2
    // rows; 30 points down are none.
    int rows = static_cast<int>(std::trunc((_dragStartY - touch->locationInView(this).y) / kRowHeight));
    if (rows == _dragRows) return;
    _dragRows = rows;
    // Counting from the start date keeps a clamped day from sticking: from 31 January, one month
    // row shows the end of February and two rows show 31 March again.
    _date = clamped(moved(_dragStartDate, *_dragWheel, rows));
    setNeedsDisplay();
}

void DatePicker::touchesEnded(const TouchSet& touches, const Event& event) {
    auto touch = _dragTouch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    // The last position is taken in first, while the drag's touch and wheel are still set, since
    // touchesMoved ignores a touch without them.
    touchesMoved(touches, event);
    _dragTouch.reset();
    _dragWheel.reset();
    if (_date != _dragStartDate) sendActionsForControlEvents(ControlEventValueChanged);
}

void DatePicker::touchesCancelled(const TouchSet&, const Event&) {
    if (!_dragTouch.lock()) return;
    _dragTouch.reset();
    _dragWheel.reset();
    // A cancelled drag puts back the date it started from and sends no actions.
    _date = _dragStartDate;
    setNeedsDisplay();
}

namespace {

// The colour the picker's rows are drawn over: the first view from it outwards that has a background.
Color backdropOf(const View& view) {
    // Backgrounds with an alpha of 0.5 or less are passed over; if no view up to the root has a
    // stronger one, white is assumed.
    for (const View* v = &view; v; v = v->superview().get())
        if (v->backgroundColor().alpha > 0.5) return v->backgroundColor();
    return Color::whiteColor();
}

// The rows beside the chosen one in a grey that reads on the backdrop (light on a dark one, dark on a light one):
// the tint, dimmed, would be dark blue on near black.
Color neighbourInk(const Color& backdrop, int distance) {
    // The weighted sum is the perceived brightness: pure blue counts 0.0722, so it is dark and
    // gets light text. The nearer row gets the stronger contrast.
    const double light = 0.2126 * backdrop.red + 0.7152 * backdrop.green + 0.0722 * backdrop.blue;
    if (light < 0.5) return Color::white(distance == 1 ? 0.85 : 0.65);
    return Color::white(distance == 1 ? 0.3 : 0.4);
}

}  // namespace

void DatePicker::drawRect(const Rect&, GraphicsContext& context) {
    Rect b = bounds();
    const double mid = b.midY();
    context.setFillColor(Color::white(0.5, 0.15));
    context.fillRect({b.x(), mid - kRowHeight / 2, b.width(), kRowHeight});
    const Color ink = tintColor();
    const Color backdrop = backdropOf(*this);
    for (Wheel wheel : {Wheel::Day, Wheel::Month, Wheel::Year}) {
        Rect column = rectForWheel(wheel);
        for (int offset = -2; offset <= 2; ++offset) {
            double y = mid + offset * kRowHeight;
            // Rows that would not fit whole are left out: at a height of 100 the row above centres
            // on 14 and would start at -4, so only the band's row is drawn.
            if (y - kRowHeight / 2 < b.minY() || y + kRowHeight / 2 > b.maxY()) continue;
            TextLayout layout(titleForWheel(wheel, offset), Font::systemFont(offset == 0 ? 21 : 17));
            layout.setWidth(std::max(0.0, column.width() - 8));
            layout.setAlignment(TextAlignment::Center);
            layout.setLineBreakMode(LineBreakMode::TruncateTail);
            Size s = layout.size();
            Color colour = offset == 0 ? ink : neighbourInk(backdrop, std::abs(offset));
            // A value that a turn to it cannot show (past the latest or before the earliest date, also once the
            // turn settles on that bound) cannot be picked: barely shown. One that a turn reaches on the bound
            // (the latest date's month, from a later day of an earlier month) is picked like any other.
            if (offset != 0) {
                base::Date value = moved(_date, wheel, offset);
                // With 10 March as the latest date and 20 February shown, the March row clamps to
                // 10 March and stays readable, while April clamps to March and is dimmed.
                if (titleForDate(wheel, clamped(value)) != titleForDate(wheel, value))
                    colour = ink.withAlpha(ink.alpha * 0.12);
            }
            // The 4 points on the left match the 8 taken from the layout's width, which keeps the
            // text centred in its column.
            layout.draw(context, {column.x() + 4, y - s.height / 2}, colour);
        }
    }
}

Size DatePicker::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : 320, kHeight}; }

bool DatePicker::isKindOfClassNamed(std::string_view name) const {
    return name == "DatePicker" || Control::isKindOfClassNamed(name);
}

}  // namespace ui
