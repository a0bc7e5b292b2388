#pragma once
// A screen: its bounds in points, its scale (pixels per point), its refresh rate, and the display modes it offers
// with the current one. The main screen starts as a phone's portrait screen (375 x 667 points at scale 2, 60
// refreshes a second, no modes); tests and the program set what they need.
//
// Screens besides the main one come and go through connect and disconnect (the headless platform has no cable to
// watch), which post ScreenDidConnectNotification and ScreenDidDisconnectNotification with the screen as the
// object. A change of the current mode posts ScreenModeDidChangeNotification, and the bounds become the mode's
// size in points. Notifications go to the default center, synchronously, on the thread that made the change
// (the main thread, where their observers live); they are posted outside the screen's lock.
//
// Reading and setting properties is safe on any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/ScreenMode.h"

namespace ui {

inline constexpr const char* ScreenDidConnectNotification = "UIScreenDidConnectNotification";
inline constexpr const char* ScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";
inline constexpr const char* ScreenModeDidChangeNotification = "UIScreenModeDidChangeNotification";

class Screen : public base::Object {
public:
    static std::shared_ptr<Screen> mainScreen();
    static std::shared_ptr<Screen> create(Rect bounds, double scale);

    // The main screen first, then the connected ones in the order they came.
    static std::vector<std::shared_ptr<Screen>> screens();
    // Attaches a screen (nothing when it is attached already, or is the main screen).
    static void connect(const std::shared_ptr<Screen>& screen);
    // Detaches a connected screen (nothing for one that is not connected).
    static void disconnect(const std::shared_ptr<Screen>& screen);

    Rect bounds() const;
    void setBounds(Rect bounds);
    double scale() const;
    void setScale(double scale);
    // Refreshes a second; the display link ticks at this rate.
    long maximumFramesPerSecond() const;
    void setMaximumFramesPerSecond(long framesPerSecond);

    std::vector<ScreenMode> availableModes() const;
    void setAvailableModes(std::vector<ScreenMode> modes);
    std::optional<ScreenMode> currentMode() const;
    // Posts the mode-change notification when the mode differs from the current one.
    void setCurrentMode(const ScreenMode& mode);

    // What a desktop window showing the screen is titled (empty: the display's own title). A change shows from
    // the window's next frame.
    std::string title() const;
    void setTitle(std::string title);

    std::string description() const override;

private:
    Screen(Rect bounds, double scale) : _bounds(bounds), _scale(scale) {}

    mutable std::mutex _lock;
    Rect _bounds;
    double _scale;
    long _maximumFramesPerSecond = 60;
    std::vector<ScreenMode> _availableModes;
    std::optional<ScreenMode> _currentMode;
    std::string _title;
};

}  // namespace ui
