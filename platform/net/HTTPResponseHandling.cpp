/*
 * Judges an answer in a fixed order, first its status, then its content type for JSON, then its
 * decoding; the first failure sets result.error and ends the work. acceptAdmits() does the content
 * type check by ranking the ranges of the "Accept" value with specificity() and quality(). The one
 * piece of shared state is the installed picture decoder, an atomic pointer that may be set on one
 * thread while others read it.
 */
#include "platform/net/HTTPResponseHandling.h"

#include <atomic>
#include <cstdlib>

#include "platform/net/HTTPHeaders.h"
#include "platform/base/TextValues.h"

namespace net {

namespace {

// Constant initialization sets the null before any dynamic initializer runs, so a decoder
// installed early in start-up is not overwritten by it.
constinit std::atomic<HTTPImageDecoder> imageDecoder{nullptr};

const char* describe(HTTPClientErrorCode code) {
    switch (code) {
        case HTTPClientErrorUnacceptableStatusCode: return "The server answered with an error status.";
        case HTTPClientErrorUnacceptableContentType: return "The server answered with an unexpected content type.";
        case HTTPClientErrorCannotDecodeContent: return "The server's answer could not be decoded.";
    }
    // Reached only by a value outside the enumerators, which the enum's fixed underlying type can
    // hold.
    return "The server's answer was not accepted.";
}

// The q parameter of a media range; 1 when absent or unreadable.
double quality(std::string_view parameters) {
    // Each pass takes one parameter off the front, so those before q are skipped: "level=1; q=0.5"
    // gives 0.5.
    while (!parameters.empty()) {
        auto semicolon = parameters.find(';');
        auto parameter = trimOptionalWhitespace(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view{} : parameters.substr(semicolon + 1);
        if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
            // strtod needs a terminated string, which a view does not promise, hence the copy.
            // When it reads no number, end stays at the start and the quality is 1.
            std::string text(parameter.substr(2));
            char* end = nullptr;
            double q = std::strtod(text.c_str(), &end);
            return end == text.c_str() ? 1.0 : q;
        }
    }
    return 1.0;
}

// How specifically a media range names the type: 3 exactly, 2 by its top-level type, 1 as "*/*", 0 not at all.
int specificity(std::string_view range, std::string_view type) {
    // Compares bytes, so both sides must come trimmed, in lower case and without parameters, as
    // acceptAdmits() prepares them.
    if (range == type) return 3;
    if (range == "*/*") return 1;
    if (range.size() >= 2 && range.substr(range.size() - 2) == "/*") {
        auto slash = type.find('/');
        if (slash != std::string_view::npos && type.substr(0, slash + 1) == range.substr(0, range.size() - 1)) return 2;
    }
    return 0;
}

}  // namespace

bool acceptAdmits(const std::optional<std::string>& accept, std::string_view mediaType) {
    if (!accept) return true;
    const std::string type = base::asciiLowercased(trimOptionalWhitespace(mediaType.substr(0, mediaType.find(';'))));
    // The most specific range that names the type decides, so "*/*, application/json;q=0" refuses JSON.
    int best = 0;
    double bestQuality = 0;
    std::string_view rest = *accept;
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        auto semicolon = item.find(';');
        const std::string range = base::asciiLowercased(trimOptionalWhitespace(item.substr(0, semicolon)));
        const int match = specificity(range, type);
        // Only a strictly better match replaces the earlier one, so of two equally specific ranges
        // the first listed decides.
        if (match > best) {
            best = match;
            bestQuality = semicolon == std::string_view::npos ? 1.0 : quality(item.substr(semicolon + 1));
        }
    }
    return best > 0 && bestQuality > 0;
}

void setHTTPImageDecoder(HTTPImageDecoder decoder) {
    imageDecoder.store(decoder);
}

base::Error httpClientError(HTTPClientErrorCode code, long statusCode) {
    base::Error error;
    error.domain = HTTPClientErrorDomain;
    error.code = code;
    error.localizedDescription = describe(code);
    error.userInfo.set(base::NSLocalizedDescriptionKey, error.localizedDescription);
    error.userInfo.set(kHTTPStatusCodeKey, static_cast<long long>(statusCode));
    return error;
}

void applyResponseHandling(HTTPResult& result, HTTPResponseHandling handling, const std::optional<std::string>& accept) {
    // An error already set is kept, and without an answer there is nothing to check.
    if (handling == HTTPResponseHandling::Raw || result.error || !result.response) return;
    const long status = result.response->statusCode();
    if (status < 200 || status > 299) {
        result.error = httpClientError(HTTPClientErrorUnacceptableStatusCode, status);
        return;
    }
    // Declared at function level because body may refer to it until the end; a missing body is
    // then handled like an empty one.
    const base::Data empty;
    const base::Data& body = result.body ? *result.body : empty;
    if (handling == HTTPResponseHandling::JSON) {
        // An answer that names a type must pass "Accept" even when its body is empty; one without
        // a type is refused only if it has bytes.
        const auto type = result.response->MIMEType();
        // An empty answer without a type is let through; it decodes to nothing.
        if (type ? !acceptAdmits(accept, *type) : !body.empty()) {
            result.error = httpClientError(HTTPClientErrorUnacceptableContentType, status);
            return;
        }
        if (body.empty()) return;
        // The final false makes the parser return a discarded value for malformed text where it
        // would otherwise throw.
        auto json = nlohmann::ordered_json::parse(body.view(), nullptr, false);
        if (json.is_discarded()) {
            result.error = httpClientError(HTTPClientErrorCannotDecodeContent, status);
            return;
        }
        result.json = std::move(json);
        return;
    }
    if (handling == HTTPResponseHandling::Image) {
        // Loaded once, so the null test and the call use the same pointer even if another thread
        // installs a decoder in between.
        const HTTPImageDecoder decode = imageDecoder.load();
        result.image = decode ? decode(body) : nullptr;
        if (!result.image) result.error = httpClientError(HTTPClientErrorCannotDecodeContent, status);
    }
}

}  // namespace net
