/*
 * Links the image viewer to the dictation screen held by its features manager. Apart from the
 * availability check, which reads the study browser configuration, the methods lock the weak
 * viewer and look the screen up again on each call, so no screen is cached here. An active
 * dictation gates image loading by comparing study keys. The overlay methods move the screen's
 * floating controls on and off the viewer, and presenting the report form takes those controls
 * away first.
 */
#include "Orvix/ViewerScreen/ViewerDictationLink.h"

#include <optional>
#include <string>

#include "Orvix/Dictation/BaseDictationViewController.h"
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Models/StudyContentViewModel.h"
#include "Orvix/Models/StudyContentViewModelConverter.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/OrvixTrackedStudyInfo.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

// Null when the viewer, its features manager or the dictation screen is missing. A non-null result
// therefore proves that the viewer is there too, and callers use the viewer after testing only the
// result.
std::shared_ptr<BaseDictationViewController> dictationScreenOf(const std::shared_ptr<ImagingViewController>& viewer) {
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    return features ? features->dictationViewController() : nullptr;
}

// The study key of anything the browser opens: a series or stack, a study, or a non-DICOM item (a folder's).
std::optional<std::string> studyKeyOfItem(const std::shared_ptr<base::Object>& object) {
    // A converter is asked first, but one without a model or a key falls through to the casts
    // below instead of ending the search. A null object fails each cast and ends as no key.
    if (const auto converter = std::dynamic_pointer_cast<StudyContentViewModelConverter>(object))
        if (const auto model = converter->getStudyContentViewModel(); model && model->hashedStudyKey())
            return model->hashedStudyKey();
    if (const auto study = std::dynamic_pointer_cast<Study>(object)) return study->hashedStudyKey();
    if (const auto folder = std::dynamic_pointer_cast<Folder>(object)) return folder->hashedStudyKey();
    return std::nullopt;
}

}  // namespace

ViewerDictationLink::ViewerDictationLink(std::weak_ptr<ImagingViewController> viewer) : _viewer(std::move(viewer)) {}

bool ViewerDictationLink::dictationIsAvailable() const {
    const auto viewer = _viewer.lock();
    const auto configuration = viewer ? viewer->studyBrowserConfiguration() : nullptr;
    return configuration && configuration->dictationInformation() && !configuration->dictationInformation()->empty();
}

bool ViewerDictationLink::dictationIsActive() const {
    const auto dictation = dictationScreenOf(_viewer.lock());
    return dictation && (dictation->hasActiveSession() || dictation->hasUnsavedReport());
}

bool ViewerDictationLink::canLoadNewimage(const std::shared_ptr<base::Object>& object) const {
    // Only an active dictation keeps another study's image from loading; the study it reports on loads freely,
    // whatever the item.
    if (!dictationIsActive()) return true;
    const auto key = studyKeyOfItem(object);
    const auto viewer = _viewer.lock();
    const auto tracker = viewer ? viewer->studyContentInImageViewerTracker() : nullptr;
    const auto& first = tracker ? tracker->firstTrackedStudy() : nullptr;
    // An item without a key is refused; the test of key comes first because two empty optionals
    // would compare equal. With study A tracked first, an item of A loads and one of B does not.
    return key && first && first->studyIdentifierKey() == key;
}

void ViewerDictationLink::toggleDictationOverlay() const {
    const auto viewer = _viewer.lock();
    const auto dictation = dictationScreenOf(viewer);
    if (!dictation) return;
    // A report dictated over the viewer belongs to the reader signed in now, whatever ends the session later.
    dictation->setDraftOwner(viewer->draftUser(), viewer->draftServer());
    const auto& controls = dictation->dictationControlsController();
    // Having a parent counts as being shown, so the toggle keeps no flag of its own.
    if (controls->parentViewController())
        dismissContentViewController(*viewer, controls);
    else
        showContentViewController(*viewer, controls);
}

// This method only takes the controls away: ending the split or leaving the non-DICOM item does
// not bring them back through it.
void ViewerDictationLink::updateDictationButtonVisibility() const {
    const auto viewer = _viewer.lock();
    const auto dictation = dictationScreenOf(viewer);
    if (!dictation) return;
    const auto& controls = dictation->dictationControlsController();
    // Only the controls over the viewer are in the way; over the report form they stay.
    if (controls->parentViewController() != viewer) return;
    const auto controller = viewer->layoutController();
    const auto& layout = viewer->layoutViewController();
    const bool nonDicom = layout && layout->isNonDicomVisible();
    if (nonDicom || (controller && controller->isSplitView())) dismissContentViewController(*viewer, controls);
}

void ViewerDictationLink::displayDictationViewController() const {
    const auto viewer = _viewer.lock();
    const auto dictation = dictationScreenOf(viewer);
    if (!dictation) return;
    viewer->changeInteractionModeToNavigation();
    // A screen that is not presented may still have its view inside another one, so the view is
    // detached before the presentation. Using viewIfLoaded avoids loading a view just to remove
    // it.
    if (!dictation->presentingViewController())
        if (const auto loaded = dictation->viewIfLoaded()) loaded->removeFromSuperview();
    const auto& controls = dictation->dictationControlsController();
    if (const auto button = controls->reportButton()) button->setEnabled(false);
    // The series and the draft's owner are set before the screen is presented, so the form opens
    // with the viewer's current values.
    dictation->setStudy(viewer->series());
    dictation->setDraftOwner(viewer->draftUser(), viewer->draftServer());
    dismissContentViewController(*viewer, controls);
    viewer->dismissCurrentAndPresentViewController(dictation);
}

}  // namespace orvix
