/*
 * Holds a decoded picture beside the layer's visible contents and keeps the two separate.
 * loadData, setImage and resizeToWidth change only the held picture; render() puts it on display
 * and clear() takes it off. Access to the held picture goes through _imageLock, which is recursive
 * because methods that hold it call others that take it again.
 */
#include "Zentile/Renderers/ZTImageLayer.h"

#include <cmath>
#include <cstdio>

#include "Zentile/Renderers/ZTImageLoader.h"
#include "platform/graphics/BitmapContext.h"

namespace zentile {

std::shared_ptr<ZTImageLayer> ZTImageLayer::create() {
    auto layer = std::shared_ptr<ZTImageLayer>(new ZTImageLayer);
    layer->initImageLayer();
    return layer;
}

void ZTImageLayer::initImageLayer() {
    setActions({{"onOrderIn", nullptr},
                {"onOrderOut", nullptr},
                {"sublayers", nullptr},
                {"contents", nullptr},
                {"bounds", nullptr}});
    setOpaque(true);
    setShadowOpacity(0);
    setBackgroundColor(ui::Color::black());
}

// A layer in a superlayer is owned by it, so by the time this runs it has none to leave.
ZTImageLayer::~ZTImageLayer() { releaseImage(); }

std::shared_ptr<ui::Image> ZTImageLayer::image() const {
    // The returned pointer shares ownership, so the caller's picture stays alive after the lock is
    // released, even if another thread replaces it.
    std::lock_guard<std::recursive_mutex> guard(_imageLock);
    return _imageRef;
}

void ZTImageLayer::setImage(std::shared_ptr<ui::Image> image) {
    std::lock_guard<std::recursive_mutex> guard(_imageLock);
    releaseImage();
    _imageRef = std::move(image);
}

void ZTImageLayer::releaseImage() {
    std::lock_guard<std::recursive_mutex> guard(_imageLock);
    _imageRef.reset();
}

std::uint64_t ZTImageLayer::imageWidth() const {
    auto held = image();
    return held ? static_cast<std::uint64_t>(held->width()) : 0;
}

std::uint64_t ZTImageLayer::imageHeight() const {
    auto held = image();
    return held ? static_cast<std::uint64_t>(held->height()) : 0;
}

void ZTImageLayer::clear() {
    std::lock_guard<std::recursive_mutex> guard(_imageLock);
    // Only the display is emptied. The held picture stays, so a later render() shows it again.
    setContents(nullptr);
}

void ZTImageLayer::render() {
    std::lock_guard<std::recursive_mutex> guard(_imageLock);
    // Without a held picture the current contents stay as they are.
    if (_imageRef) setContents(_imageRef);
}

void ZTImageLayer::loadData(const base::Data& data, const std::string& mimeType) {
    // Whatever the loader answers replaces the old picture, so a null answer leaves the layer
    // holding none.
    setImage(ZTImageLoader::imageWithData(data, mimeType));
}

void ZTImageLayer::resizeToWidth(double width, double height) {
    // Works on its own reference, so the lock is not held while drawing. The picture is stretched
    // to the given size without keeping its proportions, and a failed context leaves the old one
    // in place. The display changes only at the next render().
    auto held = image();
    if (!held) return;
    // Our drawing contexts keep the top-left origin and draw pictures upright, so no flip is needed here.
    auto context = ui::BitmapContext::create({width, height}, 1.0);
    if (!context) return;
    context->setInterpolationQuality(ui::InterpolationQuality::High);
    context->drawImage(*held, ui::Rect(0, 0, width, height).integral());
    setImage(context->makeImage());
}

std::string ZTImageLayer::description() const {
    char buffer[192];
    ui::Rect f = frame();
    // The four frame numbers are printed in the order x, y, width, height. Output longer than the
    // buffer is cut off, not written past its end.
    std::snprintf(buffer, sizeof buffer, "<%p> parent: %p x: %.3f x: %.3f x: %.3f x: %.3f image: %p",
                  static_cast<const void*>(this), static_cast<const void*>(superlayer().get()), f.x(), f.y(),
                  f.width(), f.height(), static_cast<const void*>(image().get()));
    return buffer;
}

}  // namespace zentile
