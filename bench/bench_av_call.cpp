// A display frame of the viewer's window with an audio-video call over it, beside the same frame without the call
// layer: a 1024 x 768 window whose viewer shows a full-size slice picture, composited into a bitmap as the display
// composites the key window. With the call, the call screen's transparent layer lies over the viewer with its two
// floating windows (this device's test card, small, and a stand-in participant's, large), and both cards are drawn
// again for every frame (they redraw ten times a second, so this is the dearest frame). The difference of the two
// is what a call adds to a frame's 16.7 ms at 60 frames a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Orvix/AudioVideo/TovAudioVideoViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoService.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Something like a rendered slice: a grey ramp with a bright disc.
std::shared_ptr<ui::Image> slicePicture() {
    const std::size_t stride = kWidth * 4;
    auto pixels = std::make_unique<std::uint8_t[]>(stride * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - kWidth / 2, dy = y - kHeight / 2;
            const auto grey = static_cast<std::uint8_t>(dx * dx + dy * dy < 200 * 200 ? 220 : (x + y) % 160);
            std::uint8_t* p = pixels.get() + y * stride + x * 4;
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    return ui::Image::create(kWidth, kHeight, stride, std::move(pixels));
}

void settle() {
    for (int pass = 0; pass < 4; ++pass) {
        bool drained = false;
        base::RunLoop::main().post([&] { drained = true; });
        base::RunLoop::main().runUntil([&] { return drained; }, 10.0);
    }
}

struct ViewerWindow {
    ViewerWindow() {
        window = ui::Window::create(ui::Rect{0, 0, kWidth, kHeight});
        viewer = ui::ViewController::create();
        viewer->view()->setFrame(window->bounds());
        auto picture = ui::ImageView::createWithImage(slicePicture());
        picture->setFrame(viewer->view()->bounds());
        viewer->view()->addSubview(picture);
        window->setRootViewController(viewer);
        window->makeKeyAndVisible();
    }
    // One frame: pending layout and drawing, then the window composited.
    bool frame() {
        ui::Transaction::flush();
        auto shot = window->snapshotImage(1);
        benchmark::DoNotOptimize(shot.get());
        return shot != nullptr;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> viewer;
};

void BM_ViewerFrameWithoutCall(benchmark::State& state) {
    ViewerWindow shown;
    for (auto _ : state)
        if (!shown.frame()) state.SkipWithError("no picture");
}
BENCHMARK(BM_ViewerFrameWithoutCall)->Unit(benchmark::kMillisecond);

void BM_ViewerFrameWithCall(benchmark::State& state) {
    auto& service = kits::VideoService::shared();
    service.setInProcess(true);  // the screen's own cost, without media
    service.reset();
    {
        ViewerWindow shown;
        auto call = TovAudioVideoViewController::create();
        call->setIsHost(true);
        call->view()->setFrame(shown.viewer->view()->bounds());
        shown.viewer->addChildViewController(call);
        shown.viewer->view()->addSubview(call->view());
        call->didMoveToParentViewController(shown.viewer);
        call->connectWithApiKey("bench-key", "bench-session", "bench-token");
        settle();
        auto participant = service.addParticipant("bench-session", "Participant");
        settle();
        if (!call->publisher() || !call->subscriber()) {
            state.SkipWithError("the call did not show both windows");
            return;
        }
        const auto local = call->publisher()->view();
        const auto remote = call->subscriber()->view();
        for (auto _ : state) {
            local->setNeedsDisplay();
            remote->setNeedsDisplay();
            if (!shown.frame()) state.SkipWithError("no picture");
        }
        call->disconnect();
    }
    service.reset();
    settle();
}
BENCHMARK(BM_ViewerFrameWithCall)->Unit(benchmark::kMillisecond);

}  // namespace
