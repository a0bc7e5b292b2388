/*
 * Lays controls over a movable, resizable video view: a tool strip with a resize button, and a
 * publish button in the centre. Moving, resizing and publishing are passed to the delegate, while
 * dragging along the strip changes the view's own opacity. Which control is laid out on a frame
 * change depends on whether the publish button is hidden, and the strip's place depends on the
 * quadrant and the large or small size. Touches that meet no control fall through to whatever lies
 * behind.
 */
#include "Orvix/AudioVideo/TovAudioVideoView.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace orvix {

namespace {

const ui::Color kToolStripColor = ui::Color::rgba(0.3, 0.3, 0.3, 0.5);

// Template rendering uses only the image's shape and draws it in the tint colour. A name without
// an image gives null.
std::shared_ptr<ui::Image> templateImage(const char* name) {
    auto image = ui::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

}  // namespace

// Built in two steps because weak_from_this yields an empty reference until a shared_ptr owns the
// view; targets set up in the constructor would reach nobody.
std::shared_ptr<TovAudioVideoView> TovAudioVideoView::create(const ui::Rect& frame) {
    auto view = std::shared_ptr<TovAudioVideoView>(new TovAudioVideoView());
    view->build(frame);
    return view;
}

void TovAudioVideoView::build(const ui::Rect& frame) {
    initWithFrame(frame);
    // Weak, so that the recognizers and buttons the view owns do not own it in return and keep it
    // alive.
    auto target = weak_from_this();
    _panRecognizer = ui::PanGestureRecognizer::create(
        target, base::Selector(&TovAudioVideoView::panGestureHandler, "panGestureHandler:"));
    addGestureRecognizer(_panRecognizer);

    _toolView = ui::View::create();
    _toolView->setIdentifier("toolView");
    _toolView->setBackgroundColor(kToolStripColor);
    _toolView->setHidden(true);
    _opacityPanRecognizer = ui::PanGestureRecognizer::create(
        target, base::Selector(&TovAudioVideoView::opacityPanGestureHandler, "opacityPanGestureHandler:"));
    _toolView->addGestureRecognizer(_opacityPanRecognizer);
    addSubview(_toolView);

    _resizeButton = ui::Button::create(ui::ButtonType::Custom);
    _resizeButton->setIdentifier("resizeButton");
    _resizeButton->setImage(templateImage("ResizeAVWindow"));
    _resizeButton->addTarget(target, base::Selector(&TovAudioVideoView::resizeButtonPushed, "resizeButtonPushed:"),
                             ui::ControlEventTouchUpInside);
    _toolView->addSubview(_resizeButton);

    _publishButton = ui::Button::create(ui::ButtonType::Custom);
    _publishButton->setIdentifier("publishButton");
    _publishButton->setImage(templateImage("AudioVideo"));
    _publishButton->addTarget(target, base::Selector(&TovAudioVideoView::publishButtonPushed, "publishButtonPushed:"),
                              ui::ControlEventTouchUpInside);
    // As long as this is hidden, setFrame lays out the tool strip instead.
    _publishButton->setHidden(true);
    addSubview(_publishButton);
}

void TovAudioVideoView::setQuadrant(unsigned long quadrant) {
    _quadrant = quadrant;
    setResizeButtonFrame();
}

void TovAudioVideoView::setFrame(const ui::Rect& frame) {
    // Comes first because both layouts read the bounds that result from it.
    ui::View::setFrame(frame);
    if (_publishButton->isHidden())
        setResizeButtonFrame();
    else
        setPublishButtonFrame();
}

// The strip runs along the edge that faces the screen's middle vertically (the bottom for a top corner), with the
// button at the end nearer the middle horizontally (the right end for a left corner).
void TovAudioVideoView::setResizeButtonFrame() {
    const double width = bounds().width();
    const double height = bounds().height();
    const double stripWidth = _isLarge ? kLargeWidth : kSmallWidth;
    // Measured from the view's width but used inside the strip, so the button meets the strip's
    // right end when view and strip are equally wide.
    const double right = width - kButtonSide;
    switch (_quadrant) {
        // Top left corner: in a view 150 high, a strip 30 high would start at 120.
        case 0:
            _toolView->setFrame({0, height - kToolStripHeight, stripWidth, kToolStripHeight});
            _resizeButton->setFrame({right, 0, kButtonSide, kButtonSide});
            break;
        // Top right corner.
        case 1:
            _toolView->setFrame({0, height - kToolStripHeight, stripWidth, kToolStripHeight});
            _resizeButton->setFrame({0, 0, kButtonSide, kButtonSide});
            break;
        // Bottom left corner.
        case 2:
            _toolView->setFrame({0, 0, stripWidth, kToolStripHeight});
            _resizeButton->setFrame({right, 0, kButtonSide, kButtonSide});
            break;
        // Bottom right corner.
        case 3:
            _toolView->setFrame({0, 0, stripWidth, kToolStripHeight});
            _resizeButton->setFrame({0, 0, kButtonSide, kButtonSide});
            break;
        // Any other quadrant leaves both frames as they were.
        default: break;
    }
    // Keeps the strip above subviews that were added after it.
    bringSubviewToFront(_toolView);
}

void TovAudioVideoView::setPublishButtonFrame() {
    const ui::Rect b = bounds();
    // Half of the space left over goes on each side: a button 40 wide in a view 200 wide starts at
    // (200 - 40) * 0.5 = 80.
    _publishButton->setFrame({b.origin.x + (b.width() - kButtonSide) * 0.5, b.origin.y + (b.height() - kButtonSide) * 0.5,
                              kButtonSide, kButtonSide});
    bringSubviewToFront(_publishButton);
}

void TovAudioVideoView::panGestureHandler(const std::shared_ptr<ui::PanGestureRecognizer>& recognizer) {
    auto d = delegate();
    // The view does not move itself; the delegate gets the recognizer and decides.
    if (d && d->respondsToPanGesture()) d->panGesture(me(), recognizer);
}

void TovAudioVideoView::opacityPanGestureHandler(const std::shared_ptr<ui::PanGestureRecognizer>& recognizer) {
    const double x = recognizer->locationInView(this).x;
    if (recognizer->state() == ui::GestureRecognizerState::Began) {
        // The first event only sets the reference point, which then stays put for the whole drag.
        _opacityPanStartX = x;
        return;
    }
    // Steps of 0.05 do not add up exactly: the bounds are kept as bounds, within a rounding's tolerance.
    constexpr double kTolerance = 1e-6;
    // Only the side of the starting point counts, not the distance: each further event changes the
    // opacity by one step, up on the right, down otherwise. Crossing back over the start reverses
    // the direction.
    if (x > _opacityPanStartX) {
        if (alpha() < kMaximumOpacity - kTolerance) setAlpha(std::min(kMaximumOpacity, alpha() + kOpacityStep));
    } else if (alpha() > kMinimumOpacity + kTolerance) {
        setAlpha(std::max(kMinimumOpacity, alpha() - kOpacityStep));
    }
}

void TovAudioVideoView::resizeButtonPushed(const std::shared_ptr<ui::Button>&) {
    auto d = delegate();
    // Without a delegate that can resize the view the flag must not flip, or the strip would take
    // a width the view does not have.
    if (!d || !d->respondsToDidResizeView()) return;
    // Flipped before the call, so that a frame the delegate sets during it is laid out with the
    // new strip width.
    _isLarge = !_isLarge;
    d->didResizeView(me());
}

void TovAudioVideoView::publishButtonPushed(const std::shared_ptr<ui::Button>&) {
    auto d = delegate();
    if (d && d->respondsToDidPublish()) d->didPublish(me());
}

std::shared_ptr<ui::View> TovAudioVideoView::hitTest(ui::Point point, const ui::Event* event) {
    auto hit = ui::View::hitTest(point, event);
    // Only a hit on the view itself is turned into none; hits on the strip or the buttons are
    // returned unchanged.
    return hit.get() == this ? nullptr : hit;
}

bool TovAudioVideoView::isKindOfClassNamed(std::string_view name) const {
    return name == "TovAudioVideoView" || ui::View::isKindOfClassNamed(name);
}

}  // namespace orvix
