#pragma once
// The video-call kit's picture of a camera or of a received stream. Once pictures come (showFrame, from the
// kit's engine) it shows the latest one, scaled to fill its bounds; until then, and in the in-process stand-in
// (VideoService), a test card (colour bars, a marker that moves across them with the installed clock, the sender's
// display name across the middle, grey steps), which redraws itself ten times a second while in a window. Shown
// states: live (pictures or the card), waiting (a dark card with the name, before a subscriber is connected) and
// ended (the stream has gone). A notice of the kit (setKitNotice) is written over every picture view. Main thread
// only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace base {
class Timer;
}

namespace ui {
class Image;
struct Font;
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

    // A picture of the camera or of the stream: shown from now on in place of the card.
    void showFrame(std::shared_ptr<ui::Image> picture, std::int64_t capturedAtMicros);
    // The picture shown last (nullptr while the card shows), how many have come, and for the last one that carried
    // its capture time, the delay from its capture to its arrival here (microseconds, -1 when none carried it).
    const std::shared_ptr<ui::Image>& picture() const { return _picture; }
    std::uint64_t framesShown() const { return _framesShown; }
    std::int64_t lastDelayMicros() const { return _lastDelayMicros; }

    // A line written over every picture view of the process (empty: none), such as why the kit stopped trying.
    static void setKitNotice(const std::string& notice);
    static const std::string& kitNotice();

    bool implementsDrawRect() const override { return true; }
    void drawRect(const ui::Rect& rect, ui::GraphicsContext& context) override;
    void didMoveToWindow() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    VideoPictureView() = default;
    void drawContent(ui::GraphicsContext& context, const ui::Font& font, double band);

    std::string _name;
    Look _look = Look::Live;
    std::shared_ptr<base::Timer> _redraw;
    std::shared_ptr<ui::Image> _picture;
    std::uint64_t _framesShown = 0;
    std::int64_t _lastDelayMicros = -1;
};

}  // namespace kits
