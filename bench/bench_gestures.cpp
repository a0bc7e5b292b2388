// The gesture engine's cost per touch move: one finger in the middle of a slice drag over a server-rendered view
// with the navigate mode's 2D table attached (recognisers, arbitration, the slice-scroll listener and its remote
// input, which a view that is not connected drops), beside the same move over a plain view that handles touches
// itself. Both go through the application's sendEvent and the window's delivery. Reported: the median of each
// side, their ratio, and the engine's share of a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "Orvix/GestureManagement/TOVGestureManager.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "PairedTiming.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/GestureManagement/NavigateInteractionModeController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/net/URL.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

// A view that takes its touches, as a plain control would.
class TouchedView : public ui::View {
public:
    static std::shared_ptr<TouchedView> create(const ui::Rect& frame) {
        auto v = std::shared_ptr<TouchedView>(new TouchedView);
        v->initWithFrame(frame);
        return v;
    }
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { ++seen; }
    void touchesMoved(const ui::TouchSet& touches, const ui::Event&) override {
        last = touches.front()->locationInView(this);
        ++seen;
    }
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override { ++seen; }
    ui::Point last;
    long seen = 0;

private:
    TouchedView() = default;
};

void BM_TouchMoveOverThe2DTableBesidePlainView(benchmark::State& state) {
    auto session = Session::createWithURL(*net::URL::parse("http://127.0.0.1:1"));
    auto imaging = ImagingServiceController::create(session);
    auto info = TOVViewInfo::create(ZTGuid::guidWithString("00000001-0000-4000-8000-000000000001"), "2d", "");
    auto controller = ServerRenderedViewController::create(info, nullptr, imaging);
    auto window = ui::Window::create({0, 0, 1000, 800});
    window->setHidden(false);
    controller->view()->setFrame({0, 0, 1000, 800});
    window->addSubview(controller->view());
    auto mode = NavigateInteractionModeController::create(controller);
    mode->activateController();

    auto plainWindow = ui::Window::create({0, 0, 1000, 800});
    plainWindow->setHidden(false);
    auto plain = TouchedView::create({0, 0, 1000, 800});
    plainWindow->addSubview(plain);

    ui::TouchSimulator overTable(window), overPlain(plainWindow);
    // Both fingers are mid-drag: the table's slice scroll has begun.
    auto finger = overTable.touchDown({500, 300});
    overTable.touchMove(finger, {500, 340});
    auto plainFinger = overPlain.touchDown({500, 300});
    overPlain.touchMove(plainFinger, {500, 340});
    if (mode->gestureManager()->gestureRecognizers().size() != 6 || plain->seen != 2) {
        state.SkipWithError("the table or the plain view took no touch");
        return;
    }
    double y = 340, plainY = 340;
    bench::runPaired(
        state,
        [&] {
            y = y >= 700 ? 340 : y + 1;
            overTable.touchMove(finger, {500, y});
        },
        [&] {
            plainY = plainY >= 700 ? 340 : plainY + 1;
            overPlain.touchMove(plainFinger, {500, plainY});
        });
    overTable.touchUp(finger);
    overPlain.touchUp(plainFinger);
    // The engine's share of a 60 Hz frame, from the median move.
    state.counters["frame_share_percent"] = state.counters["ours_us"].value / (1e6 / 60) * 100;
    mode->deactivateController();
    controller->view()->removeFromSuperview();
    benchmark::DoNotOptimize(plain->seen);
}
BENCHMARK(BM_TouchMoveOverThe2DTableBesidePlainView)->UseManualTime()->Iterations(20000);

}  // namespace
