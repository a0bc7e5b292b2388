// PDF documents read from bytes with poppler-glib.
#include <poppler.h>

#include <cmath>

#include "platform/media/MediaDecoders.h"

namespace ui::media {

namespace {

// Takes over the caller's reference to the document and gives it up in the destructor.
class PopplerPdfPages final : public PdfPages {
public:
    explicit PopplerPdfPages(PopplerDocument* document) : _document(document) {}
    ~PopplerPdfPages() override { g_object_unref(_document); }

    int pageCount() const override { return poppler_document_get_n_pages(_document); }

    // Gives the size in points, or 0 by 0 when the page cannot be had or its size is negative or
    // not finite, so callers can compute with it.
    void pageSize(int index, double& width, double& height) const override {
        width = height = 0;
        PopplerPage* page = poppler_document_get_page(_document, index);
        if (!page) return;
        poppler_page_get_size(page, &width, &height);
        // Each page fetched is a reference of our own and must be released.
        g_object_unref(page);
        if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0) width = height = 0;
    }

    // Draws in points under the transformation already set on the context, so the caller chooses
    // the scale. False means there is no such page.
    bool renderPage(int index, cairo_t* cairo) const override {
        PopplerPage* page = poppler_document_get_page(_document, index);
        if (!page) return false;
        poppler_page_render(page, cairo);
        g_object_unref(page);
        return true;
    }

private:
    PopplerDocument* _document;
};

}  // namespace

std::unique_ptr<PdfPages> openPopplerPdf(const std::uint8_t* bytes, std::size_t length, std::string& failure) {
    // Poppler keeps the bytes for the document's life: it gets a copy of its own.
    GBytes* data = g_bytes_new(bytes, length);
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, &error);
    // The document holds its own reference to the bytes, so ours can go whether or not opening
    // worked.
    g_bytes_unref(data);
    if (!document) {
        // Poppler's own message is used when there is one; it must be copied before the error is
        // freed.
        failure = std::string("PDF: ") + (error && error->message ? error->message : "unreadable");
        if (error) g_error_free(error);
        return nullptr;
    }
    return std::make_unique<PopplerPdfPages>(document);
}

}  // namespace ui::media
