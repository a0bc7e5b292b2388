#pragma once
// A slider: a value between a minimum and a maximum (0 and 1 by default), shown as a track filled with the tint
// up to a round thumb. Dragging moves the value with the finger along the track; a continuous slider sends the
// value-changed actions at every move, else once when the finger lifts. setValue sends nothing. 31 points high.
// Main thread only.
#include <memory>

#include "platform/ui/Control.h"

namespace ui {

class Slider : public Control {
public:
    static std::shared_ptr<Slider> create(const Rect& frame = {});

    double value() const { return _value; }
    // Clamped to the range.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return _minimum; }
    void setMinimumValue(double value);
    double maximumValue() const { return _maximum; }
    void setMaximumValue(double value);
    bool isContinuous() const { return _continuous; }
    void setContinuous(bool continuous) { _continuous = continuous; }

    Size sizeThatFits(Size size) const override;
    bool beginTracking(Point location) override;
    bool continueTracking(Point location) override;
    void endTracking(Point location) override;
    void tintColorDidChange() override { setNeedsDisplay(); }
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    Slider() = default;
    double valueAt(Point location) const;

    double _value = 0;
    double _minimum = 0;
    double _maximum = 1;
    bool _continuous = true;
    bool _changed = false;
};

}  // namespace ui
