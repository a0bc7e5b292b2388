/*
 * Clears the toolkit's shared state before a test and again afterwards, and provides a key window
 * and a controllable clock in between. The screen's bounds and scale are saved on construction and
 * restored, while the other settings return to fixed values.
 */
#include "support/ScopedUiState.h"

#include "Orvix/Appearance/TovAppearance.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace orvixtest {

ScopedUiState::ScopedUiState()
    : _bounds(ui::Screen::mainScreen()->bounds()), _scale(ui::Screen::mainScreen()->scale()) {
    ui::Appearance::shared()->reset();
    ui::AlertController::clearPresentedAlerts();
    TovAppearance::destroySharedInstance();
}

ScopedUiState::~ScopedUiState() {
    // Pending transactions are flushed first, while the window, appearance and screen they refer
    // to are still in place.
    ui::Transaction::flush();
    ui::Window::setKeyWindow(nullptr);
    ui::Appearance::shared()->reset();
    ui::AlertController::clearPresentedAlerts();
    TovAppearance::destroySharedInstance();
    auto device = ui::Device::currentDevice();
    // These are fixed baseline values, not ones saved by the constructor; a test that needs
    // another device sets it after creating this object.
    device->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    device->setOrientation(ui::DeviceOrientation::Portrait);
    device->setSystemVersion("9.0");
    ui::Screen::mainScreen()->setBounds(_bounds);
    ui::Screen::mainScreen()->setScale(_scale);
    ui::Application::setSharedApplication(nullptr);
    base::Clock::install(nullptr);
}

std::shared_ptr<ui::Window> ScopedUiState::keyWindow(const ui::Rect& frame) {
    auto window = ui::Window::create(frame);
    window->makeKeyAndVisible();
    return window;
}

std::shared_ptr<base::VirtualClock> ScopedUiState::installVirtualClock() {
    auto clock = base::VirtualClock::create(1000);
    base::Clock::install(clock);
    return clock;
}

void ScopedUiState::advance(const std::shared_ptr<base::VirtualClock>& clock, double seconds) {
    clock->advance(seconds);
    // The second pass gives work posted by callbacks of the first a chance to run before the test
    // goes on.
    base::RunLoop::main().runOnce();
    base::RunLoop::main().runOnce();
}

}  // namespace orvixtest
