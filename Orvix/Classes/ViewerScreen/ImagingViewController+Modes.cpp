// The viewer's interaction modes, its cine screen, its title, navigation bar and toolbar.
//
// The mode lives in the server's state ("/Single2DView/InteractionMode"), not in the screen. The measurement bar is
// a child screen (its view is not added) only in the measure mode entered through the toggle or a rotation; a tool
// chosen on the bar changes the annotation type and leaves the bar alone. A missing or empty mode reads as
// "Navigate": the toggle then measures, and a rotation ends navigating.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "Logging/Logger.h"
#include "ImagingSession/ImagingServiceController.h"
#include "Measurements/MeasurementBarViewController.h"
#include "Services/AppServices.h"
#include "SessionControl/Session.h"
#include "TovUIElements/OrvixMainNavigationItemController.h"
#include "State/ZTApplicationState.h"
#include "Framework/ZTFramework.h"
#include "TovUIElements/ContentControllerPresentation.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ViewerScreen/OrvixCineViewController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"
#include "Viewer/OrvixImageQualityViewController.h"
#include "Viewer/OrvixLayoutController.h"
#include "Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Viewer/OrvixTrackedStudyInfo.h"
#include "base/Bundle.h"
#include "base/NotificationCenter.h"
#include "ui/BarButtonItem.h"
#include "ui/PopoverPresentationController.h"
#include "ui/SizeTransition.h"
#include "ui/View.h"
#include "base/TextValues.h"

namespace {

// Path in the server's state that currentInteractionMode reads. The mode changes below go through
// the layout controller's command and do not write this path themselves.
constexpr const char* kInteractionModePath = "/Single2DView/InteractionMode";
constexpr const char* kNavigateMode = "Navigate";
constexpr const char* kMeasureMode = "Measure";
constexpr const char* kLinearMeasurement = "LinearMeasurement";
constexpr const char* kTitleParameter = "title";

std::string patientNameOf(const OrvixTrackedStudyInfo::Ref& study) {
    // A missing study and a study without a name both give an empty text, so a title built from it
    // is blanked and does not keep the previous patient's name.
    return study ? study->patientName().value_or(std::string()) : std::string();
}

bool hasKey(const OrvixTrackedStudyInfo::Ref& study) {
    // An empty key counts as no key, so a study slot without an identifier is not taken for a
    // second study in the title.
    return study && study->studyIdentifierKey() && !study->studyIdentifierKey()->empty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- modes

std::optional<std::string> ImagingViewController::currentInteractionMode() const {
    if (!_imagingServiceController) return std::nullopt;
    auto mode = _imagingServiceController->framework()->state()->getValueWithAppStatePath(kInteractionModePath);
    // Empty text is folded into nullopt, so callers need one test for "no mode". Without an
    // imaging session the answer is nullopt as well.
    if (mode && mode->empty()) return std::nullopt;
    return mode;
}

void ImagingViewController::toggleInteractionMode() {
    const auto mode = currentInteractionMode();
    // The comparison ignores case, so "navigate" also leads to measuring. Every other non-empty
    // mode, not just "Measure", leads back to navigating.
    if (!mode || base::equalsIgnoringCase(*mode, kNavigateMode)) {
        changeInteractionModeToMeasurement();
    } else {
        changeInteractionModeToNavigation();
    }
}

void ImagingViewController::changeInteractionModeToNavigation() {
    // The command carries no annotation type. Without a layout controller the mode stays as it is,
    // but the bar below is still put away.
    if (const auto controller = layoutController()) controller->cmdSetInteractionMode(kNavigateMode, std::nullopt);
    if (_featuresManager) {
        if (const auto& bar = _featuresManager->measurementBarViewController()) {
            bar->dismissMeasurementToolbar();
            // The toolbar is dismissed whoever holds the bar, but the bar is detached only from
            // this screen; another viewer's child stays where it is. The move to a null parent is
            // announced before the removal, as view controller containment expects.
            if (bar->parentViewController().get() == this) {
                bar->willMoveToParentViewController(nullptr);
                bar->removeFromParentViewController();
            }
        }
        // The call's windows keep inside the screen's bounds.
        if (const auto root = viewIfLoaded()) _featuresManager->updateAudioVideoFrame(root->bounds());
    }
}

void ImagingViewController::changeInteractionModeToMeasurement() {
    // Entering through here asks for linear measurement each time, so a rotation that comes back
    // to measuring also starts with that type, whatever was chosen before.
    if (const auto controller = layoutController())
        controller->cmdSetInteractionMode(kMeasureMode, std::string(kLinearMeasurement));
    if (!_featuresManager) return;
    if (const auto& bar = _featuresManager->measurementBarViewController()) {
        // A child for its navigation controller and toolbar only: its view stays out of the screen's.
        if (bar->parentViewController().get() != this) {
            // The bar is one object shared through the features manager and may still hang on
            // another screen. It has to leave that parent before it is added here, since a view
            // controller has one parent at a time.
            if (const auto previous = bar->parentViewController()) {
                bar->willMoveToParentViewController(nullptr);
                bar->removeFromParentViewController();
            }
            addChildViewController(bar);
            bar->didMoveToParentViewController(me());
        }
        // Outside the parent test, so a repeated call shows the toolbar again without attaching
        // the bar twice.
        bar->showMeasurementToolbar();
    }
    // viewIfLoaded keeps a mode change from loading the screen's view just to measure it; without
    // a view the frame is left alone.
    if (const auto root = viewIfLoaded()) _featuresManager->updateAudioVideoFrame(root->bounds());
}

void ImagingViewController::changeInteractionModeToMeasurementWithAnnotationType(const base::Notification& notification) {
    // A missing object or one of another class gives null here. The mode still changes to
    // measuring then, only without an annotation type.
    const auto type = std::dynamic_pointer_cast<MeasurementAnnotationType>(notification.object);
    if (!type) Logger::logInfo("A change to measure mode without an annotation type");
    if (const auto controller = layoutController())
        controller->cmdSetInteractionMode(kMeasureMode, type ? std::optional<std::string>(type->type()) : std::nullopt);
}

void ImagingViewController::viewWillTransitionToSize(const ui::Size& size,
                                                     const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    // Read before this screen goes to navigating below.
    const auto mode = currentInteractionMode();
    // Kept as a plain bool and copied into the completion block. By the time that block runs, the
    // state may already say "Navigate" because of the call further down, so reading the mode there
    // would lose the measuring.
    const bool measuring = mode && base::equalsIgnoringCase(*mode, kMeasureMode);
    if (coordinator) {
        // Held weakly so that a running transition does not keep a closed viewer alive. The empty
        // first argument means nothing is animated alongside; the second runs when the transition
        // ends. Without a coordinator there is no such moment, and the screen stays navigating.
        std::weak_ptr<ImagingViewController> weak = me();
        coordinator->animateAlongsideTransition({}, [weak, measuring] {
            auto strong = weak.lock();
            if (strong && measuring) strong->changeInteractionModeToMeasurement();
        });
    }
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    changeInteractionModeToNavigation();
    const auto& panel = _featuresManager ? _featuresManager->imageQualityViewController() : nullptr;
    // The popover hangs from the middle of the top edge. The coming size is used because the
    // view's bounds may still be the old ones: a new width of 1024 gives an anchor at x 512, y 0,
    // one point wide and high.
    if (panel && panel->isVisible())
        panel->popoverPresentationController()->setSourceRect({size.width * 0.5, 0, 1, 1});
}

// ---------------------------------------------------------------------------------------------------- cine

void ImagingViewController::showCine() {
    // Runs before the toggle is decided, so closing the cine screen also ends measuring.
    changeInteractionModeToNavigation();
    if (!_featuresManager) return;
    // Acts as a toggle: a cine screen the manager already has is closed, and no second one is
    // made.
    if (_featuresManager->cineViewController()) {
        dismissCine();
        return;
    }
    auto cine = _featuresManager->createCineViewControllerWithBounds(view()->bounds());
    if (cine) showContentViewController(*this, cine);
}

void ImagingViewController::dismissCine() {
    if (!_featuresManager) return;
    // The local copy keeps the screen alive through its dismissal. Clearing the manager's
    // reference afterwards is what lets the next showCine open a new screen.
    if (const auto cine = _featuresManager->cineViewController()) {
        dismissContentViewController(*this, cine);
        _featuresManager->setCineViewController(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------- title

void ImagingViewController::updateTitle() {
    // The sources are tried in a fixed order and the first that applies ends the method: the title
    // given at launch, the full-screen study, then the studies in the layout.
    const auto items = navigationItemController();
    if (!items) return;
    const auto services = AppServices::applicationDelegate();
    const auto current = services ? services->currentSession() : nullptr;
    if (current && current->urlLaunchMode() == URLLaunchMode::imageViewer && current->URLParameters()) {
        const base::Value* title = current->URLParameters()->find(kTitleParameter);
        // A title that is not text is passed over, and the studies decide as if none had been
        // given.
        if (title && title->isText()) {
            items->updateTitle(title->textValue());
            return;
        }
    }
    const auto tracker = studyContentInImageViewerTracker();
    if (isInFullScreenMode()) {
        items->updateTitle(tracker ? patientNameOf(tracker->fullScreenTrackedStudy()) : std::string());
        return;
    }
    // A participant's title is left as it stands here. The test comes after the launch title and
    // the full-screen study, so those two still reach a participant.
    if (collaboratingType() == CollaboratingTypeParticipant) return;
    if (!tracker) return;
    const auto& first = tracker->firstTrackedStudy();
    const auto controller = layoutController();
    if (controller && controller->isSplitView()) {
        const auto& second = tracker->secondTrackedStudy();
        // The second study matters only with a key of its own that differs from the first's. With
        // keys A and B the title is "Multiple Patients"; with no first study and B it is B's
        // patient name; with A and A the code falls through to the first study's name.
        if (hasKey(second) && (!first || first->studyIdentifierKey() != second->studyIdentifierKey())) {
            items->updateTitle(hasKey(first) ? base::Bundle::mainBundle()->localizedString("Multiple Patients")
                                             : patientNameOf(second));
            return;
        }
    }
    items->updateTitle(patientNameOf(first));
}

void ImagingViewController::onUpdateFullScreenStudy(const base::Notification& notification) {
    if (const auto tracker = studyContentInImageViewerTracker()) {
        const base::Value* value = notification.userInfo.find("value");
        // A numeric value that reads as true picks the second study. A missing value, one of
        // another kind, or zero picks the first.
        const bool second = value && value->isNumber() && value->boolValue();
        tracker->setFullScreenTrackedStudy(second ? tracker->secondTrackedStudy() : tracker->firstTrackedStudy());
    }
    // Called even without a tracker. The study just stored shows in the title only while the
    // screen is in full-screen mode.
    updateTitle();
}

// ---------------------------------------------------------------------------------------------------- bar and toolbar

void ImagingViewController::updateToolbarWithItems(
    const std::optional<std::vector<std::shared_ptr<ui::BarButtonItem>>>& items) {
    // The items go to the parent, not to this screen, so without a parent nothing happens. An
    // absent list is passed on as an empty one, which clears the parent's toolbar.
    if (auto parent = parentViewController()) parent->setToolbarItems(items.value_or(std::vector<std::shared_ptr<ui::BarButtonItem>>{}));
}
