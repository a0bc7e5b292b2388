// The audio-video model: made anew each time the imaging session has its initial state.
#include "Orvix/AudioVideo/TOVAudioVideoModel.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"

namespace orvix {

using namespace zentile;

void OrvixFeaturesManager::createAudioVideoModel() {
    const auto imaging = _imagingServiceController.lock();
    if (!imaging) {
        Logger::logWarning("No imaging session: the viewer has no audio-video model");
        _audioVideoModel.reset();
        return;
    }
    _audioVideoModel = TOVAudioVideoModel::create(imaging);
}

}  // namespace orvix
