#pragma once
// What a cine controller tells its owner. Every operation is required: the controller sends them without asking
// whether the delegate answers them. Calls come on the main thread.
#include <cstdint>

namespace zentile {

class ZTCinematicControllerDelegate {
public:
    virtual ~ZTCinematicControllerDelegate() = default;
    virtual void stateChanged() = 0;
    virtual void frameDeltaTChanged() = 0;
    virtual void framePeriodChanged() = 0;
    virtual void framePeriodFactorChanged() = 0;
    // The number of frame elements in the catalogue.
    virtual void frameCountChanged(std::int64_t frameCount) = 0;
    virtual void maxFrameCountChanged() = 0;
    virtual void validFramesChanged() = 0;
    // The number of frames fetched so far; sent before validFramesChanged.
    virtual void framesReceived(std::int64_t fetchedCount) = 0;
    virtual void frameDiscarded() = 0;
    virtual void currentFrameIndexChanged() = 0;
    virtual void playbackStateChanged() = 0;
    virtual void presentationFramesPerSecondChanged() = 0;
};

}  // namespace zentile
