// BMP decoding with libavcodec's BMP decoder and libswscale's conversion to the picture's pixel layout. The width
// and height of the file's info header are judged before the decoder sees the bytes.
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "ui/Image.h"
#include "ui/LibavSupport.h"

namespace ui {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::int32_t littleEndian32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::shared_ptr<Image> Image::imageWithBMPData(const std::uint8_t* bytes, std::size_t length, std::string* error) {
    // File header (14 bytes), then at least the 12-byte core header; the info headers hold 32-bit sizes.
    if (!hasBMPSignature(bytes, length) || length < 26) {
        setError(error, "BMP header: too short");
        return nullptr;
    }
    const std::int32_t headerSize = littleEndian32(bytes + 14);
    std::int64_t width = 0, height = 0;
    if (headerSize == 12) {
        width = bytes[18] | bytes[19] << 8;
        height = bytes[20] | bytes[21] << 8;
    } else {
        width = littleEndian32(bytes + 18);
        height = littleEndian32(bytes + 22);
        if (height < 0) height = -height;  // rows from the top
    }
    if (!isAcceptableImageSize(width, height)) {
        setError(error, "BMP size " + std::to_string(width) + " x " + std::to_string(height) + " refused");
        return nullptr;
    }
    libav::quietLogging();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
    libav::CodecContext context(codec ? avcodec_alloc_context3(codec) : nullptr);
    libav::Packet packet(av_packet_alloc());
    libav::Frame frame(av_frame_alloc());
    if (!context || !packet || !frame || avcodec_open2(context.get(), codec, nullptr) < 0) {
        setError(error, "BMP decoder unavailable");
        return nullptr;
    }
    // The decoder reads the packet in place; libavcodec wants padding after the bytes.
    if (av_new_packet(packet.get(), static_cast<int>(length)) < 0) {
        setError(error, "out of memory for a BMP picture");
        return nullptr;
    }
    std::memcpy(packet->data, bytes, length);
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0) {
        setError(error, "BMP data: does not decode");
        return nullptr;
    }
    if (frame->width != width || frame->height != height) {
        setError(error, "BMP data: size differs from the header");
        return nullptr;
    }
    auto image = libav::imageFromFrame(*frame, nullptr);
    if (!image) setError(error, "BMP data: unsupported pixel layout");
    return image;
}

}  // namespace ui
