/*
 * Eases animations by solving the curve's x for the elapsed fraction, then taking y at the same
 * parameter.
 */
#include "platform/ui/TimingFunction.h"

#include <cmath>

namespace ui {

TimingFunction TimingFunction::forCurve(AnimationCurve curve) {
    switch (curve) {
        case AnimationCurve::EaseIn: return {0.42, 0, 1, 1};
        case AnimationCurve::EaseOut: return {0, 0, 0.58, 1};
        case AnimationCurve::Linear: return {0, 0, 1, 1};
        case AnimationCurve::EaseInOut: break;
    }
    return {0.42, 0, 0.58, 1};
}

namespace {
// One coordinate of the curve; the end points 0 and 1 are built in, leaving s * s * s for the
// last.
double bezier(double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}
}  // namespace

double TimingFunction::progress(double t) const {
    // Written as a negation so that NaN gives 0 too.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // x(s) grows monotonically for control points inside 0..1, so bisection finds the parameter of t.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) * 0.5;
        double x = bezier(_x1, _x2, s);
        if (std::fabs(x - t) < 1e-9) break;
        (x < t ? lo : hi) = s;
    }
    return bezier(_y1, _y2, s);
}

}  // namespace ui
