// The cine controls popover: the frame period it hands over for a rate, the switch's state, its fixed caption,
// and silence without a delegate.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Orvix/Viewer/OrvixCineControlsPopoverViewController.h"
#include "platform/base/Bundle.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Control.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"

using namespace orvix;

namespace {

// Keeps every call in order, so a test can check how many reports came as well as the last value.
class RecordingControlsDelegate : public OrvixCineControllerPopoverDelegate {
public:
    void reverseSwitchChanged(bool reversed) override { switches.push_back(reversed); }
    void playbackRateChanged(float secondsPerFrame) override { rates.push_back(secondsPerFrame); }
    std::vector<bool> switches;
    std::vector<float> rates;
};

class CineControlsPopoverTest : public ::testing::Test {
protected:
    // The main bundle path is set before the controller is created and its view loaded, since the
    // tests reach straight for the slider, switch and label. The delegate is made but not
    // attached; each test decides when it starts listening.
    void SetUp() override {
        base::Bundle::setMainBundlePath(orvixtest::ScopedAppBundle::shippedResources());
        controls = OrvixCineControlsPopoverViewController::create();
        controls->loadViewIfNeeded();
        delegate = std::make_shared<RecordingControlsDelegate>();
    }
    // The bundle path is global to the process, so it must not leak into the next test.
    void TearDown() override { base::Bundle::setMainBundlePath(""); }
    void slideTo(double framesPerSecond) {
        controls->fpsSlider()->setValue(framesPerSecond);
        // The event is sent by hand after the value is set. One call here makes one report, which
        // the size check against the table relies on.
        controls->fpsSlider()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    }
    void toggle() {
        controls->reverseSwitch()->setOn(!controls->reverseSwitch()->isOn());
        controls->reverseSwitch()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    }

    // Declared first and so destroyed last, after the controller that lives in this UI state.
    orvixtest::ScopedUiState uiState;
    std::shared_ptr<OrvixCineControlsPopoverViewController> controls;
    std::shared_ptr<RecordingControlsDelegate> delegate;
};

TEST_F(CineControlsPopoverTest, StartsAtTwentyFramesASecondForwardInItsOwnSize) {
    EXPECT_EQ(controls->preferredContentSize().width, 215);
    EXPECT_EQ(controls->preferredContentSize().height, 138);
    EXPECT_EQ(controls->fpsSlider()->minimumValue(), 1);
    EXPECT_EQ(controls->fpsSlider()->maximumValue(), 60);
    EXPECT_EQ(controls->fpsSlider()->value(), 20);
    EXPECT_FALSE(controls->reverseSwitch()->isOn());
    EXPECT_EQ(controls->reverseLabel()->text(), "Playback Reversed");
    EXPECT_EQ(controls->reverseLabel()->font().pointSize, 13);
    EXPECT_EQ(controls->reverseLabel()->font(), ui::Font::fontWithName("brand", 13));
}

TEST_F(CineControlsPopoverTest, HandsTheDelegateTheFramePeriodAndTheSwitchState) {
    controls->setDelegate(delegate);
    // frames a second -> seconds a frame, in single precision; the slider keeps the rate within 1 ... 60.
    const std::vector<std::pair<double, float>> table = {{10, 0.1f}, {25, 0.04f}, {60, 1.0f / 60},
                                                         {1, 1.0f},  {0, 1.0f},   {500, 1.0f / 60}};
    // The period is 1 / rate after the slider has clamped it: 25 gives 0.04, 0 is raised to 1 and
    // gives 1.0, 500 is cut to 60 and gives 1/60.
    for (const auto& [rate, period] : table) {
        slideTo(rate);
        // Reading the back of an empty vector is undefined, so a missing report has to end the
        // test here.
        ASSERT_FALSE(delegate->rates.empty());
        EXPECT_FLOAT_EQ(delegate->rates.back(), period) << rate;
    }
    EXPECT_EQ(delegate->rates.size(), table.size());
    // The switch starts off, so two toggles report true and then false.
    toggle();
    toggle();
    EXPECT_EQ(delegate->switches, (std::vector<bool>{true, false}));
}

TEST_F(CineControlsPopoverTest, WithoutADelegateOrAControlNothingIsSent) {
    // Nobody is listening yet. These two actions must be dropped, not kept for the delegate
    // attached next, whose lists are expected to be empty at the end.
    slideTo(10);
    toggle();
    controls->setDelegate(delegate);
    {
        // A delegate that went away is no delegate.
        auto gone = std::make_shared<RecordingControlsDelegate>();
        // Takes the place of the first delegate, so the actions after this block must not reach
        // that one either.
        controls->setDelegate(gone);
    }
    slideTo(30);
    toggle();
    // Outlets the view no longer holds.
    controls->setDelegate(delegate);
    // With a live delegate but no controls, the handlers are called directly, as no control is
    // left to send the event. They must stay silent and not report a made-up rate or state.
    controls->setFpsSlider({});
    controls->setReverseSwitch({});
    controls->fpsValueChangedWithSender(nullptr);
    controls->reverseSwitchToggledWithSender(nullptr);
    EXPECT_TRUE(delegate->rates.empty());
    EXPECT_TRUE(delegate->switches.empty());
}

}  // namespace
