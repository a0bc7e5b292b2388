#pragma once
// The shared JPEG header of a tile batch, in the Motion-JPEG form (start-of-image, an APP0 segment marked "AVI1",
// quantisation tables and the frame header, but no Huffman tables), made into the head of a plain JPEG stream:
// the APP0 becomes "JFIF" and the standard Huffman tables (ITU-T T.81 Annex K.3) are appended.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/graphics/Image.h"

namespace zentile {

class ZTImageHeader : public base::Object {
public:
    // The 420-byte define-Huffman-table segment: FF C4, length 418, then DC luminance, DC chrominance,
    // AC luminance and AC chrominance.
    static const std::array<std::uint8_t, 420>& dhtHeader();

    // Starts FF D8 and carries "AVI1" at bytes 6 to 9.
    static bool isMotionJpegHeader(const base::Data& bytes);
    // The fix-up. Data of 9 bytes or fewer comes back unchanged. Longer data that is not a Motion-JPEG header
    // raises the framework assertion "Invalid header" (an alert) and is fixed up regardless.
    static base::Data aviToJfif(const base::Data& bytes);
    // The same fix-up without the check, for callers that check and report the header themselves.
    static base::Data fixUpWithoutCheck(const base::Data& bytes);

    // The picture of fixed-up bytes; nullptr (after the assertion "Tile decoding unsuccessful") when they do not
    // decode. Nothing in the framework calls these two.
    static std::shared_ptr<ui::Image> decode(const base::Data& bytes);
    static std::shared_ptr<ui::Image> decodeToCGImageRef(const base::Data& bytes);

private:
    ZTImageHeader() = default;
};

}  // namespace zentile
