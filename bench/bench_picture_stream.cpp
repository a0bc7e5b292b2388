// End to end: the reference server (a child process) pushes 600 pictures of 512 x 512 at 60 a second into one
// 512 x 512 view of a connected client, over real HTTP on loopback. Reported per stream:
//   cpu_us_per_picture  the client process's CPU time (user and system, every thread: transport, parser, main
//                       loop) over the stream, per picture shown;
//   raw_decode_us       a raw tjDecompress2 of the same pictures into four-channel pixels, per picture (CPU time);
//   ratio               the two divided: what receiving and showing costs beside decoding alone; goal: the ratio
//                       it is held to (1.1);
//   switches_per_picture  the client's context switches (voluntary and preempted, every thread) per picture;
//   core_share          cpu_us_per_picture * 60 / 1e6, the share of one core the stream takes;
//   latency_*_us        from the server queuing a part (its "SentAt" parameter, the monotonic clock shared by both
//                       processes) to the view's update event, which follows the layer's new contents at once:
//                       median and 90th percentile.
// Arg 0: the server's own form of pictures (one-component grey JPEG, quality 90); arg 1: colour JPEG, quality 90.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>
#include <turbojpeg.h>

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

constexpr int kPictures = 600;
constexpr int kRate = 60;
const std::string kViewName = "Axial";
using bench::kDistinct;
using bench::kSide;
using bench::monotonicNanoseconds;
using bench::pictureJpeg;
using bench::processCpuSeconds;
using bench::StreamView;

// One server and one connected client with its view, for every run of the benchmark.
struct Session : bench::ConnectedClient {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<StreamView> view;
    Session() {
        if (!error.empty()) return;
        window = ui::Window::create({0, 0, kSide, kSide});
        window->setHidden(false);
        view = StreamView::create(framework, {0, 0, kSide, kSide});
        window->addSubview(view);
        view->setViewName(kViewName);
        if (!base::RunLoop::main().runUntil([this] { return view->shown > 0; }, 60)) error = "no first picture";
    }
};

Session& session() {
    static Session* s = new Session;  // lives to the end: the server child stops when our end of its stdin closes
    return *s;
}

void BM_PictureStream(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    Session& s = session();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    std::vector<base::Data> pictures;
    std::string body;
    for (int i = 0; i < kDistinct; ++i) {
        pictures.push_back(pictureJpeg(i, colour));
        const auto length = static_cast<std::uint32_t>(pictures.back().length());
        const char prefix[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                                static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
        body.append(prefix, 4);
        body.append(pictures.back().view());
    }

    // The raw decode of the same pictures, as CPU time of this thread.
    tjhandle h = tjInitDecompress();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide) * kSide * 4);
    const double decodeStart = bench::threadCpuSeconds();
    constexpr int kDecodeRounds = 4;
    for (int round = 0; round < kDecodeRounds; ++round)
        for (const auto& picture : pictures)
            tjDecompress2(h, picture.bytes(), picture.length(), out.data(), kSide, kSide * 4, kSide, TJPF_BGRA, 0);
    const double rawDecode = (bench::threadCpuSeconds() - decodeStart) / (kDecodeRounds * kDistinct);
    tjDestroy(h);

    double cpuPerPicture = 0;
    double switchesPerPicture = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        base::RunLoop::main().runFor(0.2);  // what the first picture left behind
        s.view->latencies.clear();
        const std::size_t before = s.view->shown;
        std::atomic<bool> streamed{false};
        const double cpuStart = processCpuSeconds();
        const double switchesStart = bench::processContextSwitches();
        std::thread pusher([&] {
            httplib::Client control("127.0.0.1", s.server->port());
            control.set_read_timeout(std::chrono::seconds(120));
            control.Post(("/_control/stream?description=" + kViewName + "&count=" + std::to_string(kPictures) +
                          "&rate=" + std::to_string(kRate) + "&parameters=EncodingQuality%3D90")
                             .c_str(),
                         body, "application/octet-stream");
            streamed = true;
        });
        const bool all = base::RunLoop::main().runUntil(
            [&] { return s.view->shown - before >= static_cast<std::size_t>(kPictures); }, 60);
        const double cpu = processCpuSeconds() - cpuStart;
        switchesPerPicture = (bench::processContextSwitches() - switchesStart) / kPictures;
        pusher.join();
        if (!all || !streamed) {
            state.SkipWithError("the stream did not arrive whole");
            return;
        }
        cpuPerPicture = cpu / kPictures;
        latencies = s.view->latencies;
        state.SetIterationTime(cpu);
    }
    state.counters["cpu_us_per_picture"] = cpuPerPicture * 1e6;
    state.counters["raw_decode_us"] = rawDecode * 1e6;
    state.counters["ratio"] = cpuPerPicture / rawDecode;
    state.counters["goal"] = 1.1;
    state.counters["switches_per_picture"] = switchesPerPicture;
    state.counters["core_share"] = cpuPerPicture * kRate;
    state.counters["latency_median_us"] = bench::median(latencies);
    state.counters["latency_p90_us"] = bench::percentile(latencies, 0.9);
    state.counters["latencies"] = static_cast<double>(latencies.size());
    state.SetLabel(colour ? "colour q90" : "grey q90");
}
BENCHMARK(BM_PictureStream)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
