/*
 * Draws frames while something shown changes and sleeps otherwise. A noted change raises
 * linkWanted and posts startLink() to the main loop; the display link then ticks through
 * FrameTicker into displayLinkDidFire(), and displayIfChanged() compares the change count with the
 * one last drawn, composes the screens and hands them to the subclass's present(). A tick that
 * draws nothing and finds no spinner takes the link down again. start() registers the backend in
 * runningBackend(), where the static displayChanged() finds it.
 */
#include "platform/desktop/DisplayBackend.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>

#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Color.h"
#include "platform/ui/DisplayChanges.h"
#include "platform/ui/DisplayLink.h"
#include "platform/desktop/HeadlessDisplayBackend.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"
#include "platform/desktop/SDLDisplayBackend.h"
#include "platform/graphics/Screen.h"
#include "platform/graphics/ScreenMode.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Set from the first change after an idle frame until the link stops again: changes in between post nothing.
std::atomic<bool> linkWanted{false};

// The started backend; main thread only.
std::weak_ptr<DisplayBackend>& runningBackend() {
    static auto* backend = new std::weak_ptr<DisplayBackend>;  // lives as long as the process
    return *backend;
}

// The display link's target: a link holds its target strongly, and the backend must be free to go.
class FrameTicker : public base::Object {
public:
    explicit FrameTicker(std::weak_ptr<DisplayBackend> backend) : _backend(std::move(backend)) {}
    void fire() {
        // The lock holds the backend for the length of the tick, so it cannot be destroyed in the
        // middle of a frame.
        if (auto backend = _backend.lock()) backend->displayLinkDidFire();
    }

private:
    std::weak_ptr<DisplayBackend> _backend;
};

bool animates(const Layer& layer) {
    if (!layer.runningAnimations().empty()) return true;
    return std::any_of(layer.sublayers().begin(), layer.sublayers().end(),
                       [](const auto& sublayer) { return animates(*sublayer); });
}

// Spinners shown on screen draw anew when their phase has moved on; answers whether there was one. Hidden
// subtrees are skipped.
bool redrawSpinners(Layer& layer, double now) {
    if (layer.isHidden() || layer.opacity() <= 0) return false;
    bool found = false;
    if (ActivityIndicatorView::spinsOnScreen(layer)) {
        // The cast is unchecked and relies on spinsOnScreen() answering true only for a layer
        // whose delegate is such a view.
        auto spinner = std::static_pointer_cast<ActivityIndicatorView>(layer.delegate());
        if (spinner->phaseAt(now) != spinner->drawnPhase()) layer.setNeedsDisplay();
        found = true;
    }
    // The call stands before the ||, so it runs for the remaining sublayers too; the other way
    // round, the first spinner found would keep the later ones from being redrawn.
    for (const auto& sublayer : layer.sublayers()) found = redrawSpinners(*sublayer, now) || found;
    return found;
}

}  // namespace

std::shared_ptr<DisplayBackend> DisplayBackend::create(const DisplayOptions& options) {
    if (options.headless) return HeadlessDisplayBackend::create(options);
    if (!DisplayOptions::displayAvailable()) {
        spdlog::info("No display (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are unset): running headless");
        return HeadlessDisplayBackend::create(options);
    }
    std::string error;
    if (auto desktop = SDLDisplayBackend::create(options, error)) return desktop;
    spdlog::warn("The display cannot be opened ({}): running headless", error);
    return HeadlessDisplayBackend::create(options);
}

DisplayBackend::DisplayBackend(DisplayOptions options) : _options(std::move(options)) {}

// The subclass part is gone by now and didStop() would reach only the empty base version, which is
// why a subclass's destructor has to call stop() first; after that this call returns at once.
DisplayBackend::~DisplayBackend() { stop(); }

bool DisplayBackend::start() {
    if (_started) return true;
    // The earlier backend stops before this one registers: its stop() clears the shared observer,
    // linkWanted and runningBackend(), and would otherwise wipe out what is set below.
    if (auto other = runningBackend().lock(); other && other.get() != this) other->stop();
    if (_options.scale) Screen::mainScreen()->setScale(*_options.scale);
    if (!willStart()) return false;
    _started = true;
    runningBackend() = std::static_pointer_cast<DisplayBackend>(shared_from_this());
    _screenshotPending = _options.screenshotPath.has_value();
    // Zero makes displayIfChanged() draw the first frame even when the change count still equals
    // the one drawn before a restart.
    _frameCount = 0;
    _animating = false;
    _externalScreenConnected = false;

    // A screen that comes, goes or changes its mode is a change of what is shown, even when no layer changes.
    auto center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<base::Object> weak = shared_from_this();
    for (const char* name : {ScreenDidConnectNotification, ScreenDidDisconnectNotification, ScreenModeDidChangeNotification})
        center->addObserver(weak, name, nullptr, [](const base::Notification&) { DisplayChanges::note(); });
    // The option's screen, once closed (its window, by a person), is no longer the backend's, nor connected again.
    center->addObserver(weak, ScreenDidDisconnectNotification, nullptr, [this](const base::Notification& note) {
        // _externalScreenConnected stays true, and that keeps connectExternalScreen() from making
        // the screen again on the next tick. The captured this stays valid because stop(), which
        // the destructor runs as well, removes the observer.
        if (note.object && note.object == _externalScreen) _externalScreen.reset();
    });

    DisplayChanges::setObserver(&DisplayBackend::displayChanged);
    linkWanted = true;
    startLink();
    return true;
}

void DisplayBackend::stop() {
    if (!_started) return;
    _started = false;
    DisplayChanges::setObserver(nullptr);
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    if (_link) _link->invalidate();
    _link.reset();
    linkWanted = false;
    if (runningBackend().lock().get() == this) runningBackend().reset();
    if (_externalScreen) {
        Screen::disconnect(_externalScreen);
        _externalScreen.reset();
    }
    didStop();
}

bool DisplayBackend::isWaitingForFrame() const { return _link != nullptr; }

// ---- the display link

void DisplayBackend::displayChanged() {
    // Runs on the thread that noted the change. exchange() answers the previous value, so of a
    // hundred changes in one burst only the first posts a task.
    if (linkWanted.exchange(true)) return;
    base::RunLoop::main().post([] {
        if (auto backend = runningBackend().lock()) backend->startLink();
    });
}

void DisplayBackend::startLink() {
    if (!_started || _link) return;
    auto ticker = std::make_shared<FrameTicker>(std::static_pointer_cast<DisplayBackend>(shared_from_this()));
    _link = DisplayLink::displayLinkWithTarget(std::move(ticker), base::Selector(&FrameTicker::fire, "fire"));
    _link->addToRunLoop(base::RunLoop::main());
}

void DisplayBackend::stopLink() {
    if (_link) _link->invalidate();
    _link.reset();
    // The flag falls before the counts are compared. Say change 41 was the last one drawn and a
    // worker notes 42 while the flag is up: it posts nothing, but 42 differs from 41 below and
    // displayChanged() posts instead. Compared first, a change between the two steps would be
    // lost.
    linkWanted = false;
    // A change noted on another thread while the flag was still up posted nothing.
    if (DisplayChanges::count() != _drawnChanges) displayChanged();
}

// displayIfChanged() has to run first, because it sets _spinning. Going idle takes one extra tick:
// the one after the last frame draws nothing and ends the link.
void DisplayBackend::displayLinkDidFire() {
    // A spinner on screen keeps the link, though most ticks draw nothing.
    if (!displayIfChanged() && !_spinning) stopLink();
}

// ---- frames

bool DisplayBackend::displayIfChanged() {
    if (!_started) return false;
    const double now = base::Clock::current()->monotonicSeconds();
    // Spinners are marked before the flush and the count check, so that a step they mark can still
    // reach this tick's frame.
    _spinning = false;
    for (const auto& screen : shownScreens())
        for (const auto& window : windowsShownOn(screen)) _spinning = redrawSpinners(*window->layer(), now) || _spinning;
    Transaction::flush();
    connectExternalScreen();
    // _animating is what the last drawn frame found, so the tick after an animation ends still
    // draws once, showing the resting state, and then clears it.
    if (_frameCount > 0 && DisplayChanges::count() == _drawnChanges && !_animating) return false;

    std::vector<ScreenFrame> frames;
    bool animating = false;
    for (const auto& screen : shownScreens()) {
        frames.push_back({screen, composeScreen(screen)});
        for (const auto& window : windowsShownOn(screen)) animating = animating || animates(*window->layer());
    }
    // Drawing may itself settle pending contents; what it changed is in this frame.
    _drawnChanges = DisplayChanges::count();
    _animating = animating;
    ++_frameCount;
    present(frames);
    if (_screenshotPending && Window::keyWindow()) writeScreenshot();
    return true;
}

std::vector<std::shared_ptr<Screen>> DisplayBackend::shownScreens() { return Screen::screens(); }

std::vector<std::shared_ptr<Window>> DisplayBackend::windowsShownOn(const std::shared_ptr<Screen>& screen) {
    const auto main = Screen::mainScreen();
    const auto key = Window::keyWindow();
    std::vector<std::shared_ptr<Window>> shown;
    bool keyShown = false;
    for (auto& window : Window::allWindows()) {
        if (window->isHidden()) continue;
        const auto on = window->screen() ? window->screen() : main;
        if (on != screen) continue;
        // The key window is held back and appended last: from A, K, B with K as key the order
        // becomes A, B, K. When it is hidden or on another screen this point is not reached, and
        // keyShown stays false.
        if (window == key) {
            keyShown = true;
            continue;
        }
        shown.push_back(std::move(window));
    }
    if (keyShown) shown.push_back(key);
    return shown;
}

std::shared_ptr<Image> DisplayBackend::composeScreen(const std::shared_ptr<Screen>& screen) {
    const Rect bounds = screen->bounds();
    auto context = BitmapContext::create(bounds.size, screen->scale());
    if (!context) return nullptr;
    context->setFillColor(Color::black());
    context->fillRect({{0, 0}, bounds.size});
    // Moves the screen's origin to the bitmap's corner: with bounds starting at x = 100, a window
    // at 100 is drawn at 0.
    context->translateCTM(-bounds.x(), -bounds.y());
    for (const auto& window : windowsShownOn(screen)) {
        context->saveGState();
        // The window's frame is in the screen's coordinates.
        context->concatCTM(window->layer()->transformToSuperlayer());
        window->layer()->renderInContext(*context);
        context->restoreGState();
    }
    return context->makeImage();
}

void DisplayBackend::connectExternalScreen() {
    if (!_options.externalDisplaySize || _externalScreenConnected || !Window::keyWindow()) return;
    _externalScreenConnected = true;
    const Size size = *_options.externalDisplaySize;
    _externalScreen = Screen::create({{0, 0}, size}, 1.0);
    _externalScreen->setAvailableModes({ScreenMode::make(size.width, size.height)});
    spdlog::info("Connecting an external screen of {} x {} points", size.width, size.height);
    Screen::connect(_externalScreen);
}

void DisplayBackend::writeScreenshot() {
    // Cleared before the attempt, so a failed write is logged once and not repeated with the next
    // frames.
    _screenshotPending = false;
    const auto window = Window::keyWindow();
    const auto screen = window->screen() ? window->screen() : Screen::mainScreen();
    const std::string& path = *_options.screenshotPath;
    auto image = window->snapshotImage(screen->scale());
    if (image && image->writePNG(path))
        spdlog::info("Screenshot of the key window written to {}", path);
    else
        spdlog::error("The screenshot of the key window could not be written to {}", path);
}

}  // namespace ui
