#pragma once
// The UIView (TOVExtensions) category: a picture of a view. Main thread only, as views are.
#include <memory>

namespace ui {
class Image;
class View;
}  // namespace ui

namespace orvix {

// An image of the view's bounds size drawn from its layer tree, at a scale of 1.0; nullptr for an empty view.
std::shared_ptr<ui::Image> screenshotOfView(const ui::View& view);

}  // namespace orvix
