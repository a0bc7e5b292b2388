#pragma once
// Shows the screens of the platform. Each screen (the main one and every connected one) shows the visible windows
// placed on it, oldest first and the key window in front, composited with renderInContext at the screen's scale
// over black. A frame is drawn on a display-link tick after something changed (DisplayChanges) and on every tick
// while an animation runs; while a spinner turns on screen the link stays and a frame is drawn at each of its
// steps; with nothing changing the backend keeps no link and no timer, so an idle program sleeps in its run loop.
//
// Two kinds: the headless backend draws the frames and keeps them (tests and CI read them; a screenshot can be
// written), the desktop backend (SDLDisplayBackend) shows them in windows and turns mouse, touch and keyboard
// input into the platform's touches and typed text. create() picks one from the options and the environment.
//
// Options: "--screenshot" writes the key window (its snapshotImage) after the first frame drawn with a key window;
// "--external-display" connects a second screen once a key window shows, and disconnects it when the backend
// stops.
//
// Main thread only; one backend runs in a process at a time (start() stops an earlier one). The backend must be
// stopped (or destroyed) before the main run loop goes away.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/desktop/DisplayOptions.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class DisplayLink;
class Image;
class Screen;
class Window;

class DisplayBackend : public base::Object {
public:
    // What one screen shows in a frame.
    struct ScreenFrame {
        std::shared_ptr<Screen> screen;
        std::shared_ptr<Image> image;  // the screen's size in pixels (points times scale)
    };

    // Headless when the options ask for it or no display can be reached (DisplayOptions::displayAvailable), else
    // the desktop backend; headless, with a warning, when the desktop cannot be opened.
    static std::shared_ptr<DisplayBackend> create(const DisplayOptions& options);
    ~DisplayBackend() override;

    // Starts showing on the main run loop: the first frame comes on the next tick. False when the backend cannot
    // show (it then stays stopped).
    bool start();
    // Stops showing: no more frames; closes the backend's windows. Also on destruction.
    void stop();
    bool isStarted() const { return _started; }
    virtual bool isHeadless() const = 0;
    // The room the desktop leaves for the main window, in points at the scale it opens with; nullopt headless or
    // when the desktop does not tell.
    virtual std::optional<Size> desktopRoom() const { return std::nullopt; }

    // Draws a frame now when something changed since the last one, or an animation runs (a tick's work); answers
    // whether it drew.
    bool displayIfChanged();
    std::uint64_t frameCount() const { return _frameCount; }
    // Whether a display link is waiting to draw.
    bool isWaitingForFrame() const;

    const DisplayOptions& options() const { return _options; }
    // The screen of the external-display option while it is connected.
    const std::shared_ptr<Screen>& externalScreen() const { return _externalScreen; }

    // The screens shown, the main screen first.
    static std::vector<std::shared_ptr<Screen>> shownScreens();
    // The visible windows of a screen, back to front (the key window last when it is among them).
    static std::vector<std::shared_ptr<Window>> windowsShownOn(const std::shared_ptr<Screen>& screen);
    // A screen's picture as the backend draws it.
    static std::shared_ptr<Image> composeScreen(const std::shared_ptr<Screen>& screen);

    // The display link's call.
    void displayLinkDidFire();

protected:
    explicit DisplayBackend(DisplayOptions options);
    // Shows the frame of every shown screen (a screen missing from the list is no longer shown).
    virtual void present(const std::vector<ScreenFrame>& frames) = 0;
    // The kind's own part of starting and stopping (opening and closing windows). A subclass's destructor calls
    // stop() itself.
    virtual bool willStart() { return true; }
    virtual void didStop() {}

private:
    static void displayChanged();
    void startLink();
    void stopLink();
    void connectExternalScreen();
    void writeScreenshot();

    DisplayOptions _options;
    bool _started = false;
    // Fires at the target, which holds the backend weakly (a link keeps its target alive).
    std::shared_ptr<DisplayLink> _link;
    std::uint64_t _drawnChanges = 0;
    std::uint64_t _frameCount = 0;
    bool _animating = false;
    bool _spinning = false;  // a spinner was on screen at the last tick
    bool _screenshotPending = false;
    std::shared_ptr<Screen> _externalScreen;
    bool _externalScreenConnected = false;  // once a start
};

}  // namespace ui
