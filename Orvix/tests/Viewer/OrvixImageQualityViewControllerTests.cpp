// The image-quality popover: its texts and number labels, the values written from outside shown as they are, the
// user's slider moves (dragged with touches) keeping the interactive quality at most the final one, and its
// picture in the brand's colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerScreens/ScreenTestSupport.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"

using namespace orvix;

namespace {

using namespace screentest;

class ImageQualityPopoverTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        popover = OrvixImageQualityViewController::create();
        // Where a popover under the viewer's top bar would sit.
        auto view = popover->view();
        view->setFrame({27, 80, OrvixImageQualityViewController::kPreferredWidth,
                        OrvixImageQualityViewController::kPreferredHeight});
        root->view()->addSubview(view);
        window->layoutIfNeeded();
    }

    // The window point over the slider's track where its value is `value` (the track runs between the thumb's
    // half-widths at either end).
    ui::Point pointFor(const ui::Slider& slider, double value) const {
        constexpr double kThumb = 28;
        const ui::Rect b = slider.bounds();
        const double f = (value - slider.minimumValue()) / (slider.maximumValue() - slider.minimumValue());
        return slider.convertPointToView({b.x() + kThumb / 2 + (b.width() - kThumb) * f, b.midY()}, window.get());
    }
    // The user grabs the thumb and drags it to the value (a little past it, so the drop lands inside that integer).
    void drag(const std::shared_ptr<ui::Slider>& slider, double to) {
        touches->drag(pointFor(*slider, slider->value()), pointFor(*slider, to + 0.05), 6);
    }

    std::shared_ptr<OrvixImageQualityViewController> popover;
};

TEST_F(ImageQualityPopoverTest, ShowsItsTextsAndTheValuesWrittenToItAsTheyAre) {
    EXPECT_FALSE(OrvixImageQualityViewController::create()->isVisible());
    EXPECT_EQ(popover->jpeqQualityTitleLabel()->text(), "JPEG Quality");
    EXPECT_EQ(popover->interactiveQualityHeaderLabel()->text(), "Interactive Quality");
    EXPECT_EQ(popover->finalQualityHeaderLabel()->text(), "Final Quality");

    popover->setMinQuality(10);
    popover->setMaxQuality(95);
    for (const auto& slider : {popover->interactiveQualitySlider(), popover->finalQualitySlider()}) {
        EXPECT_DOUBLE_EQ(slider->minimumValue(), 10);
        EXPECT_DOUBLE_EQ(slider->maximumValue(), 95);
    }
    EXPECT_FLOAT_EQ(popover->minQuality(), 10);
    EXPECT_FLOAT_EQ(popover->maxQuality(), 95);

    // Numbers are truncated toward zero; writing applies no ordering, however the two compare.
    popover->setInteractiveQuality(90);
    popover->setFinalQuality(74.8f);
    EXPECT_FLOAT_EQ(popover->interactiveQuality(), 90);
    EXPECT_NEAR(popover->finalQuality(), 74.8, 1e-4);
    EXPECT_EQ(popover->interactiveQualityLabel()->text(), "90");
    EXPECT_EQ(popover->finalQualityLabel()->text(), "74");
    popover->setInteractiveQuality(59.7f);
    EXPECT_EQ(popover->interactiveQualityLabel()->text(), "59");

    // A value outside the range stops at its end, and a narrower range moves the values and their numbers.
    popover->setFinalQuality(120);
    EXPECT_FLOAT_EQ(popover->finalQuality(), 95);
    popover->setMaxQuality(50);
    EXPECT_FLOAT_EQ(popover->interactiveQuality(), 50);
    EXPECT_EQ(popover->interactiveQualityLabel()->text(), "50");
    EXPECT_EQ(popover->finalQualityLabel()->text(), "50");

    popover->setIsVisible(true);
    EXPECT_TRUE(popover->isVisible());
}

TEST_F(ImageQualityPopoverTest, TheUsersMovesNeverLeaveTheInteractiveQualityAboveTheFinalOne) {
    struct Case {
        const char* what;
        float interactive, final;
        bool movesFinal;
        double to;
        int interactiveAfter, finalAfter;
    };
    const std::vector<Case> cases = {
        {"interactive above final jumps back to it", 60, 80, false, 90, 80, 80},
        {"interactive below final stays", 60, 80, false, 70, 70, 80},
        {"final below interactive pulls it down", 60, 80, true, 50, 50, 50},
        {"final above interactive leaves it", 60, 80, true, 65, 60, 65},
        {"final raised leaves interactive", 60, 80, true, 95, 60, 95},
        // The final slider's first move (to 80.8) already pulls the interactive one down; raising it further leaves it.
        {"a stored interactive above final is pulled down by the final slider", 90, 80, true, 85, 80, 85},
        {"a stored interactive above final is put back by its own slider", 90, 80, false, 88, 80, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        popover->setMinQuality(0);
        popover->setMaxQuality(100);
        popover->setInteractiveQuality(c.interactive);
        popover->setFinalQuality(c.final);
        drag(c.movesFinal ? popover->finalQualitySlider() : popover->interactiveQualitySlider(), c.to);
        EXPECT_EQ(static_cast<int>(popover->interactiveQuality()), c.interactiveAfter);
        EXPECT_EQ(static_cast<int>(popover->finalQuality()), c.finalAfter);
        EXPECT_LE(popover->interactiveQuality(), popover->finalQuality());
        EXPECT_EQ(popover->interactiveQualityLabel()->text(), std::to_string(c.interactiveAfter));
        EXPECT_EQ(popover->finalQualityLabel()->text(), std::to_string(c.finalAfter));
    }
}

TEST_F(ImageQualityPopoverTest, DrawsItsTextsAndSlidersOnTheBrandBackground) {
    popover->setInteractiveQuality(40);
    popover->setFinalQuality(85);
    auto shot = screenshot("image-quality-popover");
    ASSERT_TRUE(shot);
    const ui::Color background = *TovAppearance::brandColor(ColorViewBackground);
    const ui::Color tint = *TovAppearance::brandColor(ColorBrandTint);
    const ui::Rect frame = inWindow(*popover->view());
    EXPECT_TRUE(closeTo(pixelAt(*shot, frame.minX() + 3, frame.maxY() - 3), background));

    for (const auto& label : {popover->jpeqQualityTitleLabel(), popover->interactiveQualityHeaderLabel(),
                              popover->finalQualityHeaderLabel(), popover->interactiveQualityLabel(),
                              popover->finalQualityLabel()})
        EXPECT_GT(countPixels(*shot, inWindow(*label), isLight), 10) << label->identifier() << " is unreadable";

    // The tinted part of each track runs up to its thumb: longer for the final slider's 85 than the interactive 40.
    auto tinted = [&](const std::shared_ptr<ui::Slider>& slider) {
        return countPixels(*shot, inWindow(*slider), [&](Pixel p) { return closeTo(p, tint, 30); });
    };
    const int interactive = tinted(popover->interactiveQualitySlider());
    const int final = tinted(popover->finalQualitySlider());
    EXPECT_GT(interactive, 0);
    EXPECT_GT(final, interactive * 3 / 2);
}

}  // namespace
