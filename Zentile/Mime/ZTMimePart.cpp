/*
 * Fills a part in one of two ways. Either a complete block of bytes goes through initWithData,
 * which splits header from body and compares the lengths, or header lines arrive singly through
 * applyHeader and the body is set separately. Both read numbers and parameters with the same two
 * static helpers. They differ in timing: initWithData parses the parameters at once, while
 * applyHeader stores their raw text and contentParameters() parses it on the first read, guarded
 * by _contentParametersRead. Header lines must therefore all be applied before the parameters are
 * first read.
 */
#include "Zentile/Mime/ZTMimePart.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Mime/ZTMimeSupport.h"
#include "Zentile/Utility/TextTrimming.h"

namespace zentile {

using namespace zt::mime;

// The constructor is private, so make_shared cannot call it on ZTMimePart itself. A struct local
// to this member function may, and its own implicit constructor is public.
std::shared_ptr<ZTMimePart> ZTMimePart::create() {
    // One allocation for the part and its count.
    struct Made : ZTMimePart {};
    return std::make_shared<Made>();
}

const std::optional<ZTMimePart::Parameters>& ZTMimePart::contentParameters() const {
    // Concurrent first readers wait here until one of them has filled the map, so none sees it
    // half built. The text is then swapped with an empty string, which gives up its storage as
    // clear() need not.
    std::call_once(_contentParametersRead, [this] {
        if (_contentParameters) addContentParameters(_contentParametersText, *_contentParameters);
        std::string().swap(_contentParametersText);
    });
    return _contentParameters;
}

void ZTMimePart::setContentParameters(std::optional<Parameters> p) {
    // Uses up the flag without parsing. Otherwise the first read would still run and add the pairs
    // of an earlier header line to the map set here.
    std::call_once(_contentParametersRead, [] {});
    _contentParameters = std::move(p);
}

std::shared_ptr<ZTMimePart> ZTMimePart::create(const Headers& headers) {
    auto part = create();
    part->initWithHeaders(headers);
    return part;
}

std::shared_ptr<ZTMimePart> ZTMimePart::create(const base::Data& data) {
    auto part = create();
    part->initWithData(data);
    return part;
}

std::uint64_t ZTMimePart::contentLengthFromString(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::string_view(" \t\r\n\v\f").find(text[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Digits are added until the next one would pass 64 bits. With 1844674407370955161 read so
    // far, a 5 still fits and gives exactly the maximum, but a 6 sets saturated. The loop then
    // runs on without changing value, and the maximum is returned whatever the sign. Unsigned
    // negation wraps, so "-5" becomes 18446744073709551611.
    std::uint64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) saturated = true;
        if (!saturated) value = value * 10 + digit;
    }
    if (saturated) return std::numeric_limits<std::uint64_t>::max();
    return negative ? (0 - value) : value;
}

namespace {

// The platform's trimming; for ASCII (every parameter the server sends) its white space and line breaks are
// HT, LF, VT, FF, CR and the space, and they are dropped here without decoding the text.
std::string trimmedParameter(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
    // Beyond ASCII a blank can take several bytes, such as NBSP, which is C2 A0 in UTF-8, so
    // testing single bytes would not find it.
    if (!ascii) return trimWhitespace(text);
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

void ZTMimePart::addContentParameters(std::string_view value, Parameters& parameters) {
    std::size_t start = 0;
    // The bound is <= because a trailing ";" leaves start equal to the size, where substr still
    // gives a valid empty chunk. For "a=1; b=2;" the chunks are "a=1", " b=2" and "", which store
    // a and b; the last has no "=" and is skipped.
    while (start <= value.size()) {
        auto semicolon = value.find(';', start);
        auto chunk = value.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
        auto equals = chunk.find('=');
        if (equals != std::string_view::npos && chunk.find('=', equals + 1) == std::string_view::npos) {
            // The platform's white space and line breaks, not only ASCII: a Latin 1 header block brings NBSP and NEL.
            parameters.insert_or_assign(trimmedParameter(chunk.substr(0, equals)),
                                        trimmedParameter(chunk.substr(equals + 1)));
        }
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
}

void ZTMimePart::initWithHeaders(const Headers& headers) {
    // The map's sorted order does not matter, since each recognised name sets fields of its own.
    for (const auto& [name, value] : headers) applyHeader(name, value);
}

// Names are compared exactly, including case.
void ZTMimePart::applyHeader(std::string_view name, std::string_view value) {
    if (name == "Content-Type") {
        _contentType = std::string(value);
    } else if (name == "Content-Length") {
        _contentLength = contentLengthFromString(value);
    } else if (name == "Content-Description") {
        _contentDescription = std::string(value);
    } else if (name == "Content-Parameters") {
        // Read when first asked for; a later line replaces the earlier one.
        _contentParameters.emplace();
        // The empty map made above marks the header as present, and contentParameters() parses
        // this text only if that map exists. The value is copied because the view may not outlive
        // the call.
        _contentParametersText.assign(value);
    }
}

ZTMimePart::Range ZTMimePart::findHeader(const base::Data& data) {
    if (data.length() < 5) return {NotFound, NotFound};
    static constexpr std::string_view kHeaderEnd{"\r\n\r\n", 4};
    auto view = data.view();
    auto* hit = static_cast<const char*>(memmem(view.data(), view.size(), kHeaderEnd.data(), kHeaderEnd.size()));
    if (!hit) return {NotFound, NotFound};
    // The length includes the four bytes of the empty line, so it is also the offset of the body.
    // For "A: b" CR LF CR LF the match is at 4 and the body starts at 8.
    return {0, static_cast<std::int64_t>(hit - view.data()) + 4};
}

bool ZTMimePart::_startsWithString(std::string_view text, std::string_view startsWith) {
    return text.starts_with(startsWith);
}

void ZTMimePart::initWithData(const base::Data& data) {
    // The pairs go straight into the map below, so the deferred parse is marked as done. The map
    // is created before the header is looked for, so a part built from data has an empty map, not
    // nullopt, even when no header is found.
    std::call_once(_contentParametersRead, [] {});
    _contentParameters = Parameters{};
    auto range = findHeader(data);
    if (range.location == NotFound) {
        reportInternalError("initWithData:", __FILE__, __LINE__, "Internal Error", "Unable to find Mime header!");
        return;
    }
    // Latin 1 maps every byte, so decoding the header block cannot fail here.
    std::string header = latin1ToUtf8(data.view().substr(0, static_cast<std::size_t>(range.length)));

    std::string_view rest(header);
    while (!rest.empty()) {
        auto end = rest.find(kCrLf);
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        // The block ends with CR LF CR LF, so the loop stops at this empty line. The numbers
        // passed to substr below are the lengths of the prefixes, including the colon and space.
        if (line.empty()) break;
        if (_startsWithString(line, "Content-Type: ")) {
            _contentType = std::string(line.substr(14));
        } else if (_startsWithString(line, "Content-Length: ")) {
            _contentLength = contentLengthFromString(line.substr(16));
        } else if (_startsWithString(line, "Content-Description: ")) {
            _contentDescription = std::string(line.substr(21));
        } else if (_startsWithString(line, "Content-Parameters: ")) {
            addContentParameters(line.substr(20), *_contentParameters);
        }
    }
    _data = data.subdata(static_cast<std::size_t>(range.length), data.length() - static_cast<std::size_t>(range.length));

    // An "Errors" part has to declare two bytes more than its body holds: 10 bytes of body match a
    // Content-Length of 12. A mismatch is only reported, and the part keeps its data.
    std::uint64_t expected = _data.length();
    if (_contentDescription && *_contentDescription == "Errors") expected += 2;
    if (_contentLength != expected) {
        char message[96];
        std::snprintf(message, sizeof message, "contentLength(%d) != data length(%d)", static_cast<int>(_contentLength),
                      static_cast<int>(expected));
        reportInternalError("initWithData:", __FILE__, __LINE__, "Internal Error", message);
    }
}

std::string ZTMimePart::description() const {
    return "<ZTMimePart: " + _contentType.value_or("(null)") + " " + _contentDescription.value_or("(null)") + " " +
           std::to_string(_data.length()) + " bytes>";
}

void ZTMimePart::dump() const {
    // Leaving early avoids building the strings, and also avoids triggering the deferred parse of
    // the parameters just for a log that is off.
    if (!ZTLog::isFlagEnabled(ZTLogFlagVerbose)) return;
    std::string parameters = "(null)";
    if (contentParameters()) {
        parameters = "{";
        for (const auto& [k, v] : *contentParameters()) parameters += " " + k + " = " + v + ";";
        parameters += " }";
    }
    ZTLogVerbose("{}", "Dumping Mime Part:");
    ZTLogVerbose("{}", "   Content-Type:        " + _contentType.value_or("(null)"));
    ZTLogVerbose("{}", "   Content-Length:      " + std::to_string(static_cast<int>(_contentLength)));
    ZTLogVerbose("{}", "   Content-Description: " + _contentDescription.value_or("(null)"));
    ZTLogVerbose("{}", "   Content-Parameters:  " + parameters);
    ZTLogVerbose("{}", "   Data:                " + _data.toString());
}

}  // namespace zentile
