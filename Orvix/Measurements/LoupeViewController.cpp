/*
 * Lays out the measuring loupe and fills it with an enlarged cut of its parent view. create()
 * makes the pieces and viewWillAppear() sizes and stacks them. For each refresh the caller first
 * sets the focal point, in the parent's coordinates; refreshLoupe() then moves the loupe if
 * needed, takes a snapshot and shows the crop around that point. The number of label lines is
 * shared state that determines both the label's height and that of the whole view. After
 * dropSubviews() the null pointers make later updates skip their work.
 */
#include "Orvix/Measurements/LoupeViewController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Orvix/Measurements/LoupeCrosshairView.h"
#include "Orvix/TovUIElements/ViewScreenshot.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

namespace orvix {

namespace {

bool isPhone() { return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone; }

}  // namespace

std::shared_ptr<LoupeViewController> LoupeViewController::create() {
    auto controller = std::shared_ptr<LoupeViewController>(new LoupeViewController());
    // The pieces exist before the view appears, so the crosshair state and label text can be set
    // beforehand.
    controller->_loupeView = ui::View::create();
    controller->_loupeImageView = ui::ImageView::create();
    controller->_crosshairView = LoupeCrosshairView::create();
    controller->_labelView = ui::View::create();
    controller->_measurementTooltip = ui::Label::create();
    return controller;
}

double LoupeViewController::loupeDimension() const { return isPhone() ? 125 : 200; }

double LoupeViewController::lineHeight() const { return isPhone() ? 14 : 17; }

std::shared_ptr<ui::View> LoupeViewController::parentView() const {
    return isViewLoaded() ? const_cast<LoupeViewController*>(this)->view()->superview() : nullptr;
}

void LoupeViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    const double d = loupeDimension();
    auto root = view();
    // On the phone with one label line this is 125 wide and 125 + 5 + 14 = 144 high.
    root->setFrame({kMargin, kMargin, d, d + kLabelGap + lineHeight() * static_cast<double>(_measurementLabelLines)});
    root->setBackgroundColor(ui::Color::clear());
    // One test is enough for the image and crosshair views too, because dropSubviews() resets them
    // together.
    if (!_loupeView) return;
    _loupeView->setFrame({0, 0, d, d});
    _loupeView->setBackgroundColor(ui::Color::black());
    _loupeView->layer()->setBorderColor(ui::Color::white(0.5));
    _loupeView->layer()->setBorderWidth(2);
    // Half the side as corner radius makes the square a circle, and clipping cuts the image to it.
    _loupeView->layer()->setCornerRadius(d / 2);
    _loupeView->setClipsToBounds(true);
    _loupeImageView->setFrame({0, 0, d, d});
    _loupeView->addSubview(_loupeImageView);
    root->addSubview(_loupeView);
    _crosshairView->setFrame({0, 0, d, d});
    _crosshairView->setOpaque(false);
    // Added to the root after the loupe view, so the crosshair lies above the image and outside
    // the circle's clipping. It is not opaque, so the image shows through.
    root->addSubview(_crosshairView);
    resetLabelView();
    _labelView->addSubview(_measurementTooltip);
    root->addSubview(_labelView);
}

// Leaves _labelView in place, which is why resetLabelView() tests the label view and the tooltip
// separately.
void LoupeViewController::dropSubviews() {
    _loupeView.reset();
    _loupeImageView.reset();
    _crosshairView.reset();
    _measurementTooltip.reset();
}

void LoupeViewController::viewDidDisappear(bool animated) {
    dropSubviews();
    ui::ViewController::viewDidDisappear(animated);
}

void LoupeViewController::didReceiveMemoryWarning() {
    dropSubviews();
    ui::ViewController::didReceiveMemoryWarning();
}

// On the phone with a parent 375 wide, right gives x = 375 - 125 - 10 = 240, left 10 and middle
// 120. An unknown position keeps the current x.
ui::Rect LoupeViewController::frameForPosition(std::uint64_t position, double parentWidth) const {
    const double d = loupeDimension();
    auto frame = isViewLoaded() ? const_cast<LoupeViewController*>(this)->view()->frame() : ui::Rect{};
    frame.size = {d, d + kLabelGap + lineHeight() * static_cast<double>(_measurementLabelLines)};
    frame.origin.y = kMargin;
    switch (position) {
        case LoupePositionRight: frame.origin.x = parentWidth - d - kMargin; break;
        case LoupePositionLeft: frame.origin.x = kMargin; break;
        case LoupePositionMiddle: frame.origin.x = (parentWidth - d - kMargin) * 0.5; break;
        default: break;
    }
    return frame;
}

void LoupeViewController::setLoupePosition(std::uint64_t position) {
    auto parent = parentView();
    // Without a parent the view's own width stands in.
    const double width = parent ? parent->bounds().width() : view()->frame().width();
    const auto frame = frameForPosition(position, width);
    auto root = view();
    ui::ViewAnimation::animateWithDuration(kMoveDuration, [root, frame] { root->setFrame(frame); });
}

void LoupeViewController::repositionLoupeViewIfNeeded() {
    if (_forceMiddlePosition) {
        setLoupePosition(LoupePositionMiddle);
        return;
    }
    // Negative insets enlarge the frame. A one-line phone loupe at the top left covers x 10 to 135
    // and y 10 to 154, so a finger within x -30 to 175 and y -30 to 194 counts as near.
    const auto near = view()->frame().insetBy(-kMoveAwayDistance, -kMoveAwayDistance);
    if (!near.contains(_focalPoint)) return;
    // The limit is the right edge of a loupe placed on the left, 135 on the phone: a finger at x
    // 150 sends it left, one at x 100 sends it right.
    setLoupePosition(_focalPoint.x > loupeDimension() + kMargin ? LoupePositionLeft : LoupePositionRight);
}

std::shared_ptr<ui::Image> LoupeViewController::croppedImage(const ui::Image& snapshot, ui::Point focal) const {
    const double side = loupeDimension() / 2;
    // On the phone the side is 62.5, so a focal x of 100 gives a left edge of floor(68.75) = 68
    // and a right edge of 130.5.
    const ui::Rect wanted{std::floor(focal.x - side / 2), std::floor(focal.y - side / 2), side, side};
    const auto clipped = wanted.intersection({0, 0, static_cast<double>(snapshot.width()),
                                              static_cast<double>(snapshot.height())});
    if (clipped.isEmpty()) return nullptr;
    // The near edges round down and the far edges up, so partly covered pixels are kept: 68 to
    // 130.5 becomes 63 pixels. The clipping to whole image sizes keeps the rounded edge inside the
    // snapshot.
    const int x0 = static_cast<int>(clipped.minX()), y0 = static_cast<int>(clipped.minY());
    const int w = static_cast<int>(std::ceil(clipped.maxX())) - x0, h = static_cast<int>(std::ceil(clipped.maxY())) - y0;
    if (w <= 0 || h <= 0) return nullptr;
    // The copy relies on four bytes per pixel, and on one pixel per point, since the focal point
    // is used directly as a pixel position.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    auto pixels = std::make_unique<std::uint8_t[]>(rowBytes * static_cast<std::size_t>(h));
    // Copied row by row because the snapshot's rows are spaced by its own bytesPerRow(), while the
    // cut is packed tightly.
    for (int row = 0; row < h; ++row)
        std::memcpy(pixels.get() + rowBytes * static_cast<std::size_t>(row),
                    snapshot.bytes() + snapshot.bytesPerRow() * static_cast<std::size_t>(y0 + row) +
                        static_cast<std::size_t>(x0) * 4,
                    rowBytes);
    return ui::Image::create(w, h, rowBytes, std::move(pixels), 1.0);
}

void LoupeViewController::refreshLoupe() {
    repositionLoupeViewIfNeeded();
    auto parent = parentView();
    if (!parent || !_loupeImageView) return;
    // The loupe lies inside what it photographs: leave it out, or a loupe in the finger's way magnifies itself.
    auto root = view();
    // Remembered so that refreshing a hidden loupe does not make it visible.
    const bool wasHidden = root->isHidden();
    root->setHidden(true);
    auto snapshot = screenshotOfView(*parent);
    root->setHidden(wasHidden);
    // Without a snapshot the previous picture stays, whereas a focal point off the image passes
    // nullptr to the image view.
    if (!snapshot) return;
    _loupeImageView->setImage(croppedImage(*snapshot, _focalPoint));
}

void LoupeViewController::setCrosshairState(std::uint64_t state) {
    if (_crosshairView) _crosshairView->setCrosshairState(state);
}

void LoupeViewController::updateMeasurementLabelText(const std::string& text) {
    // Only the label is resized here; the height of the whole view follows the new line count at
    // the next positioning.
    if (_measurementLabelLines != 1) {
        _measurementLabelLines = 1;
        resetLabelView();
    }
    if (!_measurementTooltip) return;
    _measurementTooltip->setText(text);
    _measurementTooltip->sizeToFit();
    // The label has shrunk to its text, so it is centred on half a line height: 14 / 2 = 7 and 17
    // / 2 = 8.5.
    _measurementTooltip->setCenter({loupeDimension() / 2, isPhone() ? 7.0 : 8.5});
}

void LoupeViewController::updateMultiLineMeasurementLabelText(const std::string& text, std::uint64_t lines) {
    if (_measurementLabelLines != lines) {
        _measurementLabelLines = lines;
        resetLabelView();
    }
    if (!_measurementTooltip) return;
    const double d = loupeDimension(), height = lineHeight() * static_cast<double>(lines);
    _measurementTooltip->setText(text);
    // Unlike the single-line label, this one keeps the loupe's full width. Three lines on the
    // phone give a height of 42 and a centre at (62.5, 21).
    _measurementTooltip->setFrame({0, 0, d, height});
    _measurementTooltip->setCenter({d / 2, height / 2});
}

void LoupeViewController::resetLabelView() {
    const double d = loupeDimension();
    if (_labelView)
        _labelView->setFrame({0, d + kLabelGap, d, lineHeight() * static_cast<double>(_measurementLabelLines)});
    if (!_measurementTooltip) return;
    _measurementTooltip->setBackgroundColor(ui::Color::black());
    _measurementTooltip->setNumberOfLines(static_cast<int>(_measurementLabelLines));
    _measurementTooltip->setTextColor(ui::Color::whiteColor());
    _measurementTooltip->setTextAlignment(ui::TextAlignment::Center);
    _measurementTooltip->setFont(ui::Font::fontWithName("brand", 12));
}

// Resets the position along with hiding, so the next showing does not start from where the finger
// last pushed the loupe.
void LoupeViewController::hideLoupeAndResetPosition() {
    view()->setHidden(true);
    setLoupePosition(_forceMiddlePosition ? LoupePositionMiddle : LoupePositionLeft);
}

void LoupeViewController::forceLoupePositionToMiddle(bool force) {
    // The flag is set first because both calls below read it. The loupe ends up hidden whether the
    // middle is forced or released, so the caller has to show it again.
    _forceMiddlePosition = force;
    repositionLoupeViewIfNeeded();
    hideLoupeAndResetPosition();
}

}  // namespace orvix
