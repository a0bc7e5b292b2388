#pragma once
// Decodes the JPEG and PNG pictures of image parts and tiles into the platform's bitmap (ui::Image).
// Stateless; safe on any thread. A result of nullptr means the bytes were missing, of another type, or did not
// decode; error (when given) then says why.
#include <memory>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/graphics/Image.h"

namespace zentile {

inline constexpr const char* kZTImageMimeTypeJpeg = "image/jpeg";
inline constexpr const char* kZTImageMimeTypePng = "image/png";

class ZTImageLoader : public base::Object {
public:
    // "image/png" and "image/jpeg" only; nullptr for empty bytes and every other type.
    static std::shared_ptr<ui::Image> imageWithData(const base::Data& data, const std::string& mimeType,
                                                    std::string* error = nullptr);
    // The type is not read: the bytes must be a JPEG.
    static std::shared_ptr<ui::Image> jpegImageWithData(const base::Data& data, const std::string& mimeType,
                                                        std::string* error = nullptr);
    // The type is not read: the bytes must be a PNG.
    static std::shared_ptr<ui::Image> pngImageWithData(const base::Data& data, const std::string& mimeType,
                                                       std::string* error = nullptr);

private:
    ZTImageLoader() = default;
};

}  // namespace zentile
