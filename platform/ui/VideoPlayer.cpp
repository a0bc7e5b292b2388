#include "ui/VideoPlayer.h"

#include <algorithm>
#include <cstring>

#include "base/DispatchQueue.h"
#include "ui/Image.h"
#include "ui/LibavSupport.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace ui {

namespace {

constexpr int kIOBufferSize = 64 * 1024;

struct MemoryInput {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t offset = 0;
};

int readInput(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(opaque);
    if (input->offset >= input->length) return AVERROR_EOF;
    const std::size_t n = std::min(static_cast<std::size_t>(size), input->length - input->offset);
    std::memcpy(buffer, input->bytes + input->offset, n);
    input->offset += n;
    return static_cast<int>(n);
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<MemoryInput*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(input->length);
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(input->offset); break;
    case SEEK_END: base = static_cast<std::int64_t>(input->length); break;
    default: return -1;
    }
    const std::int64_t target = base + offset;
    if (target < 0 || target > static_cast<std::int64_t>(input->length)) return -1;
    input->offset = static_cast<std::size_t>(target);
    return target;
}

struct FormatInput {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    ~FormatInput() {
        if (format) avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

}  // namespace

std::shared_ptr<VideoPlayer> VideoPlayer::create(base::Data data, std::function<void()> firstFrameHandler) {
    auto player = std::shared_ptr<VideoPlayer>(new VideoPlayer());
    player->_data = std::move(data);
    player->_firstFrameHandler = std::move(firstFrameHandler);
    player->_thread = std::thread([raw = player.get()] { raw->decode(); });
    return player;
}

VideoPlayer::~VideoPlayer() {
    {
        std::lock_guard guard(_lock);
        _stop = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
}

void VideoPlayer::decode() {
    libav::quietLogging();
    std::string failure;
    auto finish = [&] {
        bool announce = false;
        {
            std::lock_guard guard(_lock);
            _decoderDone = true;
            if (!failure.empty() && !_error) _error = failure;
            announce = !_firstFrame;
        }
        _changed.notify_all();
        // A clip without frames still tells the main thread, once.
        if (announce && _firstFrameHandler)
            base::DispatchQueue::main()->async([self = weak_from_this(), handler = _firstFrameHandler] {
                if (!self.expired()) handler();
            });
    };
    MemoryInput input{_data.bytes(), _data.length(), 0};
    FormatInput in;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    in.io = buffer ? avio_alloc_context(buffer, kIOBufferSize, 0, &input, readInput, nullptr, seekInput) : nullptr;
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
            if (!start) start = pts;
            auto image = libav::imageFromFrame(*frame, &scale);
            av_frame_unref(frame.get());
            if (!image) {
                failure = "video: a frame does not convert";
                return false;
            }
            push({std::max(0.0, static_cast<double>(pts - *start) * timeBase), std::move(image)});
            std::lock_guard guard(_lock);
            if (_stop) return false;
        }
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
    if (going) {
        avcodec_send_packet(context.get(), nullptr);
        drain();
    }
    sws_freeContext(scale);
    finish();
}

void VideoPlayer::push(Frame frame) {
    bool first = false;
    {
        std::unique_lock guard(_lock);
        _changed.wait(guard, [&] { return _stop || _queue.size() < kQueuedFrames; });
        if (_stop) return;
        ++_decoded;
        if (!_firstFrame) {
            _firstFrame = frame.image;
            first = true;
        }
        _queue.push_back(std::move(frame));
    }
    if (first && _firstFrameHandler)
        base::DispatchQueue::main()->async([self = weak_from_this(), handler = _firstFrameHandler] {
            if (!self.expired()) handler();
        });
}

std::shared_ptr<Image> VideoPlayer::firstFrame() const {
    std::lock_guard guard(_lock);
    return _firstFrame;
}

std::optional<VideoPlayer::Frame> VideoPlayer::takeFrameDueAt(double time) {
    std::optional<Frame> due;
    {
        std::lock_guard guard(_lock);
        while (!_queue.empty() && _queue.front().time <= time) {
            due = std::move(_queue.front());
            _queue.pop_front();
        }
    }
    if (due) _changed.notify_all();
    return due;
}

bool VideoPlayer::isFinished() const {
    std::lock_guard guard(_lock);
    return _decoderDone && _queue.empty();
}

std::optional<std::string> VideoPlayer::error() const {
    std::lock_guard guard(_lock);
    return _error;
}

std::size_t VideoPlayer::decodedFrameCount() const {
    std::lock_guard guard(_lock);
    return _decoded;
}

}  // namespace ui
