#pragma once
// A video clip decoded from bytes in memory (libavformat, libavcodec, libswscale): its frames, each a picture with
// its presentation time in seconds from the clip's start, ready for a layer. No sound is decoded.
//
// Threads: decoding and conversion run on the player's own thread, which keeps at most kQueuedFrames decoded
// frames ahead of what the main thread has taken, and stops when the player goes. Every public call is for the
// main thread. The first-frame handler runs on the main run loop, once, when the first frame is ready or the clip
// has turned out to have none (error() then says why).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/Data.h"
#include "base/Object.h"

namespace ui {

class Image;

class VideoPlayer : public base::Object {
public:
    static constexpr std::size_t kQueuedFrames = 8;

    struct Frame {
        double time = 0;  // seconds from the clip's first frame
        std::shared_ptr<Image> image;
    };

    // Starts decoding at once.
    static std::shared_ptr<VideoPlayer> create(base::Data data, std::function<void()> firstFrameHandler = {});
    ~VideoPlayer() override;

    // The first frame, once decoded (kept for the player's life); nullptr before, or for a clip without one.
    std::shared_ptr<Image> firstFrame() const;
    // Takes every queued frame whose time is at most `time` and answers the last of them (nothing when none is
    // due yet). Frames are handed out once, in presentation order.
    std::optional<Frame> takeFrameDueAt(double time);
    // The decoder has reached the clip's end (or failed) and every frame has been taken.
    bool isFinished() const;
    std::optional<std::string> error() const;
    // Frames decoded so far (taken or not).
    std::size_t decodedFrameCount() const;

private:
    VideoPlayer() = default;
    void decode();
    void push(Frame frame);

    base::Data _data;
    std::function<void()> _firstFrameHandler;
    std::thread _thread;
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::deque<Frame> _queue;
    std::shared_ptr<Image> _firstFrame;
    std::optional<std::string> _error;
    std::size_t _decoded = 0;
    bool _decoderDone = false;
    bool _stop = false;
};

}  // namespace ui
