// The ambient-light test against the reference server: the pattern sizes asked for on a phone's screen, the
// template's placeholders in any letter case, the images shown by orientation, the answers and where they lead,
// and a pattern server that does not answer in time.
#include <gtest/gtest.h>

#include <chrono>

#include "Orvix/Help/AmbientLightTestImageViewController.h"
#include "Orvix/Help/AmbientLightTestViewController.h"
#include "Orvix/Help/InformationDisplay.h"
#include "HelpTestSupport.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/SizeTransition.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSimulator.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Counts how often the help screen asks to be closed: the "No" path must leave this at 0 and the
// "Yes" path must bring it to 1.
class Closer : public TovPresentedViewControllerDelegate {
public:
    void dismissPresentedViewController(ui::ViewController&) override { ++dismissals; }
    int dismissals = 0;
};

class AmbientLightTest : public HelpTest {
protected:
    // Screen, features and session are in place before the display is created, and the window has
    // the same bounds as the screen.
    void SetUp() override {
        HelpTest::SetUp();
        // At scale 2 these points are 640 by 1136 pixels, which gives the widths of the patterns
        // asked for later: 640 upright and 1136 turned. Each pattern is 128 pixels, or 64 points,
        // lower than the screen: 1136 - 128 = 1008 and 640 - 128 = 512.
        ui::Screen::mainScreen()->setBounds({0, 0, 320, 568});
        ui::Screen::mainScreen()->setScale(2);
        window = ScopedUiState::keyWindow({0, 0, 320, 568});
        configure({AppFeatureAmbientLightTest});
        useSession("3.0.0");
        display = InformationDisplay::create();
        display->setDelegate(closer);
    }
    void TearDown() override {
        // The timeout is static and outlives a test, so the short one set below must not reach the
        // next test.
        AmbientLightTestImageViewController::setImageReadTimeout(kTG18ImageReadTimeout);
        HelpTest::TearDown();
    }
    // The help screen in the window on its light-test page.
    AmbientLightTestViewController::Ref showInstructions() {
        // The light test is the last tab, hence back(). The screen becomes the window's root
        // before the page is selected, because the tests tap its button through the window. The
        // result is null if the last tab is another kind of page.
        screen = display->getInformationDisplayController();
        auto tabs = tabsOf(screen);
        window->setRootViewController(screen);
        auto page = std::dynamic_pointer_cast<AmbientLightTestViewController>(tabs->viewControllers().back());
        tabs->setSelectedViewController(page);
        return page;
    }
    // Null when the topmost controller is not a pattern page, so callers check it before use.
    AmbientLightTestImageViewController::Ref top() const {
        return std::dynamic_pointer_cast<AmbientLightTestImageViewController>(screen->topViewController());
    }
    // The layout pass gives the bar button its place before the tap is aimed at it. A failed
    // ASSERT leaves only this helper, and the test goes on.
    void tapRightButton() {
        auto item = screen->topViewController()->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(item);
        window->layoutIfNeeded();
        ui::TouchSimulator(window).tapView(screen->navigationBar()->buttonForItem(item.get()));
    }
    // The last presented alert's action of that title.
    static void answer(const std::string& title) {
        // The newest alert is at the back, so after "No" this finds the warning and not the
        // question before it. A title that no action has is a failure, not a silent pass.
        auto alerts = ui::AlertController::presentedAlerts();
        ASSERT_FALSE(alerts.empty());
        const auto& actions = alerts.back()->actions();
        for (std::size_t i = 0; i < actions.size(); ++i)
            if (actions[i]->title() == title) return alerts.back()->tapAction(i);
        FAIL() << "no action " << title;
    }
    // A missing image reads as 0 by 0, so the size check fails instead of following a null
    // pointer.
    static std::pair<int, int> sizeOf(const std::shared_ptr<ui::Image>& image) {
        return image ? std::pair{image->width(), image->height()} : std::pair{0, 0};
    }

    std::shared_ptr<Closer> closer = std::make_shared<Closer>();
    InformationDisplay::Ref display;
    std::shared_ptr<ui::NavigationController> screen;
};

TEST_F(AmbientLightTest, PatternsSizedForTheScreenFollowTheOrientationAndTheAnswersLeadOn) {
    auto instructions = showInstructions();
    ASSERT_TRUE(instructions->textView());
    EXPECT_NE(instructions->textView()->text().find("Orvix light test"), std::string::npos)
        << "the brand's product name fills the instructions: " << instructions->textView()->text();
    EXPECT_EQ(instructions->performTestButton()->currentTitle(), "Perform Light Test");

    // Nothing pumps the main loop between this tap and the checks, so both patterns must have been
    // read and the page pushed by the time the tap returns.
    ui::TouchSimulator(window).tapView(instructions->performTestButton());
    auto first = top();
    ASSERT_TRUE(first);
    const std::string prefix = "/zentile/documentation/orvix/tg18/orvix/";
    // The order is part of the check: the upright pattern is asked for first, then the turned one.
    EXPECT_EQ(received("lighttest"), (std::vector<std::string>{prefix + "TG18CT_640x1008.png", prefix + "TG18CT_1136x512.png"}));
    EXPECT_EQ(first->title(), "TG18CT");
    EXPECT_EQ(first->navigationItem()->rightBarButtonItem()->title(), "TG18MP");
    EXPECT_EQ(sizeOf(first->TG18images().at(TG18PortraitKey)), (std::pair{640, 1008}));
    EXPECT_EQ(sizeOf(first->TG18images().at(TG18LandscapeKey)), (std::pair{1136, 512}));
    window->layoutIfNeeded();
    EXPECT_TRUE(first->isInPortraitOrientation());
    EXPECT_EQ(first->imageView()->image(), first->TG18images().at(TG18PortraitKey));

    // Turning switches the images without asking again.
    ASSERT_TRUE(ui::transitionMainScreenToBounds({0, 0, 568, 320}));
    EXPECT_EQ(first->imageView()->image(), first->TG18images().at(TG18LandscapeKey));
    ASSERT_TRUE(ui::transitionMainScreenToBounds({0, 0, 320, 568}));
    EXPECT_EQ(first->imageView()->image(), first->TG18images().at(TG18PortraitKey));
    // Still the two requests of the first page after turning there and back, since both images
    // were fetched at the start.
    EXPECT_EQ(received("lighttest").size(), 2u);

    // The last page asks; "No" warns, "Dismiss" returns to the instructions.
    tapRightButton();
    auto second = top();
    // The next pattern gets a page of its own on top of the first one.
    ASSERT_TRUE(second && second != first);
    EXPECT_EQ(second->title(), "TG18MP");
    // Two requests for each page make four, so index 2 is the upright pattern of the second page.
    EXPECT_EQ(received("lighttest").size(), 4u);
    EXPECT_EQ(received("lighttest")[2], prefix + "TG18MP_640x1008.png");
    EXPECT_EQ(second->navigationItem()->rightBarButtonItem()->title(), "Done");
    EXPECT_EQ(second->navigationItem()->rightBarButtonItem()->style(), ui::BarButtonItemStyle::Done);
    tapRightButton();
    ASSERT_FALSE(ui::AlertController::presentedAlerts().empty());
    auto question = ui::AlertController::presentedAlerts().back();
    EXPECT_EQ(question->alertTitle(), "Light Test");
    ASSERT_EQ(question->actions().size(), 2u);
    EXPECT_EQ(question->actions()[0]->title(), "No");
    EXPECT_EQ(question->actions()[1]->title(), "Yes");
    answer("No");
    auto warning = ui::AlertController::presentedAlerts().back();
    // The answer must have presented a new alert; otherwise the checks below would look at the
    // question again.
    ASSERT_NE(warning, question);
    EXPECT_EQ(warning->actions().size(), 1u);
    EXPECT_EQ(screen->topViewController(), second) << "the warning comes first";
    answer("Dismiss");
    // Both pattern pages are popped at once, leaving the screen with its tabs. The delegate is not
    // asked to close anything.
    EXPECT_EQ(screen->viewControllers().size(), 1u);
    EXPECT_EQ(tabsOf(screen)->selectedViewController(), instructions);
    EXPECT_EQ(closer->dismissals, 0);

    // Again: every pattern downloaded anew; "Yes" closes the help screen.
    ui::TouchSimulator(window).tapView(instructions->performTestButton());
    // Four earlier requests and two for the new first page: images of the previous run are not
    // reused.
    EXPECT_EQ(received("lighttest").size(), 6u);
    // The first tap moves on to the second pattern, the second one is its "Done" and brings up the
    // question.
    tapRightButton();
    tapRightButton();
    answer("Yes");
    EXPECT_EQ(closer->dismissals, 1);
}

TEST_F(AmbientLightTest, PlaceholdersInAnyCaseAndMissingImages) {
    configure({AppFeatureAmbientLightTest},
              {{"ambientLightTestURLTemplate", "/zentile/documentation/{url_path_name}/tg18/{PLUGIN}/{PAGE}_{Width}x{HEIGHT}.png"}});
    auto page = AmbientLightTestImageViewController::create({"TG18CT", "TG18MP"}, 1);
    // Both {url_path_name} and {PLUGIN} become "orvix", and {PAGE}, {Width} and {HEIGHT} become
    // TG18MP, 7 and 9 although their case differs. The template starts with a slash, so the
    // server's address goes in front.
    EXPECT_EQ(page->formatImageInfoIntoURL("TG18MP", 7, 9),
              server->baseURL() + "/zentile/documentation/orvix/tg18/orvix/TG18MP_7x9.png");
    // The index must lie inside the list: with two patterns 1 is the last valid one, and 2 throws.
    EXPECT_THROW(AmbientLightTestImageViewController::create({"TG18CT", "TG18MP"}, 2), base::Exception);

    // A pattern the server has not: that page shows nothing, and can still be answered.
    auto unknown = AmbientLightTestImageViewController::create({"TG18XX"}, 0);
    // Loading the view is what fetches the images. The list has one entry, so index 0 is also the
    // last page and its button says "Done".
    unknown->loadViewIfNeeded();
    EXPECT_TRUE(unknown->TG18images().empty());
    EXPECT_EQ(unknown->navigationItem()->rightBarButtonItem()->title(), "Done");

    // Without a template nothing is asked for.
    configure({AppFeatureAmbientLightTest}, {{"ambientLightTestURLTemplate", ""}});
    // Requests made earlier in the test are counted too, so the check is that the number does not
    // grow.
    const auto asked = received("lighttest").size();
    auto blank = AmbientLightTestImageViewController::create({"TG18CT"}, 0);
    blank->loadViewIfNeeded();
    EXPECT_TRUE(blank->TG18images().empty());
    EXPECT_EQ(received("lighttest").size(), asked);
}

TEST_F(AmbientLightTest, APatternServerThatDoesNotAnswerInTimeLeavesTheImageOutInsteadOfHanging) {
    // With two reads for a page, waiting out the bound takes about 2 x 0.5 = 1 second. The limits
    // of 0.9 and 4.0 below leave room on both sides and still lie well under the server's delay of
    // 8 seconds.
    AmbientLightTestImageViewController::setImageReadTimeout(0.5);
    script("delayMs.lighttest=8000");
    auto instructions = showInstructions();
    const auto started = std::chrono::steady_clock::now();
    ui::TouchSimulator(window).tapView(instructions->performTestButton());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto page = top();
    // The page is pushed even though neither image came, so the user can go on.
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->TG18images().empty());
    EXPECT_LT(waited, 4.0) << "each read is bounded";
    EXPECT_GE(waited, 0.9) << "both reads waited for their bound";
    window->layoutIfNeeded();
    EXPECT_EQ(page->imageView()->image(), nullptr);

    // A server that answers again is asked anew by the next page.
    AmbientLightTestImageViewController::setImageReadTimeout(kTG18ImageReadTimeout);
    script("delayMs.lighttest=0");
    tapRightButton();
    // The missing images of the first page do not carry over: the second page makes its own two
    // reads and gets both.
    EXPECT_EQ(top()->TG18images().size(), 2u);
}

}  // namespace
}  // namespace orvixtest
