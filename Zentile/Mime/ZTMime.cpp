#include "Zentile/Mime/ZTMime.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Zentile/Log/ZTLog.h"

namespace zentile {

namespace {
constexpr std::string_view kFixedSeparator{"--012345678901234567890123456789\r\n", 34};
constexpr std::size_t kFixedEndLineLength = 36;  // the separator's line with "--" before its CR LF
}  // namespace

std::shared_ptr<ZTMime> ZTMime::create() {
    // One allocation for the batch and its count: the stream parser makes one for every chunk that completes parts.
    struct Made : ZTMime {};
    return std::make_shared<Made>();
}

std::shared_ptr<ZTMime> ZTMime::create(const base::Data& data) {
    auto mime = create();
    mime->initWithData(data);
    return mime;
}

void ZTMime::initWithData(const base::Data& data) { _parseMimeDataIntoParts(data); }

void ZTMime::_parseMimeDataIntoParts(const base::Data& data) {
    if (data.length() < kFixedEndLineLength) return;
    const std::string_view view = data.view();
    const std::size_t endLine = view.size() - kFixedEndLineLength;

    std::vector<std::size_t> positions;
    std::size_t from = 0;
    while (from < endLine) {
        auto* hit = static_cast<const char*>(
            memmem(view.data() + from, view.size() - from, kFixedSeparator.data(), kFixedSeparator.size()));
        if (!hit) break;
        auto p = static_cast<std::size_t>(hit - view.data());
        if (p >= endLine) break;
        positions.push_back(p);
        from = p + kFixedSeparator.size();
    }
    positions.push_back(endLine);

    for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
        std::size_t start = positions[i] + kFixedSeparator.size();
        // The CR LF before the next separator belongs to the framing, not to the part. Separators closer than
        // that leave an empty part rather than a negative range.
        std::size_t stop = positions[i + 1] >= 2 ? positions[i + 1] - 2 : 0;
        std::size_t length = stop > start ? stop - start : 0;
        _parts.push_back(ZTMimePart::create(data.subdata(std::min(start, data.length()), length)));
    }
}

void ZTMime::dump() const {
    ZTLogVerbose("Dumping Mime: {} parts", _parts.size());
    for (const auto& part : _parts) part->dump();
}

}  // namespace zentile
