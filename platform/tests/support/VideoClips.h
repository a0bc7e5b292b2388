/*
 * Encodes a synthetic clip entirely in memory. encodeClip paints raw frames, pushes them through
 * an encoder into a muxer, and the muxer writes through a custom IO context whose callbacks land
 * in a growing string. Frames go in one at a time, and the finished packets are drained after each
 * one and once more after the end-of-stream signal. The string is complete only after the trailer
 * is written and the IO buffer flushed, so it is read last.
 */
#pragma once
// Short clips made in memory for the tests and the benchmarks: a bright bar that moves across a dark ground one
// step per frame, MPEG-4 part 2 video in the container named ("mp4", "avi", "mov"). Empty text on failure.
//
// Header-only: the benchmarks include it too.
#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace testclips {

// The offset is the write position and may lie before the end, because a muxer can seek back to
// patch sizes it did not know earlier.
struct MemoryOutput {
    std::string bytes;
    std::size_t offset = 0;
};

inline int writeOutput(void* opaque, std::uint8_t* buffer, int size) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    // Grows only when the write passes the end: with 100 bytes held and offset 40, a 20 byte write
    // replaces bytes 40 to 59 and the length stays 100.
    if (out->offset + static_cast<std::size_t>(size) > out->bytes.size()) out->bytes.resize(out->offset + size);
    std::memcpy(&out->bytes[out->offset], buffer, static_cast<std::size_t>(size));
    out->offset += static_cast<std::size_t>(size);
    return size;
}

inline std::int64_t seekOutput(void* opaque, std::int64_t offset, int whence) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    // A size query is answered without moving the offset.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(out->bytes.size());
    const int from = whence & ~AVSEEK_FORCE;
    const std::int64_t base = from == SEEK_CUR   ? static_cast<std::int64_t>(out->offset)
                              : from == SEEK_END ? static_cast<std::int64_t>(out->bytes.size())
                                                 : 0;
    if (base + offset < 0) return -1;
    // A position past the end is accepted; the next write then grows the string and fills the gap
    // with zeros.
    out->offset = static_cast<std::size_t>(base + offset);
    return static_cast<std::int64_t>(out->offset);
}

inline std::string encodeClip(const std::string& container, int width, int height, int frames, int rate) {
    // This level is global to the process and stays quiet after the call.
    av_log_set_level(AV_LOG_QUIET);
    const AVOutputFormat* format = av_guess_format(container.c_str(), nullptr, nullptr);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVFormatContext* context = nullptr;
    if (!format || !codec || avformat_alloc_output_context2(&context, format, nullptr, nullptr) < 0) return {};
    MemoryOutput out;
    constexpr int kBuffer = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    AVIOContext* io = avio_alloc_context(buffer, kBuffer, 1, &out, nullptr, writeOutput, seekOutput);
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* stream = avformat_new_stream(context, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, rate};
    encoder->framerate = AVRational{rate, 1};
    encoder->gop_size = 12;
    encoder->bit_rate = 2000000;
    // Must be set before avcodec_open2, which then puts the stream headers in extradata for the
    // container header to carry.
    if (context->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    stream->time_base = encoder->time_base;
    ok = ok && avformat_write_header(context, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    // Takes every packet the encoder has ready and stops when it wants more input or has ended.
    // Timestamps are rescaled because avformat_write_header may replace the stream's time base
    // with the container's own.
    auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(context, packet);
        }
    };
    const int bar = width / 8;
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer before it is painted over.
        ok = av_frame_make_writable(frame) >= 0;
        // With width 160 and 10 frames the bar is 20 wide and starts at 0, 16, 32 and so on up to
        // 144.
        const int left = (i * width / frames) % width;
        for (int y = 0; ok && y < height; ++y) {
            std::uint8_t* row = frame->data[0] + static_cast<std::size_t>(y) * frame->linesize[0];
            // The ground runs from 16 at the top to at most 55 at the bottom, well below the bar's
            // 235.
            for (int x = 0; x < width; ++x) row[x] = (x >= left && x < left + bar) ? 235 : 16 + (y * 40 / height);
        }
        // Both chroma planes are half size in each direction, and 128 means no colour, so the
        // picture is grey.
        for (int plane = 1; ok && plane < 3; ++plane)
            for (int y = 0; y < height / 2; ++y)
                std::memset(frame->data[plane] + static_cast<std::size_t>(y) * frame->linesize[plane], 128,
                            static_cast<std::size_t>(width / 2));
        frame->pts = i;
        ok = ok && avcodec_send_frame(encoder, frame) >= 0;
        drain();
    }
    if (ok) {
        // A null frame starts the flush: the encoder hands out what it held back, which has to be
        // written before the trailer.
        avcodec_send_frame(encoder, nullptr);
        drain();
        av_write_trailer(context);
        avio_flush(io);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    // Freed through io because the IO context may have replaced the buffer it was given. The
    // custom IO flag leaves this clean-up to the caller.
    av_freep(&io->buffer);
    avio_context_free(&io);
    avformat_free_context(context);
    return ok ? out.bytes : std::string();
}

}  // namespace testclips
