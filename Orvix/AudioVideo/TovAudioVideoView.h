#pragma once
// A floating window of a call's video picture over the viewer: small (120 x 90) or large (240 x 180), sitting in
// one of four corners (quadrant 0 top left, 1 top right, 2 bottom left, 3 bottom right). A drag on the window goes
// to the delegate (the call screen snaps the window into a corner when it ends); the tool strip (30 points high,
// along the edge that faces the screen's middle vertically) carries the resize button at its end nearer the middle
// horizontally, and a sideways drag on it fades the window between 0.2 and 1.0; the publish button, centred, asks
// the delegate to start sending the camera. The call screen decides which of the two buttons shows.
//
// Touches on the window's bare background pass through to whatever lies beneath (hitTest yields no hit for the
// window itself); touches on the picture, the strip or a button are the window's. The call screen's own root view
// is one of these without a delegate, a container that lets touches through.
//
// The delegate is held weakly and is asked whether it answers each operation before it is called. setFrame lays
// the strip or the publish button out again; call it on this class (the view's own setFrame is not virtual).
// Main thread only.
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class GestureRecognizer;
class PanGestureRecognizer;
}  // namespace ui

namespace orvix {

class TovAudioVideoView;

class TovAudioVideoViewDelegate {
public:
    virtual ~TovAudioVideoViewDelegate() = default;
    virtual bool respondsToPanGesture() const { return false; }
    virtual bool respondsToDidResizeView() const { return false; }
    virtual bool respondsToDidPublish() const { return false; }
    // panGesture:gestureRecognizer: — every event of a drag on the window.
    virtual void panGesture(const std::shared_ptr<TovAudioVideoView>& /*view*/,
                            const std::shared_ptr<ui::PanGestureRecognizer>& /*recognizer*/) {}
    // After the window has switched isLarge.
    virtual void didResizeView(const std::shared_ptr<TovAudioVideoView>& /*view*/) {}
    // The publish button was pressed.
    virtual void didPublish(const std::shared_ptr<TovAudioVideoView>& /*view*/) {}
};

class TovAudioVideoView : public ui::View {
public:
    static constexpr double kLargeWidth = 240;
    static constexpr double kLargeHeight = 180;
    static constexpr double kSmallWidth = 120;
    static constexpr double kSmallHeight = 90;
    static constexpr double kToolStripHeight = 30;
    static constexpr double kButtonSide = 30;
    static constexpr double kOpacityStep = 0.05;
    static constexpr double kMinimumOpacity = 0.2;
    static constexpr double kMaximumOpacity = 1.0;

    // initWithFrame:
    static std::shared_ptr<TovAudioVideoView> create(const ui::Rect& frame = {});

    bool isLarge() const { return _isLarge; }
    void setIsLarge(bool large) { _isLarge = large; }
    std::shared_ptr<TovAudioVideoViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TovAudioVideoViewDelegate> delegate) { _delegate = std::move(delegate); }
    unsigned long quadrant() const { return _quadrant; }
    // Stores the corner, then lays out the tool strip.
    void setQuadrant(unsigned long quadrant);
    const std::shared_ptr<ui::Button>& resizeButton() const { return _resizeButton; }
    const std::shared_ptr<ui::Button>& publishButton() const { return _publishButton; }
    const std::shared_ptr<ui::View>& toolView() const { return _toolView; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panRecognizer() const { return _panRecognizer; }
    const std::shared_ptr<ui::PanGestureRecognizer>& opacityPanRecognizer() const { return _opacityPanRecognizer; }

    // Sets the frame, then lays out the tool strip (publish button hidden) or the publish button (shown).
    void setFrame(const ui::Rect& frame);
    void setResizeButtonFrame();
    void setPublishButtonFrame();

    void panGestureHandler(const std::shared_ptr<ui::PanGestureRecognizer>& recognizer);
    void opacityPanGestureHandler(const std::shared_ptr<ui::PanGestureRecognizer>& recognizer);
    void resizeButtonPushed(const std::shared_ptr<ui::Button>& sender);
    void publishButtonPushed(const std::shared_ptr<ui::Button>& sender);

    std::shared_ptr<ui::View> hitTest(ui::Point point, const ui::Event* event) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    TovAudioVideoView() = default;
    std::shared_ptr<TovAudioVideoView> me() { return std::static_pointer_cast<TovAudioVideoView>(shared_from_this()); }
    void build(const ui::Rect& frame);

    bool _isLarge = false;
    std::weak_ptr<TovAudioVideoViewDelegate> _delegate;
    unsigned long _quadrant = 0;
    std::shared_ptr<ui::Button> _resizeButton;
    std::shared_ptr<ui::Button> _publishButton;
    std::shared_ptr<ui::View> _toolView;
    std::shared_ptr<ui::PanGestureRecognizer> _panRecognizer;
    std::shared_ptr<ui::PanGestureRecognizer> _opacityPanRecognizer;
    // Where the fading drag began (x in the window).
    double _opacityPanStartX = 0;
};

}  // namespace orvix
