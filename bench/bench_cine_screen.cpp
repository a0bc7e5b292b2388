// The cine screen's share of a played frame: the same 60 buffered 512 x 512 JPEG frames as the framework's cine
// benchmark, stepped by hand, once with the bare cine controller (no delegate) and once driven by the cine screen,
// which is then the controller's delegate and moves its frame slider with every frame. The difference is what the
// screen adds to a frame's 16.7 ms at 60 frames a second.
#include <benchmark/benchmark.h>

#include <memory>

#include "CineBenchSupport.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "platform/base/Bundle.h"
#include "platform/net/URL.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Slider.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace cinebench;

template <class Shown>
void playBuffered(benchmark::State& state, ZTCinematicController& controller, ZTCineView& view, Shown&& shown) {
    if (controller.fetchedFrameCount() != static_cast<std::size_t>(kFrames)) {
        state.SkipWithError("the frames were not stored");
        return;
    }
    controller.setFrameDeltaT(1.0 / 60);  // one frame per refresh
    controller.playForward();
    for (auto _ : state) {
        ui::DisplayLink::stepDisplay();
        benchmark::DoNotOptimize(view.cineImageLayer()->contents().get());
        shown();
    }
    controller.pause();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CineFrameBareController(benchmark::State& state) {
    ui::DisplayLink::setSteppedByHand(true);
    {
        auto framework = ZTFramework::create();
        auto view = ZTCineView::create({0, 0, kSide, kSide});
        auto controller = ZTCinematicController::create(view, framework);
        bufferEveryFrame(*framework, *controller);
        playBuffered(state, *controller, *view, [] {});
    }
    ui::DisplayLink::setSteppedByHand(false);
}
BENCHMARK(BM_CineFrameBareController)->Unit(benchmark::kMillisecond);

void BM_CineFrameDrivenByTheCineScreen(benchmark::State& state) {
    base::Bundle::setMainBundlePath(ORVIX_RESOURCE_DIR);
    ui::DisplayLink::setSteppedByHand(true);
    {
        auto imaging = ImagingServiceController::create(Session::createWithURL(*net::URL::parse("http://127.0.0.1:1")));
        auto screen = OrvixCineViewController::create(imaging, nullptr,
                                                      {0, 0, kSide, kSide + OrvixCineViewController::kToolbarHeight});
        screen->loadViewIfNeeded();
        auto controller = screen->cineController();
        bufferEveryFrame(*imaging->framework(), *controller);
        auto slider = screen->sliceScrollSlider();
        playBuffered(state, *controller, *screen->cineView(), [&] { benchmark::DoNotOptimize(slider->value()); });
        if (screen->bufferLabel()->text() != "" || slider->maximumValue() != kFrames - 1)
            state.SkipWithError("the screen did not follow the cine");
    }
    ui::DisplayLink::setSteppedByHand(false);
    base::Bundle::setMainBundlePath("");
}
BENCHMARK(BM_CineFrameDrivenByTheCineScreen)->Unit(benchmark::kMillisecond);

}  // namespace
