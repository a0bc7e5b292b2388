/*
 * Paints one of three things, the latest frame, a moving test card or a plain dark card, and lays
 * a process-wide notice over it. The setters and showFrame() only store state and ask for a
 * redraw; drawRect() later reads that state and leaves the choice to drawContent(). A timer that
 * runs while the view is in a window keeps the test card moving. A shared list of weak references
 * lets a changed notice reach the views that are still alive.
 */
#include "platform/kits/VideoPictureView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Timer.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace kits {

namespace {
// Seconds for the marker to cross the card once.
constexpr double kMarkerPeriod = 4.0;

std::string& notice() {
    static std::string text;
    return text;
}

std::vector<std::weak_ptr<VideoPictureView>>& liveViews() {
    static std::vector<std::weak_ptr<VideoPictureView>> views;
    return views;
}
}  // namespace

void VideoPictureView::setKitNotice(const std::string& text) {
    // An unchanged text returns early, so clearing the notice after each successful connect costs
    // no redraws.
    if (notice() == text) return;
    notice() = text;
    auto& views = liveViews();
    std::erase_if(views, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : views)
        if (auto view = weak.lock()) view->setNeedsDisplay();
}

const std::string& VideoPictureView::kitNotice() { return notice(); }

void VideoPictureView::showFrame(std::shared_ptr<ui::Image> picture, std::int64_t capturedAtMicros) {
    // An empty picture changes nothing: the last frame, or the card, stays.
    if (!picture) return;
    _picture = std::move(picture);
    ++_framesShown;
    if (capturedAtMicros > 0) {
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // Compared with the system clock, so the capture time has to be microseconds since that
        // clock's epoch. A frame without a capture time (0 or less) leaves the previous delay in
        // place.
        _lastDelayMicros = now - capturedAtMicros;
    }
    setNeedsDisplay();
}

std::shared_ptr<VideoPictureView> VideoPictureView::create(std::string name, Look look) {
    auto view = std::shared_ptr<VideoPictureView>(new VideoPictureView());
    view->initWithFrame({});
    view->_name = std::move(name);
    view->_look = look;
    view->setOpaque(true);
    view->setClipsToBounds(true);
    auto& views = liveViews();
    // Dead entries are pruned here too, so the list does not keep growing while views come and go
    // and the notice stays the same.
    std::erase_if(views, [](const auto& weak) { return weak.expired(); });
    views.push_back(view);
    return view;
}

VideoPictureView::~VideoPictureView() {
    // Needed for a view that is let go while still in a window, where didMoveToWindow() has not
    // stopped the timer.
    if (_redraw) _redraw->invalidate();
}

void VideoPictureView::setLook(Look look) {
    if (look == _look) return;
    _look = look;
    setNeedsDisplay();
}

double VideoPictureView::markerPosition() const {
    const double t = base::Clock::current()->monotonicSeconds() / kMarkerPeriod;
    // The fraction of the current crossing, from 0 up to but not including 1: at 9 seconds t is
    // 2.25, so the marker stands at 0.25.
    return t - std::floor(t);
}

void VideoPictureView::didMoveToWindow() {
    ui::View::didMoveToWindow();
    if (window()) {
        // A move straight from one window to another keeps the running timer instead of adding a
        // second.
        if (_redraw) return;
        std::weak_ptr<VideoPictureView> weak = std::static_pointer_cast<VideoPictureView>(shared_from_this());
        _redraw = base::Timer::scheduledTimer(kRedrawInterval, true, [weak](base::Timer&) {
            // Only the test card needs the tick, as a frame or a change of look asks for its own
            // redraw. The weak reference keeps the timer from holding the view.
            if (auto view = weak.lock(); view && view->_look == Look::Live && !view->_picture) view->setNeedsDisplay();
        });
    } else if (_redraw) {
        _redraw->invalidate();
        _redraw.reset();
    }
}

void VideoPictureView::drawRect(const ui::Rect&, ui::GraphicsContext& context) {
    const ui::Rect b = bounds();
    const double w = b.width(), h = b.height();
    if (w <= 0 || h <= 0) return;
    // For a height of 100 the band is 30 and the font 12.6 points, which leaves 35 above the band
    // for the bars and 35 below for the grey steps.
    const double band = std::max(12.0, h * 0.3);
    const ui::Font font = ui::Font::boldSystemFont(std::clamp(band * 0.42, 8.0, 18.0));
    drawContent(context, font, band);
    // Drawn after the content, so the notice stays readable over a frame, too.
    if (!notice().empty()) {
        context.setFillColor(ui::Color::rgba(0.6, 0.05, 0.05, 0.85));
        context.fillRect({0, 0, w, font.pointSize * 1.6});
        context.setFillColor(ui::Color::whiteColor());
        context.drawText(notice(), {4, font.pointSize * 0.15}, font);
    }
}

void VideoPictureView::drawContent(ui::GraphicsContext& context, const ui::Font& font, double band) {
    const ui::Rect b = bounds();
    const double w = b.width(), h = b.height();
    if (_look == Look::Live && _picture) {
        context.drawImage(*_picture, b);
        return;
    }
    // An ended or waiting view hides its last frame without dropping it; going back to Live shows
    // it again.
    if (_look != Look::Live) {
        context.setFillColor(ui::Color::white(_look == Look::Ended ? 0.25 : 0.08));
        context.fillRect(b);
        context.setFillColor(ui::Color::white(0.85));
        context.drawText(_look == Look::Ended ? "Video ended" : _name, {6, h * 0.5 - font.pointSize * 0.7}, font);
        return;
    }
    // Colour bars over the top of the card, the display name across its middle (where neither edge's tool strip of
    // a floating window covers it) and grey steps below.
    static const ui::Color bars[] = {
        ui::Color::white(0.9),          ui::Color::rgba(0.9, 0.9, 0.1), ui::Color::rgba(0.1, 0.9, 0.9),
        ui::Color::rgba(0.1, 0.85, 0.1), ui::Color::rgba(0.9, 0.1, 0.9), ui::Color::rgba(0.9, 0.1, 0.1),
        ui::Color::rgba(0.1, 0.1, 0.9),
    };
    const double barHeight = (h - band) * 0.5;
    const double barWidth = w / static_cast<double>(std::size(bars));
    for (std::size_t i = 0; i < std::size(bars); ++i) {
        context.setFillColor(bars[i]);
        // One point wider than its share, so that rounding leaves no gap between neighbours.
        context.fillRect({static_cast<double>(i) * barWidth, 0, barWidth + 1, barHeight});
        context.setFillColor(ui::Color::white(static_cast<double>(i) / (std::size(bars) - 1)));
        context.fillRect({static_cast<double>(i) * barWidth, barHeight + band, barWidth + 1, h - barHeight - band});
    }
    // The marker that shows the picture is live.
    const double markerWidth = std::max(4.0, w * 0.06);
    // Scaled by the width less the marker, which keeps it inside the card: at width 200 the marker
    // is 12 wide, and position 0.25 puts it at 47.
    const double x = markerPosition() * (w - markerWidth);
    context.setFillColor(ui::Color::black());
    context.fillRect({x, barHeight * 0.2, markerWidth, barHeight * 0.6});
    // The display name on a dark band.
    context.setFillColor(ui::Color::white(0.12));
    context.fillRect({0, barHeight, w, band});
    context.setFillColor(ui::Color::whiteColor());
    context.drawText(_name, {6, barHeight + (band - font.pointSize * 1.3) * 0.5}, font);
}

bool VideoPictureView::isKindOfClassNamed(std::string_view name) const {
    return name == "VideoPictureView" || ui::View::isKindOfClassNamed(name);
}

}  // namespace kits
