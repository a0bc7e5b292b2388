/*
 * Settles what becomes of the report on the dictation screen when the user opens other content or
 * the session ends. A report is either discarded together with its draft (endDictation and the two
 * operations built on it) or written as a draft (keepUnsavedReportAsDraft, which sessionWillEnd
 * relies on). The screen is looked up anew by each operation through dictationViewController,
 * since the app controller is held weakly and may be gone. The outcome of keeping a draft reaches
 * the reader through alerts posted to the main run loop.
 */
#include "Orvix/Shell/OrvixDictationHandOff.h"

#include <optional>
#include <string>

#include "Orvix/Dictation/BaseDictationViewController.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/IndexPath.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// "DOE, JANE", or "this patient" for a report of no known patient.
std::string patientOfReport(const BaseDictationViewController& dictation) {
    // A report without a study passes no name on; the fallback below is chosen by the empty
    // result, not by the missing study.
    const auto study = dictation.study();
    std::string patient = BaseDictationViewController::readablePatientName(study ? study->patientName() : std::nullopt);
    return patient.empty() ? localized("this patient") : patient;
}

// A report that could not be kept must not be lost in silence: the reader is told, once, in an alert of its own
// that follows whatever ends the session (the session's own alerts keep their texts).

void tellReportNotKept(BaseDictationViewController& dictation, DraftKeeping kept) {
    if (!dictation.takeDraftLossToTell()) return;
    const auto services = AppServices::applicationDelegate();
    if (!services) return;
    const std::string patient = patientOfReport(dictation);
    std::string message;
    if (kept == DraftKeeping::NoOwner) {
        message = localized("The unsaved report of %@ is not kept on this computer: this sign-in names no user to "
                            "keep it for.");
    } else {
        message = localized("The unsaved report of %@ could not be kept on this computer (%@).");
        // The error goes in first, at the last mark, so that the search from the front below finds
        // the patient's mark even if the error's text itself contains "%@". With the error "disk
        // full" the text ends in "(disk full)" before the patient is named. A translation has to
        // keep the patient's mark ahead of the error's.
        if (const auto mark = message.rfind("%@"); mark != std::string::npos) message.replace(mark, 2, dictation.draftError());
    }
    if (const auto mark = message.find("%@"); mark != std::string::npos) message.replace(mark, 2, patient);
    // After the screens of the session have gone, so that the alert is not closed with them.
    base::RunLoop::main().post([services, message] { services->showModalAlert(localized("Report Not Kept"), message); });
}

void tellReportKept(const BaseDictationViewController& dictation) {
    const auto services = AppServices::applicationDelegate();
    if (!services) return;
    const std::string patient = patientOfReport(dictation);
    std::string message = localized("The unsaved report of %@ is kept for your next sign-in to this server.");
    if (const auto mark = message.find("%@"); mark != std::string::npos) message.replace(mark, 2, patient);
    // The text is finished before it is posted, so the task needs nothing from the dictation
    // screen, which may have been reset by then.
    base::RunLoop::main().post([services, message] { services->showModalAlert(localized("Report Kept"), message); });
}

}  // namespace

std::shared_ptr<BaseDictationViewController> OrvixDictationHandOff::dictationViewController() const {
    // A provider that is set has the last word: if it answers null, the viewer is not asked.
    if (_dictationViewControllerProvider) return _dictationViewControllerProvider();
    const auto app = _app.lock();
    // The conditional yields a temporary, not the controller's own member; binding it to a const
    // reference keeps it until the function returns.
    const auto& viewer = app ? app->imagingViewController() : nullptr;
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    return features ? features->dictationViewController() : nullptr;
}

void OrvixDictationHandOff::closeDictation() const {
    auto dictation = dictationViewController();
    if (!dictation) return;
    // Either condition alone leaves both the controls and the report untouched.
    if (dictation->hasActiveSession() || dictation->hasUnsavedReport()) return;
    dictation->closeDictationControls();
    dictation->resetReport();
}

// Unlike closeDictation this does not look for an active session or unsaved text, so the user's
// consent must come before the call.
void OrvixDictationHandOff::endDictation() const {
    auto dictation = dictationViewController();
    if (!dictation) return;
    dictation->endSession();
    dictation->closeDictationControls();
    dictation->removeDraft();
    dictation->resetReport();
}

void OrvixDictationHandOff::keepUnsavedReportAsDraft(bool tellKept) const {
    auto dictation = dictationViewController();
    if (!dictation || !dictation->hasUnsavedReport()) return;
    const auto app = _app.lock();
    if (const auto& viewer = app ? app->imagingViewController() : nullptr) {
        // The viewer's current series stands in only for a report that has no study yet; a study
        // already set is not replaced.
        if (!dictation->study()) dictation->setStudy(viewer->series());
        // The owner has to be set before keepDraft, which can answer NoOwner. Without a viewer the
        // report goes in with whatever study and owner it already has.
        dictation->setDraftOwner(viewer->draftUser(), viewer->draftServer());
    }
    const DraftKeeping kept = dictation->keepDraft();
    // The other results pass in silence, except Kept when the caller asked for it to be told.
    if (kept == DraftKeeping::NoOwner || kept == DraftKeeping::NotWritten) tellReportNotKept(*dictation, kept);
    if (kept == DraftKeeping::Kept && tellKept) tellReportKept(*dictation);
}

// The draft is written before sessionDidEnd reaches the form, while the report is still as the
// user left it. A kept draft is not announced here, because tellKept stays false.
void OrvixDictationHandOff::sessionWillEnd() const {
    // Whatever ends the session, nobody may be there to ask about an unsaved report: it is kept as a draft.
    keepUnsavedReportAsDraft();
    // The report form goes with the session: what it still shows must not speak of itself.
    if (const auto dictation = dictationViewController()) dictation->sessionDidEnd();
}

void OrvixDictationHandOff::endDictationAndLoadSeries() const {
    endDictation();
    const auto app = _app.lock();
    const auto& workflow = app ? app->studyBrowserWorkflowController() : nullptr;
    if (!workflow) return;
    const auto& tracker = workflow->studyContentInImageViewerTracker();
    // With nothing pending the work ends here, but the dictation has already been discarded above.
    if (!tracker || !tracker->pendingSeriesIndexPath()) return;
    workflow->didSelectSeriesWithIndexPath(*tracker->pendingSeriesIndexPath(), tracker->pendingStudyContentManager());
}

// The dictation is discarded first and stays discarded even if the app controller or its workflow
// is gone and no study can be closed.
void OrvixDictationHandOff::endDictationAndCloseStudy(const ui::IndexPath& indexPath) const {
    endDictation();
    const auto app = _app.lock();
    const auto& workflow = app ? app->studyBrowserWorkflowController() : nullptr;
    if (!workflow) return;
    const auto& browser = workflow->studyBrowserViewController();
    browser->closeStudyAtIndexPath(indexPath);
    browser->reloadTable();
}

}  // namespace orvix
