#pragma once
// A change of one layer property from one value to another over a span of the installed clock's time, at the
// pace of a timing function. Layers keep the animations that run on them and draw the in-between value (their
// presentation); the model value is the final one from the start. Made by view animations. Main-thread object.
#include <memory>
#include <string>
#include <variant>

#include "platform/base/Object.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/TimingFunction.h"

namespace ui {

using AnimatedValue = std::variant<Rect, Point, double, AffineTransform, Color>;

class PropertyAnimation : public base::Object {
public:
    // The key is a layer property: "bounds" (Rect), "position" (Point), "opacity" (double), "transform"
    // (AffineTransform) or "backgroundColor" (Color); from and to hold that property's type.
    static std::shared_ptr<PropertyAnimation> create(std::string key, AnimatedValue from, AnimatedValue to,
                                                     double beginTime, double duration, TimingFunction timing);

    const std::string& key() const { return _key; }
    const AnimatedValue& fromValue() const { return _from; }
    const AnimatedValue& toValue() const { return _to; }
    double beginTime() const { return _beginTime; }
    double duration() const { return _duration; }
    bool isFinished(double now) const { return now >= _beginTime + _duration; }
    // The value at that time: from before the begin time, to once finished.
    AnimatedValue valueAt(double now) const;

private:
    PropertyAnimation(std::string key, AnimatedValue from, AnimatedValue to, double beginTime, double duration,
                      TimingFunction timing)
        : _key(std::move(key)), _from(from), _to(to), _beginTime(beginTime), _duration(duration), _timing(timing) {}

    std::string _key;
    AnimatedValue _from;
    AnimatedValue _to;
    double _beginTime;
    double _duration;
    TimingFunction _timing;
};

}  // namespace ui
