#pragma once
// The viewer's interaction modes and its cine screen.
//
// The mode lives in the server's state ("/Single2DView/InteractionMode"), not in the screen. The measurement bar is
// a child screen of the viewer (its view is not added) only in the measure mode entered through the toggle or a
// rotation; a tool chosen on the bar changes the annotation type and leaves the bar alone. A missing or empty mode
// reads as "Navigate": the toggle then measures, and a rotation ends navigating. Holds only the viewer, weakly.
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace base {
struct Notification;
}  // namespace base
namespace ui {
class TransitionCoordinator;
}  // namespace ui

namespace orvix {

class ImagingViewController;

class ViewerModeSwitcher {
public:
    explicit ViewerModeSwitcher(std::weak_ptr<ImagingViewController> viewer);

    // The state's interaction mode; none when missing or empty.
    std::optional<std::string> currentInteractionMode() const;
    // Measure when the mode reads "Navigate" (any case) or is missing, else navigate.
    void toggleInteractionMode() const;
    void changeInteractionModeToNavigation() const;
    // The linear measure tool, with the measurement bar as a child screen showing its toolbar.
    void changeInteractionModeToMeasurement() const;
    // The tool of the notification's annotation type; the bar is not touched.
    void changeInteractionModeToMeasurementWithAnnotationType(const base::Notification& notification) const;

    // A rotation begins: a measuring viewer measures again once it has completed (read before it navigates).
    void prepareForTransition(const std::shared_ptr<ui::TransitionCoordinator>& coordinator) const;
    // While it runs the viewer navigates, and a shown quality panel points at the new middle of the top.
    void transitionToSize(const ui::Size& size) const;

    // Opens the features manager's cine screen over the viewer, navigating, or closes the one shown.
    void showCine() const;
    // The cine screen, when there is one, leaves and is dropped.
    void dismissCine() const;

private:
    std::weak_ptr<ImagingViewController> _viewer;
};

}  // namespace orvix
