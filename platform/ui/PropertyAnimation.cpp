/*
 * Computes the in-between value of one animated property for a given time. valueAt turns the time
 * into a fraction of the duration, lets the timing function bend it, and interpolate blends the
 * two ends by the result. Nothing is stored between calls, so times may be asked for in any order.
 */
#include "platform/ui/PropertyAnimation.h"

namespace ui {

namespace {

double mix(double a, double b, double f) { return a + (b - a) * f; }

AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, double f) {
    // Values of different types cannot be blended, and std::get below would throw on them, so the
    // end value applies at once.
    if (from.index() != to.index()) return to;
    if (auto* a = std::get_if<double>(&from)) return mix(*a, std::get<double>(to), f);
    if (auto* a = std::get_if<Point>(&from)) {
        auto& b = std::get<Point>(to);
        return Point{mix(a->x, b.x, f), mix(a->y, b.y, f)};
    }
    if (auto* a = std::get_if<Rect>(&from)) {
        auto& b = std::get<Rect>(to);
        return Rect{mix(a->x(), b.x(), f), mix(a->y(), b.y(), f), mix(a->width(), b.width(), f),
                    mix(a->height(), b.height(), f)};
    }
    if (auto* a = std::get_if<AffineTransform>(&from)) {
        auto& b = std::get<AffineTransform>(to);
        return AffineTransform{mix(a->a, b.a, f), mix(a->b, b.b, f),   mix(a->c, b.c, f),
                               mix(a->d, b.d, f), mix(a->tx, b.tx, f), mix(a->ty, b.ty, f)};
    }
    // Color is the one alternative left; a type added to AnimatedValue needs its own branch above,
    // or this std::get throws.
    auto& a = std::get<Color>(from);
    auto& b = std::get<Color>(to);
    return Color{mix(a.red, b.red, f), mix(a.green, b.green, f), mix(a.blue, b.blue, f), mix(a.alpha, b.alpha, f)};
}

}  // namespace

std::shared_ptr<PropertyAnimation> PropertyAnimation::create(std::string key, AnimatedValue from, AnimatedValue to,
                                                             double beginTime, double duration,
                                                             TimingFunction timing) {
    // A negative or NaN duration fails the comparison and becomes 0, which makes the value jump at
    // the begin time.
    return std::shared_ptr<PropertyAnimation>(
        new PropertyAnimation(std::move(key), from, to, beginTime, duration > 0 ? duration : 0, timing));
}

AnimatedValue PropertyAnimation::valueAt(double now) const {
    if (now < _beginTime) return _from;
    if (isFinished(now) || _duration <= 0) return _to;
    // The earlier returns keep the fraction from 0 to below 1 and the divisor above 0: begin 10,
    // duration 2, now 10.5 gives 0.25.
    return interpolate(_from, _to, _timing.progress((now - _beginTime) / _duration));
}

}  // namespace ui
