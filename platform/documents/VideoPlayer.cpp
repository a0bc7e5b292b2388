/*
 * Decodes a clip on a detached thread and passes its frames to the main thread through a bounded
 * queue. The player and that thread both hold one Shared object, whose mutex guards what changes
 * after create() has filled it. decode() sleeps on the condition variable until mayDecode() allows
 * another frame, converts it and push()es it; takeFrameDueAt(), setPlaying() and the destructor
 * change what mayDecode() reads and then wake the decoder. Each clip ends through one closure,
 * finish(), which records the error and marks the decoder done.
 */
#include "platform/documents/VideoPlayer.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/base/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/MediaModule.h"

namespace ui {

namespace {

// Guards endHandler(), which decoder threads read while another thread may be replacing it.
std::mutex& endHandlerLock() {
    static std::mutex lock;
    return lock;
}
std::function<void()>& endHandler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

// What the player and its decoder share: the decoder holds it to its end, so the player can go without waiting.
struct VideoPlayer::Shared {
    base::Data data;
    std::function<void()> firstFrameHandler;
    std::weak_ptr<VideoPlayer> player;
    std::size_t budget = kQueuedBytes;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Frame> queue;
    // push() adds width * 4 * height, while takeFrameDueAt() subtracts the image's row stride
    // times its height; the two may differ, so the subtraction is clamped and an empty queue
    // resets the count to 0.
    std::size_t queuedBytes = 0;
    std::shared_ptr<Image> firstFrame;
    std::optional<std::string> error;
    // Counts pushes and never goes down. While it is 0 the first frame may be decoded without
    // playing.
    std::size_t decoded = 0;
    bool playing = false;
    bool waiting = false;
    bool decoderDone = false;
    bool stop = false;

    // Called with the lock held: whether a frame of that many bytes may be made now.
    bool mayDecode(std::size_t bytes) const {
        // A stop answers true so that the wait in decode() ends; decode() then checks stop itself
        // and leaves before converting.
        if (stop || decoded == 0) return true;
        if (!playing || queue.size() >= kQueuedFrames) return false;
        // An empty queue takes a frame of any size, or one larger than the budget would block for
        // good. With the default budget of 66,355,200 bytes, two 3840 x 2160 frames of 33,177,600
        // fit exactly and a third waits.
        return queue.empty() || queuedBytes + bytes <= budget;
    }
    // The closure carries its own copies of the weak pointer and the handler, so it needs neither
    // Shared nor its lock on the main thread. A player released before the closure runs gets no
    // call.
    void announce() {
        if (!firstFrameHandler) return;
        base::DispatchQueue::main()->async([player = player, handler = firstFrameHandler] {
            if (!player.expired()) handler();
        });
    }
    void decode();
    bool push(Frame frame, std::size_t bytes);
};

std::shared_ptr<VideoPlayer> VideoPlayer::create(base::Data data, std::function<void()> firstFrameHandler,
                                                 std::size_t queuedBytes) {
    auto player = std::shared_ptr<VideoPlayer>(new VideoPlayer());
    auto shared = std::make_shared<Shared>();
    shared->data = std::move(data);
    shared->firstFrameHandler = std::move(firstFrameHandler);
    // Kept weak: a strong pointer would form a cycle with _shared, and the destructor that stops
    // the decoder would never run.
    shared->player = player;
    shared->budget = queuedBytes;
    player->_shared = shared;
    std::thread([shared] {
        shared->decode();
        // Copied under the lock but called outside it, so the handler may itself replace the end
        // handler without deadlock.
        std::function<void()> handler;
        {
            std::lock_guard guard(endHandlerLock());
            handler = endHandler();
        }
        if (handler) handler();
    }).detach();
    return player;
}

VideoPlayer::~VideoPlayer() {
    {
        // Setting stop under the lock keeps the decoder from missing the wake-up between testing
        // mayDecode() and falling asleep.
        std::lock_guard guard(_shared->lock);
        _shared->stop = true;
    }
    _shared->changed.notify_all();
}

void VideoPlayer::setDecoderEndHandlerForTesting(std::function<void()> handler) {
    std::lock_guard guard(endHandlerLock());
    endHandler() = std::move(handler);
}

void VideoPlayer::Shared::decode() {
    std::string failure;
    auto finish = [&] {
        bool announceNone = false;
        {
            std::lock_guard guard(lock);
            decoderDone = true;
            waiting = false;
            // A player that was released early has not failed, so stop suppresses this message.
            if (failure.empty() && decoded == 0 && !stop) failure = "video: no frame of it decodes";
            if (!failure.empty() && !error) error = failure;
            // Read under the lock: the player sets it from the main thread when it goes.
            announceNone = !firstFrame && !stop;
        }
        changed.notify_all();
        // A clip without frames still tells the main thread, once.
        if (announceNone) announce();
    };
    const media::Codecs* codecs = media::codecs(&failure);
    if (!codecs) {
        failure = "video: cannot be shown: " + failure;
        return finish();
    }
    std::unique_ptr<media::VideoDecoder> decoder = codecs->openVideo(data.bytes(), data.length(), failure);
    if (!decoder) return finish();
    media::VideoDecoder::FrameInfo info;
    for (;;) {
        const auto step = decoder->next(info, failure);
        if (step != media::VideoDecoder::Step::frame) break;
        // Converted only once there is room for it: a still clip holds no picture beyond the one shown.
        const std::size_t bytes =
            static_cast<std::size_t>(info.width) * 4 * static_cast<std::size_t>(info.height);
        {
            std::unique_lock guard(lock);
            waiting = !mayDecode(bytes);
            if (waiting) changed.notify_all();
            // The lock is released while asleep, so the main thread can take frames; waiting stays
            // true meanwhile for isDecoderIdle().
            changed.wait(guard, [&] { return mayDecode(bytes); });
            waiting = false;
            if (stop) break;
        }
        media::Picture picture;
        if (!decoder->convert(picture, failure)) break;
        auto image = Image::create(picture.width, picture.height, picture.bytesPerRow, std::move(picture.pixels));
        if (!image) {
            failure = "video: a frame does not convert";
            break;
        }
        if (!push({info.time, std::move(image)}, bytes)) break;
    }
    // The decoder's libraries go before the main thread hears that the decoder is done.
    decoder.reset();
    finish();
}

bool VideoPlayer::Shared::push(Frame frame, std::size_t bytes) {
    bool first = false;
    {
        std::lock_guard guard(lock);
        // Conversion ran without the lock, so the player may have gone since decode() last looked.
        if (stop) return false;
        ++decoded;
        if (!firstFrame) {
            // The queue and firstFrame share one image; taking the frame from the queue leaves
            // this reference in place.
            firstFrame = frame.image;
            first = true;
        }
        queuedBytes += bytes;
        queue.push_back(std::move(frame));
    }
    if (first) announce();
    return true;
}

std::shared_ptr<Image> VideoPlayer::firstFrame() const {
    std::lock_guard guard(_shared->lock);
    return _shared->firstFrame;
}

// Late frames are skipped, not shown in turn: with 0, 0.04 and 0.08 queued, a time of 0.05 removes
// the first two, returns the one at 0.04 and leaves 0.08.
std::optional<VideoPlayer::Frame> VideoPlayer::takeFrameDueAt(double time) {
    std::optional<Frame> due;
    {
        std::lock_guard guard(_shared->lock);
        auto& queue = _shared->queue;
        while (!queue.empty() && queue.front().time <= time) {
            due = std::move(queue.front());
            queue.pop_front();
            const std::size_t bytes = due->image->bytesPerRow() * static_cast<std::size_t>(due->image->height());
            // The count is unsigned; without the minimum it could wrap to a huge value and hold
            // the decoder back.
            _shared->queuedBytes -= std::min(_shared->queuedBytes, bytes);
        }
        if (queue.empty()) _shared->queuedBytes = 0;
    }
    if (due) _shared->changed.notify_all();
    return due;
}

// Pausing keeps the queued frames, and a frame already past its wait is still converted and
// queued.
void VideoPlayer::setPlaying(bool playing) {
    {
        std::lock_guard guard(_shared->lock);
        _shared->playing = playing;
    }
    _shared->changed.notify_all();
}

// decoderDone is set after the last push, so once both conditions hold no frame can follow.
bool VideoPlayer::isFinished() const {
    std::lock_guard guard(_shared->lock);
    return _shared->decoderDone && _shared->queue.empty();
}

std::optional<std::string> VideoPlayer::error() const {
    std::lock_guard guard(_shared->lock);
    return _shared->error;
}

std::size_t VideoPlayer::decodedFrameCount() const {
    std::lock_guard guard(_shared->lock);
    return _shared->decoded;
}

std::size_t VideoPlayer::queuedBytes() const {
    std::lock_guard guard(_shared->lock);
    return _shared->queuedBytes;
}

bool VideoPlayer::isDecoderIdle() const {
    std::lock_guard guard(_shared->lock);
    return _shared->waiting || _shared->decoderDone;
}

}  // namespace ui
