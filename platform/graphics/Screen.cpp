/*
 * Keeps the main screen and a locked list of further connected screens, and holds each screen's
 * geometry, title, frame rate and modes behind that screen's own lock. Connecting, disconnecting
 * and changing the mode update the state under a lock, release it, and then post a notification.
 * Accessors return copies, so a caller never holds a reference into guarded state.
 */
#include "platform/graphics/Screen.h"

#include <algorithm>

#include "platform/base/NotificationCenter.h"

namespace ui {

namespace {

struct Connected {
    std::mutex lock;
    std::vector<std::shared_ptr<Screen>> screens;
};

Connected& connected() {
    static auto* c = new Connected;  // lives as long as the process
    return *c;
}

}  // namespace

std::shared_ptr<Screen> Screen::mainScreen() {
    // Created on first use as 375 x 667 points at scale 2; the shared_ptr itself is on the heap
    // and never deleted, so the screen survives static destruction.
    static auto* screen = new std::shared_ptr<Screen>(create(Rect::make(0, 0, 375, 667), 2.0));
    return *screen;
}

std::shared_ptr<Screen> Screen::create(Rect bounds, double scale) {
    return std::shared_ptr<Screen>(new Screen(bounds, scale));
}

std::vector<std::shared_ptr<Screen>> Screen::screens() {
    // The main screen always comes first and is not in the connected list.
    std::vector<std::shared_ptr<Screen>> all{mainScreen()};
    auto& c = connected();
    std::lock_guard<std::mutex> guard(c.lock);
    all.insert(all.end(), c.screens.begin(), c.screens.end());
    return all;
}

void Screen::connect(const std::shared_ptr<Screen>& screen) {
    // The main screen is turned away because screens() adds it itself and would otherwise list it
    // twice.
    if (!screen || screen == mainScreen()) return;
    {
        auto& c = connected();
        std::lock_guard<std::mutex> guard(c.lock);
        if (std::find(c.screens.begin(), c.screens.end(), screen) != c.screens.end()) return;
        c.screens.push_back(screen);
    }
    // Posted after the block has released the list's lock, so an observer that calls screens()
    // does not block on a mutex this thread still holds.
    base::NotificationCenter::defaultCenter()->postNotification(ScreenDidConnectNotification, screen);
}

void Screen::disconnect(const std::shared_ptr<Screen>& screen) {
    {
        auto& c = connected();
        std::lock_guard<std::mutex> guard(c.lock);
        auto found = std::find(c.screens.begin(), c.screens.end(), screen);
        // An unknown screen, and the main screen too, ends here without a notification.
        if (found == c.screens.end()) return;
        c.screens.erase(found);
    }
    base::NotificationCenter::defaultCenter()->postNotification(ScreenDidDisconnectNotification, screen);
}

Rect Screen::bounds() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _bounds;
}

void Screen::setBounds(Rect bounds) {
    std::lock_guard<std::mutex> guard(_lock);
    _bounds = bounds;
}

std::string Screen::title() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _title;
}

void Screen::setTitle(std::string title) {
    std::lock_guard<std::mutex> guard(_lock);
    _title = std::move(title);
}

double Screen::scale() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _scale;
}

// Leaves the bounds alone: only setCurrentMode derives them from the scale, so a scale meant for a
// mode has to be set before it.
void Screen::setScale(double scale) {
    std::lock_guard<std::mutex> guard(_lock);
    _scale = scale;
}

long Screen::maximumFramesPerSecond() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _maximumFramesPerSecond;
}

void Screen::setMaximumFramesPerSecond(long framesPerSecond) {
    std::lock_guard<std::mutex> guard(_lock);
    // Zero and negative rates become 1, so a reader can divide by the result.
    _maximumFramesPerSecond = std::max(1L, framesPerSecond);
}

std::vector<ScreenMode> Screen::availableModes() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _availableModes;
}

void Screen::setAvailableModes(std::vector<ScreenMode> modes) {
    std::lock_guard<std::mutex> guard(_lock);
    _availableModes = std::move(modes);
}

std::optional<ScreenMode> Screen::currentMode() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _currentMode;
}

void Screen::setCurrentMode(const ScreenMode& mode) {
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Setting the same mode again changes nothing and posts nothing, even if setBounds has
        // replaced the bounds since.
        if (_currentMode == mode) return;
        _currentMode = mode;
        const double scale = _scale > 0 ? _scale : 1.0;
        // Mode sizes are divided by the scale: 1920 x 1080 at scale 2 gives bounds of 960 x 540. A
        // scale of zero or less counts as 1.
        _bounds = Rect(0, 0, mode.size.width / scale, mode.size.height / scale);
    }
    base::NotificationCenter::defaultCenter()->postNotification(ScreenModeDidChangeNotification,
                                                                std::const_pointer_cast<Object>(shared_from_this()));
}

std::string Screen::description() const {
    std::lock_guard<std::mutex> guard(_lock);
    // Reads the fields directly, since bounds() or scale() would lock the same mutex a second
    // time.
    std::string text = "<Screen: bounds = " + toString(_bounds) + "; scale = " + std::to_string(_scale);
    if (_currentMode) text += "; mode = " + toString(_currentMode->size);
    return text + ">";
}

}  // namespace ui
