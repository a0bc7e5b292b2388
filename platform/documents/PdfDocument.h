#pragma once
// A PDF document read from bytes by the media module (poppler-glib, see graphics/MediaModule.h): its pages, their sizes
// in points, and a page drawn into a Cairo context at a scale (a page of w x h points covers w*scale x h*scale
// units of the context).
//
// Immutable once opened. Poppler's objects are not safe to use from two threads at once, so every call takes the
// document's lock; drawing may run on any thread.
#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class GraphicsContext;
class Image;
namespace media {
class PdfPages;
}

class PdfDocument : public base::Object {
public:
    // nullptr when the bytes are no PDF (or one that needs a password) or the media module is not there; error
    // (when given) then has the reason.
    static std::shared_ptr<PdfDocument> documentWithData(const base::Data& data, std::string* error = nullptr);
    ~PdfDocument() override;

    int pageCount() const { return static_cast<int>(_pageSizes.size()); }
    // Points; zero for an index outside the document.
    Size pageSize(int index) const;
    // The page on a white ground, its top-left at the context's origin. False for an index outside the document.
    bool drawPage(int index, cairo_t* cairo, double scale) const;
    bool drawPage(int index, GraphicsContext& context, double scale) const;
    // The page as a picture of (size * scale) pixels; nullptr for a bad index or a size beyond the limits.
    std::shared_ptr<Image> imageOfPage(int index, double scale) const;

private:
    PdfDocument() = default;

    std::unique_ptr<media::PdfPages> _document;
    std::vector<Size> _pageSizes;
    mutable std::mutex _lock;
};

}  // namespace ui
