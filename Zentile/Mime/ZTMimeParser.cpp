#include "Zentile/Mime/ZTMimeParser.h"

#include <algorithm>
#include <cstring>

#include "Zentile/Mime/ZTMimeSupport.h"
#include "platform/net/HTTPHeaders.h"

namespace zentile {

using namespace zt::mime;

namespace {
// A body is reserved up to this size at once; a larger one grows as it arrives, so a false length claim costs
// nothing until the bytes are really there.
constexpr std::size_t kMaximumBodyReservation = 1024 * 1024;

// Appends received bytes to a body. A long copy whose destination lies less than 32 bytes ahead of its source
// within a 4 KiB page is made in short pieces: there the string move that the C library uses for long copies stalls
// on the false dependency between its stores and the loads that follow them at the same page offset (five to six
// times slower on our machines), while the vector loop of short copies loses far less.
void appendToBody(std::vector<std::uint8_t>& body, const std::uint8_t* bytes, std::size_t length) {
    constexpr std::size_t kPiece = 2048;
    constexpr std::uintptr_t kPage = 4096, kNear = 32;
    const auto distance =
        (reinterpret_cast<std::uintptr_t>(body.data() + body.size()) - reinterpret_cast<std::uintptr_t>(bytes)) % kPage;
    if (length <= kPiece || distance == 0 || distance >= kNear) {
        body.insert(body.end(), bytes, bytes + length);
        return;
    }
    for (std::size_t at = 0; at < length; at += kPiece)
        body.insert(body.end(), bytes + at, bytes + std::min(length, at + kPiece));
}

bool startsWithCrLf(std::string_view data, std::size_t at) {
    return at + 2 <= data.size() && data[at] == '\r' && data[at + 1] == '\n';
}
}  // namespace

std::shared_ptr<ZTMimeParser> ZTMimeParser::newParser() { return create(); }

std::shared_ptr<ZTMimeParser> ZTMimeParser::create() {
    auto parser = std::shared_ptr<ZTMimeParser>(new ZTMimeParser());
    parser->init();
    return parser;
}

void ZTMimeParser::init() {
    _buffer.clear();
    reset();
}

void ZTMimeParser::reset() {
    _buffer.clear();
    _bufferOffset = 0;
    discardPart();
    _resynchronising = false;
    _skipFirst = false;
}

void ZTMimeParser::recycleHeaders() {
    // A block of many or long lines must not keep its memory for good.
    constexpr std::size_t kKeptText = 16 * 1024;
    constexpr std::size_t kKeptFields = 64;
    _headerFields.clear();
    _headerText.clear();
    if (_headerText.capacity() > kKeptText) std::string().swap(_headerText);
    if (_headerFields.capacity() > kKeptFields) std::vector<HeaderField>().swap(_headerFields);
}

void ZTMimeParser::addHeader(std::string_view name, std::string_view value) {
    // The block is bounded by the part length limit; a limit beyond what the ranges hold is held to them here.
    if (_headerText.size() + name.size() + value.size() > UINT32_MAX) return;
    const auto at = static_cast<std::uint32_t>(_headerText.size());
    _headerText.append(name);
    _headerText.append(value);
    _headerFields.push_back({at, static_cast<std::uint32_t>(name.size()), at + static_cast<std::uint32_t>(name.size()),
                             static_cast<std::uint32_t>(value.size())});
}

const ZTMimeParser::Headers& ZTMimeParser::headers() const {
    _headersRead.clear();
    for (const auto& field : _headerFields)
        _headersRead.insert_or_assign(std::string(fieldText(field.nameAt, field.nameLength)),
                                      std::string(fieldText(field.valueAt, field.valueLength)));
    return _headersRead;
}

void ZTMimeParser::setHeaders(Headers headers) {
    recycleHeaders();
    for (const auto& [name, value] : headers) addHeader(name, value);
}

void ZTMimeParser::discardPart() {
    recycleHeaders();
    _part.reset();
    _body.clear();
    _body.shrink_to_fit();
    _headerLength = 0;
    _scanned = 0;
    _nextSection = StartSeparator;
}

void ZTMimeParser::setPart(std::shared_ptr<ZTMimePart> part) {
    _part = std::move(part);
    _body.clear();
}

void ZTMimeParser::setBoundary(std::optional<base::Data> boundary) {
    _boundary = std::move(boundary);
    _boundaryText = _boundary ? _boundary->toString() : std::string();
    _boundaryLine = std::string(kCrLf) + _boundaryText;
}

base::Data ZTMimeParser::buffer() const {
    return base::Data(_buffer.data() + _bufferOffset, _buffer.size() - _bufferOffset);
}

base::Error ZTMimeParser::errorWithCode(ZTMimeParserErrorCode code, const std::string& message) {
    base::Error error;
    error.domain = ZTMimeParserErrorDomain;
    error.code = code;
    error.localizedDescription = message;
    error.userInfo.set(base::NSLocalizedDescriptionKey, message);
    return error;
}

std::int64_t ZTMimeParser::findFirstData(std::string_view needle, std::string_view haystack, std::size_t from) {
    if (from > haystack.size()) return NotFound;
    if (needle.empty()) return static_cast<std::int64_t>(from);
    const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    if (!hit) return NotFound;
    return static_cast<const char*>(hit) - haystack.data();
}

ZTMimeParser::LineEnd ZTMimeParser::findLineEnd(std::string_view data, std::size_t sectionStart,
                                                std::size_t lineStart, std::size_t& position) {
    // A line may be at most the limit long; its CR must then stand before lineStart + limit + 1. The search resumes
    // where an earlier wait on the same section stopped, so a long line is scanned once, not once per chunk.
    const std::uint64_t limit = _maximumPartLength;
    const std::uint64_t window = limit > UINT64_MAX - 2 ? UINT64_MAX : limit + 2;
    const std::size_t available = data.size() - lineStart;
    const bool windowComplete = available >= window;
    const std::size_t windowEnd = lineStart + static_cast<std::size_t>(windowComplete ? window : available);
    const std::size_t scanEnd = windowEnd > 0 ? windowEnd - 1 : 0;  // a CR needs its LF inside the window
    std::size_t from = std::max(lineStart, sectionStart + _scanned);
    while (from < scanEnd) {
        auto* cr = static_cast<const char*>(std::memchr(data.data() + from, '\r', scanEnd - from));
        if (!cr) break;
        auto at = static_cast<std::size_t>(cr - data.data());
        if (data[at + 1] == '\n') {
            position = at;
            return LineEnd::Found;
        }
        from = at + 1;
    }
    if (windowComplete) return LineEnd::TooLong;
    _scanned = std::max(lineStart, scanEnd) - sectionStart;
    return LineEnd::Wait;
}

std::int64_t ZTMimeParser::tooLarge(std::optional<base::Error>& error) {
    error = errorWithCode(ZTMimeParserErrorPartTooLarge, "Part exceeds the length limit");
    return NotFound;
}

// Reads "CR LF line CR LF" at from (StartSeparator and EndSeparator): answers the bytes it spans, with the line
// between.
std::int64_t ZTMimeParser::separatorLine(std::string_view data, std::size_t from, std::string_view& line,
                                         std::optional<base::Error>& error) {
    std::size_t end = 0;
    if (!startsWithCrLf(data, from)) {
        // Not yet an error: only a line end buffered further on shows that the lead-in is missing.
        switch (findLineEnd(data, from, from, end)) {
            case LineEnd::Wait: return NotFound;
            case LineEnd::TooLong: return tooLarge(error);
            case LineEnd::Found: break;
        }
        error = errorWithCode(ZTMimeParserErrorSeparator, "Missing crlf before separator");
        return NotFound;
    }
    switch (findLineEnd(data, from, from + 2, end)) {
        case LineEnd::Wait: return NotFound;
        case LineEnd::TooLong: return tooLarge(error);
        case LineEnd::Found: break;
    }
    line = data.substr(from + 2, end - from - 2);
    return static_cast<std::int64_t>(line.size() + 4);
}

std::int64_t ZTMimeParser::procesStartSeparatorWithData(std::string_view data, std::size_t from,
                                                        std::optional<base::Error>& error) {
    std::string_view line;
    auto count = separatorLine(data, from, line, error);
    if (count == NotFound) return NotFound;
    if (!_boundary) setBoundary(base::Data(line));
    if (line == _boundaryText) {
        _nextSection = Header;
        _headerLength = 0;
        return count;
    }
    error = errorWithCode(ZTMimeParserErrorSeparator, "Bad start separator");
    return NotFound;
}

std::int64_t ZTMimeParser::processHeaderWithData(std::string_view data, std::size_t from,
                                                 std::optional<base::Error>& error) {
    std::size_t end = 0;
    switch (findLineEnd(data, from, from, end)) {
        case LineEnd::Wait: return NotFound;
        case LineEnd::TooLong: return tooLarge(error);
        case LineEnd::Found: break;
    }
    if (end == from) {
        // The part is made once, straight from the block's lines.
        auto part = ZTMimePart::create();
        for (const auto& field : _headerFields)
            part->applyHeader(fieldText(field.nameAt, field.nameLength), fieldText(field.valueAt, field.valueLength));
        if (part->contentLength() > _maximumPartLength) return tooLarge(error);
        recycleHeaders();
        _part = std::move(part);
        _body.clear();
        _body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(_part->contentLength(), kMaximumBodyReservation)) + 4096);
        _nextSection = Content;
        return 2;
    }
    std::string_view line = data.substr(from, end - from);
    if (_headerLength + line.size() + 2 > _maximumPartLength) return tooLarge(error);
    auto colon = line.find(':');
    if (colon == std::string_view::npos || !isValidUtf8(line)) {
        error = errorWithCode(ZTMimeParserErrorHeader, "Header not formatted correctly");
        return NotFound;
    }
    addHeader(line.substr(0, colon), net::trimOptionalWhitespace(line.substr(colon + 1)));
    _headerLength += line.size() + 2;
    return static_cast<std::int64_t>(line.size() + 2);
}

std::int64_t ZTMimeParser::processContentWithData(std::string_view data, std::size_t from, std::optional<base::Error>&) {
    // The body goes straight into its part as it arrives, so a large body is copied once and never re-buffered.
    if (!_part) _part = ZTMimePart::create();
    const std::uint64_t length = _part->contentLength();
    const std::uint64_t missing = length - _body.size();
    const std::size_t available = from < data.size() ? data.size() - from : 0;
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(missing, available));
    if (take == 0 && missing > 0) return NotFound;
    // Appended as a range: resizing first would zero every byte before the copy overwrites it.
    if (take > 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data()) + from;
        appendToBody(_body, bytes, take);
    }
    if (_body.size() == length) {
        _part->setData(base::Data(std::move(_body)));
        _body = {};
        _nextSection = EndSeparator;
    }
    return static_cast<std::int64_t>(take);
}

std::int64_t ZTMimeParser::processEndSeparatorWithData(std::string_view data, std::size_t from,
                                                       std::optional<base::Error>& error) {
    std::string_view line;
    auto count = separatorLine(data, from, line, error);
    if (count == NotFound) return NotFound;
    if (_boundary && line == _boundaryText) {
        _nextSection = Header;
        _headerLength = 0;
        return count;
    }
    if (_boundary && line.size() == _boundaryText.size() + 2 && line.starts_with(_boundaryText) &&
        line.ends_with(kDashes)) {
        _nextSection = StartSeparator;
        return count;
    }
    error = errorWithCode(ZTMimeParserErrorEndSeparator, "Bad end separator");
    return NotFound;
}

std::int64_t ZTMimeParser::processNextSectionWithData(std::string_view data, std::size_t from,
                                                      std::optional<base::Error>& error) {
    if (_resynchronising) return resynchroniseWithData(data, from);
    switch (_nextSection) {
        case StartSeparator: return procesStartSeparatorWithData(data, from, error);
        case Header: return processHeaderWithData(data, from, error);
        case Content: return processContentWithData(data, from, error);
        case EndSeparator: return processEndSeparatorWithData(data, from, error);
        default:
            error = errorWithCode(ZTMimeParserErrorUnknownState, "Current state is not processed");
            return NotFound;
    }
}

// After an error: skips to the next boundary line. "CR LF B CR LF" goes on with the headers of a part (it is a
// separator, or a batch's lead-in and separator); "CR LF B -- CR LF" ends a batch. Without a known B, the next
// line end is taken as the lead-in of a batch.
std::int64_t ZTMimeParser::resynchroniseWithData(std::string_view data, std::size_t from) {
    if (!_boundary) {
        // The byte where the fault was found is passed over once, so a faulty lead-in is not taken again. A line
        // end followed by an empty line is no lead-in either: B is never empty.
        std::size_t position = from + (_skipFirst ? 1 : 0);
        while (true) {
            auto at = findFirstData(kCrLf, data, position);
            if (at == NotFound) {
                // Keep a trailing CR: it may begin the line end.
                std::size_t keep = !data.empty() && data.back() == '\r' && data.size() - 1 >= position ? 1 : 0;
                std::size_t skip = data.size() > from ? data.size() - from - keep : 0;
                if (skip == 0) return NotFound;
                _skipFirst = false;
                return static_cast<std::int64_t>(skip);
            }
            auto q = static_cast<std::size_t>(at);
            if (q + 4 > data.size()) {
                if (q == from) return NotFound;
                _skipFirst = false;
                return static_cast<std::int64_t>(q - from);
            }
            if (startsWithCrLf(data, q + 2)) {
                position = q + 2;
                continue;
            }
            _skipFirst = false;
            _resynchronising = false;
            _nextSection = StartSeparator;
            return static_cast<std::int64_t>(q - from);
        }
    }
    const std::string_view needle(_boundaryLine);
    std::size_t position = from;
    while (true) {
        auto at = findFirstData(needle, data, position);
        if (at == NotFound) {
            // A boundary line may begin in the last needle-length - 1 bytes; keep those.
            std::size_t tail = std::min(data.size() - from, needle.size() - 1);
            std::size_t skip = data.size() - from - tail;
            return skip > 0 ? static_cast<std::int64_t>(skip) : NotFound;
        }
        auto p = static_cast<std::size_t>(at);
        std::size_t after = p + needle.size();
        if (after + 2 > data.size()) return p > from ? static_cast<std::int64_t>(p - from) : NotFound;
        if (startsWithCrLf(data, after)) {
            _resynchronising = false;
            _nextSection = Header;
            _headerLength = 0;
            return static_cast<std::int64_t>(after + 2 - from);
        }
        if (data.substr(after, 2) == kDashes) {
            if (after + 4 > data.size()) return p > from ? static_cast<std::int64_t>(p - from) : NotFound;
            if (startsWithCrLf(data, after + 2)) {
                _resynchronising = false;
                _nextSection = StartSeparator;
                return static_cast<std::int64_t>(after + 4 - from);
            }
        }
        position = p + 1;  // B inside other bytes: not a boundary line
    }
}

void ZTMimeParser::failAndResynchronise() {
    discardPart();
    _resynchronising = true;
    _skipFirst = true;
}

std::size_t ZTMimeParser::run(std::string_view data, std::shared_ptr<ZTMime>& result, std::optional<base::Error>& error) {
    std::size_t offset = 0;
    while (true) {
        // A body of length 0 is complete as soon as its empty line is read, also at the end of a chunk.
        bool emptyBodyReady = _nextSection == Content && !_resynchronising && _part && _body.size() == _part->contentLength();
        if (offset >= data.size() && !emptyBodyReady) break;
        std::optional<base::Error> failure;
        auto count = processNextSectionWithData(data, offset, failure);
        if (failure) {
            if (!error) error = std::move(failure);
            failAndResynchronise();
            continue;
        }
        if (count == NotFound) break;
        _scanned = 0;
        offset += static_cast<std::size_t>(count);
        if (_nextSection == EndSeparator && _part) {
            if (!result) result = ZTMime::create();
            result->_parts.push_back(std::move(_part));
            _part.reset();
        }
    }
    return offset;
}

std::shared_ptr<ZTMime> ZTMimeParser::appendData(const base::Data& data, std::optional<base::Error>& error) {
    return appendData(data.bytes(), data.length(), error);
}

std::size_t ZTMimeParser::runBuffered(std::string_view data, std::shared_ptr<ZTMime>& result,
                                      std::optional<base::Error>& error) {
    // The consumed front is dropped only when it is at least half of the buffer, so trimming stays linear overall.
    if (_bufferOffset > 0 && _bufferOffset >= _buffer.size() / 2) {
        _buffer.erase(0, _bufferOffset);
        _bufferOffset = 0;
    }
    // The waiting section ends at a line end, so the chunk is added a line at a time: once the buffered bytes are
    // all consumed, the rest of the chunk (a body above all) is parsed where it lies instead of being copied here.
    std::size_t taken = 0;
    while (taken < data.size()) {
        const auto* lineFeed = static_cast<const char*>(std::memchr(data.data() + taken, '\n', data.size() - taken));
        const std::size_t piece = lineFeed ? static_cast<std::size_t>(lineFeed - data.data()) + 1 - taken
                                           : data.size() - taken;
        _buffer.append(data.data() + taken, piece);
        taken += piece;
        _bufferOffset += run(std::string_view(_buffer).substr(_bufferOffset), result, error);
        if (_bufferOffset == _buffer.size()) {
            _buffer.clear();
            _bufferOffset = 0;
            break;
        }
    }
    return taken;
}

std::shared_ptr<ZTMime> ZTMimeParser::appendData(const void* bytes, std::size_t length,
                                                 std::optional<base::Error>& error) {
    error.reset();
    if (!_noParts) _noParts = ZTMime::create();
    const auto* chunk = static_cast<const char*>(bytes);
    const bool pending = _bufferOffset < _buffer.size();
    // Most chunks lie inside a body whose length is known: they are copied into it with nothing else to read.
    if (!pending && !_resynchronising && _nextSection == Content && _part && length > 0 &&
        length < _part->contentLength() - _body.size()) {
        appendToBody(_body, static_cast<const std::uint8_t*>(bytes), length);
        return _noParts;
    }
    // Most calls complete no part (a large body arrives in many chunks): they all answer one empty batch.
    std::shared_ptr<ZTMime> result;
    std::string_view data(length > 0 ? chunk : "", length);
    if (pending) {
        // An unfinished section from an earlier chunk: continued in the buffer.
        data.remove_prefix(runBuffered(data, result, error));
        if (_bufferOffset < _buffer.size()) return result ? result : _noParts;
    } else {
        _buffer.clear();
        _bufferOffset = 0;
    }
    const std::size_t consumed = run(data, result, error);
    if (consumed < data.size()) _buffer.assign(data.substr(consumed));
    return result ? result : _noParts;
}

}  // namespace zentile
