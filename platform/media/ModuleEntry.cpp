// The module's entry point: the codecs of this module, over the host the platform lends it.
#include "platform/media/MediaDecoders.h"

namespace ui::media {

namespace {

// Borrowed, not copied: the host must stay alive as long as the module's decoders are used.
const Host* lentHost = nullptr;

// Holds no state and only forwards, so one shared instance serves all callers.
class ModuleCodecs final : public Codecs {
public:
    std::unique_ptr<VideoDecoder> openVideo(const std::uint8_t* bytes, std::size_t length,
                                            std::string& failure) const override {
        return openLibavVideo(bytes, length, failure);
    }
    std::unique_ptr<PdfPages> openPdf(const std::uint8_t* bytes, std::size_t length,
                                      std::string& failure) const override {
        return openPopplerPdf(bytes, length, failure);
    }
    bool decodeTIFF(const std::uint8_t* bytes, std::size_t length, Picture& picture,
                    std::string& failure) const override {
        return decodeTIFFPicture(bytes, length, picture, failure);
    }
    bool decodeBMP(const std::uint8_t* bytes, std::size_t length, int width, int height, Picture& picture,
                   std::string& failure) const override {
        return decodeBMPPicture(bytes, length, width, height, picture, failure);
    }
};

}  // namespace

// Must not be called before zt_media_codecs has accepted a host, as the pointer is null until
// then.
const Host& host() { return *lentHost; }

}  // namespace ui::media

// The unmangled name and default visibility let the loader look this function up by name. The
// result is a static object that the caller must not delete.
extern "C" __attribute__((visibility("default"))) const ui::media::Codecs* zt_media_codecs(
    int interfaceVersion, const ui::media::Host* host) {
    using namespace ui::media;
    // The version is compared before any field is read, because a host of another version may be
    // laid out differently.
    if (interfaceVersion != kInterfaceVersion || !host || !host->acceptableImageSize || !host->allocatePixels ||
        !host->premultiplyPixels)
        return nullptr;
    lentHost = host;
    static const ModuleCodecs codecs;
    return &codecs;
}
