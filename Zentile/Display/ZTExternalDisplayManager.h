#pragma once
// Mirrors the application's windows to a second screen. While output is on, a picture of the windows of the main
// screen is taken eight times a second (at one pixel per point, the size of the key window at the start) and
// shown, scaled to fit and centred, in a window of its own on the second screen, in that screen's widest mode.
// The copy turns with the device's orientation, and TV-safe mode shrinks the external window to 80 % for displays
// that cut off their edges.
//
// Output goes on when a second screen connects or changes mode (or enableOutput is called) and off when it
// disconnects (or disableOutput is called); a restart first drops the window and timer of the previous start.
// enableOutput holds the manager's recursive lock and returns at once when called again from inside itself.
//
// Threads: main thread only: the screen and orientation notifications arrive there, and the snapshot timer runs
// on the run loop of the thread that started output. One shared instance, made on first use under a lock, lives
// as long as the process.
#include <memory>
#include <mutex>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {
struct Notification;
class Timer;
}  // namespace base
namespace ui {
class ImageView;
class Window;
}  // namespace ui

namespace zentile {

class ZTExternalDisplayManager : public base::Object {
public:
    static constexpr double kUpdateInterval = 0.125;
    static constexpr double kTvSafeScale = 0.8;

    static std::shared_ptr<ZTExternalDisplayManager> sharedInstance();
    ~ZTExternalDisplayManager() override;

    bool tvSafeMode() const { return _tvSafeMode; }
    // While output is on, the external window is scaled to match at once.
    void setTvSafeMode(bool tvSafeMode);

    // Starts or restarts output; nothing without a key window or a second screen offering a mode.
    void enableOutput();
    void disableOutput();
    // One picture of the main screen's windows into the mirror view (the timer's call).
    void updateExternalDisplay();

    void screenDidConnectNotification(const base::Notification& notification);
    void screenDidDisconnectNotification(const base::Notification& notification);
    void screenModeDidChangeNotification(const base::Notification& notification);
    void deviceOrientationDidChange(const base::Notification& notification);

    // What output consists of while it is on (nullptr while it is off).
    const std::shared_ptr<ui::Window>& deviceWindow() const { return _deviceWindow; }
    const std::shared_ptr<ui::Window>& externalDisplayWindow() const { return _externalDisplayWindow; }
    const std::shared_ptr<base::Timer>& updateTimer() const { return _updateTimer; }
    const std::shared_ptr<ui::ImageView>& mirrorView() const { return _mirrorView; }

private:
    ZTExternalDisplayManager() = default;
    void init();

    std::shared_ptr<ui::Window> _deviceWindow;
    std::shared_ptr<ui::Window> _externalDisplayWindow;
    std::shared_ptr<base::Timer> _updateTimer;
    std::shared_ptr<ui::ImageView> _mirrorView;
    bool _tvSafeMode = false;
    bool _startingOutput = false;
    bool _done = false;

    std::recursive_mutex _lock;
};

}  // namespace zentile
