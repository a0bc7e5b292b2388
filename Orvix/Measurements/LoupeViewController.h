#pragma once
// The measuring loupe: a round, magnified copy of the area under the finger near the top of the view it sits on
// (its parent view), with a crosshair and a label under the circle for the measured value. The measure mode feeds it
// the finger's position, the crosshair state and the label, and shows and hides it.
//
// Geometry (points): D is 125 on the phone idiom and 200 otherwise; the controller's view is D wide and
// D + 5 + L × n high (L 14 on the phone, 17 otherwise; n label lines). Positions: 0 top right (W − D − 10, 10),
// 1 top left (10, 10), 2 top middle ((W − D − 10) × 0.5, 10), W the parent's width. A refresh first moves the loupe
// away when the finger comes within 40 points of it, then shows the D/2 square about the finger at twice its size,
// cut from a one-point-per-pixel snapshot of the parent (clipped to it; the loupe leaves itself out of it).
//
// A memory warning or the view's disappearance drops the subviews: the loupe then updates nothing more (the mode
// makes a new one at its next activation). Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Image;
class ImageView;
class Label;
class View;
}  // namespace ui

namespace orvix {

class LoupeCrosshairView;

enum LoupePosition : std::uint64_t { LoupePositionRight = 0, LoupePositionLeft = 1, LoupePositionMiddle = 2 };

class LoupeViewController : public ui::ViewController {
public:
    static constexpr double kMargin = 10;
    static constexpr double kLabelGap = 5;
    static constexpr double kMoveAwayDistance = 40;
    static constexpr double kMoveDuration = 0.25;

    // initWithNibName:bundle: with neither.
    static std::shared_ptr<LoupeViewController> create();

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    void refreshLoupe();
    void repositionLoupeViewIfNeeded();
    void setLoupePosition(std::uint64_t position);
    void setCrosshairState(std::uint64_t state);
    void updateMeasurementLabelText(const std::string& text);
    void updateMultiLineMeasurementLabelText(const std::string& text, std::uint64_t lines);
    void resetLabelView();
    void hideLoupeAndResetPosition();
    void forceLoupePositionToMiddle(bool force);

    // The frame of a position over a parent of that width.
    ui::Rect frameForPosition(std::uint64_t position, double parentWidth) const;
    // The part of the snapshot the loupe shows for a focal point: the D/2 square about it, clipped to the image;
    // nullptr when nothing of it lies on the image.
    std::shared_ptr<ui::Image> croppedImage(const ui::Image& snapshot, ui::Point focal) const;

    double loupeDimension() const;
    double lineHeight() const;
    bool forceMiddlePosition() const { return _forceMiddlePosition; }
    std::uint64_t measurementLabelLines() const { return _measurementLabelLines; }
    ui::Point focalPoint() const { return _focalPoint; }
    void setFocalPoint(ui::Point point) { _focalPoint = point; }

    const std::shared_ptr<ui::View>& loupeView() const { return _loupeView; }
    const std::shared_ptr<ui::ImageView>& loupeImageView() const { return _loupeImageView; }
    const std::shared_ptr<LoupeCrosshairView>& crosshairView() const { return _crosshairView; }
    const std::shared_ptr<ui::View>& labelView() const { return _labelView; }
    const std::shared_ptr<ui::Label>& measurementTooltip() const { return _measurementTooltip; }

private:
    LoupeViewController() = default;
    void dropSubviews();
    std::shared_ptr<ui::View> parentView() const;

    bool _forceMiddlePosition = false;
    std::uint64_t _measurementLabelLines = 1;
    ui::Point _focalPoint;
    std::shared_ptr<ui::View> _loupeView;
    std::shared_ptr<ui::ImageView> _loupeImageView;
    std::shared_ptr<LoupeCrosshairView> _crosshairView;
    std::shared_ptr<ui::View> _labelView;
    std::shared_ptr<ui::Label> _measurementTooltip;
};

}  // namespace orvix
