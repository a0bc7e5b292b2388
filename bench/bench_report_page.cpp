// A report page's first picture in the web view, 375 points wide on a screen of two pixels per point: the bytes of
// the answer shown, laid out and composited, for the referral letter's PDF page (beside poppler drawing the same
// page into an image surface of that width alone) and for the RIS report's HTML page. Then one layout and draw of
// a typical HTML report (headings, a table, lists, paragraphs) by the HTML document, beside Pango laying out and
// drawing the same text as one wrapped paragraph.
#include <benchmark/benchmark.h>
#include <poppler.h>

#include <cstdint>
#include <string>

#include "LetterPdf.h"
#include "platform/base/Data.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Font.h"
#include "platform/html/HTMLDocument.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/WebView.h"

namespace {

constexpr double kWidth = 375;
constexpr double kHeight = 667;
constexpr double kScale = 2;

const std::string kRisPage =
    "<html><body><h1>MR HEAD</h1><p>MR head: no intracranial abnormality.</p></body></html>";

const std::string& typicalReport() {
    static const std::string page = [] {
        std::string html = R"(<html><head><title>Radiology report</title><style>
            body { font-size: 15px; color: #222 } h1 { color: #1a3d6d; border-bottom: 2px solid #1a3d6d }
            table { border-collapse: collapse; width: 100% } td, th { border: 1px solid #999; padding: 4px }
            th { background-color: #e8eef6 } .impression { background-color: #fff8dc; padding: 6px }
            </style></head><body><h1>CT CHEST ABDOMEN</h1>
            <table><tr><th>Patient</th><td>DOE, JANE</td></tr><tr><th>Born</th><td>1970-03-15</td></tr>
            <tr><th>Accession</th><td>ACC1001</td></tr><tr><th>Study date</th><td>2024-01-05</td></tr></table>
            <h2>Technique</h2><p>Helical CT of the chest, abdomen and pelvis after intravenous contrast, with
            axial images at 1.0 mm and multiplanar reformats.</p><h2>Findings</h2><ul>)";
        for (int i = 0; i < 12; ++i)
            html += "<li>Finding " + std::to_string(i + 1) +
                    ": the structures of this region are of normal size and attenuation, without a focal lesion.</li>";
        html += "</ul><h2>Impression</h2><p class=\"impression\"><b>No acute cardiopulmonary abnormality.</b> "
                "No evidence of metastatic disease in the abdomen or pelvis.</p><p><a href=\"/reports/previous\">"
                "Previous report</a></p></body></html>";
        return html;
    }();
    return page;
}

void firstPicture(benchmark::State& state, const std::string& bytes, const std::string& type) {
    const base::Data data{std::string_view(bytes)};
    for (auto _ : state) {
        auto web = ui::WebView::create({0, 0, kWidth, kHeight});
        web->showData(data, type);
        auto picture = web->snapshotImage(kScale);
        if (!picture || web->failure()) state.SkipWithError("the page shows no picture");
        benchmark::DoNotOptimize(picture);
    }
}

void BM_WebViewPdfReportFirstPicture(benchmark::State& state) { firstPicture(state, bench::letterPdf(), "application/pdf"); }
BENCHMARK(BM_WebViewPdfReportFirstPicture)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes opened by poppler and its first page drawn 375 points wide into an image surface.
void BM_PopplerPdfPageAlone(benchmark::State& state) {
    const auto& pdf = bench::letterPdf();
    for (auto _ : state) {
        GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
        PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
        PopplerPage* page = poppler_document_get_page(document, 0);
        double width = 0, height = 0;
        poppler_page_get_size(page, &width, &height);
        const double scale = kWidth * kScale / width;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * kScale),
                                                              static_cast<int>(height * scale));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        poppler_page_render(page, cr);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
        g_object_unref(page);
        g_object_unref(document);
        g_bytes_unref(bytes);
    }
}
BENCHMARK(BM_PopplerPdfPageAlone)->Unit(benchmark::kMillisecond);

void BM_WebViewRisReportFirstPicture(benchmark::State& state) { firstPicture(state, kRisPage, "text/html"); }
BENCHMARK(BM_WebViewRisReportFirstPicture)->Unit(benchmark::kMillisecond);

// Help's user guide, as the server answers it: a small page.
const std::string kHelpPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>User Guide</title></head><body>"
    "<h1>User Guide</h1><p>Sign in to a server, search for a study and open its series in the viewer.</p>"
    "<h2>Gestures</h2><p>On a touch screen, and with the mouse and the keyboard on a desktop:</p><ul>"
    "<li>Scroll through the slices: drag one finger; on a desktop, drag.</li>"
    "<li>Pan: move two fingers together; on a desktop, Control + Shift drag.</li>"
    "<li>Window and level: tap, hold and drag; on a desktop, double click, hold and drag.</li>"
    "<li>Zoom: pinch; on a desktop, Control + wheel, or Control drag.</li>"
    "<li>One slice: tap the top or bottom fifth of the image; on a desktop, click the top or bottom fifth.</li>"
    "<li>Escape closes the menu, the popover or the screen; Delete removes the measurement.</li>"
    "</ul></body></html>";

enum class Trial { Tried, Untried };

// The page made, laid out and drawn as the web view shows it: tried against the page budget first (as every page
// is), or built under the bounds of its shape alone (the baseline: what the page costs without any trial). With
// `fresh`, each round's page differs from the one before by a comment, so that nothing learnt of an earlier round
// (the same bytes judged before) serves it: the cost of a page opened for the first time.
void layOutAndDraw(benchmark::State& state, const std::string& page, Trial trial, bool fresh) {
    auto context = ui::BitmapContext::create({kWidth, kHeight}, kScale);
    std::uint64_t round = 0;
    for (auto _ : state) {
        const std::string html = fresh ? page + "<!-- " + std::to_string(++round) + " -->" : page;
        auto document = trial == Trial::Tried ? ui::HTMLDocument::create(html, std::nullopt)
                                              : ui::HTMLDocument::createUntried(html, std::nullopt);
        if (!document) state.SkipWithError("the page is refused");
        document->layout(kWidth, kHeight);
        document->draw(*context, {0, 0, kWidth, kHeight});
        benchmark::DoNotOptimize(context->pixelAt(10, 10));
    }
}

void BM_HTMLReportLayoutAndDraw(benchmark::State& state) { layOutAndDraw(state, typicalReport(), Trial::Tried, false); }
BENCHMARK(BM_HTMLReportLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_HTMLReportLayoutAndDrawFirstSeen(benchmark::State& state) {
    layOutAndDraw(state, typicalReport(), Trial::Tried, true);
}
BENCHMARK(BM_HTMLReportLayoutAndDrawFirstSeen)->Unit(benchmark::kMillisecond);

// The baseline of both: the same page without any trial.
void BM_HTMLReportLayoutAndDrawUntried(benchmark::State& state) {
    layOutAndDraw(state, typicalReport(), Trial::Untried, true);
}
BENCHMARK(BM_HTMLReportLayoutAndDrawUntried)->Unit(benchmark::kMillisecond);

void BM_HTMLHelpPageLayoutAndDraw(benchmark::State& state) { layOutAndDraw(state, kHelpPage, Trial::Tried, false); }
BENCHMARK(BM_HTMLHelpPageLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_HTMLHelpPageLayoutAndDrawFirstSeen(benchmark::State& state) {
    layOutAndDraw(state, kHelpPage, Trial::Tried, true);
}
BENCHMARK(BM_HTMLHelpPageLayoutAndDrawFirstSeen)->Unit(benchmark::kMillisecond);

void BM_HTMLHelpPageLayoutAndDrawUntried(benchmark::State& state) {
    layOutAndDraw(state, kHelpPage, Trial::Untried, true);
}
BENCHMARK(BM_HTMLHelpPageLayoutAndDrawUntried)->Unit(benchmark::kMillisecond);

// The baseline: the report's text alone, one paragraph wrapped to the page's width by Pango and drawn.
void BM_PangoReportTextAlone(benchmark::State& state) {
    auto context = ui::BitmapContext::create({kWidth, kHeight}, kScale);
    const std::string text = ui::textOfHTML(typicalReport());
    for (auto _ : state) {
        ui::TextLayout layout(text, ui::Font::fontWithName("brand", 15));
        layout.setWidth(kWidth - 16);
        layout.draw(*context, {8, 8}, ui::Color::black());
        benchmark::DoNotOptimize(context->pixelAt(10, 10));
    }
}
BENCHMARK(BM_PangoReportTextAlone)->Unit(benchmark::kMillisecond);

}  // namespace
