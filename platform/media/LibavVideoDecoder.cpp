// A clip's frames decoded from bytes in memory with libavformat and libavcodec; only the best video stream.
#include <algorithm>
#include <cstring>
#include <optional>

extern "C" {
#include <libavutil/mem.h>
}

#include "platform/media/LibavSupport.h"
#include "platform/media/MediaDecoders.h"

namespace ui::media {

namespace {

// Bytes libavformat asks for at a time through readInput.
constexpr int kIOBufferSize = 64 * 1024;

// A read position over borrowed bytes; offset stays between 0 and length, which readInput and
// seekInput both rely on.
struct MemoryInput {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t offset = 0;
};

// Copies at most what is left: with 100 bytes remaining, a request for 65536 returns 100, and the
// next one reports the end. The end must be AVERROR_EOF, since libavformat does not take 0 as end
// of file.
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
    // A size query moves nothing; libavformat sends it through the same callback.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(input->length);
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(input->offset); break;
    case SEEK_END: base = static_cast<std::int64_t>(input->length); break;
    default: return -1;
    }
    const std::int64_t target = base + offset;
    // Landing exactly on length is allowed, and the next read then reports the end. A refused seek
    // leaves the offset where it was.
    if (target < 0 || target > static_cast<std::int64_t>(input->length)) return -1;
    input->offset = static_cast<std::size_t>(target);
    return target;
}

// Pulls frames one at a time: open must succeed first, then each next that answers frame may be
// followed by one convert, which uses that frame up. The clip's bytes are not copied, so they must
// outlive the decoder.
class LibavVideoDecoder final : public VideoDecoder {
public:
    LibavVideoDecoder(const std::uint8_t* bytes, std::size_t length) : _input{bytes, length, 0} {}
    ~LibavVideoDecoder() override {
        sws_freeContext(_scale);
        // The container is closed before its I/O context goes, because closing may still use it.
        // With custom I/O libavformat does not free that context itself. The buffer is released
        // through _io, as libavformat may have replaced the one allocated in open.
        _context.reset();
        if (_format) avformat_close_input(&_format);
        if (_io) {
            av_freep(&_io->buffer);
            avio_context_free(&_io);
        }
    }

    // Builds the chain from memory input to container, stream and decoder. A failure midway
    // returns at once and leaves what was built to the destructor, which copes with parts that are
    // still null.
    bool open(std::string& failure) {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
        // The callbacks get the address of _input, so the decoder must not be moved or copied
        // after this. On success the buffer belongs to _io; only a failed allocation leaves it to
        // be freed here.
        _io = buffer ? avio_alloc_context(buffer, kIOBufferSize, 0, &_input, readInput, nullptr, seekInput) : nullptr;
        if (!_io) av_free(buffer);
        _format = _io ? avformat_alloc_context() : nullptr;
        if (!_format) {
            failure = "out of memory for a video";
            return false;
        }
        _format->pb = _io;
        _format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&_format, nullptr, nullptr, nullptr) < 0) {
            _format = nullptr;  // freed by the failed open
            failure = "video: not a known container";
            return false;
        }
        if (avformat_find_stream_info(_format, nullptr) < 0) {
            failure = "video: unreadable streams";
            return false;
        }
        const AVCodec* codec = nullptr;
        // Also picks the decoder; the stream index is negative when there is no video stream.
        _stream = av_find_best_stream(_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (_stream < 0 || !codec) {
            failure = "video: no decodable video stream";
            return false;
        }
        AVStream* video = _format->streams[_stream];
        _context.reset(avcodec_alloc_context3(codec));
        if (!_context || avcodec_parameters_to_context(_context.get(), video->codecpar) < 0 ||
            avcodec_open2(_context.get(), codec, nullptr) < 0) {
            failure = "video: the decoder does not open";
            return false;
        }
        _packet.reset(av_packet_alloc());
        _frame.reset(av_frame_alloc());
        if (!_packet || !_frame) {
            failure = "out of memory for a video";
            return false;
        }
        // Seconds per timestamp unit, for example 0.001 for a time base of 1/1000.
        _timeBase = av_q2d(video->time_base);
        return true;
    }

    // Asks the decoder for a frame first and feeds it another packet only when it has none ready,
    // since one packet may yield no frame or several. At the end of the input it drains the
    // decoder once, then answers end on every further call.
    Step next(FrameInfo& info, std::string&) override {
        // Drops a frame the caller chose not to convert.
        av_frame_unref(_frame.get());
        for (;;) {
            if (avcodec_receive_frame(_context.get(), _frame.get()) == 0) {
                std::int64_t pts = _frame->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE) pts = 0;
                // Times count from the first frame: with a time base of 1/1000, a first timestamp
                // of 3000 and a later one of 3040 give 0 and 0.04 seconds. Earlier or missing
                // timestamps are clamped to 0.
                if (!_start) _start = pts;
                info.time = std::max(0.0, static_cast<double>(pts - *_start) * _timeBase);
                info.width = std::max(_frame->width, 0);
                info.height = std::max(_frame->height, 0);
                return Step::frame;
            }
            if (_flushed) return Step::end;
            if (_inputEnded) {
                // What the decoder still holds comes out after the empty packet.
                avcodec_send_packet(_context.get(), nullptr);
                _flushed = true;
                continue;
            }
            if (av_read_frame(_format, _packet.get()) < 0) {
                _inputEnded = true;
                continue;
            }
            // A damaged packet ends the clip here; what was decoded stays.
            if (_packet->stream_index == _stream && avcodec_send_packet(_context.get(), _packet.get()) < 0)
                _inputEnded = true;
            // Packets of other streams are dropped here too; each packet must be released before
            // the next read reuses it.
            av_packet_unref(_packet.get());
        }
    }

    bool convert(Picture& picture, std::string& failure) override {
        // _scale is kept between frames, and the converter is rebuilt only when the frame's size
        // or layout changes.
        const bool converted = libav::pictureFromFrame(*_frame, &_scale, picture);
        av_frame_unref(_frame.get());
        if (!converted) failure = "video: a frame does not convert";
        return converted;
    }

private:
    MemoryInput _input;
    AVIOContext* _io = nullptr;
    AVFormatContext* _format = nullptr;
    libav::CodecContext _context;
    libav::Packet _packet;
    libav::Frame _frame;
    SwsContext* _scale = nullptr;
    int _stream = -1;
    double _timeBase = 0;
    // Timestamp of the first frame, unset until next has delivered one.
    std::optional<std::int64_t> _start;
    bool _inputEnded = false;
    bool _flushed = false;
};

}  // namespace

// The decoder is created on the heap before it is opened, so the address of its input that open
// hands to libavformat stays valid. Null comes back with failure filled in.
std::unique_ptr<VideoDecoder> openLibavVideo(const std::uint8_t* bytes, std::size_t length, std::string& failure) {
    libav::quietLogging();
    auto decoder = std::make_unique<LibavVideoDecoder>(bytes, length);
    if (!decoder->open(failure)) return nullptr;
    return decoder;
}

}  // namespace ui::media
