// End to end, four cells at once: the reference server (a child process) pushes pictures of 512 x 512 at 30 a
// second into each of the four views of a "2x2" layout of one connected client (each view's stream its own
// slices, stepped as during a drag), over real HTTP on loopback; beside it, the same client with one view streaming
// alone at the same rate, the baseline. Each round streams the single view, then the four, then the single view
// again, so that both see the same load of a shared machine. Reported:
//   cpu_us_per_picture_1x1, _2x2  the client process's CPU time (every thread) over a stream, per picture shown;
//   raw_decode_us                 a raw tjDecompress2 of the same pictures into four-channel pixels (CPU time);
//   ratio                         2x2 per picture over 1x1 per picture (the figure; goal <= 1.05);
//   ratio_raw                     2x2 per picture over the raw decode;
//   late_2x2                      pictures of the 2x2 shown more than one frame period (1/30 s) after the
//                                 server queued them, beside latency_p99_us and latency_max_us of the 2x2.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "Zentile/Framework/ZTFramework.h"
#include "PairedTiming.h"
#include "PictureStreamSupport.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Zentile/Views/ZTView.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Window.h"

using namespace zentile;

namespace {

using bench::kDistinct;
using bench::kSide;
using bench::pictureJpeg;
using bench::processCpuSeconds;
using bench::StreamView;

constexpr int kCells = 4;
constexpr int kRate = 30;
constexpr int kPicturesPerView = 300;
const std::array<std::string, kCells> kViewNames = {"Cell0", "Cell1", "Cell2", "Cell3"};

// One server and one connected client whose window holds the four views of a 2x2 layout.
struct GridSession : bench::ConnectedClient {
    std::shared_ptr<ui::Window> window;
    std::vector<std::shared_ptr<StreamView>> views;
    GridSession() {
        if (!error.empty()) return;
        window = ui::Window::create({0, 0, 2 * kSide, 2 * kSide});
        window->setHidden(false);
        for (int cell = 0; cell < kCells; ++cell) {
            const ui::Rect frame{static_cast<double>((cell % 2) * kSide), static_cast<double>((cell / 2) * kSide),
                                 kSide, kSide};
            auto view = StreamView::create(framework, frame);
            window->addSubview(view);
            view->setViewName(kViewNames[static_cast<std::size_t>(cell)]);
            views.push_back(view);
        }
        if (!base::RunLoop::main().runUntil(
                [this] {
                    for (const auto& view : views)
                        if (view->shown == 0) return false;
                    return true;
                },
                60))
            error = "no first picture in every view";
    }
};

GridSession& gridSession() {
    static GridSession* s = new GridSession;  // lives to the end: the server child stops when our end of its stdin closes
    return *s;
}

struct StreamOutcome {
    bool whole = false;
    double cpuPerPicture = 0;
    std::vector<double> latencies;
};

// Streams `kPicturesPerView` pictures into the first `cells` views at once, each view its own slices.
StreamOutcome streamInto(GridSession& s, int cells, const std::vector<std::string>& bodies) {
    base::RunLoop::main().runFor(0.2);  // what an earlier stream left behind
    std::vector<std::size_t> before;
    for (const auto& view : s.views) {
        view->latencies.clear();
        before.push_back(view->shown);
    }
    std::atomic<int> streamed{0};
    const double cpuStart = processCpuSeconds();
    std::vector<std::thread> pushers;
    for (int cell = 0; cell < cells; ++cell) {
        pushers.emplace_back([&, cell] {
            httplib::Client control("127.0.0.1", s.server->port());
            control.set_read_timeout(std::chrono::seconds(120));
            auto result = control.Post(("/_control/stream?description=" + kViewNames[static_cast<std::size_t>(cell)] +
                                        "&count=" + std::to_string(kPicturesPerView) + "&rate=" +
                                        std::to_string(kRate) + "&parameters=EncodingQuality%3D90")
                                           .c_str(),
                                       bodies[static_cast<std::size_t>(cell)], "application/octet-stream");
            if (result && result->status == 200) ++streamed;
        });
    }
    const bool all = base::RunLoop::main().runUntil(
        [&] {
            for (int cell = 0; cell < cells; ++cell) {
                const auto index = static_cast<std::size_t>(cell);
                if (s.views[index]->shown - before[index] < static_cast<std::size_t>(kPicturesPerView)) return false;
            }
            return true;
        },
        60);
    const double cpu = processCpuSeconds() - cpuStart;
    for (auto& pusher : pushers) pusher.join();
    StreamOutcome outcome;
    outcome.whole = all && streamed == cells;
    outcome.cpuPerPicture = cpu / (kPicturesPerView * cells);
    for (int cell = 0; cell < cells; ++cell) {
        const auto& latencies = s.views[static_cast<std::size_t>(cell)]->latencies;
        outcome.latencies.insert(outcome.latencies.end(), latencies.begin(), latencies.end());
    }
    return outcome;
}

void BM_PictureStreamGrid(benchmark::State& state) {
    GridSession& s = gridSession();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    // Each view its own run of slices: a drag steps through a different part of each series.
    std::vector<base::Data> pictures;
    std::vector<std::string> bodies(kCells);
    for (int cell = 0; cell < kCells; ++cell)
        for (int i = 0; i < kDistinct; ++i) {
            pictures.push_back(pictureJpeg(cell * kDistinct + i, true));
            const auto length = static_cast<std::uint32_t>(pictures.back().length());
            const char prefix[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                                    static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
            auto& body = bodies[static_cast<std::size_t>(cell)];
            body.append(prefix, 4);
            body.append(pictures.back().view());
        }

    tjhandle h = tjInitDecompress();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide) * kSide * 4);
    const double decodeStart = bench::threadCpuSeconds();
    for (const auto& picture : pictures)
        tjDecompress2(h, picture.bytes(), picture.length(), out.data(), kSide, kSide * 4, kSide, TJPF_BGRA, 0);
    const double rawDecode = (bench::threadCpuSeconds() - decodeStart) / static_cast<double>(pictures.size());
    tjDestroy(h);

    std::vector<double> single, grid, ratios, latencies;
    for (auto _ : state) {
        const StreamOutcome first = streamInto(s, 1, bodies);
        const StreamOutcome four = streamInto(s, kCells, bodies);
        const StreamOutcome last = streamInto(s, 1, bodies);
        if (!first.whole || !four.whole || !last.whole) {
            state.SkipWithError("a stream did not arrive whole");
            return;
        }
        const double alone = (first.cpuPerPicture + last.cpuPerPicture) / 2;
        single.push_back(alone);
        grid.push_back(four.cpuPerPicture);
        ratios.push_back(four.cpuPerPicture / alone);
        latencies.insert(latencies.end(), four.latencies.begin(), four.latencies.end());
        state.SetIterationTime(four.cpuPerPicture * kPicturesPerView * kCells);
    }
    const double period = 1e6 / kRate;
    state.counters["cpu_us_per_picture_1x1"] = bench::median(single) * 1e6;
    state.counters["cpu_us_per_picture_2x2"] = bench::median(grid) * 1e6;
    state.counters["raw_decode_us"] = rawDecode * 1e6;
    state.counters["ratio"] = bench::median(ratios);
    state.counters["ratio_raw"] = bench::median(grid) / rawDecode;
    state.counters["latency_median_us"] = bench::median(latencies);
    state.counters["latency_p99_us"] = bench::percentile(latencies, 0.99);
    state.counters["latency_max_us"] = bench::percentile(latencies, 1.0);
    state.counters["late_2x2"] = static_cast<double>(
        std::count_if(latencies.begin(), latencies.end(), [&](double l) { return l > period; }));
    state.SetLabel("colour q90, 30 a second per view");
}
BENCHMARK(BM_PictureStreamGrid)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
