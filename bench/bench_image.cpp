// Decode-to-layer of a 1024 x 1024 JPEG part through the image renderer, beside a raw tjDecompress2 of the same
// bytes into a buffer it reuses; and a 16-tile batch of the same picture through the tile renderer, beside the
// whole picture as one JPEG part.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Renderers/ZTTileRenderer.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"
#include "PairedTiming.h"

using namespace zentile;

namespace {

constexpr int kSide = 1024;
constexpr int kTileSide = 256;
constexpr int kQuality = 85;

// Something like a rendered slice: smooth anatomy-like shapes with fine noise, so the scan is not trivial.
std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            double dx = (x - 512) / 400.0, dy = (y - 512) / 460.0;
            double body = dx * dx + dy * dy < 1 ? 140 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) : 10;
            int v = static_cast<int>(body) + static_cast<int>(noise >> 28);
            std::uint8_t g = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
            p[0] = g;
            p[1] = g;
            p[2] = static_cast<std::uint8_t>(g * 0.9);
        }
    return rgb;
}

base::Data compress(const std::uint8_t* rgb, int width, int height, int pitch) {
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb, width, pitch, height, TJPF_RGB, &out, &size, TJSAMP_420, kQuality, 0);
    base::Data data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

const base::Data& wholeJpeg() {
    static const base::Data data = [] {
        auto rgb = picture();
        return compress(rgb.data(), kSide, kSide, kSide * 3);
    }();
    return data;
}

void putU32(base::Data& out, std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    out.append(b, 4);
}

// The server's form: one shared Motion-JPEG header (tables and frame header, APP0 marked AVI1, no Huffman
// tables), then per tile its place and its scan.
const base::Data& tileBatch() {
    static const base::Data data = [] {
        auto rgb = picture();
        base::Data header;
        std::vector<std::pair<std::pair<int, int>, base::Data>> scans;
        for (int ty = 0; ty < kSide; ty += kTileSide)
            for (int tx = 0; tx < kSide; tx += kTileSide) {
                base::Data jpeg = compress(&rgb[(static_cast<std::size_t>(ty) * kSide + tx) * 3], kTileSide, kTileSide,
                                           kSide * 3);
                const std::uint8_t* p = jpeg.bytes();
                std::size_t at = 2;
                std::vector<std::uint8_t> head(p, p + 2);
                while (p[at + 1] != 0xDA) {
                    std::size_t length = 2 + (static_cast<std::size_t>(p[at + 2]) << 8 | p[at + 3]);
                    if (p[at + 1] != 0xC4) head.insert(head.end(), p + at, p + at + length);
                    at += length;
                }
                head[6] = 'A';
                head[7] = 'V';
                head[8] = 'I';
                head[9] = '1';
                header = base::Data(std::move(head));
                scans.push_back({{tx, ty}, jpeg.subdata(at, jpeg.length() - at)});
            }
        base::Data out;
        for (std::uint32_t v : {std::uint32_t(kSide), std::uint32_t(kSide), std::uint32_t(kSide), std::uint32_t(kSide),
                                static_cast<std::uint32_t>(scans.size()), static_cast<std::uint32_t>(header.length())})
            putU32(out, v);
        out.append(header);
        for (const auto& [corner, scan] : scans) {
            for (std::uint32_t v : {std::uint32_t(corner.first), std::uint32_t(corner.second), std::uint32_t(kTileSide),
                                    std::uint32_t(kTileSide), static_cast<std::uint32_t>(scan.length())})
                putU32(out, v);
            out.append(scan);
        }
        return out;
    }();
    return data;
}

void BM_RawTjDecompress2(benchmark::State& state) {
    const base::Data& jpeg = wholeJpeg();
    tjhandle h = tjInitDecompress();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide) * kSide * 4);
    for (auto _ : state) {
        int rc = tjDecompress2(h, jpeg.bytes(), jpeg.length(), out.data(), kSide, kSide * 4, kSide, TJPF_BGRA, 0);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(h);
    state.SetLabel(std::to_string(jpeg.length()) + " bytes");
}
BENCHMARK(BM_RawTjDecompress2)->Unit(benchmark::kMillisecond);

void BM_ImageRendererJpegPart(benchmark::State& state) {
    auto target = ui::Layer::create();
    target->setFrame({0, 0, 768, 1024});
    auto renderer = ZTImageRenderer::rendererWithView(target);
    renderer->onActivated();
    const base::Dictionary parameters{{"EncodingQuality", "85"}};
    for (auto _ : state) {
        renderer->renderBytes("image/jpeg", wholeJpeg(), parameters);
        base::RunLoop::main().runOnce();  // the main loop's pass after a part: layout of what changed
        benchmark::DoNotOptimize(renderer->imageLayer()->contents().get());
    }
}
BENCHMARK(BM_ImageRendererJpegPart)->Unit(benchmark::kMillisecond);

void BM_TileRenderer16TileBatch(benchmark::State& state) {
    auto target = ui::Layer::create();
    target->setFrame({0, 0, 768, 1024});
    auto renderer = ZTTileRenderer::rendererWithView(target);
    renderer->onActivated();
    const base::Dictionary parameters{{"EncodingQuality", "85"}};
    for (auto _ : state) {
        renderer->renderBytes("image/x-tile", tileBatch(), parameters);
        base::RunLoop::main().runOnce();
        benchmark::DoNotOptimize(renderer->tileLayerCount());
    }
    state.SetLabel(std::to_string(tileBatch().length()) + " bytes");
}
BENCHMARK(BM_TileRenderer16TileBatch)->Unit(benchmark::kMillisecond);

// A 512 x 512 slice at quality 90: the server's one-component grey form, or colour (4:2:0).
const base::Data& sliceJpeg(bool colour) {
    static const auto make = [](bool inColour) {
        constexpr int kSlice = 512;
        auto rgb = picture();  // 1024 x 1024; every other pixel of every other row
        std::vector<std::uint8_t> small(static_cast<std::size_t>(kSlice) * kSlice * 3);
        for (int y = 0; y < kSlice; ++y)
            for (int x = 0; x < kSlice; ++x)
                std::memcpy(&small[(static_cast<std::size_t>(y) * kSlice + x) * 3],
                            &rgb[(static_cast<std::size_t>(2 * y) * kSide + 2 * x) * 3], 3);
        tjhandle h = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(h, small.data(), kSlice, kSlice * 3, kSlice, TJPF_RGB, &out, &size,
                    inColour ? TJSAMP_420 : TJSAMP_GRAY, 90, 0);
        base::Data data(out, size);
        tjFree(out);
        tjDestroy(h);
        return data;
    };
    static const base::Data greySlice = make(false), colourSlice = make(true);
    return colour ? colourSlice : greySlice;
}

// Ours: a 512 x 512 part through the image renderer into its layer (decode, layer update, the main loop's pass);
// baseline: a raw tjDecompress2 of the same bytes into four-channel pixels, in a buffer it reuses. At 60 parts a
// second, ours_us * 60 / 1e6 is the share of one core the stream takes.
void BM_PairedSliceRendererOverRawDecode(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    const base::Data& jpeg = sliceJpeg(colour);
    auto target = ui::Layer::create();
    target->setFrame({0, 0, 512, 512});
    auto renderer = ZTImageRenderer::rendererWithView(target);
    renderer->onActivated();
    const base::Dictionary parameters{{"EncodingQuality", "90"}};
    tjhandle h = tjInitDecompress();
    std::vector<std::uint8_t> out(512u * 512u * 4u);
    bench::runPaired(
        state,
        [&] {
            renderer->renderBytes("image/jpeg", jpeg, parameters);
            base::RunLoop::main().runOnce();
            benchmark::DoNotOptimize(renderer->imageLayer()->contents().get());
        },
        [&] {
            int rc = tjDecompress2(h, jpeg.bytes(), jpeg.length(), out.data(), 512, 512 * 4, 512, TJPF_BGRA, 0);
            benchmark::DoNotOptimize(rc);
            benchmark::DoNotOptimize(out.data());
        });
    tjDestroy(h);
    state.counters["core_share_at_60"] = state.counters["ours_us"] * 60 / 1e6;
    state.SetLabel(std::string(colour ? "colour" : "grey") + ", " + std::to_string(jpeg.length()) + " bytes");
}
BENCHMARK(BM_PairedSliceRendererOverRawDecode)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
