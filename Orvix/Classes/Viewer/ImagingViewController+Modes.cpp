// The viewer's interaction modes, its cine screen, its title, navigation bar and toolbar.
#include <optional>

#include "Measurements/MeasurementBarViewController.h"
#include "Viewer/ImagingViewController.h"
#include "Viewer/OrvixFeaturesManager.h"
#include "Viewer/OrvixLayoutController.h"
#include "ui/BarButtonItem.h"

void ImagingViewController::changeInteractionModeToNavigation() {
    if (const auto controller = layoutController()) controller->cmdSetInteractionMode("Navigate", std::nullopt);
    if (_featuresManager) {
        if (const auto& bar = _featuresManager->measurementBarViewController()) {
            bar->dismissMeasurementToolbar();
            if (bar->parentViewController().get() == this) {
                bar->willMoveToParentViewController(nullptr);
                bar->removeFromParentViewController();
            }
        }
    }
}

void ImagingViewController::changeInteractionModeToMeasurementWithAnnotationType(const base::Notification&) {
    // Measuring from the viewer comes with its interaction modes.
}

void ImagingViewController::updateTitle() {
    // The title from the tracked studies comes with the title behaviour of the screen.
}

void ImagingViewController::updateToolbarWithItems(
    const std::optional<std::vector<std::shared_ptr<ui::BarButtonItem>>>& items) {
    if (auto parent = parentViewController()) parent->setToolbarItems(items.value_or(std::vector<std::shared_ptr<ui::BarButtonItem>>{}));
}
