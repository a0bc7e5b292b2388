// The image-quality panel as a popover over the viewer: opened from the menu, written back when the user closes it.
#include "Logging/Logger.h"
#include "Viewer/OrvixImageQualityViewController.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"
#include "ui/PopoverPresentationController.h"
#include "ui/View.h"

void ImagingViewController::jpegQualityMenuSelected() {
    const auto panel = _featuresManager ? _featuresManager->imageQualityViewController() : nullptr;
    if (!panel || !isViewLoaded()) return;
    // The short notice of several stacks makes way for the panel.
    hideImageStacksAvailablePopover();
    if (!canPresentPopover()) {
        Logger::logInfo("The image-quality panel is not shown over another screen");
        return;
    }
    panel->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    auto popover = panel->popoverPresentationController();
    popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(me()));
    popover->setPermittedArrowDirections(ui::PopoverArrowDirectionUp);
    popover->setSourceView(view());
    popover->setSourceRect({view()->bounds().width() * 0.5, 0, 1, 1});
    presentViewController(panel, true);
    _featuresManager->updateQualityPanel();
}

void ImagingViewController::imageQualityPanelWasClosed() {
    if (!_featuresManager || !_featuresManager->imageQualityViewController()) return;
    _featuresManager->imageQualityViewController()->setIsVisible(false);
    _featuresManager->updateQualityModel();
}

