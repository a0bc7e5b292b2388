#pragma once
// The module's side of graphics/MediaCodecs.h: one function per kind of content, each in its own file, and the host
// the platform lent the module when it loaded it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/MediaCodecs.h"

namespace ui::media {

// Set once by the entry point, before any decoder runs.
const Host& host();

std::unique_ptr<VideoDecoder> openLibavVideo(const std::uint8_t* bytes, std::size_t length, std::string& failure);
std::unique_ptr<PdfPages> openPopplerPdf(const std::uint8_t* bytes, std::size_t length, std::string& failure);
bool decodeTIFFPicture(const std::uint8_t* bytes, std::size_t length, Picture& picture, std::string& failure);
bool decodeBMPPicture(const std::uint8_t* bytes, std::size_t length, int width, int height, Picture& picture,
                      std::string& failure);

}  // namespace ui::media
