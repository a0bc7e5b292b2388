// A video call on loopback through the real kit, 640 x 480 at 30 pictures a second both ways: this process is one
// member (the kit in process, as the application runs it), a member program the other. Reported: the time from
// connect to the first remote picture shown (goal < 1 s), the delay from a picture's capture on the other side to
// its arrival on the main thread here, median and 95th percentile (goal: median < 150 ms), and the CPU of each
// side during the call in cores (goal < 1). Both sides send the kit's test pattern and tone, whose pictures carry
// their capture time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "CallMembers.h"
#include "platform/base/RunLoop.h"
#include "platform/kits/VideoKitEngine.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoPublisher.h"
#include "platform/kits/VideoSession.h"
#include "platform/kits/VideoSubscriber.h"

namespace {

constexpr double kCallSeconds = 10;
constexpr double kBound = 60;

double cpuSecondsOfSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double cpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Receiver : public kits::VideoSessionDelegate, public std::enable_shared_from_this<Receiver> {
public:
    void sessionDidConnect(const std::shared_ptr<kits::VideoSession>& session) override {
        publisher = kits::VideoPublisher::create({}, "bench");
        session->publish(publisher);
    }
    void streamCreated(const std::shared_ptr<kits::VideoSession>& session,
                       const std::shared_ptr<kits::VideoStream>& stream) override {
        if (subscriber) return;
        subscriber = kits::VideoSubscriber::create(stream, {});
        session->subscribe(subscriber);
    }
    void sessionDidFailWithError(const std::shared_ptr<kits::VideoSession>&, const base::Error&) override {
        failed = true;
    }
    std::shared_ptr<kits::VideoPublisher> publisher;
    std::shared_ptr<kits::VideoSubscriber> subscriber;
    bool failed = false;
};

void BM_VideoCallOnLoopback(benchmark::State& state) {
    ::setenv("ZT_VIDEO_TEST_SOURCES", "1", 1);
    ::setenv("ZT_VIDEO_SOUND", "0", 1);
    refserver::ReferenceServerProcess server({ZT_REFERENCE_SERVER_BINARY, {}, "demo", "demo"});
    const auto call = calltest::newCall(server.port());
    for (auto _ : state) {
        calltest::Member other(ZT_VIDEO_CALL_MEMBER_BINARY, call, {6, 1000});
        if (!other.waitForLine("connected", kBound)) {
            state.SkipWithError("the other member did not connect");
            return;
        }
        // Its stream is there before this side connects: the time counts connecting, subscribing and the media.
        other.waitForLine("stream", 2);
        auto receiver = std::make_shared<Receiver>();
        auto session = kits::VideoSession::create(call.apiKey, call.sessionId, receiver);
        const auto connectAt = std::chrono::steady_clock::now();
        session->connectWithToken(call.token);
        auto& main = base::RunLoop::main();
        if (!main.runUntil([&] { return receiver->failed || (receiver->subscriber && receiver->subscriber->view()->framesShown() > 0); },
                           kBound) ||
            receiver->failed) {
            state.SkipWithError("no remote picture");
            return;
        }
        const double firstPicture = std::chrono::duration<double>(std::chrono::steady_clock::now() - connectAt).count();
        other.waitForLine("subscribed", kBound);

        const auto view = receiver->subscriber->view();
        std::vector<double> delays;
        std::uint64_t seen = view->framesShown();
        const double cpuSelf = cpuSecondsOfSelf(), cpuOther = cpuSecondsOf(other.pid());
        const auto from = std::chrono::steady_clock::now();
        const std::uint64_t framesBefore = seen;
        main.runUntil(
            [&] {
                if (view->framesShown() != seen) {
                    seen = view->framesShown();
                    if (view->lastDelayMicros() >= 0) delays.push_back(view->lastDelayMicros() / 1000.0);
                }
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count() >= kCallSeconds;
            },
            kCallSeconds + 5);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        const double selfCores = (cpuSecondsOfSelf() - cpuSelf) / elapsed;
        const double otherCores = (cpuSecondsOf(other.pid()) - cpuOther) / elapsed;
        std::sort(delays.begin(), delays.end());
        const double median = delays.empty() ? -1 : delays[delays.size() / 2];
        const double p95 = delays.empty() ? -1 : delays[std::min(delays.size() - 1, delays.size() * 95 / 100)];
        state.counters["first_picture_ms"] = firstPicture * 1000;
        state.counters["delay_median_ms"] = median;
        state.counters["delay_p95_ms"] = p95;
        state.counters["pictures_per_s"] = static_cast<double>(seen - framesBefore) / elapsed;
        state.counters["cpu_cores_this_side"] = selfCores;
        state.counters["cpu_cores_other_side"] = otherCores;
        std::printf("call on loopback, 640 x 480 at 30/s both ways: first remote picture %.0f ms after connect "
                    "(goal < 1000), delay median %.1f ms, p95 %.1f ms (goal: median < 150), %.1f pictures/s shown, "
                    "CPU %.2f cores here and %.2f on the other side (goal < 1 each)\n",
                    firstPicture * 1000, median, p95, static_cast<double>(seen - framesBefore) / elapsed, selfCores,
                    otherCores);
        session->disconnect();
        main.runUntil([] { return false; }, 0.3);
    }
}
BENCHMARK(BM_VideoCallOnLoopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
