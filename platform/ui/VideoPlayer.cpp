/*
 * Decodes a clip held in memory on a detached thread and hands its frames to the main thread
 * through a bounded queue. The player and the thread share one Shared object, whose lock guards
 * the queue, the flags and the error. The decoder reads packets, waits until mayDecode() allows
 * another picture, converts it and pushes it; taking frames, starting playback or destroying the
 * player wakes it. Since the thread holds only Shared and never the player, the player can be
 * destroyed while decoding is still under way.
 */
#include "ui/VideoPlayer.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/DispatchQueue.h"
#include "ui/Image.h"
#include "ui/LibavSupport.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace ui {

namespace {

constexpr int kIOBufferSize = 64 * 1024;

// A read cursor over bytes it does not own; they must outlive the format context that reads
// through it.
struct MemoryInput {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t offset = 0;
};

int readInput(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(opaque);
    // The end must be reported as AVERROR_EOF, since a custom reader may not answer 0 for it.
    if (input->offset >= input->length) return AVERROR_EOF;
    const std::size_t n = std::min(static_cast<std::size_t>(size), input->length - input->offset);
    std::memcpy(buffer, input->bytes + input->offset, n);
    input->offset += n;
    return static_cast<int>(n);
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<MemoryInput*>(opaque);
    // With AVSEEK_SIZE libav asks for the total length, and the cursor must not move.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(input->length);
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(input->offset); break;
    case SEEK_END: base = static_cast<std::int64_t>(input->length); break;
    default: return -1;
    }
    const std::int64_t target = base + offset;
    // A target equal to the length is allowed, and the next read then reports the end. For 1000
    // bytes, SEEK_END with -100 gives 900, while SEEK_SET with 1001 is refused and leaves the
    // cursor where it was.
    if (target < 0 || target > static_cast<std::int64_t>(input->length)) return -1;
    input->offset = static_cast<std::size_t>(target);
    return target;
}

struct FormatInput {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    // Closing the format leaves a custom IO context alone, so that one is freed here, after the
    // format that uses it. The buffer is taken from io because libav may have replaced the one
    // first allocated.
    ~FormatInput() {
        if (format) avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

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
    // Kept here rather than in the player because the decoder reads these bytes in place until it
    // ends.
    base::Data data;
    std::function<void()> firstFrameHandler;
    // Weak, since the player owns Shared; a strong pointer would keep both alive for good.
    std::weak_ptr<VideoPlayer> player;
    std::size_t budget = kQueuedBytes;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Frame> queue;
    std::size_t queuedBytes = 0;
    std::shared_ptr<Image> firstFrame;
    std::optional<std::string> error;
    std::size_t decoded = 0;
    bool playing = false;
    bool waiting = false;
    bool decoderDone = false;
    bool stop = false;

    // Called with the lock held: whether a frame of that many bytes may be made now.
    bool mayDecode(std::size_t bytes) const {
        // The first frame is let through even while paused, so a still clip has a picture to show.
        // A stop also answers true, which ends the wait so that the decoder can see the flag and
        // leave.
        if (stop || decoded == 0) return true;
        if (!playing || queue.size() >= kQueuedFrames) return false;
        // An empty queue accepts a frame of any size, or one larger than the budget would block
        // for ever. A 1920 by 1080 frame takes 8,294,400 bytes: under a budget of 20,000,000 two
        // fit, and a third waits.
        return queue.empty() || queuedBytes + bytes <= budget;
    }
    void announce() {
        if (!firstFrameHandler) return;
        base::DispatchQueue::main()->async([player = player, handler = firstFrameHandler] {
            // Checked when the job runs, as the player may have gone since it was posted.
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
    shared->player = player;
    shared->budget = queuedBytes;
    player->_shared = shared;
    std::thread([shared] {
        shared->decode();
        std::function<void()> handler;
        {
            std::lock_guard guard(endHandlerLock());
            // Copied under the lock but called outside it, so a handler that sets a new one does
            // not deadlock.
            handler = endHandler();
        }
        if (handler) handler();
    }).detach();
    return player;
}

VideoPlayer::~VideoPlayer() {
    {
        std::lock_guard guard(_shared->lock);
        // Set under the lock so the decoder cannot miss it between testing its condition and going
        // to sleep.
        _shared->stop = true;
    }
    _shared->changed.notify_all();
}

void VideoPlayer::setDecoderEndHandlerForTesting(std::function<void()> handler) {
    std::lock_guard guard(endHandlerLock());
    endHandler() = std::move(handler);
}

void VideoPlayer::Shared::decode() {
    libav::quietLogging();
    std::string failure;
    // Each way out of decode() ends here. push() announces a first frame and this announces only
    // when there is none, so the handler is not called twice. Ending because the player went is
    // not recorded as an error.
    auto finish = [&] {
        bool none = false;
        {
            std::lock_guard guard(lock);
            decoderDone = true;
            waiting = false;
            if (failure.empty() && decoded == 0 && !stop) failure = "video: no frame of it decodes";
            if (!failure.empty() && !error) error = failure;
            none = !firstFrame;
        }
        changed.notify_all();
        // A clip without frames still tells the main thread, once.
        if (none && !stop) announce();
    };
    // Declared before the format input so that it is destroyed after it.
    MemoryInput input{data.bytes(), data.length(), 0};
    FormatInput in;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    in.io = buffer ? avio_alloc_context(buffer, kIOBufferSize, 0, &input, readInput, nullptr, seekInput) : nullptr;
    // Without an IO context nothing owns the buffer yet.
    if (!in.io) av_free(buffer);
    in.format = in.io ? avformat_alloc_context() : nullptr;
    if (!in.format) {
        failure = "out of memory for a video";
        return finish();
    }
    in.format->pb = in.io;
    in.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&in.format, nullptr, nullptr, nullptr) < 0) {
        in.format = nullptr;  // freed by the failed open
        failure = "video: not a known container";
        return finish();
    }
    if (avformat_find_stream_info(in.format, nullptr) < 0) {
        failure = "video: unreadable streams";
        return finish();
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) {
        failure = "video: no decodable video stream";
        return finish();
    }
    AVStream* video = in.format->streams[stream];
    libav::CodecContext context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), video->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0) {
        failure = "video: the decoder does not open";
        return finish();
    }
    libav::Packet packet(av_packet_alloc());
    libav::Frame frame(av_frame_alloc());
    if (!packet || !frame) {
        failure = "out of memory for a video";
        return finish();
    }
    SwsContext* scale = nullptr;
    const double timeBase = av_q2d(video->time_base);
    std::optional<std::int64_t> start;
    auto drain = [&]() -> bool {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            std::int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = 0;
            // Times count from the first frame received. With a time base of 1/90000, a start of
            // 9000 and a pts of 12000, the frame's time is 3000/90000, about 0.033 seconds; a
            // frame stamped before the start is clamped to 0.
            if (!start) start = pts;
            // Converted only once there is room for it: a still clip holds no picture beyond the one shown.
            const std::size_t bytes = static_cast<std::size_t>(std::max(frame->width, 0)) * 4 *
                                      static_cast<std::size_t>(std::max(frame->height, 0));
            {
                std::unique_lock guard(lock);
                waiting = !mayDecode(bytes);
                if (waiting) changed.notify_all();
                changed.wait(guard, [&] { return mayDecode(bytes); });
                waiting = false;
                if (stop) return false;
            }
            auto image = libav::imageFromFrame(*frame, &scale);
            av_frame_unref(frame.get());
            if (!image) {
                failure = "video: a frame does not convert";
                return false;
            }
            if (!push({std::max(0.0, static_cast<double>(pts - *start) * timeBase), std::move(image)}, bytes))
                return false;
        }
        // No more output for now is the normal case: the decoder wants another packet, so reading
        // goes on.
        return true;
    };
    bool going = true;
    while (going) {
        const int read = av_read_frame(in.format, packet.get());
        if (read < 0) break;
        if (packet->stream_index == stream) {
            if (avcodec_send_packet(context.get(), packet.get()) < 0) {
                av_packet_unref(packet.get());
                // A damaged packet ends the clip here; what was decoded stays.
                break;
            }
            going = drain();
        }
        av_packet_unref(packet.get());
    }
    // Still true at the end of the data and after a refused packet. The null packet then makes the
    // codec give up the frames it holds back for reordering. After a stop or a failed conversion
    // this is skipped.
    if (going) {
        avcodec_send_packet(context.get(), nullptr);
        drain();
    }
    sws_freeContext(scale);
    finish();
}

bool VideoPlayer::Shared::push(Frame frame, std::size_t bytes) {
    bool first = false;
    {
        std::lock_guard guard(lock);
        if (stop) return false;
        ++decoded;
        if (!firstFrame) {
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

std::optional<VideoPlayer::Frame> VideoPlayer::takeFrameDueAt(double time) {
    std::optional<Frame> due;
    {
        std::lock_guard guard(_shared->lock);
        auto& queue = _shared->queue;
        while (!queue.empty() && queue.front().time <= time) {
            due = std::move(queue.front());
            queue.pop_front();
            const std::size_t bytes = due->image->bytesPerRow() * static_cast<std::size_t>(due->image->height());
            // The size is worked out again from the image and may differ from what push() added,
            // so the subtraction stops at zero instead of wrapping, and an empty queue resets the
            // count.
            _shared->queuedBytes -= std::min(_shared->queuedBytes, bytes);
        }
        if (queue.empty()) _shared->queuedBytes = 0;
    }
    // Frames left the queue, so a decoder waiting for room may go on.
    if (due) _shared->changed.notify_all();
    return due;
}

void VideoPlayer::setPlaying(bool playing) {
    {
        std::lock_guard guard(_shared->lock);
        _shared->playing = playing;
    }
    _shared->changed.notify_all();
}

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
