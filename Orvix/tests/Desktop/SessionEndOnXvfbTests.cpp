// The whole application signed in to the reference server in this process's desktop window on Xvfb: the server
// dies while the notice of a series' image stacks shows. The session's "Network Error" comes over the notice and
// stays when the notice goes by itself; Return on the keyboard answers it and the server selection follows. And
// Escape on the keyboard over the viewer's own screens: the cine screen closes as its Close does, and a report page
// pushed from the study browser goes back as its "Done" does.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "WindowOnXvfb.h"
#include "platform/base/UserDefaults.h"
#include "support/OpeningInTheViewer.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "platform/ui/AlertController.h"
#include "platform/net/URL.h"
#include "platform/ui/NavigationController.h"
#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/Shell/OrvixMainViewController.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

class SessionEndOnXvfbTest : public WindowOnXvfbTest {
protected:
    void SetUp() override {
        WindowOnXvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        copyShippedResources(bundle);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultPromptForServer);
        running.start();
        started = true;
    }
    void TearDown() override {
        if (started) running.stop();
        WindowOnXvfbTest::TearDown();
    }
    OrvixAppController& app() const { return *running.delegate->orvixAppController(); }
    // The alert on top of everything presented, if the top is one.
    std::shared_ptr<ui::AlertController> topAlert() const {
        std::shared_ptr<ui::ViewController> top = app().orvixMainNavigationController();
        while (top->presentedViewController()) top = top->presentedViewController();
        return std::dynamic_pointer_cast<ui::AlertController>(top);
    }

    ScopedAppBundle bundle;
    ScopedDocumentsDirectory documents;
    ScopedUiState state;
    zentile::test::ReferenceServer server{{"--viewer"}};
    RunningApplication running;
    bool started = false;
};

TEST_F(SessionEndOnXvfbTest, AServerThatDiesWhileTheStacksNoticeShowsIsToldUntilReturnAnswersIt) {
    ASSERT_NO_FATAL_FAILURE(running.signInTo(server));
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(closeSearchPanelAfterSignIn(app()));
    ASSERT_NO_FATAL_FAILURE(openStudySeries(app(), running.delegate->window()));
    const auto& viewer = app().imagingViewController();
    ASSERT_TRUE(viewer);
    std::shared_ptr<TextViewController> notice;
    ASSERT_TRUE(pump([&] {
        notice = viewer->textViewController();
        return notice && notice->presentingViewController();
    })) << "the notice of the series' two stacks shows";

    ASSERT_GT(server.stop(), -1);
    std::shared_ptr<ui::AlertController> alert;
    ASSERT_TRUE(pump([&] { return (alert = topAlert()) != nullptr; }));
    EXPECT_EQ(alert->alertTitle(), std::optional<std::string>("Network Error"));
    ASSERT_TRUE(notice->presentingViewController()) << "the alert came while the notice showed";
    ASSERT_TRUE(pump([&] { return !notice->presentingViewController(); })) << "the notice goes by itself";
    base::RunLoop::main().runFor(0.3);
    EXPECT_EQ(topAlert(), alert) << "the alert outlasts the notice";
    ASSERT_TRUE(alert->view()->window()) << "in the window";

    hands->key("Return");
    EXPECT_TRUE(pump([&] {
        return std::dynamic_pointer_cast<OrvixServerSelectionViewController>(
                   app().orvixMainNavigationController()->presentedViewController()) != nullptr;
    })) << "Return answered the alert, and the server selection follows";
    EXPECT_FALSE(app().imagingViewController());
}

// The same application, its viewer showing the series.
class EscapeOnXvfbTest : public SessionEndOnXvfbTest {};

TEST_F(EscapeOnXvfbTest, EscapeClosesTheCineScreenAndGoesBackFromTheReportPages) {
    ASSERT_NO_FATAL_FAILURE(running.signInTo(server));
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(closeSearchPanelAfterSignIn(app()));
    ASSERT_NO_FATAL_FAILURE(openStudySeries(app(), running.delegate->window()));
    const auto& viewer = app().imagingViewController();
    ASSERT_TRUE(viewer);
    const auto& navigation = app().orvixMainNavigationController();
    ASSERT_TRUE(pump([&] { return !viewer->textViewController() && !navigation->presentedViewController(); }))
        << "the notice of the series' two stacks goes by itself";
    hands->focus(reader->findWindow(kTitle)->id);

    viewer->showCine();
    std::weak_ptr<OrvixCineViewController> cine = viewer->featuresManager()->cineViewController();
    ASSERT_TRUE(cine.lock());
    hands->key("Escape");
    EXPECT_TRUE(pump([&] { return !viewer->featuresManager()->cineViewController() && cine.expired(); }))
        << "the cine screen stayed, or plays on";

    for (const bool asText : {true, false}) {
        SCOPED_TRACE(asText ? "the structured report" : "the report's page");
        if (asText) app().showReportWithText("No acute abnormality.", "DOE, JANE");
        else app().showReportWithURL(*net::URL::parse(server.baseURL() + "/zentile/data/reports/ris-1003"), "DOE, JANE");
        ASSERT_TRUE(pump([&] { return navigation->viewControllers().size() == 2; }));
        hands->key("Escape");
        EXPECT_TRUE(pump([&] { return navigation->topViewController() == app().orvixMainViewController(); }))
            << "the page stayed";
    }
}

}  // namespace
}  // namespace orvixtest
