// The application-state viewer on a live session of the reference server: the tree's text, followed while the
// page is shown and caught up when it is shown again; "DumpState" on every press; an empty, silent page once the
// framework is gone; and the app controller's action that shows it.
#include <gtest/gtest.h>

#include <filesystem>

#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Help/AppStateViewController.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixAppWorkflowController.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "support/ScopedAppBundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "support/ScopedUiState.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// The expected text, made afresh from the live tree at each call. Comparing with the page's text
// therefore shows whether the page is up to date at that moment.
std::string treeText(const std::shared_ptr<ZTFramework>& framework) {
    return framework->state()->stateManager()->getTree("/")->description();
}

class AppStateViewerTest : public ImagingSessionTest {
protected:
    // The resources are copied before the session is set up, so that they are there for whatever
    // it loads. Files already in the bundle are overwritten; without that option the copy would
    // throw on them.
    void SetUp() override {
        std::filesystem::copy(ScopedAppBundle::shippedResources(), bundle.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        ImagingSessionTest::SetUp();
    }
    void TearDown() override {
        // Takes the page out of the window before the session it shows is torn down.
        window->setRootViewController(nullptr);
        ImagingSessionTest::TearDown();
    }
    // Members are built in this order and destroyed in reverse, so the window is made after the UI
    // state and goes before it, and the bundle outlasts both.
    ScopedAppBundle bundle;
    ScopedUiState state;
    std::shared_ptr<ui::Window> window = ScopedUiState::keyWindow();
};

TEST_F(AppStateViewerTest, TheTextFollowsTheTreeWhileShownAndDumpStateGoesOutOnEveryPress) {
    auto controller = connected();
    auto framework = controller->framework();
    auto workflow = OrvixAppWorkflowController::create();
    auto page = workflow->getAppStateViewControllerWithFramework(framework);
    EXPECT_EQ(page->title(), "App State");
    // The cast gives both sides the same type. The delegate base may lie at another address inside
    // the workflow controller than the object's start, so raw addresses of different types would
    // not do.
    EXPECT_EQ(page->delegate().get(), static_cast<TovPresentedViewControllerDelegate*>(workflow.get()));

    auto navigation = ui::NavigationController::create(ui::ViewController::create());
    window->setRootViewController(navigation);
    navigation->pushViewController(page, false);
    EXPECT_EQ(page->textToDisplay(), treeText(framework));
    EXPECT_NE(page->textToDisplay().find("<ApplicationState"), std::string::npos) << page->textToDisplay();
    EXPECT_TRUE(page->textView()->isSelectable());
    EXPECT_FALSE(page->textView()->isEditable());

    serverDiff(modified("/Collaboration/DataAccessToken", "shown-token"));
    // The change comes from the server, so the main loop has to run until it has reached the page.
    EXPECT_TRUE(pumpUntil([&] { return page->textToDisplay().find("shown-token") != std::string::npos; }));
    EXPECT_EQ(page->textView()->text(), page->textToDisplay());

    // Hidden, it does not follow; shown again, it catches up.
    navigation->popViewControllerAnimated(false);
    serverDiff(modified("/Collaboration/DataAccessToken", "hidden-token"));
    // First the change must have reached the tree, then the main loop is drained. Only then does
    // the old text show that the hidden page did not follow, and not merely that the change was
    // still under way.
    EXPECT_TRUE(pumpUntil([&] { return treeText(framework).find("hidden-token") != std::string::npos; }));
    drainMainLoop();
    EXPECT_NE(page->textToDisplay().find("shown-token"), std::string::npos);
    navigation->pushViewController(page, false);
    // Checked without pumping: being shown again is enough to read the tree anew.
    EXPECT_NE(page->textToDisplay().find("hidden-token"), std::string::npos);

    // Called directly and then through the bar button's action, which makes two commands: a second
    // press is not swallowed.
    page->dumpStateButton();
    ASSERT_TRUE(page->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(page->navigationItem()->rightBarButtonItem()->title(), "Dump State");
    page->navigationItem()->rightBarButtonItem()->performAction();
    EXPECT_EQ(waitForCommands("DumpState", 2).size(), 2u);

    // A page whose framework is gone shows nothing and sends nothing.
    auto gone = ZTFramework::create();
    auto orphan = AppStateViewController::create(gone, "ignored");
    // Gives up the test's own reference. The empty text below shows that the page does not keep
    // the framework alive.
    gone.reset();
    navigation->pushViewController(orphan, false);
    EXPECT_EQ(orphan->textToDisplay(), "");
    orphan->dumpStateButton();
    auto none = AppStateViewController::create(nullptr);
    none->dumpStateButton();
    // The page with a live framework presses last. Once its command, the third, has arrived, the
    // two silent presses before it have had their turn.
    page->dumpStateButton();
    EXPECT_EQ(waitForCommands("DumpState", 3).size(), 3u);
    drainMainLoop();
    // Counts over everything the server received after the loop is drained, so a late extra
    // command would show up as a fourth.
    EXPECT_EQ(commandsOfType(controlXml(*server, "/_control/batches"), "DumpState").size(), 3u);
}

TEST_F(AppStateViewerTest, TheAppControllerPushesTheViewerOfTheImagingSession) {
    auto imaging = connected();
    auto app = OrvixAppController::create();
    window->setRootViewController(app->orvixMainNavigationController());
    app->appWorkflowController()->setImagingServiceController(imaging);
    app->performWorkflowAction({{WorkflowActionTypeKey, WorkflowActionShowAppState}});
    std::shared_ptr<AppStateViewController> page;
    // The viewer need not be on top when the action returns, so the loop runs until it is.
    EXPECT_TRUE(pumpUntil([&] {
        page = std::dynamic_pointer_cast<AppStateViewController>(app->orvixMainNavigationController()->topViewController());
        return page != nullptr;
    }));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->framework(), imaging->framework());
    EXPECT_EQ(page->textToDisplay(), treeText(imaging->framework()));
    // The workflow lets go of the imaging controller before the view controllers are cleared,
    // while the test still holds it.
    app->appWorkflowController()->setImagingServiceController(nullptr);
    app->clearViewAndWorkflowControllers();
}

}  // namespace
}  // namespace orvixtest::imaging
