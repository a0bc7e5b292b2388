#pragma once
// Leaves the process-wide state of the UI toolkit as it found it: the appearance rules, the brand's shared
// appearance, the key window, alerts, the device (idiom, orientation, system version), the main screen, the
// application object and the clock. Create one per test that touches views or controllers.
#include <memory>

#include "platform/base/Clock.h"
#include "platform/graphics/Geometry.h"

namespace ui {
class Window;
}

namespace orvixtest {

class ScopedUiState {
public:
    ScopedUiState();
    ~ScopedUiState();
    ScopedUiState(const ScopedUiState&) = delete;
    ScopedUiState& operator=(const ScopedUiState&) = delete;

    // A visible key window of that size.
    static std::shared_ptr<ui::Window> keyWindow(const ui::Rect& frame = {0, 0, 375, 667});
    // A virtual clock for the rest of the test.
    std::shared_ptr<base::VirtualClock> installVirtualClock();
    // Moves the clock and lets the timers that came due fire.
    static void advance(const std::shared_ptr<base::VirtualClock>& clock, double seconds);

private:
    ui::Rect _bounds;
    double _scale;
};

}  // namespace orvixtest
