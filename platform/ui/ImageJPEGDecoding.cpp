// JPEG decoding with TurboJPEG 2.x. The header is read first so that a short stream claiming a huge picture is
// refused before anything is allocated; -1 from the decoder may be only a warning (tjGetErrorCode tells).
#include <turbojpeg.h>

#include <bit>
#include <string>

#include "ui/Image.h"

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

}  // namespace

std::shared_ptr<Image> Image::imageWithJPEGData(const std::uint8_t* bytes, std::size_t length, std::string* error) {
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
    const std::size_t pitch = static_cast<std::size_t>(width) * 4;
    auto pixels = allocatePixels(pitch * static_cast<std::size_t>(height));
    if (!pixels) {
        setError(error, "out of memory for a JPEG picture");
        return nullptr;
    }
    // Byte order B, G, R, A on a little-endian machine is the native 0xAARRGGBB word; alpha comes out 0xFF, so
    // the opaque picture is already premultiplied.
    const int format = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;
    if (tjDecompress2(handle, bytes, static_cast<unsigned long>(length), pixels.get(), width, static_cast<int>(pitch),
                      height, format, TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(handle) != TJERR_WARNING) {
        setError(error, std::string("JPEG data: ") + tjGetErrorStr2(handle));
        return nullptr;
    }
    return create(width, height, pitch, std::move(pixels));
}

}  // namespace ui
