#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace refserver::clientviews {

// The bytes the document route answers for a catalogue document, and their content type: pictures of the
// phantom in each format the client knows, PDF pages, and whatever else the catalogue names.
std::string documentBody(const CatalogueDocument& document, std::string& contentType);

// A picture of the phantom as an uncompressed 8-bit grey TIFF, and as a 24-bit BMP with rows from the bottom.
std::string encodeTiff(const std::vector<uint8_t>& pixels, int width, int height);
std::string encodeBmp(const std::vector<uint8_t>& pixels, int width, int height);
// A clip of the phantom's slices in the container ("mp4", "avi", "mov"), MPEG-4 part 2 video; empty on failure.
std::string encodeVideo(const std::string& container, int width, int height, int frames, int rate);
// The catalogue's clip of that type, made once (on first use) and kept.
const std::string& phantomVideo(const std::string& mimeType);
// A PDF of that many pages, each naming its number under the title.
std::string pdfPages(const std::string& title, int pages);

} // namespace refserver::clientviews
