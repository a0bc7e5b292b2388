// A PDF page drawn at a cell's size (500 x 400 points, the page at the cell's width) through the document view's
// display pass, beside poppler's own render of the same page into a Cairo image surface of that size.
#include <benchmark/benchmark.h>
#include <poppler.h>

#include <string>
#include <vector>

#include "base/Data.h"
#include "ui/BitmapContext.h"
#include "ui/DocumentView.h"
#include "ui/Image.h"
#include "ui/PdfDocument.h"

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 400;

// A letter page of text lines and a few filled shapes, like a scanned report.
const std::string& pdf() {
    static const std::string bytes = [] {
        std::string stream = "BT /F1 11 Tf 72 740 Td 14 TL ";
        for (int i = 0; i < 45; ++i) stream += "(Line " + std::to_string(i) + " of the report, findings and impressions) '";
        stream += " ET 0.3 g 72 60 200 80 re f 0.6 g 320 60 200 80 re f";
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
        std::string out = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t offset : offsets) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return out;
    }();
    return bytes;
}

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
