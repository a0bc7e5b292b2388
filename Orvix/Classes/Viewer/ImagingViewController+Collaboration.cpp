// The viewer in a shared (collaboration) session: its events, the rights, what a participant sees, the bar's
// collaboration button and navigation state.
#include "Viewer/ImagingViewController.h"

void ImagingViewController::updateCollaborationButtonVisibility() {
    // The collaboration button comes with the collaboration behaviour of the screen.
}

void ImagingViewController::collaborationStartedChanged(bool) {}
void ImagingViewController::collaborationHostSharingImagesChanged(bool) {}
void ImagingViewController::collaboratingTypeChanged(std::uint64_t) {}
void ImagingViewController::collaborationCanInteractChanged(bool) {}
void ImagingViewController::collaborationSessionHasBeenRemoved() {}
void ImagingViewController::collaborationFailedWithMessage(const std::string&) {}
