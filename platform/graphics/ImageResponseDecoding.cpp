/*
 * Hands a response body to Image's general decoder and returns the picture as a base::Object.
 */
#include "platform/graphics/ImageResponseDecoding.h"

#include "platform/graphics/Image.h"

namespace ui {

std::shared_ptr<base::Object> decodeResponseImage(const base::Data& body) { return Image::imageWithData(body); }

}  // namespace ui
