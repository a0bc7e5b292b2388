// The viewer's selection of a series to its first picture on loopback: the series unloaded, then handed to the
// viewer screen (the load task, the stacks in "/StudyManager", "SelectData", the picture in the cell's view),
// through the application's viewer in a 1000 x 800 window; beside a bare framework client that sends the same
// commands ("UnLoadData", "LoadData", then "SelectData" once the stacks are listed) and waits for the picture in a
// bare view of the same size. Wall time per selection (median and 90th percentile over the iterations).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Models/StudyManager.h"
#include "BenchAppServices.h"
#include "PairedTiming.h"
#include "ReferenceServerProcess.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Zentile/Views/ZTView.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLCredential.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

// Both benchmarks repeat one cycle against a shared server process: unload the series, wait until
// its stack is gone and the status is Ready, then time from the request to a new picture with that
// stack selected. A Counter subscribed to the view's updates tells that a picture came, and the
// state trees tell what is loaded and selected. The waits keep the main run loop running and give
// up after kBound. Unloading stays outside the measured span.
constexpr double kBound = 60;
const std::string kStudy = "2.25.31415926535.1.1";
const std::string kSeries = "2.25.31415926535.2.2";  // one stack
// Built from kSeries, which has to stand above it, as these constants are initialised in order; it
// gives Stack_2.25.31415926535.2.2_1.
const std::string kStack = "Stack_" + kSeries + "_1";

// The count only rises, and the loops compare it with a value read just before the request, so it
// needs no reset between rounds.
struct Counter : base::Object {
    void updated(const base::Value&) { ++count; }
    int count = 0;
};

refserver::ReferenceServerProcess& server() {
    // Both benchmarks share this process, started by whichever asks first; the pointer is not
    // deleted, so no destructor runs on it at exit.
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

void report(benchmark::State& state, const std::vector<double>& seconds) {
    state.counters["median_ms"] = bench::median(seconds) * 1e3;
    state.counters["p90_ms"] = bench::percentile(seconds, 0.9) * 1e3;
}

bool stacksListed(const std::shared_ptr<ZTFramework>& framework) {
    // An absent tree counts as not listed, which suits the unload wait; the name is searched for
    // in the tree's text, wherever it stands.
    auto tree = framework->state()->stateManager()->getTree("/StudyManager", false);
    return tree && tree->XMLString().find(kStack) != std::string::npos;
}

void BM_ViewerSelectsASeriesToItsFirstPicture(benchmark::State& state) {
    base::Bundle::setMainBundlePath(ORVIX_RESOURCE_DIR);
    auto session = Session::createWithURL(*net::URL::parse(server().baseURL()));
    session->setCredentials(net::URLCredential::credentialWithUser("bench", "bench-password",
                                                                   net::URLCredentialPersistence::ForSession));
    // The former delegate is kept and put back at the end, since the setting is shared by the
    // whole process.
    auto previous = AppServices::setApplicationDelegate(std::make_shared<BenchServices>(session));
    auto imaging = ImagingServiceController::create(session);
    auto viewer = ImagingViewController::create(session, imaging, StudyBrowserConfiguration::create(), nullptr);
    imaging->connect();
    auto window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
    window->setHidden(false);
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    showContentViewController(*root, viewer);
    // Null until the layout, its first cell and that cell's content exist, so the wait below can
    // ask again and again while the viewer connects.
    auto firstView = [&]() -> std::shared_ptr<ServerRenderedView> {
        auto cells = viewer->layoutViewController() ? viewer->layoutViewController()->orderedCellViewControllers() : nullptr;
        auto content = cells && !cells->empty() ? cells->front()->serverRenderedContent() : nullptr;
        return content ? content->serverRenderedView() : nullptr;
    };
    if (!base::RunLoop::main().runUntil([&] { return viewer->firstNonDicomLoadComplete() && firstView(); }, kBound)) {
        state.SkipWithError("the viewer did not connect");
        return;
    }
    auto counter = std::make_shared<Counter>();
    // The subscription belongs to the view found now, so the count follows the first cell only
    // while that cell keeps this view.
    firstView()->viewUpdated()->addSubscriber(counter, base::Selector(&Counter::updated));
    auto study = Study::create();
    study->setStudyInstanceUID(kStudy);
    auto series = Series::create();
    series->setStudyInstanceUID(kStudy);
    series->setSeriesInstanceUID(kSeries);
    auto ready = [&] { return imaging->appStatus() == std::optional<std::string>("Ready"); };

    std::vector<double> seconds;
    for (auto _ : state) {
        state.PauseTiming();
        // Unloading first makes each round include the load; with the stack still there, only the
        // selection would be timed.
        imaging->cmdUnLoadData(study);
        if (!base::RunLoop::main().runUntil([&] { return !stacksListed(imaging->framework()) && ready(); }, kBound)) {
            state.SkipWithError("the series was not unloaded");
            break;
        }
        base::RunLoop::main().runFor(0.2);  // the emptied view's picture
        state.ResumeTiming();
        // Read after the short run above, so that a picture of the emptied view which came in
        // meanwhile does not pass for the first one of the series.
        const int before = counter->count;
        const auto start = std::chrono::steady_clock::now();
        viewer->selectVolume(nullptr, series, nullptr);
        if (!base::RunLoop::main().runUntil(
                [&] {
                    // Both conditions are needed: a new picture may still show something else, and
                    // the selected stack in the state says nothing about a picture. The count is
                    // tested first, so the tree is read only after an update.
                    return counter->count > before &&
                           imaging->framework()->state()->stateManager()->getTree("/ViewList", false)->XMLString().find(
                               "<SelectedImageStack>" + kStack) != std::string::npos;
                },
                kBound)) {
            state.SkipWithError("the series showed no picture");
            // SkipWithError does not leave the loop by itself, and break rather than return lets
            // the teardown below run.
            break;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds.push_back(elapsed);
        // With UseManualTime this is the time the library reports, so the unloading above does not
        // count towards it.
        state.SetIterationTime(elapsed);
    }
    report(state, seconds);
    // The viewer leaves the screen before the session is disconnected, and the delegate it ran
    // under is replaced last.
    dismissContentViewController(*root, viewer);
    window->setRootViewController(nullptr);
    imaging->disconnectSynchronously(true);
    viewer.reset();
    AppServices::setApplicationDelegate(previous);
}
BENCHMARK(BM_ViewerSelectsASeriesToItsFirstPicture)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baseline: the same commands from a bare framework client, the picture in a bare view of the first cell.
void BM_BareClientLoadsAndSelectsToItsFirstPicture(benchmark::State& state) {
    auto framework = connectBareViewerClient(server().baseURL(), kBound);
    if (!framework) {
        state.SkipWithError("the framework did not connect");
        return;
    }
    auto cells = framework->state()->stateManager()->getTree("/Layout/ImageCellList", false);
    // The first cell's CellGuid addresses both the load and the selection; an absent list, an
    // empty one or a cell without the value all end as an empty text and skip the benchmark.
    auto cell = cells && !cells->children().empty() ? cells->children().front() : nullptr;
    const std::string cellGuid = cell ? cell->getChildText("CellGuid").value_or("") : "";
    if (cellGuid.empty()) {
        state.SkipWithError("the layout has no cell");
        return;
    }
    auto window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
    window->setHidden(false);
    auto view = ZTView::create(framework, {0, 0, 1000, 800});
    view->setViewUsesPointScale(false);
    window->addSubview(view);
    view->setViewName("/Single2DView");
    auto counter = std::make_shared<Counter>();
    view->viewUpdated()->addSubscriber(counter, base::Selector(&Counter::updated));
    auto queue = [&](const std::string& type, const base::Dictionary& values) {
        framework->client()->queueCommand(type, values);
    };
    auto ready = [&] { return framework->state()->getValueWithAppStatePath("/AppStatus") == std::optional<std::string>("Ready"); };
    // Used twice, as the load's identifier and as the query of its address, so both name the same
    // study and series.
    const std::string query = "StudyInstanceUID=" + kStudy + "&SeriesInstanceUID=" + kSeries;

    std::vector<double> seconds;
    for (auto _ : state) {
        state.PauseTiming();
        queue("UnLoadData", {{"StudyInstanceUID", kStudy}, {"TaskGuid", ZTGuid::createGuid()->stringValue()}});
        if (!base::RunLoop::main().runUntil([&] { return !stacksListed(framework) && ready(); }, kBound)) {
            state.SkipWithError("the series was not unloaded");
            break;
        }
        base::RunLoop::main().runFor(0.2);  // the emptied view's picture
        state.ResumeTiming();
        // Read before the load, so the count and the clock start together; an update during the
        // load is not enough to end the round, because the selected stack is checked too.
        const int before = counter->count;
        const auto start = std::chrono::steady_clock::now();
        queue("LoadData", {{"Identifier", query},
                           {"Uri", server().baseURL() + "/zentile/dicom/data?" + query},
                           {"ViewType", "2D"},
                           {"CellGuid", cellGuid},
                           {"StudyInstanceUID", kStudy},
                           {"SeriesInstanceUID", kSeries},
                           {"TaskGuid", ZTGuid::createGuid()->stringValue()}});
        // SelectData names the stack, so it is held back until the load has listed it and the
        // status is Ready again.
        bool ok = base::RunLoop::main().runUntil([&] { return stacksListed(framework) && ready(); }, kBound);
        if (ok) {
            queue("SelectData", {{"VolumeName", kStack},
                                 {"StartSlice", "0"},
                                 {"EndSlice", "128"},
                                 {"ViewType", "2D"},
                                 {"CellGuid", cellGuid},
                                 {"TaskGuid", ZTGuid::createGuid()->stringValue()}});
            ok = base::RunLoop::main().runUntil(
                [&] {
                    return counter->count > before &&
                           framework->state()->stateManager()->getTree("/ViewList", false)->XMLString().find(
                               "<SelectedImageStack>" + kStack) != std::string::npos;
                },
                kBound);
        }
        // One exit for both waits: if the stacks were not listed, ok is already false and
        // SelectData was not sent.
        if (!ok) {
            state.SkipWithError("the bare client's series showed no picture");
            break;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds.push_back(elapsed);
        state.SetIterationTime(elapsed);
    }
    report(state, seconds);
    // The view leaves the window before its framework is disconnected.
    view->removeFromSuperview();
    framework->client()->disconnectSynchronous();
}
BENCHMARK(BM_BareClientLoadsAndSelectsToItsFirstPicture)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
