/*
 * Checks the measures that depend on device and screen by changing the current device and main
 * screen, and the orientation dump by capturing what it logs. Device and screen are shared by the
 * whole process, so the fixture puts them back after each test. The dump test needs neither and
 * swaps the default logger instead.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "Zentile/Utility/ZTUIUtility.h"
#include "Zentile/Utility/ZTUtility.h"
#include "platform/ui/Device.h"
#include "platform/ui/InterfaceOrientation.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/ViewController.h"
#include "support/ScopedDefaultLogger.h"

using namespace zentile;

namespace {

// Only the bounds are saved. The idiom is set to Phone after each test, whatever it was before, so
// tests here must not count on another idiom being kept.
class ScreenUtility : public ::testing::Test {
protected:
    void SetUp() override { savedBounds = ui::Screen::mainScreen()->bounds(); }
    void TearDown() override {
        ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        ui::Screen::mainScreen()->setBounds(savedBounds);
    }
    ui::Rect savedBounds;
};

TEST_F(ScreenUtility, IdiomsAndNavigationBarHeights) {
    struct Case {
        ui::UserInterfaceIdiom idiom;
        bool pad, phone;
        double portraitBar, landscapeBar;
    };
    const Case cases[] = {
        {ui::UserInterfaceIdiom::Phone, false, true, 44.0, 32.0},
        {ui::UserInterfaceIdiom::Pad, true, false, 44.0, 44.0},
        {ui::UserInterfaceIdiom::Unspecified, false, true, 44.0, 32.0},  // no idiom counts as a phone
    };
    for (const auto& c : cases) {
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        EXPECT_EQ(ZTUtility::isIPad(), c.pad);
        EXPECT_EQ(ZTUtility::isIPhone(), c.phone);
        // Orientations 1 and 2 are the portrait pair, 3 and 4 the landscape pair. Only a pad keeps
        // the 44-point bar in landscape.
        for (std::intptr_t o : {1, 2}) EXPECT_EQ(ZTUtility::navigationbarHeight(o), c.portraitBar);
        for (std::intptr_t o : {3, 4}) EXPECT_EQ(ZTUtility::navigationbarHeight(o), c.landscapeBar);
    }
}

TEST_F(ScreenUtility, ScreenSizeIsTheMainScreensBoundsInSinglePrecision) {
    // 375.1 has no exact binary form, and as a float it becomes about 375.100006, so a size kept
    // in double precision would fail the width check. 667 is exact in both.
    ui::Screen::mainScreen()->setBounds(ui::Rect(0, 0, 375.1, 667));
    // One portrait and one landscape value give the same size: width and height are not swapped
    // for the orientation.
    for (std::intptr_t orientation : {1, 3}) {
        ui::Size size = ZTUtility::screenSize(orientation);
        EXPECT_EQ(size.width, static_cast<double>(375.1f));
        EXPECT_EQ(size.height, 667.0);
        EXPECT_EQ(ZTUtility::screenRect(orientation), ui::Rect({0, 0}, size));
    }
}

// Supports landscape only, so the dump has both YES and NO lines, and its fixed description makes
// the expected text exact.
class Landscaper : public ui::ViewController {
public:
    static std::shared_ptr<Landscaper> create() { return std::shared_ptr<Landscaper>(new Landscaper); }
    unsigned long supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskLandscape; }
    std::string description() const override { return "<Landscaper>"; }

private:
    Landscaper() = default;
};

TEST(ZTUIUtility, OrientationDumpIsIndentedByDepth) {
    std::ostringstream out;
    auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_st>(out));
    // Logs the bare message, since a time or level prefix would break the exact comparison.
    capture->set_pattern("%v");
    testsupport::ScopedDefaultLogger logger(capture);
    // Each level indents by two spaces, so depth 2 puts the name after four and its flags after
    // six. The navigation controller call below starts at depth 0.
    ZTUIUtility::queryOrientationSupport(Landscaper::create(), 2);
    ZTUIUtility::supportedOrientationsForNavigationController({Landscaper::create()});
    logger.restore();

    const std::string expected =
        "    <Landscaper>\n"
        "      LandLeft:   YES\n"
        "      LandRight:  YES\n"
        "      Port:       NO\n"
        "      PortUpDown: NO\n"
        "<Landscaper>\n"
        "  LandLeft:   YES\n"
        "  LandRight:  YES\n"
        "  Port:       NO\n"
        "  PortUpDown: NO\n";
    EXPECT_EQ(out.str(), expected);
}

}  // namespace
