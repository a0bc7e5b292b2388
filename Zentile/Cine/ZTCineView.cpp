/*
 * Shows cine frames by swapping the contents of a single layer, and times them to update a rate
 * label. Construction builds the layer and label once; after that showCineImage does the work for
 * each frame, using _frameCount and _startTime as the state of the current measurement. Touches
 * are handled apart from this and only reach the delegate.
 */
#include "Zentile/Cine/ZTCineView.h"

#include <cstdio>
#include <string>

#include "Zentile/Cine/ZTCineViewDelegate.h"
#include "platform/base/Bundle.h"
#include "platform/base/Clock.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace zentile {

namespace {

constexpr std::uint64_t kFramesPerReading = 11;
constexpr const char* kRateFormatKey = "fps: %.0f";
constexpr const char* kRatePlaceholder = "%.0f";

// The rate in the translated text of "fps: %.0f". The translation comes from a resource file, so it is filled in
// by replacing its placeholder rather than used as a printf format.
std::string rateText(float rate) {
    // "%.0f" rounds to a whole number, so 29.97 turns "fps: %.0f" into "fps: 30". Even the largest
    // float has 39 digits, which fits the buffer.
    char number[64];
    std::snprintf(number, sizeof number, "%.0f", static_cast<double>(rate));
    std::string text = base::Bundle::mainBundle()->localizedString(kRateFormatKey);
    const auto at = text.find(kRatePlaceholder);
    // A translation without the placeholder is shown as it stands, without a number.
    if (at == std::string::npos) return text;
    return text.replace(at, std::char_traits<char>::length(kRatePlaceholder), number);
}

}  // namespace

std::shared_ptr<ZTCineView> ZTCineView::create(const ui::Rect& frame) {
    auto view = std::shared_ptr<ZTCineView>(new ZTCineView);
    view->initCineView(frame);
    return view;
}

void ZTCineView::initCineView(const ui::Rect& frame) {
    initWithFrame(frame);
    _frameCount = 0;

    _cineImageLayer = ui::Layer::create();
    _cineImageLayer->setFrame({0, 0, frame.width(), frame.height()});
    // A null action for a key turns off its implicit animation; otherwise each new frame could
    // fade in over the last one.
    _cineImageLayer->setActions({{"onOrderIn", nullptr},
                                 {"onOrderOut", nullptr},
                                 {"sublayers", nullptr},
                                 {"contents", nullptr},
                                 {"bounds", nullptr}});
    layer()->addSublayer(_cineImageLayer);

    // Sits at the bottom edge: in a view 480 high the label starts at y = 455.
    _fpsLabel = ui::Label::create({5, frame.height() - 25, 200, 25});
    _fpsLabel->setBackgroundColor(ui::Color::clear());
    _fpsLabel->setTextColor(ui::Color::white(2.0 / 3.0));  // light grey
    addSubview(_fpsLabel);
}

void ZTCineView::showCineImage(const std::shared_ptr<ui::Image>& image) {
    _cineImageLayer->setContents(image);
    if (_frameCount == 0) _startTime = base::wallNow();
    // Frames 1 to 10 return here. If the eleventh comes 0.4 seconds after the first, the rate is
    // 10 / 0.4 = 25, and the reset below makes the next frame start a new window. A null image
    // counts as a frame too.
    if (++_frameCount < kFramesPerReading) return;
    const double elapsed = base::wallNow().timeIntervalSince1970 - _startTime.timeIntervalSince1970;
    const float rate = static_cast<float>(static_cast<double>(kFramesPerReading - 1) / elapsed);
    _fpsLabel->setText(rateText(rate));
    _frameCount = 0;
}

void ZTCineView::touchesEnded(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.size() != 1) return;
    // Locking the weak pointer keeps the delegate alive during the call; if it is already gone,
    // the touch is dropped.
    if (auto delegate = _delegate.lock()) delegate->cineViewSingleTouch();
}

}  // namespace zentile
