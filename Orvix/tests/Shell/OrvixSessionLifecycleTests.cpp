// The session's start and end, through the app controller that owns it and without a server (the address on
// loopback answers nobody): what a connect refuses, the observation of the session controller's "contacting" that
// ends with the session and with the lifecycle, and the set-up that the session's end forgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixSessionLifecycle.h"
#include "platform/net/URL.h"
#include "support/AppControllerFixture.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Judges starts and ends by what they leave behind: log lines, the app controller's current
// session controller, its enabled navigation item, and observers on session controllers the test
// still holds. A connect action goes either straight to the lifecycle or through performAction,
// which also replaces a running session. Tests keep their own references to the session
// controllers, so these can be asked after the app controller has let go of them. Logout is
// switched off on each session made, before anything ends it.
class SessionLifecycleTest : public AppControllerFixture {
protected:
    // The address is stored as given, so a broken one only comes to light in the connect itself.
    // The entry is widened to base::Object first, the form in which the action's value takes it.
    static base::Dictionary connect(const std::string& address) {
        auto entry = ServerEntry::create();
        entry->setServerName("Loopback");
        entry->setServerAddress(address);
        std::shared_ptr<base::Object> object = entry;
        return {{WorkflowActionTypeKey, 2}, {"ServerEntry", base::Value(std::move(object))}};
    }
};

TEST_F(SessionLifecycleTest, AConnectWithoutAUsableEntryStartsNoSession) {
    struct Case {
        const char* name;
        base::Dictionary action;
        const char* logged;
    };
    // The second case has the right key with text where an entry object belongs; it must be
    // refused just like a missing key.
    const Case cases[] = {
        {"no entry", {{WorkflowActionTypeKey, 2}}, "A request to connect without a server entry"},
        {"not an entry", {{WorkflowActionTypeKey, 2}, {"ServerEntry", "127.0.0.1:1"}},
         "A request to connect without a server entry"},
        {"no address", connect("[::1"), "does not read as an address: Loopback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases log the same text, so the count is taken anew for each: if the first
        // goes from 0 to 1, the second must go from 1 to 2.
        const auto before = linesWith(c.logged);
        controller->sessionLifecycle().connectToServer(c.action);
        EXPECT_EQ(linesWith(c.logged), before + 1);
        EXPECT_FALSE(controller->sessionController());
    }
}

TEST_F(SessionLifecycleTest, TheContactingObservationEndsWithTheSessionAndWithTheLifecycle) {
    controller->performAction(connect("127.0.0.1:1"));
    // A reference of the test's own: without it the replaced controller could be gone before its
    // state and observers are checked below.
    const auto first = controller->sessionController();
    ASSERT_TRUE(first);
    first->session()->setLogoutWhenSessionEnds(false);
    EXPECT_EQ(first->session()->server()->name().value_or(""), "Loopback");
    EXPECT_TRUE(first->hasObservers(SessionControllerContactingKey));
    // Another server: the first session ends and is no longer watched, the new one is.
    controller->performAction(connect("127.0.0.1:2"));
    const auto second = controller->sessionController();
    ASSERT_TRUE(second && second != first);
    second->session()->setLogoutWhenSessionEnds(false);
    EXPECT_EQ(first->session()->sessionState(), SessionState::ended);
    EXPECT_FALSE(first->hasObservers(SessionControllerContactingKey));
    EXPECT_TRUE(second->hasObservers(SessionControllerContactingKey));
    // The app controller and its lifecycle gone: nothing is left watching a session controller someone still holds.
    controller->clearViewAndWorkflowControllers();
    EXPECT_FALSE(second->hasObservers(SessionControllerContactingKey));
    // The clear has already ended the second observation, so a third session is needed to see that
    // the app controller's destruction ends a live one too.
    controller->performAction(connect("127.0.0.1:3"));
    const auto third = controller->sessionController();
    ASSERT_TRUE(third);
    third->session()->setLogoutWhenSessionEnds(false);
    controller.reset();
    EXPECT_FALSE(third->hasObservers(SessionControllerContactingKey));
}

TEST_F(SessionLifecycleTest, ASetUpSessionIsForgottenWhenItIsCleared) {
    auto session = SessionController::create(*net::URL::parse("http://127.0.0.1:1"), false);
    session->session()->setLogoutWhenSessionEnds(false);
    controller->appWorkflowController()->setSessionController(session);
    auto& lifecycle = controller->sessionLifecycle();
    // Handing over a session controller is not a set-up; only setupSessionWithSession below turns
    // this true.
    EXPECT_FALSE(lifecycle.isSetUp());
    controller->setupSessionWithSession(session->session(), StudyBrowserConfiguration::create(), 0);
    EXPECT_TRUE(lifecycle.isSetUp());
    EXPECT_TRUE(controller->mainNavigationItemController()->enabled());
    controller->clearViewAndWorkflowControllers();
    EXPECT_FALSE(lifecycle.isSetUp());
    EXPECT_FALSE(controller->sessionController());
    EXPECT_FALSE(controller->mainNavigationItemController()->enabled());
}

TEST_F(SessionLifecycleTest, WithoutItsAppControllerTheLifecycleDoesNothing) {
    std::weak_ptr<OrvixAppController> none;
    const auto lifecycle = OrvixSessionLifecycle::create(none);
    // The entry is a usable one, so the missing app controller is the only reason for nothing to
    // happen.
    lifecycle->connectToServer(connect("127.0.0.1:1"));
    lifecycle->endSessionAndItsServices();
    lifecycle->openSystemBrowserForOAuth();
    lifecycle->requestOperation(5);
    EXPECT_TRUE(services->callsNamed("openURL").empty());
    EXPECT_TRUE(services->callsNamed("updateIdleTimeoutSettings").empty());
    EXPECT_FALSE(lifecycle->isSetUp());
}

}  // namespace
}  // namespace orvixtest
