#pragma once
// What the video and BMP decoders share of libavcodec: owning handles for its objects, its log kept quiet, and a
// decoded frame converted (libswscale) into premultiplied ARGB32 pixels.
//
// The conversion context is the caller's, so a video keeps one for its life; none is shared between threads.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/graphics/MediaCodecs.h"

namespace ui::media::libav {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// The library's messages go nowhere: a bad file is reported through our own errors, not on stderr.
void quietLogging();

// The frame as a picture of its own size; false for a size beyond the picture limits or a layout the converter
// does not know. cache (may be nullptr) keeps the converter between calls.
bool pictureFromFrame(const AVFrame& frame, SwsContext** cache, Picture& picture);

}  // namespace ui::media::libav
