// A 60-frame cine of 512 x 512 JPEG frames, every frame fetched, played on a display link stepped by hand: the
// per-frame cost of showing a buffered frame (the step, the decode and the layer update), beside a raw
// tjDecompress2 of the same frames into a buffer it reuses. At 60 frames a second a frame may take 16.7 ms.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <memory>
#include <string>
#include <vector>

#include "CineBenchSupport.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Layer.h"

using namespace zentile;

namespace {

using namespace cinebench;

// A controller whose catalogue lists the 60 frames and which holds every one of them, as after buffering.
struct BufferedCine {
    std::shared_ptr<ZTFramework> framework = ZTFramework::create();
    std::shared_ptr<ZTCineView> view = ZTCineView::create({0, 0, kSide, kSide});
    std::shared_ptr<ZTCinematicController> controller = ZTCinematicController::create(view, framework);

    BufferedCine() { bufferEveryFrame(*framework, *controller); }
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
