#pragma once
// The decoders of content that is only shown after sign-in: video clips (libavformat, libavcodec, libswscale), PDF
// pages (poppler), TIFF pictures (libtiff) and BMP pictures (libavcodec). They live in a module of their own,
// libplatform-media.so, that the platform loads the first time such content is opened (graphics/MediaModule.h), so a
// program that never shows any does not map those libraries.
//
// This header is the whole contract between the two sides: abstract classes, plain values and the standard
// library; nothing of either side's symbols. The module calls back into the platform only through the Host it is
// given. kInterfaceVersion changes whenever anything here changes, and a module of another version is refused.
//
// Threads: the codecs object is immutable and may be used from any thread. A decoder or a document belongs to one
// thread at a time (the caller locks where it shares one).
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ui::media {

inline constexpr int kInterfaceVersion = 1;

// What the platform lends the module: its picture limits and its pixel buffers.
struct Host {
    bool (*acceptableImageSize)(std::int64_t width, std::int64_t height) = nullptr;
    std::unique_ptr<std::uint8_t[]> (*allocatePixels)(std::size_t bytes) = nullptr;
    void (*premultiplyPixels)(std::uint8_t* pixels, std::size_t count) = nullptr;
    std::int64_t maxPixelCount = 0;
};

// Decoded pixels: premultiplied ARGB32 in native 32-bit words, rows of bytesPerRow bytes.
struct Picture {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
};

// One clip's frames in presentation order. next() decodes up to the next frame without converting it; convert()
// turns that frame into a picture, so a caller that waits in between holds no picture it has not asked for.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    enum class Step { frame, end, failed };
    struct FrameInfo {
        double time = 0;  // seconds from the clip's first frame, never negative
        int width = 0;
        int height = 0;
    };
    // frame: info describes it. end: no more frames (a damaged packet ends the clip there as well). failed: the
    // reason is in failure.
    virtual Step next(FrameInfo& info, std::string& failure) = 0;
    // The frame next() answered last as a picture; false (and failure) when it does not convert.
    virtual bool convert(Picture& picture, std::string& failure) = 0;
};

// An opened PDF document.
class PdfPages {
public:
    virtual ~PdfPages() = default;
    virtual int pageCount() const = 0;
    // Points; zero for a page that does not open or has no sensible size.
    virtual void pageSize(int index, double& width, double& height) const = 0;
    // Draws the page's content into the context at its current transformation; false when the page does not open.
    virtual bool renderPage(int index, cairo_t* cairo) const = 0;
};

class Codecs {
public:
    virtual ~Codecs() = default;
    // nullptr and the reason when the bytes do not open as a clip. The bytes stay the caller's and must outlive the
    // decoder.
    virtual std::unique_ptr<VideoDecoder> openVideo(const std::uint8_t* bytes, std::size_t length,
                                                    std::string& failure) const = 0;
    // nullptr and the reason when the bytes are no PDF (or one that needs a password). The document keeps a copy.
    virtual std::unique_ptr<PdfPages> openPdf(const std::uint8_t* bytes, std::size_t length,
                                              std::string& failure) const = 0;
    // A whole TIFF picture; false and the reason when it is refused or does not decode.
    virtual bool decodeTIFF(const std::uint8_t* bytes, std::size_t length, Picture& picture,
                            std::string& failure) const = 0;
    // A whole BMP picture whose header the caller has judged to be width x height; false and the reason otherwise.
    virtual bool decodeBMP(const std::uint8_t* bytes, std::size_t length, int width, int height, Picture& picture,
                           std::string& failure) const = 0;
};

// The module's one entry point: its codecs for this interface version, or nullptr for another version. The host
// outlives every use of what it answers.
using EntryPoint = const Codecs* (*)(int interfaceVersion, const Host* host);
inline constexpr const char* kEntryPointName = "zt_media_codecs";

}  // namespace ui::media
