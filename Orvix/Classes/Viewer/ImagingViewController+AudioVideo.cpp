// The viewer's audio-video call.
#include "Viewer/ImagingViewController.h"

void ImagingViewController::stopAudioVideo() {
    // No call screen is part of the program yet.
}
