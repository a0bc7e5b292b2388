/*
 * Hosts the single inner view that draws a non-DICOM item, chosen from the item's MIME type, and
 * prepares pictures at the pixel size they are drawn at. The stored view type decides which inner
 * view the factory makes, so it has to be set before one is created. A change of type rebuilds
 * every subview, while the same type swaps just the inner view. A text notice can lie over the
 * inner view and is placed by layoutSubviews.
 */
#include "Orvix/Viewer/NonDicomView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Color.h"
#include "platform/ui/DocumentView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orvix {

using namespace zentile;

NonDicomViewType nonDicomViewTypeForMimeType(const std::string& mimeType) {
    static const char* const kPictures[] = {"image/png", "image/jpg", "image/jpeg", "image/tiff", "image/bmp"};
    static const char* const kDocuments[] = {"video/mp4", "video/x-msvideo", "video/quicktime", "application/pdf"};
    for (const char* type : kPictures)
        if (mimeType == type) return NonDicomViewTypeImage;
    // Videos and PDFs share one type because one document view takes both; the MIME type itself
    // has to be passed along with the bytes to tell them apart.
    for (const char* type : kDocuments)
        if (mimeType == type) return NonDicomViewTypeWeb;
    return NonDicomViewTypeNone;
}

std::shared_ptr<ui::ImageView> NonDicomViewFactory::imageViewUsingFrame(const ui::Rect& frame) {
    auto view = ui::ImageView::create(frame);
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view->setContentMode(ui::ContentMode::ScaleAspectFit);
    return view;
}

std::shared_ptr<ui::DocumentView> NonDicomViewFactory::webViewUsingFrame(const ui::Rect& frame) {
    auto view = ui::DocumentView::create(frame);
    view->setBackgroundColor(ui::Color::black());
    view->setScrollEnabled(false);
    view->setContentMode(ui::ContentMode::ScaleAspectFit);
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    return view;
}

ui::Size NonDicomViewFactory::fittedPixelSize(const ui::Image& picture, ui::Size area, double scale) {
    // Written as "not greater than zero" so that a NaN side is turned away as well as a zero or
    // negative one.
    if (!(area.width > 0) || !(area.height > 0) || picture.width() <= 0 || picture.height() <= 0) return {};
    // The smaller ratio wins, so the whole picture fits. A picture of 4000 by 3000 in an area of
    // 400 by 400 points at scale 2 has ratios 0.2 and 0.267; 0.2 gives 800 by 600 pixels.
    const double fit = std::min(area.width * scale / picture.width(), area.height * scale / picture.height());
    // At least one pixel on each side: a picture of 10000 by 2 fitted at ratio 0.01 would
    // otherwise round to a height of 0, and the result would count as empty.
    return {std::max(1.0, std::round(picture.width() * fit)), std::max(1.0, std::round(picture.height() * fit))};
}

std::shared_ptr<ui::Image> NonDicomViewFactory::pictureForPixelSize(const std::shared_ptr<ui::Image>& picture,
                                                                    ui::Size target, double scale) {
    if (!picture || !(target.width > 0) || !(target.height > 0)) return picture;
    // Pictures are never enlarged here; a small one goes back unchanged and is stretched when it
    // is drawn.
    if (picture->width() <= target.width && picture->height() <= target.height) return picture;
    const int width = static_cast<int>(target.width), height = static_cast<int>(target.height);
    auto context = ui::BitmapContext::createWithPixels(width, height);
    // The surface is asked for only once the context exists, so the one check below covers both
    // failures and leaves no surface to release. Either failure falls back to the full picture.
    cairo_surface_t* source = context ? picture->newCairoSurface() : nullptr;
    if (!source) return picture;
    cairo_t* cr = context->cairo();
    cairo_save(cr);
    // The source is drawn in its own pixels, so the scale is target over source: from 4000 to 800
    // pixels it is 0.2.
    cairo_scale(cr, static_cast<double>(width) / picture->width(), static_cast<double>(height) / picture->height());
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    // newCairoSurface hands over a reference that has to be released here. The context's own
    // reference went with cairo_restore, which brings back the source set before the save.
    cairo_surface_destroy(source);
    auto copy = context->makeImage();
    return copy ? copy->withScale(scale) : picture;
}

std::shared_ptr<NonDicomView> NonDicomView::create(const ui::Rect& frame) {
    auto view = std::shared_ptr<NonDicomView>(new NonDicomView());
    view->initWithFrame(frame);
    view->setClipsToBounds(true);
    // Black like every cell around a picture that does not fill it.
    view->setBackgroundColor(ui::Color::black());
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view->setMultipleTouchEnabled(true);
    return view;
}

NonDicomView::~NonDicomView() {
    // Subviews still hold a superview pointer to this view; they leave before it goes.
    auto subviews = this->subviews();
    for (const auto& subview : subviews) subview->removeFromSuperview();
}

std::shared_ptr<ui::ImageView> NonDicomView::imageView() const {
    // Null when there is no inner view or it is of the other kind; callers use that as their test
    // of what is shown.
    return std::dynamic_pointer_cast<ui::ImageView>(_nonDicomDataView);
}

std::shared_ptr<ui::DocumentView> NonDicomView::documentView() const {
    return std::dynamic_pointer_cast<ui::DocumentView>(_nonDicomDataView);
}

void NonDicomView::clearViews() {
    // The loop runs over a copy because each removal changes the view's own list. The view type is
    // kept, so createAllViewsWithURL can afterwards build the same kind of inner view again.
    auto subviews = this->subviews();
    for (const auto& subview : subviews) subview->removeFromSuperview();
    _nonDicomDataView.reset();
    _unsupportedNotice.reset();
}

void NonDicomView::showUnsupportedNotice(const std::string& text) {
    // The label is made once and reused, so showing a second text replaces the first and does not
    // stack another label.
    if (!_unsupportedNotice) {
        _unsupportedNotice = ui::Label::create();
        _unsupportedNotice->setIdentifier("unsupportedNotice");
        _unsupportedNotice->setTextColor(ui::Color::whiteColor());
        _unsupportedNotice->setBackgroundColor(ui::Color::clear());
        _unsupportedNotice->setTextAlignment(ui::TextAlignment::Center);
        _unsupportedNotice->setNumberOfLines(0);
        _unsupportedNotice->setUserInteractionEnabled(false);
    }
    _unsupportedNotice->setText(text);
    if (_unsupportedNotice->superview().get() != this) addSubview(_unsupportedNotice);
    bringSubviewToFront(_unsupportedNotice);
    setNeedsLayout();
    // Forces the layout now, so the label gets its frame from layoutSubviews before this returns.
    layoutIfNeeded();
}

void NonDicomView::hideUnsupportedNotice() {
    if (_unsupportedNotice) _unsupportedNotice->removeFromSuperview();
    _unsupportedNotice.reset();
}

void NonDicomView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!_unsupportedNotice) return;
    // Across the cell with a margin, as high as its lines, in the middle.
    constexpr double kMargin = 16;
    const ui::Rect area = bounds();
    // In a cell 400 points wide the text gets 368. A cell narrower than the two margins would give
    // a negative width, so it stops at 0.
    const double width = std::max(0.0, area.width() - 2 * kMargin);
    const double height = _unsupportedNotice->sizeThatFits({width, area.height()}).height;
    // With an area 300 high and text 40 high, the top edge lies at 130.
    _unsupportedNotice->setFrame({kMargin, (area.height() - height) / 2, width, height});
}

void NonDicomView::createAllViewsWithURL() {
    // An inner view already present is not removed here, so callers clear the views first. For a
    // type without an inner view the pointer becomes null and nothing is added.
    _nonDicomDataView = createNonDicomDataViewWithURL();
    if (_nonDicomDataView) addSubview(_nonDicomDataView);
}

std::shared_ptr<ui::View> NonDicomView::createNonDicomDataViewWithURL() {
    // The inner view fills this view (its frame in this view's own coordinates).
    const ui::Rect frame = bounds();
    switch (_viewType) {
    case NonDicomViewTypeImage: return NonDicomViewFactory::imageViewUsingFrame(frame);
    case NonDicomViewTypeWeb: return NonDicomViewFactory::webViewUsingFrame(frame);
    default: return nullptr;
    }
}

void NonDicomView::updateViewWithURL(NonDicomViewType type) {
    if (auto document = documentView()) document->loadHTMLString("");
    hideUnsupportedNotice();
    if (type != _viewType) {
        // Set before the views are made, because createNonDicomDataViewWithURL reads it to choose
        // the kind.
        _viewType = type;
        clearViews();
        createAllViewsWithURL();
        return;
    }
    if (_nonDicomDataView) _nonDicomDataView->removeFromSuperview();
    // Made afresh even for the same type, so nothing of the previous item's content or of a
    // pinch's transform carries over.
    _nonDicomDataView = createNonDicomDataViewWithURL();
    if (_nonDicomDataView) {
        insertSubview(_nonDicomDataView, 0);
    }
}

bool NonDicomView::isKindOfClassNamed(std::string_view name) const {
    return name == "NonDicomView" || ui::View::isKindOfClassNamed(name);
}

}  // namespace orvix
