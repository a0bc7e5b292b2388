#pragma once
// One part received on the response channel: its content type, length, description (the name of the handler
// it goes to), parameters and body.
//
// A part is filled once, by the stream parser or by create(data), and is not changed after it has been handed
// out; it is then safe to read from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Data.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTMimePart : public base::Object {
public:
    using Headers = std::map<std::string, std::string>;
    using Parameters = std::map<std::string, std::string>;

    // A byte range; both fields are NotFound when there is none.
    struct Range {
        std::int64_t location;
        std::int64_t length;
        bool operator==(const Range&) const = default;
    };
    static constexpr std::int64_t NotFound = INT64_MAX;

    // An empty part.
    static std::shared_ptr<ZTMimePart> create();
    // A part described by the headers of the stream ("Content-Type", "Content-Length", "Content-Description",
    // "Content-Parameters"; other names are ignored). The body is set later.
    static std::shared_ptr<ZTMimePart> create(const Headers& headers);
    // One complete part, header block and body. Faults of the part (no header block, a length that differs from
    // the body's) are reported as internal errors and leave the part as far as it was filled.
    static std::shared_ptr<ZTMimePart> create(const base::Data& data);

    const std::optional<std::string>& contentType() const { return _contentType; }
    void setContentType(std::optional<std::string> contentType) { _contentType = std::move(contentType); }
    std::uint64_t contentLength() const { return _contentLength; }
    void setContentLength(std::uint64_t contentLength) { _contentLength = contentLength; }
    const std::optional<std::string>& contentDescription() const { return _contentDescription; }
    void setContentDescription(std::optional<std::string> d) { _contentDescription = std::move(d); }
    const base::Data& data() const { return _data; }
    void setData(base::Data data) { _data = std::move(data); }
    // Absent (nullopt) when the part had no "Content-Parameters" header. A streamed part's parameters are read
    // from the header's text when first asked for (from any thread), so a part whose handler never reads them
    // costs no map.
    const std::optional<Parameters>& contentParameters() const;
    void setContentParameters(std::optional<Parameters> p);

    // From 0 to just after the first CR LF CR LF; NotFound in both fields when there is none or the bytes are
    // fewer than 5.
    static Range findHeader(const base::Data& data);
    static bool _startsWithString(std::string_view text, std::string_view startsWith);

    // Writes the part at the verbose log level (diagnostics).
    void dump() const;
    std::string description() const override;

    // The stream's reading of "Content-Length": leading white space and a sign allowed, reading stops at the first
    // non-digit, no digits give 0. A negative number wraps to a huge one (it is refused by the length limit), and
    // a number too large for 64 bits saturates.
    static std::uint64_t contentLengthFromString(std::string_view text);
    // Adds the key=value pairs of a "Content-Parameters" value to parameters: chunks separated by ";", each split
    // at "="; only chunks with exactly one "=" count; keys and values are trimmed of white space and line breaks,
    // and a later key replaces an earlier one.
    static void addContentParameters(std::string_view value, Parameters& parameters);

private:
    friend class ZTMimeParser;
    ZTMimePart() = default;
    void initWithHeaders(const Headers& headers);
    // One header line of the stream; a later line of the same name replaces what an earlier one set.
    void applyHeader(std::string_view name, std::string_view value);
    void initWithData(const base::Data& data);

    std::optional<std::string> _contentType;
    std::uint64_t _contentLength = 0;
    std::optional<std::string> _contentDescription;
    base::Data _data;
    mutable std::optional<Parameters> _contentParameters;
    mutable std::string _contentParametersText;  // a streamed part's header value, until it has been read
    mutable std::once_flag _contentParametersRead;
};

}  // namespace zentile
