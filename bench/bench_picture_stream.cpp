// End to end: the reference server (a child process) pushes 600 pictures of 512 x 512 at 60 a second into one
// 512 x 512 view of a connected client, over real HTTP on loopback. Reported per stream:
//   cpu_us_per_picture  the client process's CPU time (user and system, every thread: transport, parser, main
//                       loop) over the stream, per picture shown;
//   raw_decode_us       a raw tjDecompress2 of the same pictures into four-channel pixels, per picture (CPU time);
//   ratio               the two divided: what receiving and showing costs beside decoding alone;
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

#include "Diagnostics/ZTLog.h"
#include "Framework/ZTFramework.h"
#include "PairedTiming.h"
#include "ReferenceServerProcess.h"
#include "Renderers/ZTViewUpdatedEventArgs.h"
#include "Session/ZTWebClient.h"
#include "Transport/ZTBasicAuthorizationInfo.h"
#include "Views/ZTView.h"
#include "base/RunLoop.h"
#include "ui/Window.h"

namespace {

constexpr int kSide = 512;
constexpr int kPictures = 600;
constexpr int kRate = 60;
constexpr int kDistinct = 30;
const std::string kViewName = "Axial";

// A slice-like picture that moves from one to the next, so that every picture is its own JPEG.
base::Data pictureJpeg(int index, bool colour) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
    std::uint32_t noise = 777u + static_cast<std::uint32_t>(index);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            double dx = (x - 256) / (200.0 + index), dy = (y - 256) / 230.0;
            double body = dx * dx + dy * dy < 1 ? 130 + 50 * std::sin((x + 3 * index) / 19.0) * std::cos(y / 13.0) : 8;
            int v = static_cast<int>(body) + static_cast<int>(noise >> 29);
            auto g = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
            p[0] = g;
            p[1] = colour ? static_cast<std::uint8_t>(g * 0.8) : g;
            p[2] = colour ? static_cast<std::uint8_t>(255 - g / 2) : g;
        }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), kSide, 0, kSide, TJPF_RGB, &out, &size, colour ? TJSAMP_420 : TJSAMP_GRAY, 90, 0);
    base::Data data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::int64_t monotonicNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The application's kind of view: it hears of every picture shown.
class StreamView : public ZTView {
public:
    static std::shared_ptr<StreamView> create(const std::shared_ptr<ZTFramework>& framework, const ui::Rect& frame) {
        auto view = std::shared_ptr<StreamView>(new StreamView);
        view->initWithFramework(framework, frame);
        return view;
    }
    void onViewUpdated(std::shared_ptr<ZTViewUpdatedEventArgs> args) override {
        ZTView::onViewUpdated(args);
        ++shown;
        if (const base::Value* sent = args->encodingParameters().find("SentAt")) {
            if (auto text = sent->text()) {
                const auto at = std::strtoll(text->c_str(), nullptr, 10);
                latencies.push_back(static_cast<double>(monotonicNanoseconds() - at) / 1e3);
            }
        }
    }
    std::size_t shown = 0;
    std::vector<double> latencies;  // microseconds

private:
    StreamView() = default;
};

// One server and one connected client with its view, for every run of the benchmark.
struct Session {
    std::unique_ptr<refserver::ReferenceServerProcess> server;
    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTWebClient> client;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<StreamView> view;
    std::string error;

    Session() {
        ZTLog::setAsynchronousDelivery(false);
        refserver::ReferenceServerProcess::Options options;
        options.binary = ZT_REFERENCE_SERVER_BINARY;
        options.user = "bench";
        options.password = "bench-password";
        server = std::make_unique<refserver::ReferenceServerProcess>(options);
        framework = ZTFramework::create();
        client = framework->client();
        client->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(options.user, options.password));
        base::Dictionary parameters;
        parameters.set("AcceptLanguage", "en-US");
        client->connect(server->baseURL() + "/zentile/app?name=imageviewer", parameters);
        if (!base::RunLoop::main().runUntil([this] { return framework->isStateInitialized(); }, 60)) {
            error = "the client did not connect";
            return;
        }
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
    std::vector<double> latencies;
    for (auto _ : state) {
        base::RunLoop::main().runFor(0.2);  // what the first picture left behind
        s.view->latencies.clear();
        const std::size_t before = s.view->shown;
        std::atomic<bool> streamed{false};
        const double cpuStart = processCpuSeconds();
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
    state.counters["core_share"] = cpuPerPicture * kRate;
    state.counters["latency_median_us"] = bench::median(latencies);
    state.counters["latency_p90_us"] = bench::percentile(latencies, 0.9);
    state.counters["latencies"] = static_cast<double>(latencies.size());
    state.SetLabel(colour ? "colour q90" : "grey q90");
}
BENCHMARK(BM_PictureStream)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
