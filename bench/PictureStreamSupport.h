#pragma once
// What the end-to-end picture benchmarks share: the pictures the server pushes, the process's CPU time, the clock
// both processes share, and a view that hears of every picture shown.
#include <sys/resource.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Framework/ZTFramework.h"
#include "ReferenceServerProcess.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "SlicePicture.h"
#include "platform/base/RunLoop.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Zentile/Views/ZTView.h"
#include "platform/base/Data.h"

namespace bench {

inline constexpr int kDistinct = 30;

inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every thread's context switches so far, voluntary (a wait) and involuntary (preempted).
inline double processContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
}

inline std::int64_t monotonicNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The application's kind of view: it hears of every picture shown.
class StreamView : public zentile::ZTView {
public:
    static std::shared_ptr<StreamView> create(const std::shared_ptr<zentile::ZTFramework>& framework, const ui::Rect& frame) {
        auto view = std::shared_ptr<StreamView>(new StreamView);
        view->initWithFramework(framework, frame);
        return view;
    }
    void onViewUpdated(std::shared_ptr<zentile::ZTViewUpdatedEventArgs> args) override {
        zentile::ZTView::onViewUpdated(args);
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

// The reference server (a child process) and a client connected to its imaging viewer; `error` tells what failed.
struct ConnectedClient {
    std::unique_ptr<refserver::ReferenceServerProcess> server;
    std::shared_ptr<zentile::ZTFramework> framework;
    std::shared_ptr<zentile::ZTWebClient> client;
    std::string error;

    ConnectedClient() {
        zentile::ZTLog::setAsynchronousDelivery(false);
        refserver::ReferenceServerProcess::Options options;
        options.binary = ZT_REFERENCE_SERVER_BINARY;
        options.user = "bench";
        options.password = "bench-password";
        server = std::make_unique<refserver::ReferenceServerProcess>(options);
        framework = zentile::ZTFramework::create();
        client = framework->client();
        client->setAuthorizationInfo(zentile::ZTBasicAuthorizationInfo::create(options.user, options.password));
        base::Dictionary parameters;
        parameters.set("AcceptLanguage", "en-US");
        client->connect(server->baseURL() + "/zentile/app?name=imageviewer", parameters);
        if (!base::RunLoop::main().runUntil([this] { return framework->isStateInitialized(); }, 60)) {
            error = "the client did not connect";
            return;
        }
    }
};

}  // namespace bench
