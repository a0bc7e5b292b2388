#pragma once
// The stand-in video-call kit's picture: a test card (colour bars, a marker that moves across them with the
// installed clock, the sender's display name across the middle, grey steps) in place of a camera or a received stream. While it is in a
// window it redraws itself ten times a second. Shown states: live (the card), waiting (a dark card with the name,
// before a subscriber is connected) and ended (the stream has gone). Main thread only.
#include <memory>
#include <string>

#include "ui/View.h"

namespace base {
class Timer;
}

namespace kits {

class VideoPictureView : public ui::View {
public:
    enum class Look { Live, Waiting, Ended };
    static constexpr double kRedrawInterval = 0.1;

    static std::shared_ptr<VideoPictureView> create(std::string name, Look look);
    ~VideoPictureView() override;

    const std::string& name() const { return _name; }
    Look look() const { return _look; }
    void setLook(Look look);
    // Where the moving marker is, 0 to 1 across the card, at the installed clock's time.
    double markerPosition() const;

    bool implementsDrawRect() const override { return true; }
    void drawRect(const ui::Rect& rect, ui::GraphicsContext& context) override;
    void didMoveToWindow() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    VideoPictureView() = default;

    std::string _name;
    Look _look = Look::Live;
    std::shared_ptr<base::Timer> _redraw;
};

}  // namespace kits
