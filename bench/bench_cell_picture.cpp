// One display pass of a 1000 x 800 cell that shows a 16384 x 4096 picture (the largest accepted width): drawn from
// the copy the cell keeps at its own pixels, beside the baseline of the whole picture scaled in every pass; and
// the making of that copy, which runs once per picture and size, off the main thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Orvix/Viewer/NonDicomView.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

using namespace zentile;
using namespace orvix;

namespace {

constexpr int kWidth = 16384, kHeight = 4096;
const ui::Size kCell{1000, 800};

const std::shared_ptr<ui::Image>& largePicture() {
    static const auto picture = [] {
        const std::size_t stride = std::size_t{kWidth} * 4;
        auto pixels = std::make_unique<std::uint8_t[]>(stride * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = pixels.get() + y * stride + std::size_t(x) * 4;
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = static_cast<std::uint8_t>(x ^ y);
                p[3] = 0xFF;
            }
        return ui::Image::create(kWidth, kHeight, stride, std::move(pixels));
    }();
    return picture;
}

std::shared_ptr<ui::Image> copyForCell() {
    const auto target = NonDicomViewFactory::fittedPixelSize(*largePicture(), kCell, 1);
    return NonDicomViewFactory::pictureForPixelSize(largePicture(), target, 1);
}

void drawPasses(benchmark::State& state, const std::shared_ptr<ui::Image>& picture) {
    auto view = NonDicomViewFactory::imageViewUsingFrame({0, 0, kCell.width, kCell.height});
    view->setImage(picture);
    auto context = ui::BitmapContext::create(kCell);
    for (auto _ : state) view->layer()->renderInContext(*context);
    state.counters["picture_bytes"] = static_cast<double>(picture->bytesPerRow() * picture->height());
}

void BM_CellDrawsItsScaledCopy(benchmark::State& state) { drawPasses(state, copyForCell()); }
void BM_CellDrawsTheWholePicture(benchmark::State& state) { drawPasses(state, largePicture()); }

void BM_MakingTheCellsCopy(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(copyForCell().get());
}

}  // namespace

BENCHMARK(BM_CellDrawsItsScaledCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellDrawsTheWholePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakingTheCellsCopy)->Unit(benchmark::kMillisecond);
