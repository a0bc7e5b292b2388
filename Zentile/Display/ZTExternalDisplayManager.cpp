/*
 * Copies the application's windows into an image view on a second screen. Screen notifications
 * lead to enableOutput, which picks a mode, builds the external window and mirror view and starts
 * a repeating timer; each tick redraws the mirror's image through updateExternalDisplay.
 * disableOutput takes this down again. The window, mirror view and timer are shared state,
 * replaced together on a restart, and the other methods test them for null before use. TV-safe
 * mode scales the external window while device orientation rotates only the mirror inside it, so
 * the two transforms do not disturb each other.
 */
#include "Zentile/Display/ZTExternalDisplayManager.h"

#include <algorithm>
#include <numbers>
#include <optional>

#include "Zentile/Log/ZTLog.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/Timer.h"
#include "platform/ui/Application.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Window.h"

namespace zentile {

namespace {

std::string describe(const base::Notification& notification) {
    return notification.object ? notification.object->description() : std::string("(null)");
}

// The rotation of the mirror for a device orientation; nothing for the orientations that leave it as it is.
std::optional<double> mirrorRotation(ui::DeviceOrientation orientation, bool atStart) {
    constexpr double pi = std::numbers::pi;
    switch (orientation) {
        case ui::DeviceOrientation::Portrait: return atStart ? std::nullopt : std::optional<double>(0);
        case ui::DeviceOrientation::PortraitUpsideDown: return atStart ? std::nullopt : std::optional<double>(pi);
        // 3 * pi / 2 is 270 degrees, the same position as -90; the other landscape's -270 equals
        // +90, so the two end half a turn apart.
        case ui::DeviceOrientation::LandscapeLeft: return 3 * pi / 2;
        case ui::DeviceOrientation::LandscapeRight: return -3 * pi / 2;
        default: return std::nullopt;
    }
}

ui::AffineTransform scaled(const ui::AffineTransform& transform, double factor) {
    return ui::AffineTransform::makeScale(factor, factor).concatenating(transform);
}

}  // namespace

std::shared_ptr<ZTExternalDisplayManager> ZTExternalDisplayManager::sharedInstance() {
    static std::mutex lock;
    static std::shared_ptr<ZTExternalDisplayManager>* instance = nullptr;  // lives as long as the process
    std::lock_guard<std::mutex> guard(lock);
    if (!instance) {
        auto manager = std::shared_ptr<ZTExternalDisplayManager>(new ZTExternalDisplayManager);
        // init needs shared_from_this, so it runs after the shared_ptr exists. The instance is
        // published only afterwards, so if init throws, the next call starts over.
        manager->init();
        instance = new std::shared_ptr<ZTExternalDisplayManager>(std::move(manager));
    }
    return *instance;
}

// Only registers the observers; output does not start here. The handlers hold the manager weakly,
// so a registration does not keep it alive, and a notification that finds it gone does nothing.
void ZTExternalDisplayManager::init() {
    auto center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<ZTExternalDisplayManager> weak = std::static_pointer_cast<ZTExternalDisplayManager>(shared_from_this());
    auto observe = [&](const char* name, void (ZTExternalDisplayManager::*handler)(const base::Notification&)) {
        center->addObserver(weak, name, nullptr, [weak, handler](const base::Notification& notification) {
            if (auto manager = weak.lock()) ((*manager).*handler)(notification);
        });
    };
    observe(ui::ScreenDidConnectNotification, &ZTExternalDisplayManager::screenDidConnectNotification);
    observe(ui::ScreenDidDisconnectNotification, &ZTExternalDisplayManager::screenDidDisconnectNotification);
    observe(ui::ScreenModeDidChangeNotification, &ZTExternalDisplayManager::screenModeDidChangeNotification);
    ui::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    observe(ui::DeviceOrientationDidChangeNotification, &ZTExternalDisplayManager::deviceOrientationDidChange);
}

ZTExternalDisplayManager::~ZTExternalDisplayManager() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    disableOutput();
}

// ---------------------------------------------------------------------------------------------------------------
// Output

void ZTExternalDisplayManager::enableOutput() {
    // The lock is recursive because setting the screen mode below can re-enter on the same thread,
    // where a plain mutex would deadlock. The flag then turns the nested call away.
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_startingOutput) return;
    _startingOutput = true;
    // Clears the flag on every way out, including the early returns and exceptions; otherwise one
    // failed start would block all later ones. It is destroyed before the guard, so the flag
    // changes while the lock is still held.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{_startingOutput};

    auto application = ui::Application::sharedApplication();
    auto keyWindow = application->keyWindow();
    // This return and the next come before the teardown below, so output that is already running
    // stays as it was.
    if (!keyWindow) return;
    const auto screens = ui::Screen::screens();
    if (screens.size() < 2) return;
    const auto& screen = screens[1];

    // The widest mode; the first of several equally wide ones.
    std::optional<ui::ScreenMode> mode;
    double widest = 0;
    for (const auto& candidate : screen->availableModes()) {
        // Starting from 0 with a strict comparison skips modes without width. Widths of 1280, 1920
        // and 1920 select the second entry.
        if (candidate.size.width > widest) {
            widest = candidate.size.width;
            mode = candidate;
        }
    }

    // The old timer stops before its window and mirror are dropped, so two timers cannot feed the
    // mirror after a restart.
    if (_updateTimer) _updateTimer->invalidate();
    _updateTimer.reset();
    _externalDisplayWindow.reset();
    _mirrorView.reset();

    // A screen that offers no usable mode, or a main screen without an area, has nothing to mirror into.
    const ui::Rect mainBounds = ui::Screen::mainScreen()->bounds();
    if (!mode || !(mode->size.height > 0) || mainBounds.isEmpty()) {
        ZTLogVerbose("External screen offers no mode to mirror into: {}", screen->description());
        return;
    }

    _deviceWindow = keyWindow;
    // Setting the mode may announce a mode change, whose handler comes back here and returns at once.
    screen->setCurrentMode(*mode);

    const double w = mode->size.width, h = mode->size.height;
    auto window = ui::Window::create({0, 0, w, h});
    window->setUserInteractionEnabled(false);
    window->setScreen(screen);

    const double W = mainBounds.width(), H = mainBounds.height();
    // The smaller ratio keeps the whole picture visible and its proportions intact. A 400 x 800
    // main screen on a 1920 x 1080 mode gives min(4.8, 1.35) = 1.35, so the mirror is 540 x 1080.
    // The area check above keeps both divisors above zero.
    const double s = std::min(w / W, h / H);
    auto mirror = ui::ImageView::create({mainBounds.origin, {W * s, H * s}});
    // Overrides the origin given at creation; black bars fill what the mirror does not cover.
    mirror->setCenter(window->bounds().center());

    // The window is new, so the scale is applied exactly once here, even when a previous window
    // was already shrunk.
    if (_tvSafeMode) window->setTransform(scaled(window->transform(), kTvSafeScale));

    window->addSubview(mirror);
    window->makeKeyAndVisible();
    window->setHidden(false);
    window->setBackgroundColor(ui::Color::black());
    _externalDisplayWindow = window;
    _mirrorView = mirror;

    if (auto angle = mirrorRotation(ui::Device::currentDevice()->orientation(), true))
        _mirrorView->setTransform(ui::AffineTransform::makeRotation(*angle));

    // Input stays on the device.
    _deviceWindow->makeKeyAndVisible();

    std::weak_ptr<ZTExternalDisplayManager> weak = std::static_pointer_cast<ZTExternalDisplayManager>(shared_from_this());
    _updateTimer = base::Timer::scheduledTimer(
        kUpdateInterval, weak, base::Selector(&ZTExternalDisplayManager::updateExternalDisplay, "updateExternalDisplay"),
        base::Value(), true);

    // Lets deviceOrientationDidChange act again after an earlier disableOutput.
    _done = false;
    ZTLogVerbose("Starting External Display Output");
}

// May be called when nothing is running, as the destructor can do: each part is checked before it
// is used. Dropping the mirror view also makes a direct call of updateExternalDisplay return
// early.
void ZTExternalDisplayManager::disableOutput() {
    ZTLogVerbose("Stopping External Display Output");
    _done = true;
    if (_updateTimer) _updateTimer->invalidate();
    _updateTimer.reset();
    if (_externalDisplayWindow) {
        _externalDisplayWindow->setHidden(true);
        _externalDisplayWindow.reset();
        _mirrorView.reset();
    }
}

void ZTExternalDisplayManager::updateExternalDisplay() {
    if (!_deviceWindow || !_mirrorView) return;
    auto context = ui::BitmapContext::create(_deviceWindow->bounds().size, 1.0);
    // Without a context the mirror keeps showing its previous picture.
    if (!context) return;
    const auto mainScreen = ui::Screen::mainScreen();
    for (const auto& window : ui::Application::sharedApplication()->windows()) {
        const auto screen = window->screen();
        // A window with no screen assigned counts as belonging to the main screen and is drawn.
        if (screen && screen != mainScreen) continue;  // the external window itself, and any other screen's
        const auto& layer = window->layer();
        const ui::Rect bounds = window->bounds();
        const ui::Point center = window->center();
        const ui::Point anchor = layer->anchorPoint();
        context->saveGState();
        // Rebuilds the window's placement, since rendering a layer draws in its own coordinates:
        // move to the centre, apply the transform around it, then step back by the anchor's share
        // of the size. A 400 x 800 window centred at (200, 400) with anchor (0.5, 0.5) moves by
        // (200, 400) and back by the same, landing at the origin.
        context->translateCTM(center.x, center.y);
        context->concatCTM(window->transform());
        context->translateCTM(-bounds.width() * anchor.x, -bounds.height() * anchor.y);
        layer->renderInContext(*context);
        // Without the restore, each window's placement would add to that of the next.
        context->restoreGState();
    }
    _mirrorView->setImage(context->makeImage());
}

// ---------------------------------------------------------------------------------------------------------------
// TV-safe mode and orientation

void ZTExternalDisplayManager::setTvSafeMode(bool tvSafeMode) {
    // Scales only on a real change of mode, because the factor multiplies the existing transform:
    // applying 0.8 twice would leave 0.64. The 1.25 is the inverse of kTvSafeScale (0.8 * 1.25 =
    // 1), so the two must change together.
    if (_externalDisplayWindow && _tvSafeMode && !tvSafeMode) {
        _externalDisplayWindow->setTransform(scaled(_externalDisplayWindow->transform(), 1.25));
        _externalDisplayWindow->setNeedsDisplay();
    } else if (_externalDisplayWindow && !_tvSafeMode && tvSafeMode) {
        _externalDisplayWindow->setTransform(scaled(_externalDisplayWindow->transform(), kTvSafeScale));
        _externalDisplayWindow->setNeedsDisplay();
    }
    // Stored even without an external window; the next enableOutput applies it.
    _tvSafeMode = tvSafeMode;
}

void ZTExternalDisplayManager::deviceOrientationDidChange(const base::Notification&) {
    if (!_mirrorView || _done) return;
    // Sets the rotation outright rather than adding to the current one, so repeated notifications
    // for one orientation change nothing.
    if (auto angle = mirrorRotation(ui::Device::currentDevice()->orientation(), false))
        _mirrorView->setTransform(*angle == 0 ? ui::AffineTransform::identity() : ui::AffineTransform::makeRotation(*angle));
}

// ---------------------------------------------------------------------------------------------------------------
// Screens

void ZTExternalDisplayManager::screenDidConnectNotification(const base::Notification& notification) {
    ZTLogVerbose("Screen connected: {}", describe(notification));
    enableOutput();
}

void ZTExternalDisplayManager::screenDidDisconnectNotification(const base::Notification& notification) {
    ZTLogVerbose("Screen disconnected: {}", describe(notification));
    disableOutput();
}

void ZTExternalDisplayManager::screenModeDidChangeNotification(const base::Notification& notification) {
    ZTLogVerbose("Screen mode changed: {}", describe(notification));
    // A full restart, so the mode is chosen again and the window and mirror are sized to it.
    enableOutput();
}

}  // namespace zentile
