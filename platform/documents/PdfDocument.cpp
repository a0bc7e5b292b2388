/*
 * Opens PDF bytes through the media module's codecs and copies every page's size once, before the
 * document is handed out. Size queries and index checks then read that copy without the lock,
 * while rendering holds it. Drawing to a picture goes through the same path as drawing to a
 * caller's context, after the pixel size has been checked.
 */
#include "platform/documents/PdfDocument.h"

#include <cmath>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/MediaModule.h"

namespace ui {

std::shared_ptr<PdfDocument> PdfDocument::documentWithData(const base::Data& data, std::string* error) {
    if (data.empty()) {
        if (error) *error = "no PDF data";
        return nullptr;
    }
    std::string failure;
    // Without codecs, failure holds the module's reason and gets a prefix below; otherwise it
    // holds what openPdf reported.
    const media::Codecs* codecs = media::codecs(&failure);
    std::unique_ptr<media::PdfPages> document =
        codecs ? codecs->openPdf(data.bytes(), data.length(), failure) : nullptr;
    if (!document) {
        if (error) *error = codecs ? failure : "PDF: cannot be shown: " + failure;
        return nullptr;
    }
    auto pdf = std::shared_ptr<PdfDocument>(new PdfDocument());
    const int pages = document->pageCount();
    for (int i = 0; i < pages; ++i) {
        double width = 0, height = 0;
        document->pageSize(i, width, height);
        pdf->_pageSizes.push_back({width, height});
    }
    pdf->_document = std::move(document);
    return pdf;
}

PdfDocument::~PdfDocument() = default;

Size PdfDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount()) return {0, 0};
    return _pageSizes[static_cast<std::size_t>(index)];
}

bool PdfDocument::drawPage(int index, cairo_t* cairo, double scale) const {
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales.
    if (!cairo || index < 0 || index >= pageCount() || !(scale > 0) || !std::isfinite(scale)) return false;
    std::lock_guard guard(_lock);
    const Size size = _pageSizes[static_cast<std::size_t>(index)];
    cairo_save(cairo);
    cairo_scale(cairo, scale, scale);
    cairo_rectangle(cairo, 0, 0, size.width, size.height);
    // The ground is filled under the same scale as the page, so it covers exactly the page's area.
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_fill(cairo);
    const bool drawn = _document->renderPage(index, cairo);
    cairo_restore(cairo);
    return drawn;
}

bool PdfDocument::drawPage(int index, GraphicsContext& context, double scale) const {
    return drawPage(index, context.cairo(), scale);
}

std::shared_ptr<Image> PdfDocument::imageOfPage(int index, double scale) const {
    const Size size = pageSize(index);
    if (!(scale > 0)) return nullptr;
    // Rounded up so a partly covered last pixel is kept: 595 x 842 points at 1.5 give 893 x 1263
    // pixels.
    const double width = std::ceil(size.width * scale), height = std::ceil(size.height * scale);
    // Comes before the casts, since converting a NaN or an out-of-range double to an integer is
    // undefined; the negated comparisons catch NaN too.
    if (!(width <= Image::kMaxDimension) || !(height <= Image::kMaxDimension)) return nullptr;
    if (!isAcceptableImageSize(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height))) return nullptr;
    auto context = BitmapContext::createWithPixels(static_cast<int>(width), static_cast<int>(height));
    if (!context || !drawPage(index, context->cairo(), scale)) return nullptr;
    return context->makeImage();
}

}  // namespace ui
