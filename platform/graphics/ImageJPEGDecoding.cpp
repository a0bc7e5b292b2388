// JPEG decoding with TurboJPEG 2.x. The header is read first so that a short stream claiming a huge picture is
// refused before anything is allocated; -1 from the decoder may be only a warning (tjGetErrorCode tells).
#include <turbojpeg.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/graphics/Image.h"
#include "platform/graphics/PixelBufferPool.h"

namespace ui {

namespace {

// One decompressor per thread, reused: making one costs about as much as decoding a small tile.
struct Decompressor {
    tjhandle handle = tjInitDecompress();
    ~Decompressor() {
        if (handle) tjDestroy(handle);
    }
    // A failed header read leaves the handle inside the header state (TurboJPEG 2.1 does not abort it), where
    // every later call fails: such a handle is replaced.
    void replace() {
        if (handle) tjDestroy(handle);
        handle = tjInitDecompress();
    }
};

Decompressor& threadDecompressor() {
    thread_local Decompressor decompressor;
    return decompressor;
}

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// One grey byte to one opaque pixel (B = G = R = grey, A = 0xFF), sixteen at a time where the machine has SSE2.
// The picture is four times the size of what was decoded and nobody reads it soon (it is shown later, or never
// when headless), so aligned output is written past the caches instead of first being read into them.
void widenGrey(const std::uint8_t* grey, std::uint8_t* pixels, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
        const bool aligned = reinterpret_cast<std::uintptr_t>(pixels) % 16 == 0;
        for (; i + 16 <= count; i += 16) {
            const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + i));
            const __m128i gg0 = _mm_unpacklo_epi8(g, g), ga0 = _mm_unpacklo_epi8(g, opaque);
            const __m128i gg1 = _mm_unpackhi_epi8(g, g), ga1 = _mm_unpackhi_epi8(g, opaque);
            const __m128i p0 = _mm_unpacklo_epi16(gg0, ga0), p1 = _mm_unpackhi_epi16(gg0, ga0);
            const __m128i p2 = _mm_unpacklo_epi16(gg1, ga1), p3 = _mm_unpackhi_epi16(gg1, ga1);
            auto* out = reinterpret_cast<__m128i*>(pixels + i * 4);
            if (aligned) {
                _mm_stream_si128(out + 0, p0);
                _mm_stream_si128(out + 1, p1);
                _mm_stream_si128(out + 2, p2);
                _mm_stream_si128(out + 3, p3);
            } else {
                _mm_storeu_si128(out + 0, p0);
                _mm_storeu_si128(out + 1, p1);
                _mm_storeu_si128(out + 2, p2);
                _mm_storeu_si128(out + 3, p3);
            }
        }
        if (aligned) _mm_sfence();  // the picture is complete for every thread before it is handed on
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t pixel = 0xFF000000u | grey[i] * 0x010101u;
        std::memcpy(pixels + i * 4, &pixel, 4);
    }
}

// Whether the stream's frame is progressive (or hierarchical progressive), from its markers up to the frame header:
// its decoder keeps the coefficients of the whole picture, whatever the scale it decodes to.
bool isProgressive(const std::uint8_t* bytes, std::size_t length) {
    std::size_t i = 2;  // past the start of image
    while (i + 4 <= length) {
        if (bytes[i] != 0xFF) return false;
        const std::uint8_t marker = bytes[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            i += 2;
            continue;
        }
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) return true;
        if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xDA)
            return false;
        i += 2 + ((std::size_t{bytes[i + 2]} << 8) | bytes[i + 3]);
    }
    return false;
}

}  // namespace

static std::shared_ptr<Image> decodeJPEG(const std::uint8_t* bytes, std::size_t length,
                                  std::optional<Image::PixelSize> bound, std::string* error);

std::optional<Image::PixelSize> Image::jpegPixelSize(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length == 0) return std::nullopt;
    Decompressor& decompressor = threadDecompressor();
    if (!decompressor.handle) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decompressor.handle, bytes, static_cast<unsigned long>(length), &width, &height,
                            &subsampling, &colorspace) != 0) {
        decompressor.replace();
        return std::nullopt;
    }
    // A stream cut before its frame header "reads" as 0 x 0.
    if (width <= 0 || height <= 0) return std::nullopt;
    return PixelSize{width, height};
}

std::shared_ptr<Image> Image::imageWithJPEGData(const std::uint8_t* bytes, std::size_t length, std::string* error) {
    return decodeJPEG(bytes, length, std::nullopt, error);
}

std::shared_ptr<Image> Image::imageWithJPEGData(const std::uint8_t* bytes, std::size_t length, PixelSize bound,
                                                std::string* error) {
    return decodeJPEG(bytes, length, bound, error);
}

static std::shared_ptr<Image> decodeJPEG(const std::uint8_t* bytes, std::size_t length,
                                  std::optional<Image::PixelSize> bound, std::string* error) {
    if (!bytes || length == 0) {
        setError(error, "no JPEG data");
        return nullptr;
    }
    Decompressor& decompressor = threadDecompressor();
    tjhandle handle = decompressor.handle;
    if (!handle) {
        setError(error, "cannot create a JPEG decompressor");
        return nullptr;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, bytes, static_cast<unsigned long>(length), &width, &height, &subsampling,
                            &colorspace) != 0) {
        setError(error, std::string("JPEG header: ") + tjGetErrorStr2(handle));
        decompressor.replace();
        return nullptr;
    }
    if (!isAcceptableImageSize(width, height)) {
        setError(error, "JPEG size " + std::to_string(width) + " x " + std::to_string(height) + " refused");
        return nullptr;
    }
    if (bound && needsWholePictureFarBeyondShown(width, height, *bound) && isProgressive(bytes, length)) {
        setError(error, "JPEG: a progressive picture of " + std::to_string(width) + " x " + std::to_string(height) +
                            " is refused when shown far smaller");
        return nullptr;
    }
    // Reduced, the decoder scales while it decodes (by eighths): the smallest of its scalings that is no smaller
    // than the size asked for, which is then reached by a cheap reduction of that much smaller picture.
    Image::PixelSize fit{width, height}, decoded{width, height};
    if (bound) {
        fit = fittedPixelSize(width, height, *bound);
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; factors && i < count; ++i) {
            const int w = TJSCALED(width, factors[i]), h = TJSCALED(height, factors[i]);
            if (w >= fit.width && h >= fit.height && w <= decoded.width && h <= decoded.height) decoded = {w, h};
        }
    }
    const std::size_t pitch = static_cast<std::size_t>(decoded.width) * 4;
    auto pixels = PixelBufferPool::acquire(pitch * static_cast<std::size_t>(decoded.height));
    if (!pixels) {
        setError(error, "out of memory for a JPEG picture");
        return nullptr;
    }
    auto failed = [&] { return tjGetErrorCode(handle) != TJERR_WARNING; };
    const double scale = reductionOf({width, height}, decoded);
    auto finish = [&](std::shared_ptr<Image> image) -> std::shared_ptr<Image> {
        if (!image || (decoded.width == fit.width && decoded.height == fit.height)) return image;
        return image->reducedTo(fit.width, fit.height);
    };
    if (colorspace == TJCS_GRAY) {
        // One component: decoded as grey (the library's own conversion to four channels is a plain byte loop),
        // then widened.
        thread_local std::vector<std::uint8_t> grey;
        const std::size_t count = static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height);
        if (grey.size() < count) grey.resize(count);
        if (tjDecompress2(handle, bytes, static_cast<unsigned long>(length), grey.data(), decoded.width,
                          decoded.width, decoded.height, TJPF_GRAY, TJFLAG_LIMITSCANS) != 0 &&
            failed()) {
            setError(error, std::string("JPEG data: ") + tjGetErrorStr2(handle));
            return nullptr;
        }
        widenGrey(grey.data(), pixels.get(), count);
        if (grey.size() > (std::size_t{4} << 20)) std::vector<std::uint8_t>().swap(grey);  // keep no huge scratch
        return finish(Image::create(decoded.width, decoded.height, pitch, std::move(pixels), scale));
    }
    // Byte order B, G, R, A on a little-endian machine is the native 0xAARRGGBB word; alpha comes out 0xFF, so
    // the opaque picture is already premultiplied.
    const int format = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;
    if (tjDecompress2(handle, bytes, static_cast<unsigned long>(length), pixels.get(), decoded.width,
                      static_cast<int>(pitch), decoded.height, format, TJFLAG_LIMITSCANS) != 0 &&
        failed()) {
        setError(error, std::string("JPEG data: ") + tjGetErrorStr2(handle));
        return nullptr;
    }
    return finish(Image::create(decoded.width, decoded.height, pitch, std::move(pixels), scale));
}

}  // namespace ui
