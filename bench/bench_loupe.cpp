// One refresh of the measuring loupe over a 1024 x 768 server-rendered view (its picture shown through the image
// renderer): the snapshot of the view, the loupe's D/2 square cut from it and handed to the loupe's image view, and
// the main loop's pass after it; beside a raw Cairo crop-and-scale of the same bitmap (the D/2 square painted at
// twice its size into a D x D surface it reuses). D is 125 (phone) or 200 (tablet). The loupe refreshes every
// 25 ms while a finger is down: share_of_period is the median refresh over that period.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <turbojpeg.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Orvix/Measurements/LoupeViewController.h"
#include "PairedTiming.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Orvix/TovUIElements/ViewScreenshot.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

using namespace zentile;
using namespace orvix;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr double kRefreshPeriod = 0.025;
const ui::Point kFocal{600, 500};  // away from the loupe: no move in the refresh

// Something like a rendered slice: smooth anatomy-like shapes with fine noise, as the server's grey JPEG.
base::Data sliceJpeg() {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(kWidth) * kHeight);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double dx = (x - kWidth / 2) / 400.0, dy = (y - kHeight / 2) / 340.0;
            const double body = dx * dx + dy * dy < 1 ? 140 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) : 10;
            const int v = static_cast<int>(body) + static_cast<int>(noise >> 28);
            grey[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, grey.data(), kWidth, kWidth, kHeight, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 90, 0);
    base::Data data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

void BM_PairedLoupeRefreshOverCairoCropAndScale(benchmark::State& state) {
    const int dimension = static_cast<int>(state.range(0));
    auto device = ui::Device::currentDevice();
    device->setUserInterfaceIdiom(dimension == 125 ? ui::UserInterfaceIdiom::Phone : ui::UserInterfaceIdiom::Pad);

    // The server-rendered view and its picture.
    auto view = ui::View::create();
    view->setFrame({0, 0, kWidth, kHeight});
    auto renderer = ZTImageRenderer::rendererWithView(view->layer());
    renderer->onActivated();
    renderer->renderBytes("image/jpeg", sliceJpeg(), base::Dictionary{{"EncodingQuality", "90"}});
    base::RunLoop::main().runOnce();

    // The loupe on it, shown, as the measure mode sets it up.
    auto loupe = LoupeViewController::create();
    view->addSubview(loupe->view());
    loupe->beginAppearanceTransition(true, false);
    loupe->endAppearanceTransition();
    loupe->view()->setHidden(false);
    loupe->setFocalPoint(kFocal);
    if (loupe->loupeDimension() != dimension) {
        state.SkipWithError("the loupe's dimension does not follow the idiom");
        return;
    }

    // The baseline's bitmap: the same view as the loupe photographs it.
    auto snapshot = screenshotOfView(*view);
    const std::uint8_t* centre = snapshot ? snapshot->bytes() + snapshot->bytesPerRow() * (kHeight / 2) + 4 * (kWidth / 2)
                                          : nullptr;
    if (!centre || (centre[0] == 0 && centre[1] == 0 && centre[2] == 0)) {
        state.SkipWithError("the view shows no picture");
        return;
    }
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(snapshot->bytes()), CAIRO_FORMAT_ARGB32, snapshot->width(), snapshot->height(),
        static_cast<int>(snapshot->bytesPerRow()));
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dimension, dimension);
    const double side = dimension / 2.0;
    const double x0 = std::floor(kFocal.x - side / 2), y0 = std::floor(kFocal.y - side / 2);

    bench::runPaired(
        state,
        [&] {
            loupe->refreshLoupe();
            base::RunLoop::main().runOnce();
            benchmark::DoNotOptimize(loupe->loupeImageView()->image().get());
        },
        [&] {
            cairo_t* cr = cairo_create(target);
            cairo_rectangle(cr, 0, 0, dimension, dimension);
            cairo_clip(cr);
            cairo_scale(cr, 2, 2);
            cairo_set_source_surface(cr, source, -x0, -y0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(target);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
        });
    state.counters["share_of_period"] = state.counters["ours_us"] / (kRefreshPeriod * 1e6);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    view->removeFromSuperview();
    device->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
}
BENCHMARK(BM_PairedLoupeRefreshOverCairoCropAndScale)->Arg(125)->Arg(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
