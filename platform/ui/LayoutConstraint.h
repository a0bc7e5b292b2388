#pragma once
// A layout constraint of the simple kind that screens built in code use: one edge, centre or size of a view
// equals an attribute of another view (or a constant) times a multiplier plus a constant:
//     first.firstAttribute = second.secondAttribute * multiplier + constant
// A view holds the constraints about itself and its subviews (View::addConstraint) and applies them, in order,
// in its layout pass, before layoutSubviews. Every item is the holding view or one of its direct subviews, and
// only subviews are moved; values are read in the holder's bounds coordinates (its own edges are those of its
// bounds).
//
// Each axis of a constrained view is settled from what its constraints give: two of leading edge, trailing edge
// and size fix it; one edge or the centre moves the view and keeps its size; a size alone keeps its leading
// edge. This is no general solver: constraints that depend on each other's results are applied twice, in order,
// which settles chains of up to two steps. Changing the constant asks the holder for layout again.
//
// Items are held weakly; a constraint whose item has gone does nothing. Main thread only.
#include <memory>

#include "platform/base/Object.h"

namespace ui {

class View;

enum class LayoutAttribute { NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

class LayoutConstraint : public base::Object {
public:
    static std::shared_ptr<LayoutConstraint> create(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute,
                                                    const std::shared_ptr<View>& second,
                                                    LayoutAttribute secondAttribute, double multiplier,
                                                    double constant);
    // first.attribute = constant (a width or height).
    static std::shared_ptr<LayoutConstraint> create(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                                    double constant);

    std::shared_ptr<View> firstItem() const { return _first.lock(); }
    LayoutAttribute firstAttribute() const { return _firstAttribute; }
    std::shared_ptr<View> secondItem() const { return _second.lock(); }
    LayoutAttribute secondAttribute() const { return _secondAttribute; }
    double multiplier() const { return _multiplier; }
    double constant() const { return _constant; }
    void setConstant(double constant);
    bool isActive() const { return _active; }
    void setActive(bool active);

    // The holder's layout pass.
    static void applyConstraints(View& holder);

private:
    LayoutConstraint() = default;
    void askForLayout();

    std::weak_ptr<View> _first;
    LayoutAttribute _firstAttribute = LayoutAttribute::NotAnAttribute;
    std::weak_ptr<View> _second;
    LayoutAttribute _secondAttribute = LayoutAttribute::NotAnAttribute;
    double _multiplier = 1;
    double _constant = 0;
    bool _active = true;
    std::weak_ptr<View> _holder;
    friend class View;
};

}  // namespace ui
