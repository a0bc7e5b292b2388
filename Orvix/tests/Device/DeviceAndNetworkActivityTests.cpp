/*
 * These tests cover two things: the device questions answered from the current idiom, orientation,
 * screen and system version, and the network spinner driven by resumed and completed requests. The
 * device test sets values on the shared device and main screen and reads the answers straight
 * back. The network tests send events through the notifier, which feeds a shared activity count,
 * and then move a virtual clock across the activation delay. They look at the application's
 * indicator for the visible result and at the manager for the count.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Orvix/Device/NetworkActivityNotifier.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NetworkActivityIndicatorManager.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Screen.h"

using namespace orvix;

namespace {

using orvixtest::ScopedUiState;
using ui::DeviceOrientation;
using ui::UserInterfaceIdiom;

TEST(TovDeviceUtilities, AnswersFromTheDevicesIdiomOrientationScreenAndVersion) {
    ScopedUiState state;
    auto device = ui::Device::currentDevice();
    struct Case {
        UserInterfaceIdiom idiom;
        DeviceOrientation orientation;
        bool iPad, iPhone, portraitPhone;
    };
    // An unspecified idiom counts as an iPhone because it is not an iPad, yet it fails the
    // portrait-phone question even when upright. Upside down still counts as portrait.
    for (const auto& c : {Case{UserInterfaceIdiom::Phone, DeviceOrientation::Portrait, false, true, true},
                          Case{UserInterfaceIdiom::Phone, DeviceOrientation::PortraitUpsideDown, false, true, true},
                          Case{UserInterfaceIdiom::Phone, DeviceOrientation::LandscapeLeft, false, true, false},
                          Case{UserInterfaceIdiom::Pad, DeviceOrientation::Portrait, true, false, false},
                          Case{UserInterfaceIdiom::Unspecified, DeviceOrientation::Portrait, false, true, false}}) {
        device->setUserInterfaceIdiom(c.idiom);
        device->setOrientation(c.orientation);
        EXPECT_EQ(TovDeviceUtilities::isIPad(), c.iPad);
        EXPECT_EQ(TovDeviceUtilities::isIPhone(), c.iPhone);
        EXPECT_EQ(TovDeviceUtilities::isIPhoneInPortraitMode(), c.portraitPhone);
    }
    auto screen = ui::Screen::mainScreen();
    screen->setBounds({0, 0, 320, 480});
    screen->setScale(2);
    EXPECT_TRUE(TovDeviceUtilities::isIPhone4s());
    EXPECT_TRUE(TovDeviceUtilities::hasRetinaDisplay());
    screen->setBounds({0, 0, 320, 568});
    screen->setScale(1);
    EXPECT_FALSE(TovDeviceUtilities::isIPhone4s());
    EXPECT_FALSE(TovDeviceUtilities::hasRetinaDisplay());
    // Only the major and minor parts survive, so "10.3.1" gives 10.3, and text without a leading
    // number gives 0.
    for (auto [text, number] : std::vector<std::pair<std::string, double>>{{"10.0", 10.0}, {"10.3.1", 10.3}, {"9.3.5", 9.3}, {"x", 0}}) {
        device->setSystemVersion(text);
        EXPECT_DOUBLE_EQ(TovDeviceUtilities::osVersion(), number) << text;
    }
}

// The clock is a member, so it is installed before SetUp starts the observation, and the delays
// run on virtual time. The manager is shared by the whole process, which is why TearDown disables
// it.
class NetworkActivityTest : public ::testing::Test {
protected:
    void SetUp() override { NetworkActivityNotifier::startObservingNetworkActivity(); }
    void TearDown() override { net::NetworkActivityIndicatorManager::shared()->setEnabled(false); }
    bool spinning() const { return ui::Application::sharedApplication()->isNetworkActivityIndicatorVisible(); }
    ScopedUiState state;
    std::shared_ptr<base::VirtualClock> clock = state.installVirtualClock();
};

TEST_F(NetworkActivityTest, RequestsLongerThanAFifthOfASecondShowTheSpinnerUntilTheLastEnds) {
    EXPECT_EQ(net::NetworkActivityIndicatorManager::shared()->activationDelay(), 0.2);
    // A short request shows nothing.
    NetworkActivityNotifier::taskResumed();
    ScopedUiState::advance(clock, 0.1);
    NetworkActivityNotifier::taskCompleted();
    // This brings the time to 0.6 s after the resume, so a delay still pending from the finished
    // request would have shown the spinner by now.
    ScopedUiState::advance(clock, 0.5);
    EXPECT_FALSE(spinning());

    // Two overlapping ones: on after the delay, off when both have ended.
    NetworkActivityNotifier::taskResumed();
    NetworkActivityNotifier::taskResumed();
    ScopedUiState::advance(clock, 0.19);
    EXPECT_FALSE(spinning());
    // 0.19 + 0.02 = 0.21 s, just over the 0.2 s delay.
    ScopedUiState::advance(clock, 0.02);
    EXPECT_TRUE(spinning());
    NetworkActivityNotifier::taskCompleted();
    EXPECT_TRUE(spinning());
    // The count goes from 2 to 1 to 0, and the spinner goes off at once, with no further time on
    // the clock.
    NetworkActivityNotifier::taskCompleted();
    EXPECT_FALSE(spinning());

    // An unmatched completion does not go below none; an unmatched resume keeps the spinner on.
    NetworkActivityNotifier::taskCompleted();
    // If the count had dropped to -1, the next resume would only bring it back to 0 and the
    // spinner would stay off.
    EXPECT_EQ(net::NetworkActivityIndicatorManager::shared()->activityCount(), 0);
    NetworkActivityNotifier::taskResumed();
    ScopedUiState::advance(clock, 60);
    EXPECT_TRUE(spinning());
}

TEST_F(NetworkActivityTest, RequestsReportedFromOtherThreadsCountOnTheMainThread) {
    std::thread([] {
        for (int i = 0; i < 3; ++i) NetworkActivityNotifier::taskResumed();
        NetworkActivityNotifier::taskCompleted();
    }).join();
    // Three resumes less one completion leave 2. The count is already right before the main run
    // loop turns; only the spinner's delay waits for that turn.
    EXPECT_EQ(net::NetworkActivityIndicatorManager::shared()->activityCount(), 2);
    base::RunLoop::main().runOnce();  // the updates handed to the main thread arm the delay
    ScopedUiState::advance(clock, 0.3);
    EXPECT_TRUE(base::RunLoop::main().runUntil([this] { return spinning(); }, 10));
}

}  // namespace
