// TIFF decoding with libtiff over the bytes in memory. The size is read from the first directory and judged
// before the raster is allocated; libtiff's own allocations are bounded as well, so a small file that claims huge
// strips is refused instead of being read.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/media/MediaDecoders.h"

namespace ui::media {

namespace {

// libtiff's largest single allocation for us: a full picture of the largest accepted size, and a little more.
tmsize_t maxSingleAllocation() { return static_cast<tmsize_t>(host().maxPixelCount) * 4 + (1 << 20); }

struct MemoryFile {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t offset = 0;
    std::string error;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->offset >= file->length) return 0;
    std::size_t n = std::min(static_cast<std::size_t>(size), file->length - file->offset);
    std::memcpy(buffer, file->bytes + file->offset, n);
    file->offset += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = whence == SEEK_CUR ? file->offset : whence == SEEK_END ? file->length : 0;
    std::uint64_t target = base + offset;
    if (whence == SEEK_SET) target = offset;
    if (target > file->length) return static_cast<toff_t>(-1);
    file->offset = static_cast<std::size_t>(target);
    return target;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->length; }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int errorHandler(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* file = static_cast<MemoryFile*>(user);
    if (file->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        file->error = std::string(module ? module : "TIFF") + ": " + text;
    }
    return 1;
}

int warningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

bool decodeTIFFPicture(const std::uint8_t* bytes, std::size_t length, Picture& picture, std::string& failure) {
    if (!bytes || length == 0) {
        failure = "no TIFF data";
        return false;
    }
    MemoryFile file{bytes, length, 0, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxSingleAllocation());
    // "m": never memory-map (the procs above read from our buffer).
    TIFF* tiff = TIFFClientOpenExt("memory", "rm", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                   unmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        failure = "TIFF header: " + (file.error.empty() ? std::string("unreadable") : file.error);
        return false;
    }
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (!host().acceptableImageSize(width, height)) {
        failure = "TIFF size " + std::to_string(width) + " x " + std::to_string(height) + " refused";
        TIFFClose(tiff);
        return false;
    }
    char message[1024] = {0};
    if (!TIFFRGBAImageOK(tiff, message)) {
        failure = std::string("TIFF layout: ") + message;
        TIFFClose(tiff);
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    auto pixels = host().allocatePixels(count * 4);
    if (!pixels) {
        failure = "out of memory for a TIFF picture";
        TIFFClose(tiff);
        return false;
    }
    // The raster is one 32-bit word per pixel: red in the low byte, alpha in the high one, alpha premultiplied.
    auto* raster = reinterpret_cast<std::uint32_t*>(pixels.get());
    const int ok = TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT, 0);
    TIFFClose(tiff);
    if (!ok) {
        failure = "TIFF data: " + (file.error.empty() ? std::string("unreadable") : file.error);
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t abgr = raster[i];
        const std::uint32_t r = TIFFGetR(abgr), g = TIFFGetG(abgr), b = TIFFGetB(abgr), a = TIFFGetA(abgr);
        const std::uint32_t argb = a << 24 | r << 16 | g << 8 | b;
        std::memcpy(pixels.get() + i * 4, &argb, 4);
    }
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.bytesPerRow = static_cast<std::size_t>(width) * 4;
    picture.pixels = std::move(pixels);
    return true;
}

}  // namespace ui::media
