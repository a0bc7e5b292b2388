// The app controller's dictation rows: the viewer's dictation screen is closed (and its report cleared) when the
// user opens other content, and its session ended first when the user agreed to discard an active dictation.
// A load that needed no question (the reported study's own items, or a series that first shows its stacks) keeps
// an active or unsaved report as it is: only the user's "OK" to the discard question resets it.
#include "Dictation/BaseDictationViewController.h"
#include "Models/Series.h"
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

void OrvixAppController::keepUnsavedReportAsDraft() {
    auto dictation = dictationViewController();
    if (!dictation || !dictation->hasUnsavedReport()) return;
    const auto& viewer = imagingViewController();
    if (viewer) {
        if (!dictation->study()) dictation->setStudy(viewer->series());
        dictation->setDraftOwner(viewer->draftUser(), viewer->draftServer());
    }
    dictation->keepUnsavedReportAsDraft();
}

void OrvixAppController::endDictationAndLoadSeries() {
    endDictation();
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    const auto& tracker = workflow->studyContentInImageViewerTracker();
    if (!tracker || !tracker->pendingSeriesIndexPath()) return;
    workflow->didSelectSeriesWithIndexPath(*tracker->pendingSeriesIndexPath(), tracker->pendingStudyContentManager());
}
