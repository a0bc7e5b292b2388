// The app controller's part of the study browser against the reference server: the browser made with its
// "Loading..." display, a search that disables the bar until the browser has shown its answer (also a failed one),
// the bar's toggle, the launch of the study browser from a launch URL's parameters, and the browser dropped with the
// session.
#include <gtest/gtest.h>

#include <string>

#include "Orvix/Search/SearchParameters.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "StudyBrowser/BrowserScreensTestSupport.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/WebViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Device.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

// Adds a real app controller to the base fixture and gives it the same session controller. Two
// browsers therefore exist in these tests: the inherited one, reached through "browser" and
// "content()", which reports to the recorder, and the app controller's own, reached through
// appBrowser().
class AppControllerBrowserTest : public BrowserScreensTest {
protected:
    // The base set-up must run first, since it makes the session and the session controller that
    // are handed on here.
    void SetUp() override {
        BrowserScreensTest::SetUp();
        // The session is the base fixture's and outlives the app controller, which TearDown()
        // releases first. The flag is cleared before the app controller gets hold of the session.
        session->setLogoutWhenSessionEnds(false);
        app->appWorkflowController()->setSessionController(sessionController);
        // Called for its effect, with the result unused: the main navigation controller is asked
        // for before the bar is enabled and before a test looks at the screens.
        app->orvixMainNavigationController();
        // Signed in: the bar's buttons are usable, as the session's set-up makes them.
        app->mainNavigationItemController()->enableNavigationBar(true);
    }
    // Undoes the set-up in reverse: the session controller is taken away, then the app controller
    // is released, and the base fixture comes last because it pumps the main loop while waiting
    // for its own objects to go.
    void TearDown() override {
        app->appWorkflowController()->setSessionController(nullptr);
        app.reset();
        BrowserScreensTest::TearDown();
    }
    // The bar's left items (study browser, search) all enabled.
    bool barEnabled() const {
        // An empty range satisfies all_of, so without the check for items a bar with no buttons
        // would count as enabled and a wait on it would end at once.
        const auto items = app->orvixMainViewController()->navigationItem()->leftBarButtonItems();
        return !items.empty() && std::all_of(items.begin(), items.end(), [](const auto& item) { return item->isEnabled(); });
    }
    // Needs a session: the workflow controller is null without one and is not checked here.
    std::shared_ptr<OrvixStudyBrowserViewController> appBrowser() {
        return app->studyBrowserWorkflowController()->studyBrowserViewController();
    }
    bool shownOnMain() { return appBrowser()->parentViewController() == app->orvixMainViewController(); }

    // Made with the fixture object itself, so it exists before SetUp() runs but has no session
    // controller until then.
    OrvixAppController::Ref app = OrvixAppController::create();
};

// Covers a search's whole effect on the bar, then the toggle, which relies on the browser left on
// the main screen by the last search.
TEST_F(AppControllerBrowserTest, ASearchDisablesTheBarUntilTheBrowserShowsItsAnswerEvenAFailedOne) {
    const auto& workflow = app->studyBrowserWorkflowController();
    ASSERT_NE(workflow, nullptr);
    const auto& children = app->orvixMainViewController()->childViewControllers();
    auto display = workflow->patientQueryController()->progressSpinner();
    ASSERT_NE(display, nullptr);
    EXPECT_NE(std::find(children.begin(), children.end(), display), children.end()) << "shown on the main screen";
    // The cast gives the address of the delegate interface inside the app controller, which is the
    // pointer the workflow controller holds.
    EXPECT_EQ(workflow->studyBrowserViewControllerDelegate().get(), static_cast<OrvixStudyBrowserViewControllerDelegate*>(app.get()));

    struct Case {
        const char* script;
        std::size_t results;
    };
    // The order matters: the failing search comes second, and the 3 results expected after it are
    // those the first search left in the list. A failure must neither empty the list nor leave the
    // bar disabled.
    for (const Case& c : {Case{"fail.search=0", 3}, Case{"fail.search=500", 3}}) {
        script(c.script);
        app->loadSearchResultsWithParameterDictionary({{"PatientName", "Doe*"}});
        // Read straight after the call, before the main loop is pumped, so the bar has to be
        // disabled by the call itself and not by a later task.
        EXPECT_FALSE(barEnabled()) << c.script;
        ASSERT_TRUE(pumpUntil([&] { return barEnabled(); })) << c.script << ": the bar comes back";
        EXPECT_EQ(workflow->studyListDataSource()->currentResultsList()->size(), c.results) << c.script;
        EXPECT_TRUE(appBrowser()->isVisible());
        EXPECT_TRUE(shownOnMain());
    }

    // The bar's button takes the browser away and brings it back.
    app->toggleStudyBrowser();
    // The browser counts as hidden at once but leaves its parent later, which is why the next line
    // waits. Bringing it back needs no wait for either.
    EXPECT_FALSE(appBrowser()->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return !shownOnMain(); }));
    app->toggleStudyBrowser();
    EXPECT_TRUE(appBrowser()->isVisible());
    EXPECT_TRUE(shownOnMain());
}

// The search panel's "Search" hands the app controller its parameters in WorkflowActionLoadSearchResults: their query
// lists the patient's studies in the browser; an action without its parameters searches nothing.
TEST_F(AppControllerBrowserTest, TheSearchActionListsWhatItsParametersAsk) {
    const auto& workflow = app->studyBrowserWorkflowController();
    ASSERT_NE(workflow, nullptr);
    app->performAction({{"WorkflowActionType", 10}});
    // Holds at once if the action never disabled the bar, and otherwise waits for it to come back,
    // so either course is accepted.
    ASSERT_TRUE(pumpUntil([&] { return barEnabled(); }));
    // A missing list and an empty one both count as nothing searched; the list is tested for null
    // before it is read.
    EXPECT_FALSE(workflow->studyListDataSource()->currentResultsList() &&
                 !workflow->studyListDataSource()->currentResultsList()->empty())
        << "nothing searched without parameters";

    auto parameters = SearchParameters::create();
    parameters->setPatientName("Doe*");
    // The parameters travel as an object inside the action's dictionary, unlike the plain criteria
    // given to loadSearchResultsWithParameterDictionary().
    app->performAction({{"WorkflowActionType", 10}, {"SearchParameters", parameters}});
    EXPECT_FALSE(barEnabled()) << "until the browser shows the answer";
    ASSERT_TRUE(pumpUntil([&] { return barEnabled(); }));
    const auto& results = workflow->studyListDataSource()->currentResultsList();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->size(), 3u) << "Jane Doe's three studies";
    EXPECT_TRUE(appBrowser()->isVisible());
}

// Follows one launch from the session's URL parameters to the screen title, the list and the
// request the server received, then ends the session.
TEST_F(AppControllerBrowserTest, TheStudyBrowserLaunchSearchesWithTheLaunchParametersAndTheSessionsEndDropsIt) {
    // The title and patient ID are put on the session, while the action's own "urlParams" holds
    // just the text "ignored". The values expected below can therefore come from the session
    // alone.
    session->setMutableURLParameters(base::Dictionary{{"title", "Worklist"}, {"PatientID", "RS1001"}});
    app->performAction({{URLLaunchActionTypeKey, URLLaunchActionStudyBrowser}, {"urlParams", "ignored"}});
    EXPECT_EQ(app->orvixMainViewController()->navigationItem()->title(), "Worklist");
    const auto& workflow = app->studyBrowserWorkflowController();
    // Search results are listed in section 1. Waiting for the three rows also ensures that the
    // request has reached the server before its record is read.
    ASSERT_TRUE(pumpUntil([&] { return workflow->studyListDataSource()->countForSection(1) == 3; }));
    const auto searches = received("search");
    ASSERT_FALSE(searches.empty());
    const auto query = queryOf(searches.back());
    // Looks for the one pair anywhere in the query, so other parameters and their order do not
    // matter.
    EXPECT_NE(std::find(query.begin(), query.end(), std::pair<std::string, std::string>{"PatientID", "RS1001"}), query.end());

    // A weak pointer, because a shared one would itself keep the workflow controller alive and the
    // expiry check could not succeed.
    std::weak_ptr<OrvixStudyBrowserWorkflowController> dropped = workflow;
    app->clearViewAndWorkflowControllers();
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(app->studyBrowserWorkflowController(), nullptr) << "no session, no browser";
}

// Works on the inherited browser inside a 1024 by 768 parent. The tablet that is not multitasking
// gets 400 points; a multitasking tablet and a phone get the parent's full 1024. The height stays
// 768 throughout.
TEST_F(AppControllerBrowserTest, TheBrowserIs400PointsWideOnATabletThatIsNotMultitasking) {
    struct Case {
        ui::UserInterfaceIdiom idiom;
        bool multitasking;
        double width;
    };
    parent->view()->setFrame({0, 0, 1024, 768});
    // The content screen's view is loaded up front because its frame is compared too, though this
    // test never shows it.
    content()->loadViewIfNeeded();
    for (const Case& c : {Case{ui::UserInterfaceIdiom::Pad, false, 400}, Case{ui::UserInterfaceIdiom::Pad, true, 1024},
                          Case{ui::UserInterfaceIdiom::Phone, false, 1024}}) {
        // The idiom is set on the shared current device and multitasking on the services object,
        // so both are set anew for each case before the size is worked out.
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        services->setMultitasking(c.multitasking);
        browser->updateStudyBrowserSize();
        EXPECT_EQ(browser->view()->frame().size, (ui::Size{c.width, 768})) << c.multitasking;
        // The content screen must follow the browser's width, or it would not cover the list it is
        // shown over.
        EXPECT_EQ(content()->view()->frame().size, (ui::Size{c.width, 768})) << c.multitasking;
    }
}

}  // namespace

namespace {

// The kind of report decides the page: an address leads to a web page and plain text to a text
// page. Both are recognised by the type of the top controller.
TEST_F(AppControllerBrowserTest, ReportsArePushedAsTextOrWebPagesTitledWithThePatient) {
    const auto& navigation = app->orvixMainNavigationController();
    const auto address = url("/zentile/data/reports/ris-1003");
    app->showReportWithURL(address, "DOE, JANE");
    // Waits for the type of the top controller to change, as the page need not be on top when the
    // call returns.
    ASSERT_TRUE(pumpUntil([&] { return std::dynamic_pointer_cast<WebViewController>(navigation->topViewController()) != nullptr; }));
    auto web = std::dynamic_pointer_cast<WebViewController>(navigation->topViewController());
    EXPECT_EQ(web->title(), "DOE, JANE");
    ASSERT_TRUE(web->url());
    EXPECT_EQ(web->url()->absoluteString(), address.absoluteString());

    // The bar's "Done" goes back to the screen holding the browser.
    const auto back = navigation->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->currentTitle().find("Done"), std::string::npos) << back->currentTitle();
    // Sends the button's action directly rather than simulating a touch, so the button needs no
    // place in a window.
    back->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The web page must be gone before the text report is shown, so that the second push starts
    // from the main screen again.
    ASSERT_TRUE(pumpUntil([&] { return navigation->topViewController() == app->orvixMainViewController(); }));

    app->showReportWithText("No acute abnormality.", "DOE, JANE");
    ASSERT_TRUE(pumpUntil([&] { return std::dynamic_pointer_cast<TextViewController>(navigation->topViewController()) != nullptr; }));
    auto text = std::dynamic_pointer_cast<TextViewController>(navigation->topViewController());
    EXPECT_EQ(text->title(), "DOE, JANE");
    EXPECT_EQ(text->textToDisplay(), "No acute abnormality.");
}

// Escape on a desktop goes back from a report page as its "Done" does, the text page and the web (or PDF) page alike;
// on the screen holding the browser it goes nowhere.
TEST_F(AppControllerBrowserTest, EscapeGoesBackFromAReportPageAsItsDoneDoes) {
    const auto& navigation = app->orvixMainNavigationController();
    // The base fixture put its own parent controller in the window. Escape is resolved from the
    // window, so the navigation controller has to take that place for its pages to be found.
    window->setRootViewController(navigation);
    for (const bool asText : {true, false}) {
        SCOPED_TRACE(asText ? "text" : "web page");
        if (asText) app->showReportWithText("No acute abnormality.", "DOE, JANE");
        else app->showReportWithURL(url("/zentile/data/reports/ris-1003"), "DOE, JANE");
        // Every round starts with the main screen alone, so a count of 2 means the report page has
        // been pushed.
        ASSERT_TRUE(pumpUntil([&] { return navigation->viewControllers().size() == 2; }));
        window->layoutIfNeeded();
        EXPECT_TRUE(ui::cancelTopScreen(window));
        EXPECT_TRUE(pumpUntil([&] { return navigation->topViewController() == app->orvixMainViewController(); }));
    }
    window->layoutIfNeeded();
    // With the main screen alone on the stack nothing can be cancelled: the call reports false and
    // the count stays 1.
    EXPECT_FALSE(ui::cancelTopScreen(window));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
