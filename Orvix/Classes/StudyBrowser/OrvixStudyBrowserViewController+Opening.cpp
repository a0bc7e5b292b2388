// The road from a chosen item of a study's content to the viewer. Until it is built, a choice is only logged and
// nothing asks for image stacks or preselected rows.
#include "Foundation/Logger.h"
#include "StudyBrowser/OrvixStudyBrowserViewController.h"

namespace {

void notAvailable(const std::string& what) { Logger::logInfo(what + ": not available in this version of the application"); }

}  // namespace

void OrvixStudyBrowserViewController::didSelectSeriesWithIndexPath(const ui::IndexPath&,
                                                                   const std::shared_ptr<StudyContentManager>&) {
    notAvailable("Opening study content in the viewer");
}

bool OrvixStudyBrowserViewController::containsMultipleImageStacksAtIndexPath(const ui::IndexPath&,
                                                                             const std::shared_ptr<StudyContentManager>&) {
    return false;
}

std::vector<ui::IndexPath> OrvixStudyBrowserViewController::getIndexPathsToSelectForStudyContent(
    const std::shared_ptr<StudyContentManager>&) {
    return {};
}

void OrvixStudyBrowserViewController::didSelectVolume(const std::shared_ptr<Volume>&, const ui::IndexPath&) {
    notAvailable("Opening an image stack in the viewer");
}

bool OrvixStudyBrowserViewController::shouldSelectCellWithVolumeName(const std::optional<std::string>&) { return false; }

void OrvixStudyBrowserViewController::loadFirstItemInternal(
    const std::string&, const std::vector<std::shared_ptr<StudyContentViewModelConverter>>&) {
    notAvailable("Opening a launched study's first item in the viewer");
}

void OrvixStudyBrowserViewController::OnDismissSplitSelectionPopover(const base::Notification&) {}
