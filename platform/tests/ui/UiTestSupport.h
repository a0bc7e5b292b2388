#pragma once
// What the toolkit tests share: a fixture that leaves the process-wide UI state (appearance rules, key
// window, device, main screen, application object, clock) as it found it, a shown window, a virtual clock, and
// pixel counting over rendered pictures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/PixelTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

namespace uitest {

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        _bounds = ui::Screen::mainScreen()->bounds();
        _scale = ui::Screen::mainScreen()->scale();
        ui::Appearance::shared()->reset();
        ui::AlertController::clearPresentedAlerts();
    }
    void TearDown() override {
        ui::Transaction::flush();
        ui::Window::setKeyWindow(nullptr);
        ui::Appearance::shared()->reset();
        ui::AlertController::clearPresentedAlerts();
        ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
        ui::Device::currentDevice()->setSystemVersion("9.0");
        ui::Screen::mainScreen()->setBounds(_bounds);
        ui::Screen::mainScreen()->setScale(_scale);
        ui::Application::setSharedApplication(nullptr);
        base::Clock::install(nullptr);
    }

    // A virtual clock for the rest of the test.
    std::shared_ptr<base::VirtualClock> installVirtualClock() {
        auto clock = base::VirtualClock::create(1000);
        base::Clock::install(clock);
        return clock;
    }
    // Moves the clock and lets the timers that came due fire.
    static void advance(const std::shared_ptr<base::VirtualClock>& clock, double seconds) {
        clock->advance(seconds);
        base::RunLoop::main().runOnce();
        base::RunLoop::main().runOnce();
    }

    static std::shared_ptr<ui::Window> keyWindow(const ui::Rect& frame = {0, 0, 375, 667}) {
        auto window = ui::Window::create(frame);
        window->makeKeyAndVisible();
        return window;
    }

private:
    ui::Rect _bounds;
    double _scale = 2;
};

// Pixels of the picture inside the rectangle (in pixels) for which the test holds.
inline int countPixels(const ui::Image& image, const ui::Rect& r, const std::function<bool(ARGB)>& test) {
    int n = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x)
            if (test(unpack(image.pixelAt(x, y)))) ++n;
    return n;
}

inline bool closeTo(ARGB p, ARGB want, int tolerance = 8) {
    return std::abs(p.a - want.a) <= tolerance && std::abs(p.r - want.r) <= tolerance &&
           std::abs(p.g - want.g) <= tolerance && std::abs(p.b - want.b) <= tolerance;
}

}  // namespace uitest
