#pragma once
// A continuous drag of one or more fingers: it begins once the centroid of its fingers has moved more than
// kBeginDistance points from where it was when the last of them came down, while the number of fingers down lies
// between minimumNumberOfTouches and maximumNumberOfTouches; each later move is a change, and it ends when
// fewer than the minimum stay down. Before it begins, more fingers than the maximum fail it; once begun, extra
// fingers end it. The translation is the centroid's movement since the start (a finger that lands or lifts
// meanwhile does not make it jump).
#include <limits>

#include "platform/ui/GestureRecognizer.h"

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kBeginDistance = 10;  // points

    static std::shared_ptr<PanGestureRecognizer> create(std::weak_ptr<base::Object> target = {},
                                                        base::Selector action = {});

    unsigned minimumNumberOfTouches() const { return _minimumNumberOfTouches; }
    void setMinimumNumberOfTouches(unsigned n) { _minimumNumberOfTouches = n == 0 ? 1 : n; }
    unsigned maximumNumberOfTouches() const { return _maximumNumberOfTouches; }
    void setMaximumNumberOfTouches(unsigned n) { _maximumNumberOfTouches = n; }

    // In the view's coordinates (nullptr: the window's).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);

protected:
    PanGestureRecognizer() = default;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    // Re-bases the start so that the translation so far is kept across a change of fingers.
    void rebase(Point centroidBefore);

    unsigned _minimumNumberOfTouches = 1;
    unsigned _maximumNumberOfTouches = std::numeric_limits<unsigned>::max();
    Point _start;        // window coordinates: the centroid the translation counts from
    bool _hasStart = false;
};

}  // namespace ui
