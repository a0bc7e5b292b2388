// End to end on loopback: one step of a one-finger slice drag, from the touch simulator's move to the next picture
// shown (recognisers, the slice-scroll listener, remote input, web client, the reference server's imaging viewer
// as a child process, the picture decoded and shown), beside the bare framework's queueMouseEvent of the same
// button-1 move to the picture. Each step moves the finger 4 points (one slice) and waits for its picture.
// Reported per side: the median and 90th percentile of the step's wall time, the client process's CPU per step
// (every thread), and the median step's share of a 60 Hz frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "PairedTiming.h"
#include "ReferenceServerProcess.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLCredential.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

constexpr double kBound = 60;
constexpr int kSteps = 60;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The viewer's layout connected to a server of its own, with the axial series shown in its one cell.
struct Viewer {
    std::unique_ptr<refserver::ReferenceServerProcess> server;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<TovLayoutViewController> layoutView;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ServerRenderedViewController> cell;
    struct Observer : base::Object {};
    std::shared_ptr<base::Object> observer = std::make_shared<Observer>();
    long pictures = 0;
    std::string error;

    Viewer() {
        ZTLog::setAsynchronousDelivery(false);
        // The application's resources (the layout's styles) are built beside the program.
        base::Bundle::setMainBundlePath(ORVIX_RESOURCE_DIR);
        ui::Screen::mainScreen()->setScale(2.0);
        refserver::ReferenceServerProcess::Options options;
        options.binary = ZT_REFERENCE_SERVER_BINARY;
        options.extraArguments = {"--viewer"};
        options.user = "bench";
        options.password = "bench-password";
        server = std::make_unique<refserver::ReferenceServerProcess>(options);
        auto session = Session::createWithURL(*net::URL::parse(server->baseURL()));
        session->setCredentials(net::URLCredential::credentialWithUser(options.user, options.password,
                                                                       net::URLCredentialPersistence::ForSession));
        auto info = ServerInfo::create();
        info->setProtocolVersion(Version::versionFromString("4.1.0"));
        session->server()->setServerInfo(info);
        imaging = ImagingServiceController::create(session);
        imaging->connect();
        auto& loop = base::RunLoop::main();
        if (!loop.runUntil([&] { return imaging->initialAppStateLoaded(); }, kBound)) {
            error = "not connected";
            return;
        }
        imaging->collaborationModel()->setCollaborationCanInteract(true);
        layoutView = TovLayoutViewController::create(imaging->framework(), session->server(), imaging);
        window = ui::Window::create({0, 0, 512, 512});
        window->setHidden(false);
        layoutView->view()->setFrame({0, 0, 512, 512});
        window->addSubview(layoutView->view());
        imaging->setLayoutController(layoutView->viewLayoutController());
        imaging->setLayoutViewControllerForTaskManager(layoutView);
        layoutView->viewLayoutController()->updateInputTransmissionEnabled();
        layoutView->createAcetateToolset();
        layoutView->viewLayoutController()->updateLayoutModel();
        layoutView->updateLayout();
        base::NotificationCenter::defaultCenter()->addObserver(
            observer, ImagingViewsDataChangedNotification, nullptr, [this](const base::Notification&) { ++pictures; });
        auto shown = [&] {
            auto cells = layoutView->orderedCellViewControllers();
            cell = cells && !cells->empty() ? cells->front()->serverRenderedContent() : nullptr;
            return cell && cells->front()->isConnected() && cell->serverRenderedView()->activeRenderer() != nullptr;
        };
        if (!loop.runUntil(shown, kBound)) {
            error = "no first picture";
            return;
        }
        base::NotificationCenter::defaultCenter()->postNotification(LayoutManagerUpdatedLayoutNotification);
        loop.runUntil([&] { return imaging->imagingServiceReadyToLoad(); }, kBound);
        const std::string study = "2.25.31415926535.1.1", series = "2.25.31415926535.2.1";
        auto guid = imaging->framework()->state()->getValueWithAppStatePath("/Layout/ImageCellList/ImageCell/CellGuid");
        if (!guid) {
            error = "no cell";
            return;
        }
        auto item = Series::create();
        item->setStudyInstanceUID(study);
        item->setSeriesInstanceUID(series);
        item->setAccessionNumber(std::string());
        imaging->cmdLoadData(item, std::nullopt, ZTGuid::guidWithString(*guid));
        if (!loop.runUntil([&] { return imaging->studyManager() && imaging->studyManager()->volumesForSeriesUID(series); },
                           kBound)) {
            error = "not loaded";
            return;
        }
        auto stack = imaging->studyManager()->volumesForSeriesUID(series)->at(0);
        const long before = pictures;
        imaging->cmdSelectVolume(stack->volumeName(),
                                 {{"startSlice", "0"}, {"endSlice", std::to_string(stack->depth())}, {"SeriesInstanceUID", series}},
                                 ZTGuid::guidWithString(*guid));
        if (!loop.runUntil([&] { return pictures > before; }, kBound)) error = "the stack did not show";
    }
    // Runs the step and waits for the next picture; the step's wall time.
    double step(const std::function<void()>& move) {
        const long before = pictures;
        const double start = wallSeconds();
        move();
        if (!base::RunLoop::main().runUntil([&] { return pictures > before; }, kBound)) error = "no picture";
        return wallSeconds() - start;
    }
};

Viewer& viewer() {
    static Viewer* v = new Viewer;  // lives to the end: the server child stops when our end of its stdin closes
    return *v;
}

void report(benchmark::State& state, const std::vector<double>& steps, double cpu) {
    const double median = bench::median(steps);
    state.counters["median_us"] = median * 1e6;
    state.counters["p90_us"] = bench::percentile(steps, 0.9) * 1e6;
    state.counters["cpu_us_per_step"] = cpu / static_cast<double>(steps.size()) * 1e6;
    state.counters["frame_share_percent"] = median / (1.0 / 60) * 100;
}

// A drag down and back up again, one slice per step, so that every step changes the picture.
double nextY(int i) { return 100 + 4.0 * (i % 60 < 30 ? i % 30 : 30 - i % 30); }

void BM_SliceDragStepThroughTheGestures(benchmark::State& state) {
    Viewer& v = viewer();
    if (!v.error.empty()) return state.SkipWithError(v.error.c_str());
    ui::TouchSimulator touches(v.window);
    std::vector<double> steps;
    double cpu = 0;
    for (auto _ : state) {
        auto finger = touches.touchDown({256, 80});
        touches.touchMove(finger, {256, 100});  // the slice scroll begins
        base::RunLoop::main().runFor(0.2);
        const double cpuStart = processCpuSeconds();
        for (int i = 1; i <= kSteps; ++i) {
            const double y = nextY(i);
            steps.push_back(v.step([&] { touches.touchMove(finger, {256, y}); }));
        }
        cpu += processCpuSeconds() - cpuStart;
        touches.touchUp(finger);
        base::RunLoop::main().runFor(0.2);
        if (!v.error.empty()) return state.SkipWithError(v.error.c_str());
    }
    report(state, steps, cpu);
}
BENCHMARK(BM_SliceDragStepThroughTheGestures)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SliceDragStepThroughQueueMouseEvent(benchmark::State& state) {
    Viewer& v = viewer();
    if (!v.error.empty()) return state.SkipWithError(v.error.c_str());
    auto view = v.cell->serverRenderedView();
    std::vector<double> steps;
    double cpu = 0;
    for (auto _ : state) {
        view->queueMouseEvent("MouseDown", 256, 100, 1, 0);
        base::RunLoop::main().runFor(0.2);
        const double cpuStart = processCpuSeconds();
        for (int i = 1; i <= kSteps; ++i) {
            const auto y = static_cast<std::int64_t>(nextY(i));
            steps.push_back(v.step([&] { view->queueMouseEvent("MouseMove", 256, y, 1, 0); }));
        }
        cpu += processCpuSeconds() - cpuStart;
        view->queueMouseEvent("MouseUp", 256, 100, 0, 0);
        base::RunLoop::main().runFor(0.2);
        if (!v.error.empty()) return state.SkipWithError(v.error.c_str());
    }
    report(state, steps, cpu);
}
BENCHMARK(BM_SliceDragStepThroughQueueMouseEvent)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
