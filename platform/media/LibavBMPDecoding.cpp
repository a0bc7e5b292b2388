// BMP decoding with libavcodec's BMP decoder and libswscale's conversion to the picture's pixel layout. The caller
// has judged the width and height of the file's info header before the decoder sees the bytes.
#include <cstring>

#include "platform/media/LibavSupport.h"
#include "platform/media/MediaDecoders.h"

namespace ui::media {

bool decodeBMPPicture(const std::uint8_t* bytes, std::size_t length, int width, int height, Picture& picture,
                      std::string& failure) {
    libav::quietLogging();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
    libav::CodecContext context(codec ? avcodec_alloc_context3(codec) : nullptr);
    libav::Packet packet(av_packet_alloc());
    libav::Frame frame(av_frame_alloc());
    if (!context || !packet || !frame || avcodec_open2(context.get(), codec, nullptr) < 0) {
        failure = "BMP decoder unavailable";
        return false;
    }
    // The decoder reads the packet in place; libavcodec wants padding after the bytes.
    if (av_new_packet(packet.get(), static_cast<int>(length)) < 0) {
        failure = "out of memory for a BMP picture";
        return false;
    }
    std::memcpy(packet->data, bytes, length);
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0) {
        failure = "BMP data: does not decode";
        return false;
    }
    if (frame->width != width || frame->height != height) {
        failure = "BMP data: size differs from the header";
        return false;
    }
    if (!libav::pictureFromFrame(*frame, nullptr, picture)) {
        failure = "BMP data: unsupported pixel layout";
        return false;
    }
    return true;
}

}  // namespace ui::media
