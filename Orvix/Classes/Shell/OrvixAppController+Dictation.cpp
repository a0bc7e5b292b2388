// The app controller's dictation rows: the viewer's dictation screen is closed (and its report cleared) when the
// user opens other content, and its session ended first when the user agreed to discard an active dictation.
#include "Dictation/BaseDictationViewController.h"
#include "Shell/OrvixAppController.h"
#include "StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Viewer/ImagingViewController.h"
#include "Viewer/OrvixFeaturesManager.h"
#include "Viewer/OrvixStudyContentInImageViewerTracker.h"

std::shared_ptr<BaseDictationViewController> OrvixAppController::dictationViewController() const {
    if (_dictationViewControllerProvider) return _dictationViewControllerProvider();
    const auto& viewer = imagingViewController();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    return features ? features->dictationViewController() : nullptr;
}

void OrvixAppController::closeDictation() {
    auto dictation = dictationViewController();
    if (!dictation) return;
    dictation->closeDictationControls();
    dictation->resetReport();
}

void OrvixAppController::endDictation() {
    if (auto dictation = dictationViewController()) {
        dictation->endSession();
        dictation->closeDictationControls();
    }
    closeDictation();
}

void OrvixAppController::endDictationAndLoadSeries() {
    endDictation();
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    const auto& tracker = workflow->studyContentInImageViewerTracker();
    if (!tracker || !tracker->pendingSeriesIndexPath()) return;
    workflow->didSelectSeriesWithIndexPath(*tracker->pendingSeriesIndexPath(), tracker->pendingStudyContentManager());
}
