#pragma once
// Turns the response channel's endless multipart stream into parts, in stream order.
//
// The stream (every line end is CR LF; B is the boundary line): a batch is a lead-in CR LF and B CR LF, then its
// parts; a part is header lines "Name: value", an empty line, exactly Content-Length body bytes and a CR LF; then
// either B CR LF (another part of the batch) or B "--" CR LF (the batch ends; the next byte begins a new batch).
// B is learned from the first separator line the parser sees and kept for the parser's life.
//
// Guarantees:
// - What is delivered does not depend on how the stream is cut: a part is delivered by the call that completes
//   its body, and a stream yields the same parts whether it arrives at once or one byte at a time.
// - appendData returns every part completed during the call, also when the call fails. The caller routes those
//   parts first and reports the error after them.
// - After an error the damaged part is dropped and the parser resynchronises at the next boundary line (CR LF B)
//   of the stream, so the parts after it are still delivered. Missing bytes are never an error: it waits.
// - Memory stays bounded: a part whose header block, a line of it or its body is longer than
//   maximumPartLength() (256 MiB by default) is refused with ZTMimeParserErrorPartTooLarge; nothing is ever read
//   beyond the bytes received.
// Not guaranteed: safety under concurrent use. Call a parser from one thread or serial queue at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Zentile/Mime/ZTMime.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"

namespace zentile {

inline constexpr const char* ZTMimeParserErrorDomain = "ZTMimeParserErrorDomain";

// Codes of ZTMimeParserErrorDomain.
enum ZTMimeParserErrorCode : long long {
    ZTMimeParserErrorUnknownState = 0,  // "Current state is not processed"
    ZTMimeParserErrorSeparator = 1,     // "Missing crlf before separator", "Bad start separator"
    ZTMimeParserErrorHeader = 2,        // "Header not formatted correctly"
    ZTMimeParserErrorEndSeparator = 3,  // "Bad end separator"
    ZTMimeParserErrorPartTooLarge = 4,  // "Part exceeds the length limit"
};

class ZTMimeParser : public base::Object {
public:
    using Headers = std::map<std::string, std::string>;

    // The states of nextSection().
    enum Section : std::int32_t { StartSeparator = 0, Header = 1, Content = 2, EndSeparator = 3 };

    // What a processor answers when it needs more bytes, or when it failed (then the error is set).
    static constexpr std::int64_t NotFound = INT64_MAX;
    static constexpr std::uint64_t kDefaultMaximumPartLength = 256ull * 1024 * 1024;

    // A new parser in StartSeparator, owned by the caller.
    static std::shared_ptr<ZTMimeParser> newParser();
    static std::shared_ptr<ZTMimeParser> create();

    // Empties headers and buffer, drops the part under construction and any resynchronisation, StartSeparator. Keeps B.
    void reset();

    // Parses a chunk. Answers the parts completed during this call (possibly none; never null; every call that
    // completes none answers the same empty batch). On failure the
    // error is set as well, and the parts completed before and after it in this chunk are still answered; when
    // a chunk holds several faults, the first is reported.
    std::shared_ptr<ZTMime> appendData(const base::Data& data, std::optional<base::Error>& error);
    std::shared_ptr<ZTMime> appendData(const void* bytes, std::size_t length, std::optional<base::Error>& error);

    // The processors: each reads the section of the current state at `from` and answers the count of bytes it
    // consumed, or NotFound when it needs more bytes or failed (and set the error).
    std::int64_t processNextSectionWithData(std::string_view data, std::size_t from, std::optional<base::Error>& error);
    std::int64_t procesStartSeparatorWithData(std::string_view data, std::size_t from, std::optional<base::Error>& error);
    std::int64_t processHeaderWithData(std::string_view data, std::size_t from, std::optional<base::Error>& error);
    std::int64_t processContentWithData(std::string_view data, std::size_t from, std::optional<base::Error>& error);
    std::int64_t processEndSeparatorWithData(std::string_view data, std::size_t from, std::optional<base::Error>& error);

    // Absolute position of the first occurrence of needle at or after from, or NotFound.
    static std::int64_t findFirstData(std::string_view needle, std::string_view haystack, std::size_t from);

    std::int32_t nextSection() const { return _nextSection; }
    void setNextSection(std::int32_t nextSection) { _nextSection = nextSection; }
    // The header lines of the part being read so far (a later line of a name replaces an earlier one).
    const Headers& headers() const;
    void setHeaders(Headers headers);
    const std::shared_ptr<ZTMimePart>& part() const { return _part; }
    void setPart(std::shared_ptr<ZTMimePart> part);
    // B; nullopt until the first separator line has been read.
    const std::optional<base::Data>& boundary() const { return _boundary; }
    void setBoundary(std::optional<base::Data> boundary);
    // The received bytes not yet consumed (a body in progress is held with its part, not here).
    base::Data buffer() const;

    // The longest part accepted: its body (Content-Length), and its header block. Longer parts fail the stream.
    std::uint64_t maximumPartLength() const { return _maximumPartLength; }
    void setMaximumPartLength(std::uint64_t length) { _maximumPartLength = length; }
    // True after an error until the next boundary line has been found.
    bool isResynchronising() const { return _resynchronising; }

    static base::Error errorWithCode(ZTMimeParserErrorCode code, const std::string& message);

private:
    ZTMimeParser() = default;
    void init();

    enum class LineEnd { Found, Wait, TooLong };
    // Finds the CR LF that ends the line starting at lineStart, in a section that starts at sectionStart.
    LineEnd findLineEnd(std::string_view data, std::size_t sectionStart, std::size_t lineStart, std::size_t& position);
    std::int64_t separatorLine(std::string_view data, std::size_t from, std::string_view& line,
                               std::optional<base::Error>& error);
    std::int64_t resynchroniseWithData(std::string_view data, std::size_t from);
    void failAndResynchronise();
    // Drops the part being read and waits for the next separator.
    void discardPart();
    // A line of the header block: its name and value as ranges of _headerText, in the order of the lines.
    struct HeaderField {
        std::uint32_t nameAt, nameLength, valueAt, valueLength;
    };
    void addHeader(std::string_view name, std::string_view value);
    // Empties the header block, keeping its storage unless a huge block made it large.
    void recycleHeaders();
    std::string_view fieldText(std::uint32_t at, std::uint32_t length) const {
        return std::string_view(_headerText).substr(at, length);
    }
    // Parses data, which continues the unconsumed bytes of _buffer, adding it to _buffer line by line until the
    // buffered bytes are all consumed; answers how many bytes of data it took.
    std::size_t runBuffered(std::string_view data, std::shared_ptr<ZTMime>& result, std::optional<base::Error>& error);
    std::int64_t tooLarge(std::optional<base::Error>& error);
    // Parses what it can of data; the batch is made when the first part is complete.
    std::size_t run(std::string_view data, std::shared_ptr<ZTMime>& result, std::optional<base::Error>& error);

    std::int32_t _nextSection = StartSeparator;
    std::string _buffer;
    // The header block as a flat list of ranges in one text: no allocation per line once it has grown.
    std::vector<HeaderField> _headerFields;
    std::string _headerText;
    mutable Headers _headersRead;  // what headers() answered last
    std::shared_ptr<ZTMimePart> _part;
    std::optional<base::Data> _boundary;

    std::size_t _bufferOffset = 0;         // where the unconsumed bytes of _buffer begin
    std::vector<std::uint8_t> _body;       // the body of _part as it arrives
    std::uint64_t _maximumPartLength = kDefaultMaximumPartLength;
    std::uint64_t _headerLength = 0;       // bytes of the current part's header block so far
    std::size_t _scanned = 0;              // bytes after the waiting section's start known to hold no line end
    bool _resynchronising = false;
    bool _skipFirst = false;               // resynchronising without B: pass over the faulty byte first
    std::string _boundaryText;             // B
    std::string _boundaryLine;             // CR LF B: what resynchronisation looks for
    std::shared_ptr<ZTMime> _noParts;      // the answer of every call that completes no part (never changed)
};

}  // namespace zentile
