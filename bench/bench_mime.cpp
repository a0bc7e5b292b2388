// The response-stream parser over a stream shaped like a busy session (200 image parts of 256 KB with headers,
// fed in the 16 KiB chunks libcurl hands over), beside a raw memchr scan of the same bytes in the same chunks, and
// beside copying the same bodies into buffers of their own (paired; the heap thresholds are fixed as PairedTiming.h
// says, else each freed quarter-megabyte body makes glibc give pages back and take them again).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "Zentile/Mime/ZTMimeParser.h"
#include "PairedTiming.h"

using namespace zentile;

namespace {

constexpr std::size_t kParts = 200;
constexpr std::size_t kPartSize = 256 * 1024;
constexpr std::size_t kChunk = 16 * 1024;
const std::string kBoundary = "--c0ffee0123456789abcdef";

const std::string& stream() {
    static const std::string s = [] {
        std::mt19937 random(42);
        std::string body(kPartSize, '\0');
        std::string out = "\r\n" + kBoundary + "\r\n";
        for (std::size_t i = 0; i < kParts; ++i) {
            // Compressed image bytes; no NUL, so the full-pass baseline below reads every byte.
            for (auto& c : body) c = static_cast<char>(1 + random() % 255);
            out += "Content-Type: image/jpeg\r\n";
            out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            out += "Content-Description: view-" + std::to_string(i % 4) + "\r\n";
            out += "Content-Parameters: TtfsState=Started;width=1024;height=768;quality=90\r\n\r\n";
            out += body;
            out += "\r\n" + kBoundary + (i % 10 == 9 || i + 1 == kParts ? "--\r\n" : "\r\n");
            if (i % 10 == 9 && i + 1 != kParts) out += "\r\n" + kBoundary + "\r\n";
        }
        return out;
    }();
    return s;
}

void BM_MimeParser(benchmark::State& state) {
    const std::string& s = stream();
    std::size_t parts = 0;
    for (auto _ : state) {
        auto parser = ZTMimeParser::newParser();
        std::optional<base::Error> error;
        for (std::size_t at = 0; at < s.size(); at += kChunk) {
            auto mime = parser->appendData(s.data() + at, std::min(kChunk, s.size() - at), error);
            parts += mime->parts().size();
            if (error) state.SkipWithError("parser error");
        }
    }
    if (parts != kParts * static_cast<std::size_t>(state.iterations())) state.SkipWithError("parts lost");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

// What any line reader must at least do: look at every byte for the next CR.
void BM_MemchrScanBaseline(benchmark::State& state) {
    const std::string& s = stream();
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t at = 0; at < s.size(); at += kChunk) {
            const char* p = s.data() + at;
            const char* end = p + std::min(kChunk, s.size() - at);
            while (p < end) {
                const void* hit = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
                if (!hit) break;
                ++found;
                p = static_cast<const char*>(hit) + 1;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

// The fastest possible look at every byte: one memchr pass over each chunk for a byte that never occurs.
void BM_MemchrFullPassBaseline(benchmark::State& state) {
    const std::string& s = stream();
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t at = 0; at < s.size(); at += kChunk)
            found += std::memchr(s.data() + at, '\0', std::min(kChunk, s.size() - at)) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

// Where each body lies in the stream.
const std::vector<std::pair<std::size_t, std::size_t>>& bodySpans() {
    static const auto spans = [] {
        std::vector<std::pair<std::size_t, std::size_t>> out;
        const std::string& s = stream();
        const std::string marker = "quality=90\r\n\r\n";
        for (std::size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at + kPartSize)) {
            at += marker.size();
            out.emplace_back(at, kPartSize);
        }
        return out;
    }();
    return spans;
}

// What a parser must at least do with the bodies: copy each into a buffer of its own, as the pieces arrive in
// the transport's chunks. Each body is held until the next one is complete, as a reader of the parser's batches
// holds the part it was handed while the next chunk is parsed (a body freed at once would let the next one reuse
// the same, still cached, memory, which no consumer of the parts does).
void copyBodiesIntoOwnedBuffers() {
    const std::string& s = stream();
    std::size_t kept = 0;
    std::vector<std::uint8_t> previous;
    for (const auto& [from, length] : bodySpans()) {
        std::vector<std::uint8_t> body;
        body.reserve(length);
        for (std::size_t at = from; at < from + length;) {
            const std::size_t chunkEnd = (at / kChunk + 1) * kChunk;
            const std::size_t take = std::min(chunkEnd, from + length) - at;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data()) + at;
            body.insert(body.end(), bytes, bytes + take);
            at += take;
        }
        kept += body.size();
        benchmark::DoNotOptimize(body.data());
        previous = std::move(body);
    }
    benchmark::DoNotOptimize(kept);
}

// Ours: the parser over the stream; baseline: copying the same bodies into owned buffers. The parser's share of
// the baseline's speed ("share") is 1 / ratio; the goal is at least 0.95 ("goal_share").
void BM_PairedMimeParserOverBodyCopy(benchmark::State& state) {
    if (bodySpans().size() != kParts) state.SkipWithError("bodies not found");
    const std::string& s = stream();
    bench::runPaired(
        state,
        [&] {
            auto parser = ZTMimeParser::newParser();
            std::optional<base::Error> error;
            std::size_t parts = 0;
            for (std::size_t at = 0; at < s.size(); at += kChunk)
                parts += parser->appendData(s.data() + at, std::min(kChunk, s.size() - at), error)->parts().size();
            if (error || parts != kParts) state.SkipWithError("parser error");
        },
        copyBodiesIntoOwnedBuffers);
    // The parser's share of the copy's speed, and what it is held to.
    const double ratio = state.counters["ratio"];
    state.counters["share"] = ratio > 0 ? 1 / ratio : 0;
    state.counters["goal_share"] = 0.95;
}

}  // namespace

BENCHMARK(BM_PairedMimeParserOverBodyCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MimeParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScanBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrFullPassBaseline)->Unit(benchmark::kMillisecond);
