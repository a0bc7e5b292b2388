/*
 * Turns a view's list of linear constraints into frames for its direct subviews. applyConstraints
 * computes each constraint's value from the current rectangles, files it under the constrained
 * view's horizontal or vertical axis, and lets settle work out origin and length. The frame is
 * written back at once, so the next constraint reads the moved view. The pass also records the
 * holder in the constraint, which is how a later change of constant or activity finds the view to
 * lay out again.
 */
#include "platform/ui/LayoutConstraint.h"

#include <map>
#include <optional>

#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(const std::shared_ptr<View>& first,
                                                           LayoutAttribute firstAttribute,
                                                           const std::shared_ptr<View>& second,
                                                           LayoutAttribute secondAttribute, double multiplier,
                                                           double constant) {
    auto c = std::shared_ptr<LayoutConstraint>(new LayoutConstraint);
    c->_first = first;
    c->_firstAttribute = firstAttribute;
    c->_second = second;
    // Without a second item the attribute is dropped, whatever the caller passed.
    c->_secondAttribute = second ? secondAttribute : LayoutAttribute::NotAnAttribute;
    c->_multiplier = multiplier;
    c->_constant = constant;
    return c;
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(const std::shared_ptr<View>& first,
                                                           LayoutAttribute attribute, double constant) {
    return create(first, attribute, nullptr, LayoutAttribute::NotAnAttribute, 1, constant);
}

void LayoutConstraint::askForLayout() {
    if (auto holder = _holder.lock()) holder->setNeedsLayout();
}

void LayoutConstraint::setConstant(double constant) {
    if (constant == _constant) return;
    _constant = constant;
    askForLayout();
}

void LayoutConstraint::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    askForLayout();
}

namespace {

// A view's rectangle in the holder's bounds coordinates.
Rect rectInHolder(const View& holder, const View& item) {
    // The holder's frame is in its superview's coordinates, so its bounds stand in for it here.
    return &item == &holder ? holder.bounds() : item.frame();
}

double valueOf(const Rect& r, LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading: return r.minX();
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing: return r.maxX();
        case LayoutAttribute::Top: return r.minY();
        case LayoutAttribute::Bottom: return r.maxY();
        case LayoutAttribute::Width: return r.width();
        case LayoutAttribute::Height: return r.height();
        case LayoutAttribute::CenterX: return r.midX();
        case LayoutAttribute::CenterY: return r.midY();
        case LayoutAttribute::NotAnAttribute: break;
    }
    return 0;
}

struct Axis {
    std::optional<double> leading, trailing, size, center;
};

// Both edges win over a size, an edge wins over the centre, and an axis with none of these keeps
// its origin. Edges at 10 and 110 give origin 10 and length 100; trailing 300 with size 80 gives
// origin 220; centre 160 with length 100 gives 110.
void settle(double& origin, double& length, const Axis& axis) {
    // Set first because the trailing and centre cases subtract the new length.
    if (axis.size) length = std::max(0.0, *axis.size);
    if (axis.leading && axis.trailing) {
        origin = *axis.leading;
        length = std::max(0.0, *axis.trailing - *axis.leading);
    } else if (axis.leading) {
        origin = *axis.leading;
    } else if (axis.trailing) {
        origin = *axis.trailing - length;
    } else if (axis.center) {
        origin = *axis.center - length * 0.5;
    }
}

}  // namespace

void LayoutConstraint::applyConstraints(View& holder) {
    // The second round corrects constraints that read a view moved only later in the list: if A's
    // left follows B's right and B's width comes next, A is right after round two. The axes start
    // empty each round.
    for (int round = 0; round < 2; ++round) {
        std::map<View*, std::pair<Axis, Axis>> axes;
        for (const auto& c : holder.constraints()) {
            // Recorded before the checks below, so an inactive constraint can still ask for layout
            // when it is switched on.
            c->_holder = std::static_pointer_cast<View>(holder.shared_from_this());
            auto first = c->firstItem();
            if (!c->_active || !first || first.get() == &holder || first->superview().get() != &holder) continue;
            double value = c->_constant;
            if (auto second = c->secondItem()) {
                if (second.get() != &holder && second->superview().get() != &holder) continue;
                value += valueOf(rectInHolder(holder, *second), c->_secondAttribute) * c->_multiplier;
            } else if (c->_firstAttribute != LayoutAttribute::Width && c->_firstAttribute != LayoutAttribute::Height) {
                continue;  // an edge needs something to be measured from
            }
            // Values gather over the round: with a width of 50, a trailing edge of 300 first gives
            // x 250, and a later width of 80 corrects it to 220.
            auto& [x, y] = axes[first.get()];
            switch (c->_firstAttribute) {
                case LayoutAttribute::Left:
                case LayoutAttribute::Leading: x.leading = value; break;
                case LayoutAttribute::Right:
                case LayoutAttribute::Trailing: x.trailing = value; break;
                case LayoutAttribute::Width: x.size = value; break;
                case LayoutAttribute::CenterX: x.center = value; break;
                case LayoutAttribute::Top: y.leading = value; break;
                case LayoutAttribute::Bottom: y.trailing = value; break;
                case LayoutAttribute::Height: y.size = value; break;
                case LayoutAttribute::CenterY: y.center = value; break;
                case LayoutAttribute::NotAnAttribute: break;
            }
            // Later constraints see this item where the ones so far put it.
            Rect f = first->frame();
            double ox = f.x(), w = f.width(), oy = f.y(), h = f.height();
            settle(ox, w, x);
            settle(oy, h, y);
            if (Rect{ox, oy, w, h} != f) first->setFrame({ox, oy, w, h});
        }
    }
}

}  // namespace ui
