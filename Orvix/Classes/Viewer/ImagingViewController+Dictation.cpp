// The viewer's dictation overlay and report screen.
#include "Models/StudyBrowserConfiguration.h"
#include "Viewer/ImagingViewController.h"

bool ImagingViewController::dictationIsAvailable() {
    const auto configuration = studyBrowserConfiguration();
    return configuration && configuration->dictationInformation() && !configuration->dictationInformation()->empty();
}

bool ImagingViewController::dictationIsActive() { return false; }

void ImagingViewController::updateDictationButtonVisibility() {
    // Nothing to keep out of the way while the program has no dictation screen.
}
