/*
 * Turns lists of headers and bodies into multipart text and passes that text through a parser
 * piece by piece, collecting the parts and errors that come out. Delivered and expected parts are
 * reduced to the same comparable record, so a test can hold the result of any chunking against one
 * list. A part is written as it stands: its Content-Length need not fit its body, which is how
 * faulty streams are made.
 */
#pragma once
// Builds multipart streams for the parser tests and feeds them in chosen chunkings.
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Zentile/Mime/ZTMimeParser.h"

namespace mimetest {

// The two leading dashes belong to the value, because tests compare it whole with what the parser
// reports as its boundary.
inline const std::string B = "--7d9a2f0c1e";

struct Part {
    std::vector<std::pair<std::string, std::string>> headers;  // written as "name: value" lines, in order
    std::string body;
};

// The CR LF after the body is framing and not counted in Content-Length: typed("A", "a") declares
// 1, yet three bytes follow the blank line.
inline std::string partText(const Part& part) {
    std::string s;
    for (const auto& [name, value] : part.headers) s += name + ": " + value + "\r\n";
    s += "\r\n" + part.body + "\r\n";
    return s;
}

// Lead-in, separator, the parts, end line.
inline std::string batch(const std::vector<Part>& parts, const std::string& boundary = B) {
    std::string s = "\r\n" + boundary + "\r\n";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        s += partText(parts[i]);
        s += boundary + (i + 1 == parts.size() ? "--\r\n" : "\r\n");
    }
    return s;
}

inline Part typed(const std::string& description, const std::string& body, const std::string& type = "text/xml") {
    return Part{{{"Content-Type", type},
                 {"Content-Length", std::to_string(body.size())},
                 {"Content-Description", description}},
                body};
}

// What a test compares of a delivered part.
struct Record {
    std::optional<std::string> type;
    std::uint64_t length = 0;
    std::optional<std::string> description;
    std::optional<zentile::ZTMimePart::Parameters> parameters;
    std::string data;
    bool operator==(const Record&) const = default;
};

inline void PrintTo(const Record& r, std::ostream* os) {
    *os << "{" << r.type.value_or("nil") << ", " << r.length << ", " << r.description.value_or("nil") << ", "
        << (r.parameters ? std::to_string(r.parameters->size()) + " params" : "nil") << ", " << r.data.size()
        << " bytes}";
}

inline Record record(const zentile::ZTMimePart& part) {
    return {part.contentType(), part.contentLength(), part.contentDescription(), part.contentParameters(),
            part.data().toString()};
}

// Goes through the real part class, so header values are read the same way on both sides. The data
// is the whole body even when Content-Length says less, so a cut body needs a record written by
// hand.
inline Record expected(const Part& part) {
    zentile::ZTMimeParser::Headers headers;
    for (const auto& [name, value] : part.headers) headers[name] = value;  // a later header replaces an earlier one
    auto p = zentile::ZTMimePart::create(headers);
    p->setData(base::Data(part.body));
    return record(*p);
}

struct Outcome {
    std::vector<Record> parts;
    std::vector<base::Error> errors;
    std::size_t calls = 0;
};

// Feeds the stream in chunks of the given sizes (the last size repeats until the stream is used up).
inline Outcome feed(zentile::ZTMimeParser& parser, const std::string& stream, const std::vector<std::size_t>& sizes) {
    Outcome outcome;
    std::size_t at = 0, i = 0;
    while (at < stream.size()) {
        // While stream is left, sizes must not be empty and its last entry must not be 0, or the
        // loop would not advance. For 11 bytes and sizes {4, 3} the chunks are 4, 3, 3 and 1.
        std::size_t n = std::min(sizes[std::min(i, sizes.size() - 1)], stream.size() - at);
        ++i;
        std::optional<base::Error> error;
        auto mime = parser.appendData(stream.data() + at, n, error);
        ++outcome.calls;
        for (const auto& part : mime->parts()) outcome.parts.push_back(record(*part));
        if (error) outcome.errors.push_back(*error);
        at += n;
    }
    return outcome;
}

struct Chunking {
    std::string name;
    std::vector<std::size_t> sizes;
};

// The sizes may add up to more than total; feed cuts the last chunk to fit. A fixed seed makes a
// failing split repeatable with the same standard library.
inline std::vector<std::size_t> randomSplits(std::size_t total, unsigned seed, std::size_t maxChunk) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> size(1, maxChunk);
    std::vector<std::size_t> sizes;
    std::size_t sum = 0;
    while (sum < total) {
        sizes.push_back(size(random));
        sum += sizes.back();
    }
    return sizes;
}

inline std::vector<Chunking> chunkings(std::size_t total) {
    std::vector<Chunking> all{{"one byte at a time", {1}},
                              {"two bytes at a time", {2}},
                              {"all at once", {total}},
                              {"16 KiB chunks", {16 * 1024}}};
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) all.push_back({"random splits " + std::to_string(seed), randomSplits(total, seed, 97)});
    all.push_back({"random large splits", randomSplits(total, 11, 20000)});
    return all;
}

}  // namespace mimetest
