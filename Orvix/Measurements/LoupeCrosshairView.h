#pragma once
// The loupe's crosshair. Its state says what the server's pointer is doing: 0 button up (a red cross), 1 button up
// over a measurement handle (a yellow cross in a circle), 2 button down (four green ticks around an empty circle of
// radius 10); any other state draws the red cross in a circle. Strokes only, 1 point wide, about the view's centre.
//
// Main thread only.
#include <cstdint>
#include <memory>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace orvix {

class LoupeCrosshairView : public ui::View {
public:
    static std::shared_ptr<LoupeCrosshairView> create(const ui::Rect& frame = {});

    std::uint64_t crosshairState() const { return _crosshairState; }
    // Stores the state and redraws.
    void setCrosshairState(std::uint64_t state);
    ui::Color colorForCrosshair() const;

    bool implementsDrawRect() const override { return true; }
    void drawRect(const ui::Rect& rect, ui::GraphicsContext& context) override;

private:
    LoupeCrosshairView() = default;
    std::uint64_t _crosshairState = 0;
};

}  // namespace orvix
