// One complete part read from arbitrary bytes, and the whole-buffer splitter over the same bytes.
#include <cstddef>
#include <cstdint>

#include "Mime/ZTMime.h"
#include "Mime/ZTMimePart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    base::Data bytes(data, size);
    auto part = ZTMimePart::create(bytes);
    if (part->data().length() > size) __builtin_trap();
    auto mime = ZTMime::create(bytes);
    for (const auto& p : mime->parts())
        if (p->data().length() > size) __builtin_trap();
    return 0;
}
