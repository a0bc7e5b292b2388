// A layout change on loopback, from the server's change of "/Layout" to every cell's first picture at its new size:
// "1x1" to "2x2" and back, through the application's layout view controller in a 1000 x 800 window; beside four
// bare framework views in one window, resized between the two sizes, to each one's first picture at its new size.
// Wall time per change (median and 90th percentile over the iterations).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "BenchAppServices.h"
#include "PairedTiming.h"
#include "ReferenceServerProcess.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Zentile/Views/ZTView.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/URLCredential.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

constexpr double kBound = 60;

// The application's services as far as the imaging session asks them: the current session.
// A view has its first picture at its new size once a picture came after the change and the picture's size is
// the view's (one pixel per point).
bool showsPictureAtItsSize(const ZTView& view) {
    const auto size = view.bounds().size;
    return view.imageWidth() == static_cast<std::uint64_t>(size.width) &&
           view.imageHeight() == static_cast<std::uint64_t>(size.height);
}

struct Counter : base::Object {
    void updated(const base::Value&) { ++count; }
    int count = 0;
};

// Counts each view's pictures from the moment it is watched.
class PictureWatch {
public:
    int countOf(const std::shared_ptr<ZTView>& view) {
        for (std::size_t i = 0; i < _views.size(); ++i)
            if (_views[i].lock() == view) return _counters[i]->count;
        _views.push_back(view);
        _counters.push_back(std::make_shared<Counter>());
        view->viewUpdated()->addSubscriber(_counters.back(), base::Selector(&Counter::updated));
        return 0;
    }

private:
    std::vector<std::weak_ptr<ZTView>> _views;
    std::vector<std::shared_ptr<Counter>> _counters;
};

refserver::ReferenceServerProcess& server() {
    static auto* process = [] {
        refserver::ReferenceServerProcess::Options options;
        options.binary = ZT_REFERENCE_SERVER_BINARY;
        options.extraArguments = {"--viewer"};
        options.user = "bench";
        options.password = "bench-password";
        return new refserver::ReferenceServerProcess(options);  // lives to the end, as the benchmark's server
    }();
    return *process;
}

bool control(const std::string& target) {
    std::optional<long> status;
    net::HTTPClient::shared()->POST(net::URL::parse(server().baseURL() + target), {}, net::HTTPBodyEncoding::Form, {},
                                    [&](const net::HTTPResult& result) {
                                        status = result.response ? result.response->statusCode() : 0;
                                    });
    base::RunLoop::main().runUntil([&] { return status.has_value(); }, kBound);
    return status == 200;
}

void report(benchmark::State& state, std::vector<double> seconds) {
    state.counters["median_ms"] = bench::median(seconds) * 1e3;
    state.counters["p90_ms"] = bench::percentile(seconds, 0.9) * 1e3;
}

void BM_LayoutChangeToEveryCellsPicture(benchmark::State& state) {
    base::Bundle::setMainBundlePath(ORVIX_RESOURCE_DIR);
    auto session = Session::createWithURL(*net::URL::parse(server().baseURL()));
    session->setCredentials(net::URLCredential::credentialWithUser("bench", "bench-password",
                                                                   net::URLCredentialPersistence::ForSession));
    auto previous = AppServices::setApplicationDelegate(std::make_shared<BenchServices>(session));
    auto imaging = ImagingServiceController::create(session);
    imaging->connect();
    if (!base::RunLoop::main().runUntil([&] { return imaging->initialAppStateLoaded(); }, kBound)) {
        state.SkipWithError("the imaging session did not connect");
        return;
    }
    auto controller = TovLayoutViewController::create(imaging->framework(), session->server(), imaging);
    auto window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
    controller->view()->setFrame({0, 0, 1000, 800});
    window->addSubview(controller->view());
    imaging->setLayoutController(controller->viewLayoutController());
    imaging->setLayoutViewControllerForTaskManager(controller);
    controller->viewLayoutController()->updateInputTransmissionEnabled();
    controller->viewLayoutController()->updateLayoutModel();
    controller->updateLayout();

    PictureWatch watch;
    // Every cell of the named layout shows a picture that came after `before` at its own size.
    // `before` empty: any picture at the view's size counts (the first round, whose pictures may come before the
    // views are watched).
    auto settled = [&](const std::string& name, std::size_t cells, const std::vector<std::pair<std::shared_ptr<ZTView>, int>>& before) {
        if (imaging->framework()->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName") != name) return false;
        auto ordered = controller->orderedCellViewControllers();
        if (!ordered || ordered->size() != cells) return false;
        for (const auto& cell : *ordered) {
            auto content = cell->serverRenderedContent();
            std::shared_ptr<ZTView> view = content ? content->serverRenderedView() : nullptr;
            if (!view || !view->isViewConnected() || !(view->bounds().size == cell->view()->bounds().size)) return false;
            int counted = 0;
            for (const auto& [known, count] : before)
                if (known == view) counted = count;
            const int count = watch.countOf(view);
            if ((!before.empty() && count <= counted) || !showsPictureAtItsSize(*view)) return false;
        }
        return true;
    };
    auto snapshot = [&] {
        std::vector<std::pair<std::shared_ptr<ZTView>, int>> counts;
        if (auto ordered = controller->orderedCellViewControllers())
            for (const auto& cell : *ordered)
                if (auto content = cell->serverRenderedContent())
                    if (std::shared_ptr<ZTView> view = content->serverRenderedView())
                        counts.emplace_back(view, watch.countOf(view));
        return counts;
    };
    // A first round connects the four views once.
    if (!control("/_control/layout?session=&name=2x2") ||
        !base::RunLoop::main().runUntil([&] { return settled("2x2", 4, {}); }, kBound) ||
        !control("/_control/layout?session=&name=1x1") ||
        !base::RunLoop::main().runUntil([&] { return settled("1x1", 1, {}); }, kBound)) {
        state.SkipWithError("the first round of layouts did not settle");
        return;
    }
    std::vector<double> seconds;
    bool quad = true;
    for (auto _ : state) {
        const std::string name = quad ? "2x2" : "1x1";
        const std::size_t cells = quad ? 4 : 1;
        const auto before = snapshot();
        const auto start = std::chrono::steady_clock::now();
        if (!control("/_control/layout?session=&name=" + name) ||
            !base::RunLoop::main().runUntil([&] { return settled(name, cells, before); }, kBound)) {
            state.SkipWithError("a layout change did not settle");
            break;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds.push_back(elapsed);
        state.SetIterationTime(elapsed);
        quad = !quad;
    }
    report(state, seconds);
    controller->view()->removeFromSuperview();
    imaging->disconnectSynchronously(true);
    AppServices::setApplicationDelegate(previous);
}
BENCHMARK(BM_LayoutChangeToEveryCellsPicture)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baseline: four bare framework views of a session of their own, in one window, all four resized between
// 1000 x 800 and the quarters of 500 x 400, to each one's first picture at its new size.
void BM_FourBareViewsResizedToTheirPictures(benchmark::State& state) {
    auto framework = connectBareViewerClient(server().baseURL(), kBound);
    if (!framework) {
        state.SkipWithError("the framework did not connect");
        return;
    }
    // The quad layout's four view names, from this session's own state.
    if (!control("/_control/layout?session=&name=2x2") ||
        !base::RunLoop::main().runUntil(
            [&] { return framework->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName") == "2x2"; }, kBound)) {
        state.SkipWithError("the server did not set the quad layout");
        return;
    }
    auto list = framework->state()->stateManager()->getTree("/ViewList");
    std::vector<std::string> names;
    if (list)
        for (const auto& entry : list->children())
            if (auto name = entry->getChildText("ViewName")) names.push_back(*name);
    if (names.size() < 4) {
        state.SkipWithError("the quad layout has fewer than four views");
        return;
    }
    auto window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
    window->setHidden(false);
    std::vector<std::shared_ptr<ZTView>> views;
    PictureWatch watch;
    for (int i = 0; i < 4; ++i) {
        views.push_back(ZTView::create(framework, {0, 0, 500, 400}));
        views.back()->setViewUsesPointScale(false);  // one pixel per point, as the application's views ask
        window->addSubview(views.back());
        views.back()->setViewName(names[static_cast<std::size_t>(i)]);
        watch.countOf(views.back());
    }
    auto place = [&](bool quad) {
        for (int i = 0; i < 4; ++i) {
            const ui::Rect frame = quad ? ui::Rect{500.0 * (i % 2), 400.0 * (i / 2), 500, 400} : ui::Rect{0, 0, 1000, 800};
            views[static_cast<std::size_t>(i)]->setFrame(frame);
        }
        window->layoutIfNeeded();
    };
    auto settled = [&](const std::vector<int>& before) {
        for (std::size_t i = 0; i < views.size(); ++i)
            if (watch.countOf(views[i]) <= before[i] || !showsPictureAtItsSize(*views[i])) return false;
        return true;
    };
    auto counts = [&] {
        std::vector<int> before;
        for (const auto& view : views) before.push_back(watch.countOf(view));
        return before;
    };
    place(true);
    if (!base::RunLoop::main().runUntil([&] { return settled({0, 0, 0, 0}); }, kBound)) {
        state.SkipWithError("the bare views showed no first pictures");
        return;
    }
    std::vector<double> seconds;
    bool quad = false;
    for (auto _ : state) {
        const auto before = counts();
        const auto start = std::chrono::steady_clock::now();
        place(quad);
        if (!base::RunLoop::main().runUntil([&] { return settled(before); }, kBound)) {
            state.SkipWithError("a resize did not settle");
            break;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds.push_back(elapsed);
        state.SetIterationTime(elapsed);
        quad = !quad;
    }
    report(state, seconds);
    for (const auto& view : views) view->removeFromSuperview();
    framework->client()->disconnectSynchronous();
}
BENCHMARK(BM_FourBareViewsResizedToTheirPictures)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
