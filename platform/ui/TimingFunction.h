#pragma once
// The pace of an animation: a cubic Bézier curve from (0, 0) to (1, 1) through two control points, mapping the
// elapsed fraction of the duration to the fraction of the change. The named curves are the platform's.
namespace ui {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

class TimingFunction {
public:
    static TimingFunction forCurve(AnimationCurve curve);
    TimingFunction(double x1, double y1, double x2, double y2) : _x1(x1), _y1(y1), _x2(x2), _y2(y2) {}

    // t is clamped to 0..1; the answer is 0 at 0 and 1 at 1.
    double progress(double t) const;

private:
    double _x1, _y1, _x2, _y2;
};

}  // namespace ui
