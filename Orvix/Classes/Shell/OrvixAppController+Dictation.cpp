// The app controller's dictation rows: the viewer's dictation screen is closed (and its report cleared) when the
// user opens other content, and its session ended first when the user agreed to discard an active dictation.
// A load that needed no question (the reported study's own items, or a series that first shows its stacks) keeps
// an active or unsaved report as it is: only the user's "OK" to the discard question resets it. An unsaved report
// that cannot be kept when the session ends is told of.
#include "Dictation/BaseDictationViewController.h"
#include "Models/Series.h"
#include "Services/AppServices.h"
#include "base/Bundle.h"
#include "base/RunLoop.h"
#include "Shell/OrvixAppController.h"
#include "StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"

std::shared_ptr<BaseDictationViewController> OrvixAppController::dictationViewController() const {
    if (_dictationViewControllerProvider) return _dictationViewControllerProvider();
    const auto& viewer = imagingViewController();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    return features ? features->dictationViewController() : nullptr;
}

void OrvixAppController::closeDictation() {
    auto dictation = dictationViewController();
    if (!dictation) return;
    if (dictation->hasActiveSession() || dictation->hasUnsavedReport()) return;
    dictation->closeDictationControls();
    dictation->resetReport();
}

void OrvixAppController::endDictation() {
    auto dictation = dictationViewController();
    if (!dictation) return;
    dictation->endSession();
    dictation->closeDictationControls();
    dictation->removeDraft();
    dictation->resetReport();
}

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// A report that could not be kept must not be lost in silence: the reader is told, once, in an alert of its own
// that follows whatever ends the session (the session's own alerts keep their texts).
void tellReportNotKept(BaseDictationViewController& dictation, DraftKeeping kept) {
    if (!dictation.takeDraftLossToTell()) return;
    const auto services = AppServices::applicationDelegate();
    if (!services) return;
    const auto study = dictation.study();
    std::string patient = BaseDictationViewController::readablePatientName(study ? study->patientName() : std::nullopt);
    if (patient.empty()) patient = localized("this patient");
    std::string message;
    if (kept == DraftKeeping::NoOwner) {
        message = localized("The unsaved report of %@ is not kept on this computer: this sign-in names no user to "
                            "keep it for.");
    } else {
        message = localized("The unsaved report of %@ could not be kept on this computer (%@).");
        if (const auto mark = message.rfind("%@"); mark != std::string::npos) message.replace(mark, 2, dictation.draftError());
    }
    if (const auto mark = message.find("%@"); mark != std::string::npos) message.replace(mark, 2, patient);
    // After the screens of the session have gone, so that the alert is not closed with them.
    base::RunLoop::main().post([services, message] { services->showModalAlert(localized("Report Not Kept"), message); });
}

}  // namespace

void OrvixAppController::keepUnsavedReportAsDraft() {
    auto dictation = dictationViewController();
    if (!dictation || !dictation->hasUnsavedReport()) return;
    const auto& viewer = imagingViewController();
    if (viewer) {
        if (!dictation->study()) dictation->setStudy(viewer->series());
        dictation->setDraftOwner(viewer->draftUser(), viewer->draftServer());
    }
    const DraftKeeping kept = dictation->keepDraft();
    if (kept == DraftKeeping::NoOwner || kept == DraftKeeping::NotWritten) tellReportNotKept(*dictation, kept);
}

void OrvixAppController::endDictationAndLoadSeries() {
    endDictation();
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    const auto& tracker = workflow->studyContentInImageViewerTracker();
    if (!tracker || !tracker->pendingSeriesIndexPath()) return;
    workflow->didSelectSeriesWithIndexPath(*tracker->pendingSeriesIndexPath(), tracker->pendingStudyContentManager());
}
