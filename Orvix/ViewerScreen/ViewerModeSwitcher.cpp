/*
 * Switches the viewer between navigating and measuring, and shows or closes its cine screen. Mode
 * changes go out as commands to the layout controller, while the current mode is read back from
 * the application state, so no copy is kept here. The two main changes also attach or detach the
 * measurement bar and refresh the audio and video frame. A rotation needs prepareForTransition to
 * read the mode before transitionToSize switches to navigation; the completion then restores
 * measuring.
 */
#include "Orvix/ViewerScreen/ViewerModeSwitcher.h"

#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Orvix/Measurements/MeasurementBarViewController.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/TextValues.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/SizeTransition.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kInteractionModePath = "/Single2DView/InteractionMode";
constexpr const char* kNavigateMode = "Navigate";
constexpr const char* kMeasureMode = "Measure";
constexpr const char* kLinearMeasurement = "LinearMeasurement";

}  // namespace

ViewerModeSwitcher::ViewerModeSwitcher(std::weak_ptr<ImagingViewController> viewer) : _viewer(std::move(viewer)) {}

std::optional<std::string> ViewerModeSwitcher::currentInteractionMode() const {
    const auto viewer = _viewer.lock();
    const auto& imaging = viewer ? viewer->imagingServiceController() : nullptr;
    if (!imaging) return std::nullopt;
    auto mode = imaging->framework()->state()->getValueWithAppStatePath(kInteractionModePath);
    if (mode && mode->empty()) return std::nullopt;
    return mode;
}

void ViewerModeSwitcher::toggleInteractionMode() const {
    const auto mode = currentInteractionMode();
    // A mode that is neither missing nor "Navigate" takes the else branch, so an unfamiliar mode
    // also returns to navigation.
    if (!mode || base::equalsIgnoringCase(*mode, kNavigateMode)) {
        changeInteractionModeToMeasurement();
    } else {
        changeInteractionModeToNavigation();
    }
}

void ViewerModeSwitcher::changeInteractionModeToNavigation() const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    // The command and the bar are handled independently: without a layout controller the bar is
    // still put away.
    if (const auto controller = viewer->layoutController())
        controller->cmdSetInteractionMode(kNavigateMode, std::nullopt);
    const auto& features = viewer->featuresManager();
    if (!features) return;
    if (const auto& bar = features->measurementBarViewController()) {
        bar->dismissMeasurementToolbar();
        // The toolbar is dismissed whoever the parent is, but the bar is detached only from this
        // viewer, so another parent keeps its child. The bar is told of the move before it is
        // removed.
        if (bar->parentViewController() == viewer) {
            bar->willMoveToParentViewController(nullptr);
            bar->removeFromParentViewController();
        }
    }
    // The call's windows keep inside the screen's bounds.
    if (const auto root = viewer->viewIfLoaded()) features->updateAudioVideoFrame(root->bounds());
}

void ViewerModeSwitcher::changeInteractionModeToMeasurement() const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    if (const auto controller = viewer->layoutController())
        controller->cmdSetInteractionMode(kMeasureMode, std::string(kLinearMeasurement));
    const auto& features = viewer->featuresManager();
    if (!features) return;
    if (const auto& bar = features->measurementBarViewController()) {
        // A child for its navigation controller and toolbar only: its view stays out of the screen's.
        if (bar->parentViewController() != viewer) {
            // The bar leaves its previous parent before it joins this viewer. When it is already a
            // child here, the whole block is skipped and only its toolbar is shown again.
            if (const auto previous = bar->parentViewController()) {
                bar->willMoveToParentViewController(nullptr);
                bar->removeFromParentViewController();
            }
            viewer->addChildViewController(bar);
            bar->didMoveToParentViewController(viewer);
        }
        bar->showMeasurementToolbar();
    }
    if (const auto root = viewer->viewIfLoaded()) features->updateAudioVideoFrame(root->bounds());
}

void ViewerModeSwitcher::changeInteractionModeToMeasurementWithAnnotationType(
    const base::Notification& notification) const {
    const auto type = std::dynamic_pointer_cast<MeasurementAnnotationType>(notification.object);
    // An object that is missing or of another type is logged, yet the viewer still enters measure
    // mode, with no annotation type in the command.
    if (!type) Logger::logInfo("A change to measure mode without an annotation type");
    const auto viewer = _viewer.lock();
    if (const auto controller = viewer ? viewer->layoutController() : nullptr)
        controller->cmdSetInteractionMode(kMeasureMode, type ? std::optional<std::string>(type->type()) : std::nullopt);
}

void ViewerModeSwitcher::prepareForTransition(const std::shared_ptr<ui::TransitionCoordinator>& coordinator) const {
    // Read now and not in the completion: transitionToSize has changed the mode to navigation by
    // then, and the measuring would be forgotten.
    const auto mode = currentInteractionMode();
    const bool measuring = mode && base::equalsIgnoringCase(*mode, kMeasureMode);
    if (!coordinator) return;
    std::weak_ptr<ImagingViewController> weak = _viewer;
    // The first argument is empty because nothing animates alongside; the work belongs to the
    // completion. The weak capture keeps a running rotation from holding the viewer alive.
    coordinator->animateAlongsideTransition({}, [weak, measuring] {
        auto strong = weak.lock();
        if (strong && measuring) strong->changeInteractionModeToMeasurement();
    });
}

void ViewerModeSwitcher::transitionToSize(const ui::Size& size) const {
    changeInteractionModeToNavigation();
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    const auto& panel = features ? features->imageQualityViewController() : nullptr;
    // The anchor is one point wide at half the new width: a width of 1024 puts it at x 512, y 0. A
    // hidden panel is left alone.
    if (panel && panel->isVisible())
        panel->popoverPresentationController()->setSourceRect({size.width * 0.5, 0, 1, 1});
}

void ViewerModeSwitcher::showCine() const {
    changeInteractionModeToNavigation();
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    if (!features) return;
    // An existing cine screen turns this call into a close. The viewer has gone to navigation by
    // then in both cases.
    if (features->cineViewController()) {
        dismissCine();
        return;
    }
    auto cine = features->createCineViewControllerWithBounds(viewer->view()->bounds());
    if (cine) showContentViewController(*viewer, cine);
}

void ViewerModeSwitcher::dismissCine() const {
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    if (!features) return;
    // The screen is dismissed first and the manager's reference cleared after. showCine tests that
    // reference, so leaving it set would make the next call close instead of open.
    if (const auto cine = features->cineViewController()) {
        dismissContentViewController(*viewer, cine);
        features->setCineViewController(nullptr);
    }
}

}  // namespace orvix
