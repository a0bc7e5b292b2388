// The help screen and a light-test pattern page rendered as a user sees them, written as PNG files for a person to
// look at, and checked where geometry alone would not show a fault: a tab bar without its icons and titles, a bar
// title that cannot be read, a pattern page that shows no pattern.
#include <gtest/gtest.h>

#include <set>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Help/AmbientLightTestViewController.h"
#include "Orvix/Help/GestureInfoPicture.h"
#include "Orvix/Help/InformationDisplay.h"
#include "Orvix/Help/InstructionsViewController.h"
#include "HelpTestSupport.h"
#include "support/WindowScreenshot.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Transaction.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Each test puts a help screen or page into the fixture's window and calls shoot, which lays it
// out and saves the picture. Two tests then count distinct colours in window areas of that
// picture, and the gestures test reads the pixels of the page's own image instead. Areas are
// converted to window coordinates first, because colours scales from window points to picture
// pixels.
class HelpScreenshotTest : public HelpTest {
protected:
    // The base fixture comes first: configure writes into its bundle and needs its running server
    // for the contact address. The display is created last, when features, stored version and
    // session are all in place.
    void SetUp() override {
        HelpTest::SetUp();
        TovAppearance::applyBrandStyle();
        configure({AppFeatureContactInfo, AppFeatureSupportInfo, AppFeatureAmbientLightTest});
        storeServerVersion("3.0.0");
        useSession("3.0.0");
        display = InformationDisplay::create();
    }
    // Layout and the flush come before the capture, so that pending view changes are in the
    // picture. Tests that read pixels from the result assert it first.
    std::shared_ptr<ui::Image> shoot(const std::string& name) {
        window->layoutIfNeeded();
        ui::Transaction::flush();
        return writeWindowScreenshot(*window, name);
    }
    // The distinct colours of the picture within the rectangle (in points of the window).
    static std::set<std::uint32_t> colours(const ui::Image& shot, const ui::Window& window, const ui::Rect& rect) {
        // Picture pixels per window point, taken from the widths and used for both axes. With a
        // picture of 2000 pixels for a 1000 point window the ratio is 2, and points 10 to 20 read
        // pixels 20 to 39.
        const double ratio = shot.width() / window.bounds().width();
        std::set<std::uint32_t> seen;
        // The far edges are excluded and nothing is clipped, so the rectangle has to lie inside
        // the window. An empty rectangle gives an empty set, which fails the callers' minimum
        // counts.
        for (int y = static_cast<int>(rect.y() * ratio); y < static_cast<int>(rect.maxY() * ratio); ++y)
            for (int x = static_cast<int>(rect.x() * ratio); x < static_cast<int>(rect.maxX() * ratio); ++x)
                seen.insert(shot.pixelAt(x, y));
        return seen;
    }

    InformationDisplay::Ref display;
};

TEST_F(HelpScreenshotTest, TheHelpScreenShowsItsTabsAndTheSelectedPagesTitle) {
    auto screen = display->getInformationDisplayController();
    window->setRootViewController(screen);
    auto tabs = tabsOf(screen);
    auto shot = shoot("orvix-help");
    ASSERT_TRUE(shot);
    const auto bar = tabs->tabBar()->convertRectToView(tabs->tabBar()->bounds(), window.get());
    EXPECT_EQ(bar.maxY(), window->bounds().maxY()) << "the tab bar sits at the bottom";
    for (const auto& page : tabs->viewControllers()) {
        auto button = tabs->tabBar()->buttonForItem(page->tabBarItem().get());
        const auto rect = button->convertRectToView(button->bounds(), window.get());
        // A button filled with one flat colour gives a count of 1; at least four are needed to
        // pass.
        EXPECT_GT(colours(*shot, *window, rect).size(), 3u) << "icon and title drawn: " << page->tabBarItem()->title();
    }
    // No tab was selected by the test, so the cast also checks that the gestures page is the one
    // shown at first.
    auto gestures = std::dynamic_pointer_cast<InstructionsViewController>(tabs->selectedViewController());
    ASSERT_TRUE(gestures && gestures->gestureImageView());
    EXPECT_TRUE(gestures->gestureImageView()->image()) << "the bundle's gesture instructions";
    // The title belongs to the tab controller's navigation item, as that controller is what the
    // navigation stack shows. It must be in a window before its bounds can be converted.
    auto title = tabs->navigationItem()->titleView();
    ASSERT_TRUE(title && title->window());
    EXPECT_GT(colours(*shot, *window, title->convertRectToView(title->bounds(), window.get())).size(), 3u)
        << "the selected page's title is drawn in the bar";
}

// The pictograms alone say nothing to a mouse user: under each of the six frames its words are drawn, and every
// binding of the viewer is named somewhere in them.
TEST_F(HelpScreenshotTest, TheGesturesPictureCarriesEachPictogramsMouseEquivalentInWords) {
    auto page = InstructionsViewController::create();
    window->setRootViewController(page);
    // The picture is only saved here; the checks below read the image view's own image, in that
    // image's pixels.
    shoot("orvix-help-gestures");
    auto artwork = ui::Image::imageNamed("GestureInfo");
    auto picture = page->gestureImageView()->image();
    ASSERT_TRUE(artwork && picture);
    ASSERT_GT(picture->size().height, artwork->size().height) << "room for the words";
    // Counts pixels whose low byte is above 0x80; exactly 0x80 does not count.
    auto inkIn = [&](double x, double y, double width, double height) {
        int ink = 0;
        for (int py = static_cast<int>(y); py < static_cast<int>(y + height); ++py)
            for (int px = static_cast<int>(x); px < static_cast<int>(x + width); ++px)
                if ((picture->pixelAt(px, py) & 0xff) > 0x80) ++ink;
        return ink;
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column) {
            // Frames start at 40 and repeat every 280 across and 296 down, so row 2, column 1
            // begins at x 320, y 632.
            const double x = 40 + column * 280, frameTop = 40 + row * 296;
            EXPECT_GT(inkIn(x + 4, frameTop + 4, 232, 192), 100) << "pictogram " << row << "," << column;
            // The words are sought in a strip 56 high starting 204 below the frame's top. For the
            // last row that is 836 up to 892.
            EXPECT_GT(inkIn(x, frameTop + 204, 240, 56), 300) << "words under pictogram " << row << "," << column;
        }
    std::string words = GestureInfoPicture::keysLine();
    for (const auto& caption : GestureInfoPicture::captions()) words += " " + caption.touch + " " + caption.mouse;
    for (const char* binding : {"Drag", "top or bottom fifth", "Double click, hold and drag", "Wheel", "Control + wheel",
                                "Control drag", "Control + Shift drag", "Up, Down", "Page Up", "Page Down", "Home",
                                "End", "Escape", "Delete"})
        EXPECT_NE(words.find(binding), std::string::npos) << binding;
}

TEST_F(HelpScreenshotTest, APatternPageShowsItsPattern) {
    auto screen = display->getInformationDisplayController();
    window->setRootViewController(screen);
    auto tabs = tabsOf(screen);
    auto instructions = std::dynamic_pointer_cast<AmbientLightTestViewController>(tabs->viewControllers().back());
    // The page has to be selected and laid out before the tap, so that the button has its place in
    // the window.
    tabs->setSelectedViewController(instructions);
    window->layoutIfNeeded();
    ui::TouchSimulator(window).tapView(instructions->performTestButton());
    auto page = screen->topViewController();
    // A different top controller shows that the tap opened a page over the tabs; otherwise the
    // colours counted would be those of the tab screen.
    ASSERT_NE(page, tabs);
    auto shot = shoot("orvix-light-test");
    ASSERT_TRUE(shot);
    const auto area = page->view()->convertRectToView(page->view()->bounds(), window.get());
    EXPECT_GT(colours(*shot, *window, area).size(), 10u) << "the grey levels of the pattern";
}

}  // namespace
}  // namespace orvixtest
