/*
 * Wraps two pieces of shared libav work: silencing the library's log, and turning a decoded frame
 * into a picture. A conversion judges the frame's size, finds or builds a scaler, has the host
 * allocate the pixels, converts into them and premultiplies where the source has alpha. The
 * picture is filled in only after all of that succeeded, so a failure leaves it as it was.
 */
#include "platform/media/LibavSupport.h"

#include <bit>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "platform/media/MediaDecoders.h"

namespace ui::media::libav {

void quietLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool pictureFromFrame(const AVFrame& frame, SwsContext** cache, Picture& picture) {
    if (!host().acceptableImageSize(frame.width, frame.height)) return false;
    const auto source = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    if (!descriptor) return false;
    // The bytes of a native 0xAARRGGBB word.
    const AVPixelFormat target = std::endian::native == std::endian::little ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    SwsContext* local = nullptr;
    // Without a cache the scaler lives in local and is freed on each way out; with one it stays
    // the caller's to free.
    SwsContext** slot = cache ? cache : &local;
    *slot = sws_getCachedContext(*slot, frame.width, frame.height, source, frame.width, frame.height, target,
                                 SWS_POINT, nullptr, nullptr, nullptr);
    if (!*slot) return false;
    const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
    auto pixels = host().allocatePixels(stride * static_cast<std::size_t>(frame.height));
    if (!pixels) {
        if (!cache) sws_freeContext(local);
        return false;
    }
    std::uint8_t* planes[4] = {pixels.get(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    const int rows = sws_scale(*slot, frame.data, frame.linesize, 0, frame.height, planes, strides);
    if (!cache) sws_freeContext(local);
    if (rows != frame.height) return false;
    // Sources without an alpha channel come out opaque, so premultiplying would change nothing.
    if (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA)
        host().premultiplyPixels(pixels.get(), static_cast<std::size_t>(frame.width) * frame.height);
    picture.width = frame.width;
    picture.height = frame.height;
    picture.bytesPerRow = stride;
    picture.pixels = std::move(pixels);
    return true;
}

}  // namespace ui::media::libav
