/*
 * Chooses the viewer's navigation title from a fixed order of sources. A text title in the URL
 * launch parameters wins, then the patient of the full-screen study, then the studies tracked in
 * the layout. The full-screen notification records which study fills the screen and then runs the
 * same choice.
 */
#include "Orvix/ViewerScreen/ViewerTitleUpdater.h"

#include <optional>
#include <string>

#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/OrvixTrackedStudyInfo.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kTitleParameter = "title";

// A missing study and a missing name both give empty text, so the title is cleared instead of
// keeping an earlier patient.
std::string patientNameOf(const OrvixTrackedStudyInfo::Ref& study) {
    return study ? study->patientName().value_or(std::string()) : std::string();
}

bool hasKey(const OrvixTrackedStudyInfo::Ref& study) {
    return study && study->studyIdentifierKey() && !study->studyIdentifierKey()->empty();
}

}  // namespace

ViewerTitleUpdater::ViewerTitleUpdater(std::weak_ptr<ImagingViewController> viewer) : _viewer(std::move(viewer)) {}

void ViewerTitleUpdater::updateTitle() const {
    const auto viewer = _viewer.lock();
    const auto items = viewer ? viewer->navigationItemController() : nullptr;
    if (!items) return;
    const auto services = AppServices::applicationDelegate();
    const auto current = services ? services->currentSession() : nullptr;
    if (current && current->urlLaunchMode() == URLLaunchMode::imageViewer && current->URLParameters()) {
        const base::Value* title = current->URLParameters()->find(kTitleParameter);
        if (title && title->isText()) {
            items->updateTitle(title->textValue());
            return;
        }
    }
    const auto tracker = viewer->studyContentInImageViewerTracker();
    if (viewer->isInFullScreenMode()) {
        items->updateTitle(tracker ? patientNameOf(tracker->fullScreenTrackedStudy()) : std::string());
        return;
    }
    // Tested after full screen, so a participant's title still follows the full-screen study but
    // is otherwise left as it is.
    if (viewer->collaboratingType() == CollaboratingTypeParticipant) return;
    if (!tracker) return;
    const auto& first = tracker->firstTrackedStudy();
    const auto controller = viewer->layoutController();
    if (controller && controller->isSplitView()) {
        const auto& second = tracker->secondTrackedStudy();
        // Different keys A and B give "Multiple Patients". If only the second study has a key, its
        // patient is named; if both keys are A, or the second has none, the first study's patient
        // is used below.
        if (hasKey(second) && (!first || first->studyIdentifierKey() != second->studyIdentifierKey())) {
            items->updateTitle(hasKey(first) ? base::Bundle::mainBundle()->localizedString("Multiple Patients")
                                             : patientNameOf(second));
            return;
        }
    }
    items->updateTitle(patientNameOf(first));
}

void ViewerTitleUpdater::onUpdateFullScreenStudy(const base::Notification& notification) const {
    const auto viewer = _viewer.lock();
    if (const auto tracker = viewer ? viewer->studyContentInImageViewerTracker() : nullptr) {
        // A value that is missing or not a number selects the first study.
        const base::Value* value = notification.userInfo.find("value");
        const bool second = value && value->isNumber() && value->boolValue();
        tracker->setFullScreenTrackedStudy(second ? tracker->secondTrackedStudy() : tracker->firstTrackedStudy());
    }
    // Comes after the tracker is set, because in full-screen mode updateTitle reads the study back
    // from it.
    updateTitle();
}

}  // namespace orvix
