// A PDF page drawn at a cell's size (500 x 400 points, the page at the cell's width) through the document view's
// display pass, beside poppler's own render of the same page into a Cairo image surface of that size.
#include <benchmark/benchmark.h>
#include <poppler.h>

#include <string>
#include <vector>

#include "LetterPdf.h"
#include "platform/base/Data.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/DocumentView.h"
#include "platform/graphics/Image.h"
#include "platform/documents/PdfDocument.h"

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 400;

const std::string& pdf() { return bench::letterPdf(); }

void BM_DocumentViewPdfPageAtCellSize(benchmark::State& state) {
    auto view = ui::DocumentView::create({0, 0, kWidth, kHeight});
    view->loadData(base::Data(std::string_view(pdf())), "application/pdf");
    auto context = ui::BitmapContext::createWithPixels(kWidth, kHeight);
    for (auto _ : state) {
        view->drawRect(view->bounds(), *context);
        benchmark::DoNotOptimize(context->pixelAt(kWidth / 2, kHeight / 2));
    }
}
BENCHMARK(BM_DocumentViewPdfPageAtCellSize)->Unit(benchmark::kMillisecond);

void BM_PopplerRenderToImageSurface(benchmark::State& state) {
    GBytes* bytes = g_bytes_new(pdf().data(), pdf().size());
    PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    PopplerPage* page = poppler_document_get_page(document, 0);
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kWidth / width, kWidth / width);
        poppler_page_render(page, cr);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
    g_object_unref(page);
    g_object_unref(document);
    g_bytes_unref(bytes);
}
BENCHMARK(BM_PopplerRenderToImageSurface)->Unit(benchmark::kMillisecond);

}  // namespace
