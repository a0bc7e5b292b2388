// The app controller's side of the search: the workflow controller made on demand with the server's rules asked
// for, the session's configuration handed to it, the panel shown at the session's start and by
// WorkflowActionShowSearch, the search (WorkflowActionLoadSearchResults) closing the panel without logging its
// criteria, and a new workflow for the next session.
#include <gtest/gtest.h>

#include <filesystem>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Configuration/Version.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "platform/base/RunLoop.h"
#include "support/AppControllerFixture.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Runs the app controller without a server. The requests that the search would send are replaced
// by counters, a session is started by handing the controller a ready configuration as if it had
// just been loaded, and the panel is observed through what the main navigation controller
// presents. Presenting and dismissing need the main run loop, so the tests wait on it instead of
// checking at once.
class AppControllerSearchTest : public AppControllerFixture {
protected:
    // The base class goes first: it creates the controller and runs beforeController, which sets
    // the window used here.
    void SetUp() override {
        AppControllerFixture::SetUp();
        window->setRootViewController(controller->orvixMainNavigationController());
    }
    // Done ahead of the controller's creation, so that no request it makes can slip past the
    // counters.
    void beforeController() override {
        // No server here: these requests are counted instead of sent.
        for (auto kind : {OrvixOperation::ModalityList, OrvixOperation::SearchCriteria, OrvixOperation::RepositoryList,
                          OrvixOperation::ImageExchangeConfig}) {
            // The old registration must be read before the new one replaces it, or the counter
            // would be saved as the step to restore.
            saved.emplace_back(kind, OrvixOperationService::registrationOfKind(kind));
            OrvixOperationService::registerKind(kind, [this, kind](OrvixOperationService::Request&) { ++requests[kind]; });
        }
        window = ScopedUiState::keyWindow();
    }
    // Registrations are shared by the whole process, so the saved steps go back together with
    // their slots for the tests that follow.
    void afterController() override {
        for (auto& [kind, registration] : saved)
            if (registration) OrvixOperationService::registerKind(kind, registration->step, registration->slot);
    }
    void startSession(const StudyBrowserConfiguration::Ref& configuration) {
        auto session = SessionController::create(*net::URL::parse("http://127.0.0.1:1"), false);
        // With no server running, the end of the session must not try to log out.
        session->session()->setLogoutWhenSessionEnds(false);
        auto info = ServerInfo::create();
        info->setPluginNames({"imageviewer"});
        info->setProtocolVersion(Version::versionFromString("4.1.0"));
        session->session()->server()->setServerInfo(info);
        // The session is set before the configuration arrives, since the result below is handled
        // as part of a running session.
        controller->appWorkflowController()->setSessionController(session);
        controller->processOperationResult(
            {{"StudyBrowserDefaults", base::Dictionary{{"Status", 0}, {"StudyBrowserConfiguration", configuration}}}});
    }
    // Waits for a limited time until something is presented. The result is null if nothing came or
    // if it is not the search panel, so callers assert it before use.
    std::shared_ptr<OrvixSearchPanelViewController> shownPanel() {
        base::RunLoop::main().runUntil(
            [&] { return controller->orvixMainNavigationController()->presentedViewController() != nullptr; }, 10);
        return std::dynamic_pointer_cast<OrvixSearchPanelViewController>(
            controller->orvixMainNavigationController()->presentedViewController());
    }

    std::vector<std::pair<OrvixOperation, std::optional<OrvixOperationService::Registration>>> saved;
    std::map<OrvixOperation, int> requests;
    std::shared_ptr<ui::Window> window;
};

TEST_F(AppControllerSearchTest, TheSessionStartsOnThePanelAndASearchClosesItWithoutLoggingCriteria) {
    auto configuration = StudyBrowserConfiguration::create();
    configuration->setSearchFieldsVisiblity(std::vector<std::string>{"StudyDescription"});
    startSession(configuration);
    const auto& workflow = controller->searchWorkflowController();
    EXPECT_EQ(workflow->studyBrowserConfiguration(), configuration);
    EXPECT_EQ(workflow->delegate().get(), static_cast<OrvixWorkflowControllerDelegate*>(controller.get()));
    // The workflow has been reached more than once by now, yet the rules were asked for a single
    // time.
    EXPECT_EQ(requests[OrvixOperation::SearchCriteria], 1);
    auto panel = shownPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->searchFieldsCollectionVC()->searchFields(), std::vector<std::string>{"StudyDescription"});

    // The action arrives while the panel is already up, and the same panel must still be the one
    // presented, not a second.
    controller->performAction({{WorkflowActionTypeKey, 4}});
    EXPECT_EQ(shownPanel(), panel);

    auto parameters = SearchParameters::create();
    parameters->setPatientName("Doe*");
    base::Dictionary search{{WorkflowActionTypeKey, 10}};
    // The parameters are first held as the base object type, which is the form the value is built
    // from.
    std::shared_ptr<base::Object> object = parameters;
    search.set(SearchParametersActionKey, base::Value(std::move(object)));
    workflow->performAction(search);
    EXPECT_TRUE(base::RunLoop::main().runUntil(
        [&] { return !controller->orvixMainNavigationController()->presentedViewController(); }, 10));
    // The search is for "Doe" without the wildcard, so a line that logged the name in a changed
    // form such as "Doe" alone is caught too.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Doe"), std::string::npos) << line;
}

TEST_F(AppControllerSearchTest, TheBarsSearchButtonShowsThePanelAndTheNextSessionGetsANewOne) {
    auto first = controller->searchWorkflowController();
    // A second call returns the workflow already made. Only clearing the session's controllers
    // leads to a new one.
    EXPECT_EQ(controller->searchWorkflowController(), first);
    controller->showSearch();
    auto panel = shownPanel();
    ASSERT_TRUE(panel);
    controller->performAction({{WorkflowActionTypeKey, 23}});  // the session's controllers cleared
    auto next = controller->searchWorkflowController();
    // The test still holds the first workflow, so the new one can't have been given its address
    // and the comparison means something.
    EXPECT_NE(next, first);
    EXPECT_FALSE(next->hasSearchPanelViewController());
    // One request for each workflow: one for the first, however often it was fetched, and one for
    // the next.
    EXPECT_EQ(requests[OrvixOperation::SearchCriteria], 2);
}

}  // namespace
}  // namespace orvixtest
