// Screens coming and going with their modes, the device's orientation notifications, and windows on screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;

// Every notification of the given names, with its object, in order.
class Heard : public base::Object {
public:
    // The block keeps only a weak pointer to the listener. A strong one would let the notification
    // centre hold the object alive through its own block, and the destructor that takes the
    // observer out would not run.
    static std::shared_ptr<Heard> listening(const std::vector<std::string>& names) {
        auto heard = std::shared_ptr<Heard>(new Heard);
        for (const auto& name : names) {
            std::weak_ptr<Heard> weak = heard;
            // No sender is named, so the listener hears these names from whichever object posts
            // them.
            base::NotificationCenter::defaultCenter()->addObserver(heard, name, nullptr,
                                                                    [weak](const base::Notification& n) {
                                                                        if (auto h = weak.lock())
                                                                            h->events.push_back({n.name, n.object});
                                                                    });
        }
        return heard;
    }
    // Ends the listening with the test, so notifications posted by later tests don't reach an
    // object that is gone.
    ~Heard() override { base::NotificationCenter::defaultCenter()->removeObserver(this); }
    struct Event {
        std::string name;
        // Shares ownership of the sender, so it can still be compared after the test lets go of
        // it.
        std::shared_ptr<base::Object> object;
    };
    std::vector<Event> events;

private:
    Heard() = default;
};

TEST(Screen, ConnectsAndDisconnectsOnceEachWithNotifications) {
    auto heard = Heard::listening({ScreenDidConnectNotification, ScreenDidDisconnectNotification});
    auto tv = Screen::create(Rect::make(0, 0, 1280, 720), 1.0);
    // The list of screens is shared by the whole process, so this also fails if an earlier test
    // left a screen connected.
    ASSERT_EQ(Screen::screens().size(), 1u);
    EXPECT_EQ(Screen::screens()[0], Screen::mainScreen());

    Screen::connect(tv);
    Screen::connect(tv);                    // already there
    Screen::connect(Screen::mainScreen());  // never "connected"
    ASSERT_EQ(Screen::screens().size(), 2u);
    EXPECT_EQ(Screen::screens()[1], tv);

    Screen::disconnect(tv);
    // The second call changes nothing and posts nothing. The list is back to the main screen
    // alone, as the next test needs it.
    Screen::disconnect(tv);
    EXPECT_EQ(Screen::screens().size(), 1u);

    // Five calls gave two events: the first connect and the first disconnect of the television.
    // Creating the screen posted none.
    ASSERT_EQ(heard->events.size(), 2u);
    EXPECT_EQ(heard->events[0].name, ScreenDidConnectNotification);
    EXPECT_EQ(heard->events[0].object, tv);
    EXPECT_EQ(heard->events[1].name, ScreenDidDisconnectNotification);
    EXPECT_EQ(heard->events[1].object, tv);
}

TEST(Screen, CurrentModeSetsTheBoundsAndAnnouncesOnlyAChange) {
    auto heard = Heard::listening({ScreenModeDidChangeNotification});
    auto tv = Screen::create(Rect::make(0, 0, 640, 480), 2.0);
    tv->setAvailableModes({ScreenMode::make(1280, 720), ScreenMode::make(1920, 1080)});
    EXPECT_EQ(tv->availableModes().size(), 2u);
    // Offering modes doesn't choose one; the mode stays empty until it is set.
    EXPECT_FALSE(tv->currentMode());

    tv->setCurrentMode(ScreenMode::make(1920, 1080));
    // The same mode again is no change, so only one event is expected below.
    tv->setCurrentMode(ScreenMode::make(1920, 1080));
    EXPECT_EQ(tv->currentMode(), ScreenMode::make(1920, 1080));
    // Modes are in pixels and bounds in points: 1920 x 1080 at scale 2 gives 960 x 540, replacing
    // the 640 x 480 from creation.
    EXPECT_EQ(tv->bounds(), Rect::make(0, 0, 960, 540));  // points at scale 2
    ASSERT_EQ(heard->events.size(), 1u);
    EXPECT_EQ(heard->events[0].object, tv);
    EXPECT_NE(tv->description().find("1920"), std::string::npos);
}

TEST(Device, OrientationChangesAreAnnouncedOnlyWhileGenerating) {
    auto heard = Heard::listening({DeviceOrientationDidChangeNotification});
    auto device = Device::currentDevice();
    // Nothing is posted, but the orientation is stored, which is why setting the same value again
    // further down counts as no change.
    device->setOrientation(DeviceOrientation::LandscapeLeft);  // not generating
    device->beginGeneratingDeviceOrientationNotifications();
    // Calls to begin are counted: after two of them, the first end leaves notifications on and the
    // second turns them off.
    device->beginGeneratingDeviceOrientationNotifications();
    device->setOrientation(DeviceOrientation::LandscapeLeft);  // no change
    device->setOrientation(DeviceOrientation::PortraitUpsideDown);
    device->endGeneratingDeviceOrientationNotifications();
    device->setOrientation(DeviceOrientation::FaceUp);  // one caller still wants them
    device->endGeneratingDeviceOrientationNotifications();
    device->endGeneratingDeviceOrientationNotifications();  // unbalanced: ignored
    EXPECT_FALSE(device->isGeneratingDeviceOrientationNotifications());
    // Posts nothing, as generating has ended, and leaves the shared device upright for later
    // tests.
    device->setOrientation(DeviceOrientation::Portrait);

    // The two are PortraitUpsideDown, and FaceUp between the first and second end.
    ASSERT_EQ(heard->events.size(), 2u);
    EXPECT_EQ(heard->events[0].object, device);
}

TEST(Window, BelongsToTheMainScreenUnlessPlacedAndIsListedWhileAlive) {
    auto first = Window::create();
    auto second = Window::create(Rect::make(0, 0, 100, 100));
    EXPECT_EQ(first->screen(), Screen::mainScreen());
    auto tv = Screen::create(Rect::make(0, 0, 1280, 720), 1.0);
    second->setScreen(tv);
    EXPECT_EQ(second->screen(), tv);

    auto listed = Application::sharedApplication()->windows();
    auto position = [&](const std::shared_ptr<Window>& w) { return std::find(listed.begin(), listed.end(), w); };
    ASSERT_NE(position(first), listed.end());
    ASSERT_NE(position(second), listed.end());
    EXPECT_LT(position(first), position(second));  // back to front: in the order they were made

    // Kept only to compare addresses; it is not followed once the window is gone.
    const Window* gone = second.get();
    // The copied list shares ownership of the windows, so it has to be emptied before the reset or
    // the second window would live on and still be listed.
    listed.clear();
    second.reset();
    for (const auto& window : Application::sharedApplication()->windows()) EXPECT_NE(window.get(), gone);
}

}  // namespace
