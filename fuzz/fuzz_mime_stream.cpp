// The response-stream parser on arbitrary bytes. The input is fed twice, at once and in chunks whose sizes come
// from the input itself; both must deliver the same parts, since what arrives must not depend on how the
// network cut the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Zentile/Mime/ZTMimeParser.h"

using namespace zentile;

namespace {

struct Seen {
    std::vector<std::string> parts;
    bool failed = false;
};

void collect(Seen& seen, const ZTMime& mime) {
    for (const auto& part : mime.parts()) {
        std::string r = part->contentType().value_or("<nil>") + "|" + part->contentDescription().value_or("<nil>") +
                        "|" + std::to_string(part->contentLength()) + "|";
        if (part->contentParameters())
            for (const auto& [k, v] : *part->contentParameters()) r += k + "=" + v + ";";
        r += "|" + part->data().toString();
        if (part->data().length() != part->contentLength()) std::abort();
        seen.parts.push_back(std::move(r));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: the chunk-size seed; second: a small length limit or the default.
    const unsigned seed = data[0];
    const std::uint64_t limit = data[1] < 128 ? 64 + data[1] * 8 : ZTMimeParser::kDefaultMaximumPartLength;
    const std::uint8_t* stream = data + 2;
    const std::size_t length = size - 2;

    Seen whole, chunks;
    {
        auto parser = ZTMimeParser::newParser();
        parser->setMaximumPartLength(limit);
        std::optional<base::Error> error;
        collect(whole, *parser->appendData(stream, length, error));
        whole.failed = error.has_value();
    }
    {
        auto parser = ZTMimeParser::newParser();
        parser->setMaximumPartLength(limit);
        std::size_t at = 0, i = 0;
        while (at < length) {
            std::size_t n = 1 + ((seed * 31 + i * 17) % 23);
            ++i;
            if (n > length - at) n = length - at;
            std::optional<base::Error> error;
            collect(chunks, *parser->appendData(stream + at, n, error));
            chunks.failed |= error.has_value();
            at += n;
        }
    }
    if (whole.parts != chunks.parts || whole.failed != chunks.failed) std::abort();
    return 0;
}
