/*
 * Opens a PDF from memory with Poppler and draws its pages through cairo, either into a caller's
 * context or into a new bitmap. Opening reads every page size once, so size queries and bounds
 * checks later need no call into Poppler. Rendering goes through the one drawPage that takes a
 * cairo context, which holds the document's lock while it loads and renders the page.
 */
#include "ui/PdfDocument.h"

#include <poppler.h>

#include <cmath>

#include "ui/BitmapContext.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"

namespace ui {

std::shared_ptr<PdfDocument> PdfDocument::documentWithData(const base::Data& data, std::string* error) {
    if (data.empty()) {
        if (error) *error = "no PDF data";
        return nullptr;
    }
    // Poppler keeps the bytes for the document's life: it gets a copy of its own.
    GBytes* bytes = g_bytes_new(data.bytes(), data.length());
    GError* failure = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, &failure);
    // Drops only this function's reference; the document holds its own for as long as it needs the
    // bytes.
    g_bytes_unref(bytes);
    if (!document) {
        if (error) *error = std::string("PDF: ") + (failure && failure->message ? failure->message : "unreadable");
        if (failure) g_error_free(failure);
        return nullptr;
    }
    auto pdf = std::shared_ptr<PdfDocument>(new PdfDocument());
    pdf->_document = document;
    const int pages = poppler_document_get_n_pages(document);
    for (int i = 0; i < pages; ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        double width = 0, height = 0;
        if (page) {
            poppler_page_get_size(page, &width, &height);
            g_object_unref(page);
        }
        // A page that cannot be loaded, or has an unusable size, is kept as 0 by 0 so that later
        // pages keep their index.
        if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0) width = height = 0;
        pdf->_pageSizes.push_back({width, height});
    }
    return pdf;
}

PdfDocument::~PdfDocument() {
    if (_document) g_object_unref(_document);
}

Size PdfDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount()) return {0, 0};
    return _pageSizes[static_cast<std::size_t>(index)];
}

bool PdfDocument::drawPage(int index, cairo_t* cairo, double scale) const {
    // Written as a negated comparison so that NaN is refused as well as zero and negative scales.
    if (!cairo || index < 0 || index >= pageCount() || !(scale > 0) || !std::isfinite(scale)) return false;
    std::lock_guard guard(_lock);
    PopplerPage* page = poppler_document_get_page(_document, index);
    if (!page) return false;
    const Size size = _pageSizes[static_cast<std::size_t>(index)];
    // Save and restore keep the scale and the colour from leaking into the caller's context.
    cairo_save(cairo);
    cairo_scale(cairo, scale, scale);
    // Paints the paper white first, as a PDF page normally draws only its content. The rectangle
    // is in page units because the scale is already applied.
    cairo_rectangle(cairo, 0, 0, size.width, size.height);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_fill(cairo);
    poppler_page_render(page, cairo);
    cairo_restore(cairo);
    g_object_unref(page);
    return true;
}

bool PdfDocument::drawPage(int index, GraphicsContext& context, double scale) const {
    return drawPage(index, context.cairo(), scale);
}

std::shared_ptr<Image> PdfDocument::imageOfPage(int index, double scale) const {
    const Size size = pageSize(index);
    if (!(scale > 0)) return nullptr;
    // Rounded up so that no partial pixel at the edge is cut off: 595 by 842 at scale 1.5 gives
    // 893 by 1263.
    const double width = std::ceil(size.width * scale), height = std::ceil(size.height * scale);
    // Compared as doubles before the casts, since converting an infinite or oversized value to an
    // integer is undefined. An infinite scale stops here, even on a 0 by 0 page, where the product
    // is NaN.
    if (!(width <= Image::kMaxDimension) || !(height <= Image::kMaxDimension)) return nullptr;
    if (!isAcceptableImageSize(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height))) return nullptr;
    auto context = BitmapContext::createWithPixels(static_cast<int>(width), static_cast<int>(height));
    // An index out of range had size 0 by 0 above; drawPage refuses it here at the latest.
    if (!context || !drawPage(index, context->cairo(), scale)) return nullptr;
    return context->makeImage();
}

}  // namespace ui
