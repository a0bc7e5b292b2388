// A 60-frame cine of 512 x 512 JPEG frames, every frame fetched, played on a display link stepped by hand: the
// per-frame cost of showing a buffered frame (the step, the decode and the layer update), beside a raw
// tjDecompress2 of the same frames into a buffer it reuses. At 60 frames a second a frame may take 16.7 ms.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Cine/ZTCineView.h"
#include "Cine/ZTCinematicController.h"
#include "Framework/ZTFramework.h"
#include "Mime/ZTMimePart.h"
#include "Session/ZTWebClient.h"
#include "State/ZTApplicationState.h"
#include "State/ZTXmlStateManager.h"
#include "Xml/ZTXmlElement.h"
#include "base/RunLoop.h"
#include "ui/DisplayLink.h"
#include "ui/Layer.h"

namespace {

constexpr int kSide = 512;
constexpr int kFrames = 60;
constexpr int kQuality = 90;

// A slice-like picture that moves a little from frame to frame, so that every frame is its own JPEG.
base::Data frameJpeg(int index) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(kSide) * kSide);
    std::uint32_t noise = 777u + static_cast<std::uint32_t>(index);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            double dx = (x - 256) / (200.0 + index), dy = (y - 256) / 230.0;
            double body = dx * dx + dy * dy < 1 ? 130 + 50 * std::sin((x + 3 * index) / 19.0) * std::cos(y / 13.0) : 8;
            int v = static_cast<int>(body) + static_cast<int>(noise >> 29);
            grey[static_cast<std::size_t>(y) * kSide + x] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, grey.data(), kSide, 0, kSide, TJPF_GRAY, &out, &size, TJSAMP_GRAY, kQuality, 0);
    base::Data data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

const std::vector<base::Data>& frames() {
    static const std::vector<base::Data> all = [] {
        std::vector<base::Data> out;
        for (int i = 0; i < kFrames; ++i) out.push_back(frameJpeg(i));
        return out;
    }();
    return all;
}

std::string frameId(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
    return text;
}

void putInt32(base::Data& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    out.append(b, 4);
}

// A controller whose catalogue lists the 60 frames and which holds every one of them, as after buffering.
struct BufferedCine {
    std::shared_ptr<ZTFramework> framework = ZTFramework::create();
    std::shared_ptr<ZTCineView> view = ZTCineView::create({0, 0, kSide, kSide});
    std::shared_ptr<ZTCinematicController> controller = ZTCinematicController::create(view, framework);

    BufferedCine() {
        const std::string path = controller->cinematicPath();
        auto cine = ZTXmlElement::elementWithName(path.substr(path.rfind('/') + 1));
        auto list = ZTXmlElement::elementWithName("Frames");
        for (int i = 0; i < kFrames; ++i) {
            auto frame = ZTXmlElement::elementWithName("Frame");
            frame->addChild(ZTXmlElement::elementWithName("Id", frameId(i)));
            frame->addChild(ZTXmlElement::elementWithName("MimeType", "image/jpeg"));
            list->addChild(frame);
        }
        cine->addChild(list);
        cine->addChild(ZTXmlElement::elementWithName("FrameCount", std::to_string(kFrames)));
        cine->addChild(ZTXmlElement::elementWithName("MaxFrames", std::to_string(kFrames)));
        framework->state()->stateManager()->setTree(path, cine);
        base::RunLoop::main().runUntil([this] { return controller->frameCount() == kFrames; }, 10);

        base::Data batch;
        putInt32(batch, kFrames);
        for (int i = 0; i < kFrames; ++i) {
            const std::string id = frameId(i);
            batch.append(id.data(), id.size());
            putInt32(batch, i);
            putInt32(batch, static_cast<std::int32_t>(frames()[static_cast<std::size_t>(i)].length()));
            batch.append(frames()[static_cast<std::size_t>(i)]);
        }
        auto part = ZTMimePart::create();
        part->setContentDescription(controller->cinematicId());
        part->setData(batch);
        controller->onMimePartReceived(part);
        framework->client()->clearCommands();
    }
};

void BM_CineShowBufferedFrame(benchmark::State& state) {
    ui::DisplayLink::setSteppedByHand(true);
    {
        BufferedCine cine;
        if (cine.controller->fetchedFrameCount() != static_cast<std::size_t>(kFrames)) {
            state.SkipWithError("the frames were not stored");
            return;
        }
        cine.controller->setFrameDeltaT(1.0 / 60);  // one frame per refresh
        cine.controller->playForward();
        for (auto _ : state) {
            ui::DisplayLink::stepDisplay();
            benchmark::DoNotOptimize(cine.view->cineImageLayer()->contents().get());
        }
        cine.controller->pause();
        state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    ui::DisplayLink::setSteppedByHand(false);
}
BENCHMARK(BM_CineShowBufferedFrame)->Unit(benchmark::kMillisecond);

void BM_RawTjDecompress2Frames(benchmark::State& state) {
    tjhandle h = tjInitDecompress();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide) * kSide * 4);
    std::size_t next = 0;
    for (auto _ : state) {
        const base::Data& jpeg = frames()[next];
        next = (next + 1) % frames().size();
        int rc = tjDecompress2(h, jpeg.bytes(), jpeg.length(), out.data(), kSide, kSide * 4, kSide, TJPF_BGRA, 0);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(h);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(frames()[0].length()) + " bytes a frame");
}
BENCHMARK(BM_RawTjDecompress2Frames)->Unit(benchmark::kMillisecond);

}  // namespace
