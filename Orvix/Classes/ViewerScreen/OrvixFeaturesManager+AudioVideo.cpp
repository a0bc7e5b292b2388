// The audio-video model: made anew each time the imaging session has its initial state.
#include "AudioVideo/TOVAudioVideoModel.h"
#include "Logging/Logger.h"
#include "ImagingSession/ImagingServiceController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"

void OrvixFeaturesManager::createAudioVideoModel() {
    const auto imaging = _imagingServiceController.lock();
    if (!imaging) {
        Logger::logWarning("No imaging session: the viewer has no audio-video model");
        _audioVideoModel.reset();
        return;
    }
    _audioVideoModel = TOVAudioVideoModel::create(imaging);
}
