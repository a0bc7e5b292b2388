/*
 * Makes blank frames behind shared pointers and renders one as a single line of text, giving the
 * byte count of its image rather than the bytes.
 */
#include "Zentile/Cine/ZTFrame.h"

#include <fmt/format.h>

namespace zentile {

std::shared_ptr<ZTFrame> ZTFrame::create() { return std::shared_ptr<ZTFrame>(new ZTFrame); }

std::string ZTFrame::description() const {
    return fmt::format("<ZTFrame: index = {}; id = {}; type = {}; quality = {}; deltaT = {}; bytes = {}>", _index,
                       _frameId.value_or("(none)"), _mimeType.value_or("(none)"), _encodingQuality, _deltaT,
                       _frameData ? std::to_string(_frameData->length()) : std::string("(none)"));
}

}  // namespace zentile
