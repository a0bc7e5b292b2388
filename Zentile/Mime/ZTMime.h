#pragma once
// A batch of parts in stream order: what one call of the stream parser completed, or the parts of one complete
// buffer framed with the fixed boundary (create(data)).
#include <memory>
#include <vector>

#include "Zentile/Mime/ZTMimePart.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTMimeParser;

class ZTMime : public base::Object {
public:
    // No parts.
    static std::shared_ptr<ZTMime> create();
    // Splits one complete buffer framed with the boundary "--012345678901234567890123456789" (the last 36 bytes
    // are taken to be the end line) into parts, each read with ZTMimePart::create(data). Data shorter than the
    // end line gives no parts.
    static std::shared_ptr<ZTMime> create(const base::Data& data);

    const std::vector<std::shared_ptr<ZTMimePart>>& parts() const { return _parts; }

    void _parseMimeDataIntoParts(const base::Data& data);
    // Writes the batch at the verbose log level (diagnostics).
    void dump() const;

private:
    friend class ZTMimeParser;
    ZTMime() = default;
    void initWithData(const base::Data& data);

    std::vector<std::shared_ptr<ZTMimePart>> _parts;
};

}  // namespace zentile
