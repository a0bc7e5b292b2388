#pragma once
// A video clip decoded from bytes in memory by the media module (libavformat, libavcodec, libswscale; see
// graphics/MediaModule.h): its frames, each a picture with its presentation time in seconds from the clip's start,
// ready for a layer. No sound is decoded. Without the module the clip ends at once with no frame, and error() says why.
//
// Threads: decoding and conversion run on the player's own thread. While the player is not playing (as it starts)
// the decoder stops once the first frame is decoded, so a clip that stands still costs one frame; while it plays,
// the decoder keeps frames ahead of what the main thread has taken, at most kQueuedFrames of them and no more
// bytes than the queue's budget (one frame always fits, whatever its size). Releasing the player tells the decoder
// to stop and returns at once: the decoder ends on its own thread, with the state it shares. Every public call is
// for the main thread. The first-frame handler runs on the main run loop, once, when the first frame is ready or
// the clip has turned out to have none (error() then says why).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Object.h"

namespace ui {

class Image;

class VideoPlayer : public base::Object {
public:
    static constexpr std::size_t kQueuedFrames = 8;
    // The decoded frames waiting to be shown, in bytes: two frames of a 3840 x 2160 clip.
    static constexpr std::size_t kQueuedBytes = 2 * 3840 * 2160 * 4;

    struct Frame {
        double time = 0;  // seconds from the clip's first frame
        std::shared_ptr<Image> image;
    };

    // Starts decoding at once, not playing.
    static std::shared_ptr<VideoPlayer> create(base::Data data, std::function<void()> firstFrameHandler = {},
                                               std::size_t queuedBytes = kQueuedBytes);
    ~VideoPlayer() override;

    // The first frame, once decoded (kept for the player's life); nullptr before, or for a clip without one.
    std::shared_ptr<Image> firstFrame() const;
    // Takes every queued frame whose time is at most `time` and answers the last of them (nothing when none is
    // due yet). Frames are handed out once, in presentation order.
    std::optional<Frame> takeFrameDueAt(double time);
    // Playing lets the decoder run ahead of the frame shown; stopped, it decodes nothing more.
    void setPlaying(bool playing);
    // The decoder has reached the clip's end (or failed) and every frame has been taken.
    bool isFinished() const;
    // Why the decoder stopped short: the clip did not open, no frame of it decodes, or a frame did not convert.
    std::optional<std::string> error() const;
    // Frames decoded so far (taken or not).
    std::size_t decodedFrameCount() const;
    // Bytes of the frames queued and not yet taken.
    std::size_t queuedBytes() const;
    // The decoder waits (for room in the queue, or to be played) or has ended: nothing changes until the main
    // thread takes a frame or plays.
    bool isDecoderIdle() const;

    // For tests: runs on each decoder's thread as it ends, after its player may have gone.
    static void setDecoderEndHandlerForTesting(std::function<void()> handler);

private:
    struct Shared;
    VideoPlayer() = default;

    std::shared_ptr<Shared> _shared;
};

}  // namespace ui
