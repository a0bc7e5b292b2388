/*
 * Turns encoded bytes into a bitmap: imageWithData turns away empty bytes, picks a decoder by MIME
 * type, and that decoder passes the bytes and the caller's error pointer on to ui::Image.
 */
#include "Zentile/Renderers/ZTImageLoader.h"

namespace zentile {

std::shared_ptr<ui::Image> ZTImageLoader::imageWithData(const base::Data& data, const std::string& mimeType,
                                                        std::string* error) {
    if (data.empty()) {
        if (error) *error = "no image data";
        return nullptr;
    }
    // The comparison is exact and case-sensitive, so "image/PNG" or "image/png; q=1" falls through
    // to the unsupported result, with the type named in the error.
    if (mimeType == kZTImageMimeTypePng) return pngImageWithData(data, mimeType, error);
    if (mimeType == kZTImageMimeTypeJpeg) return jpegImageWithData(data, mimeType, error);
    if (error) *error = "unsupported image type " + mimeType;
    return nullptr;
}

std::shared_ptr<ui::Image> ZTImageLoader::jpegImageWithData(const base::Data& data, const std::string&,
                                                            std::string* error) {
    return ui::Image::imageWithJPEGData(data.bytes(), data.length(), error);
}

std::shared_ptr<ui::Image> ZTImageLoader::pngImageWithData(const base::Data& data, const std::string&,
                                                           std::string* error) {
    if (data.empty()) {
        if (error) *error = "no image data";
        return nullptr;
    }
    return ui::Image::imageWithPNGData(data.bytes(), data.length(), error);
}

}  // namespace zentile
