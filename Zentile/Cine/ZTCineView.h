#pragma once
// The surface of cine playback: one layer shows the frame the cine controller hands over, a small label reports
// the rate at which frames are shown, and a single finger lifted from the view is told to the delegate.
//
// The rate is measured over windows of eleven frames: the frame that finds the counter at 0 starts a window, the
// eleventh ends it and sets the label to "fps: N" (10 intervals over the seconds between them), and the next frame
// starts a new window; the label shows nothing until the first window is complete.
//
// The image layer and the label keep the frames they were made with; none of the layer's changes animates.
// Main thread only. The delegate is held weakly.
#include <cstdint>
#include <memory>

#include "platform/base/Value.h"
#include "platform/ui/View.h"

namespace ui {
class Image;
class Label;
}  // namespace ui

namespace zentile {

class ZTCineViewDelegate;

class ZTCineView : public ui::View {
public:
    // initWithFrame:
    static std::shared_ptr<ZTCineView> create(const ui::Rect& frame);

    // Shows the picture (nullptr clears it) and counts it for the rate read-out.
    void showCineImage(const std::shared_ptr<ui::Image>& image);
    // Exactly one touch ended: the delegate's cineViewSingleTouch. The touches go no further.
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

    std::shared_ptr<ZTCineViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<ZTCineViewDelegate>& delegate) { _delegate = delegate; }

    const std::shared_ptr<ui::Layer>& cineImageLayer() const { return _cineImageLayer; }
    const std::shared_ptr<ui::Label>& fpsLabel() const { return _fpsLabel; }
    // Frames shown in the current measurement window.
    std::uint64_t frameCount() const { return _frameCount; }

private:
    ZTCineView() = default;
    void initCineView(const ui::Rect& frame);

    std::shared_ptr<ui::Layer> _cineImageLayer;
    std::weak_ptr<ZTCineViewDelegate> _delegate;
    std::shared_ptr<ui::Label> _fpsLabel;
    std::uint64_t _frameCount = 0;
    base::Date _startTime;
};

}  // namespace zentile
