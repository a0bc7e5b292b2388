// The search panel as the tablet's window shows it, a sheet in the middle of the screen whose last row
// ("Archives") lies below its fold: each time it appears its scroll indicator shows on the screen for a moment,
// so a person sees that it scrolls, and is gone after its fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WindowOnXvfb.h"
#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "platform/base/Clock.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"

using namespace orvix;

namespace orvixtest {
namespace {

class SearchSheetOnXvfbTest : public WindowOnXvfbTest {
protected:
    void TearDown() override {
        base::Clock::install(nullptr);
        WindowOnXvfbTest::TearDown();
    }
    // Light pixels of a rectangle of the window as the screen shows it.
    int lightPixels(const ui::Rect& inWindow) {
        const auto window = reader->findWindow(kTitle);
        const auto pixels =
            reader->capture(window->x + static_cast<int>(inWindow.x()), window->y + static_cast<int>(inWindow.y()),
                            static_cast<int>(inWindow.width()), static_cast<int>(inWindow.height()));
        return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
            return ((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) > 150 && (p & 0xff) > 150;
        }));
    }
};

TEST_F(SearchSheetOnXvfbTest, EachAppearanceFlashesTheIndicatorOfTheSheetWhoseArchivesLieBelowItsFold) {
    ScopedAppBundle bundle;
    std::filesystem::copy(ScopedAppBundle::shippedResources(), bundle.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    TovAppearance::applyBrandStyle();
    ScopedUiState ui;
    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen()->setBounds({0, 0, 1024, 768});
    auto window = ScopedUiState::keyWindow({0, 0, 1024, 768});
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    open();
    if (HasFatalFailure()) return;
    // From the real clock's reading, so what was scheduled keeps its place; it moves a little at each look.
    auto clock = base::VirtualClock::create(base::Clock::real()->monotonicSeconds());
    base::Clock::install(clock);
    auto step = [&](const std::function<bool()>& until) {
        return pump([&] {
            clock->advance(1.0 / 240);
            return until();
        });
    };
    // The fields the reference server's configuration shows.
    auto configuration = StudyBrowserConfiguration::create();
    configuration->setSearchFieldsVisiblity(std::vector<std::string>{"StudyDescription", "ReferringPhysiciansName"});
    for (int appearance = 1; appearance <= 2; ++appearance) {
        SCOPED_TRACE(appearance);
        auto panel = OrvixSearchPanelViewController::create();
        panel->setStudyBrowserConfiguration(configuration);
        panel->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        root->presentViewController(panel, true);
        ASSERT_TRUE(step([&] {
            return panel->view()->window() && panel->view()->layer()->runningAnimations().empty() &&
                   window->layer()->runningAnimations().empty();
        }));
        window->layoutIfNeeded();
        auto scroll = panel->scrollView();
        ASSERT_TRUE(scroll);
        EXPECT_GT(panel->archivesLabel()->frame().maxY(), scroll->bounds().height()) << "the case the flash is for";
        const ui::Rect sheet = scroll->convertRectToView(scroll->bounds(), nullptr);
        const ui::Rect edge{sheet.maxX() - 9, sheet.minY() + 2, 8, sheet.height() - 4};
        EXPECT_TRUE(step([&] { return lightPixels(edge) > 20; })) << "the indicator shows";
        clock->advance(ui::ScrollView::kIndicatorFlashHold + ui::ScrollView::kIndicatorFadeDuration);
        EXPECT_TRUE(step([&] { return lightPixels(edge) == 0; })) << "faded";
        root->dismissViewControllerAnimated(false, nullptr);
        ASSERT_TRUE(step([&] { return !root->presentedViewController(); }));
    }
}

}  // namespace
}  // namespace orvixtest
