// A text page of 4 MiB shown in the web view, 375 x 667 points on a screen of two pixels per point: the bytes
// shown, laid out where they are seen and the first screen drawn; and a scroll to the middle of the text and its
// screen drawn. Beside them the baseline: Pango laying out and drawing one paragraph of the text, a screen of it.
// Showing a text of any size costs about what a screen of it costs.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/Data.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/WebView.h"

namespace {

constexpr double kWidth = 375;
constexpr double kHeight = 667;
constexpr double kScale = 2;

const std::string& longText() {
    static const std::string text = [] {
        std::string out;
        for (int line = 0; out.size() < 4 * 1024 * 1024; ++line)
            out += "Line " + std::to_string(line) + ": findings and impression, nothing abnormal seen in this series.\n";
        return out;
    }();
    return text;
}

void BM_WebViewTextPageFirstPicture(benchmark::State& state) {
    const base::Data data{std::string_view(longText())};
    for (auto _ : state) {
        auto web = ui::WebView::create({0, 0, kWidth, kHeight});
        web->showData(data, "text/plain");
        auto picture = web->snapshotImage(kScale);
        if (!picture) state.SkipWithError("the page shows no picture");
        benchmark::DoNotOptimize(picture);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * longText().size()));
}
BENCHMARK(BM_WebViewTextPageFirstPicture)->Unit(benchmark::kMillisecond);

void BM_WebViewTextPageScrolledToItsMiddle(benchmark::State& state) {
    auto web = ui::WebView::create({0, 0, kWidth, kHeight});
    web->showData(base::Data(std::string_view(longText())), "text/plain");
    web->layoutIfNeeded();
    double middle = web->contentSize().height / 2;
    for (auto _ : state) {
        web->setContentOffset({0, middle});
        auto picture = web->snapshotImage(kScale);
        benchmark::DoNotOptimize(picture);
        // Each round scrolls to a part not yet seen.
        middle += kHeight;
        if (middle > web->contentSize().height - kHeight) middle = kHeight;
    }
}
BENCHMARK(BM_WebViewTextPageScrolledToItsMiddle)->Unit(benchmark::kMillisecond);

// The baseline: one paragraph of a screen's worth of the text laid out by Pango at the page's width and drawn.
void BM_PangoOneParagraphAlone(benchmark::State& state) {
    auto context = ui::BitmapContext::create({kWidth, kHeight}, kScale);
    const std::string paragraph = longText().substr(0, 2500);
    for (auto _ : state) {
        ui::TextLayout layout(paragraph, ui::Font::systemFont(17));
        layout.setWidth(kWidth - 16);
        layout.draw(*context, {8, 8}, ui::Color::black());
        benchmark::DoNotOptimize(context->pixelAt(10, 10));
    }
}
BENCHMARK(BM_PangoOneParagraphAlone)->Unit(benchmark::kMillisecond);

}  // namespace
