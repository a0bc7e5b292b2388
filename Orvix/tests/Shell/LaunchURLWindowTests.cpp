// Launch URLs in the window, with the real delegate, app controller and launch-URL controller against the
// reference server: the session controller's questions as alerts a person taps, a checked launch reaching the
// study browser's launch action with the URL's parameters, "Access Denied", and the identity provider's return
// delivered as the platform delivers a URL, genuine or forged.
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/IdentityProviderBrowser.h"
#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/URLs/QueryParameters.h"
#include "Orvix/Configuration/SettingsBundleDefaults.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/OrvixURLLaunchController.h"
#include "Orvix/Shell/VarnelAppDelegate.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/CookieStore.h"
#include "platform/net/URL.h"
#include "support/LogCapture.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "support/WindowScreenshot.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using Status = SessionAuthenticationStatus;
constexpr double kPatience = 30;

// Records the launch controller's actions on their way to the app workflow controller.
class ForwardingRecorder : public TovPresentedViewControllerDelegate {
public:
    explicit ForwardingRecorder(std::shared_ptr<TovPresentedViewControllerDelegate> next) : _next(std::move(next)) {}
    void dismissPresentedViewController(ui::ViewController& controller) override { _next->dismissPresentedViewController(controller); }
    bool respondsToPerformAction() const override { return _next->respondsToPerformAction(); }
    void performAction(const base::Dictionary& action) override {
        actions.push_back(action);
        _next->performAction(action);
    }
    // The study browser's launch actions.
    std::vector<base::Dictionary> studyBrowserLaunches() const {
        std::vector<base::Dictionary> out;
        for (const auto& action : actions)
            if (action.find(URLLaunchActionTypeKey) && action[URLLaunchActionTypeKey].integerValue(-1) == 1) out.push_back(action);
        return out;
    }
    std::vector<base::Dictionary> actions;

private:
    std::shared_ptr<TovPresentedViewControllerDelegate> _next;
};

class LaunchURLWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvixtest::copyShippedResources(bundle);
        configure({AppFeatureHasOAuth});
        base::UserDefaults::standardUserDefaults()->setBool(true, UserDefaultPromptForServer);
        running.start();
    }
    void TearDown() override { running.stop(); }
    void configure(const std::vector<std::string>& features) {
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"},
                                   {"features", base::Array(features.begin(), features.end())}});
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(server->port()); }
    void listServer() {
        auto entry = ServerEntry::create();
        entry->setServerName("Reference");
        entry->setServerAddress(address());
        ServerEntryList::create()->addServerEntry(entry);
    }
    // A cold start with the URL: the launch, then the URL delivered as the program does.
    void launchWith(const std::string& url) {
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(*application, {{ui::ApplicationLaunchOptionsURLKey, url}}));
        touches = std::make_unique<ui::TouchSimulator>(delegate->window());
        recorder = std::make_shared<ForwardingRecorder>(delegate->orvixAppController()->appWorkflowController());
        delegate->orvixAppController()->urlLaunchController()->setDelegate(recorder);
        EXPECT_TRUE(application->deliverURL(url));
    }
    static std::shared_ptr<ui::AlertController> alertTitled(const std::string& title) {
        base::RunLoop::main().runUntil([&] {
            for (const auto& alert : ui::AlertController::presentedAlerts())
                if (alert->alertTitle() == title && alert->presentingViewController()) return true;
            return false;
        }, kPatience);
        for (const auto& alert : ui::AlertController::presentedAlerts())
            if (alert->alertTitle() == title && alert->presentingViewController()) return alert;
        return nullptr;
    }
    // Taps the alert's button with that title, as a person does.
    void tap(const std::shared_ptr<ui::AlertController>& alert, const std::string& button) {
        ASSERT_TRUE(alert);
        delegate->window()->layoutIfNeeded();
        for (std::size_t i = 0; i < alert->actions().size(); ++i) {
            if (alert->actions()[i]->title() == button) {
                touches->tapView(alert->buttonForAction(i));
                return;
            }
        }
        FAIL() << "no button " << button;
    }
    Status status() const {
        const auto& controller = delegate->orvixAppController()->sessionController();
        return controller ? controller->authenticationStatus() : Status::none;
    }
    bool waitForStatus(Status wanted) {
        return base::RunLoop::main().runUntil([&] { return status() == wanted; }, kPatience);
    }
    template <class Screen>
    std::shared_ptr<Screen> presented() const {
        delegate->window()->layoutIfNeeded();
        return std::dynamic_pointer_cast<Screen>(
            delegate->orvixAppController()->orvixMainNavigationController()->presentedViewController());
    }
    bool waitForStudyBrowserLaunch() {
        return base::RunLoop::main().runUntil([&] { return !recorder->studyBrowserLaunches().empty(); }, kPatience);
    }

    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedDocumentsDirectory documents;
    orvixtest::ScopedUiState state;
    orvixtest::LogCapture log;
    std::unique_ptr<zentile::test::ReferenceServer> server = std::make_unique<zentile::test::ReferenceServer>();
    orvixtest::RunningApplication running;
    OrvixApplication::Ref& application = running.application;
    VarnelAppDelegate::Ref& delegate = running.delegate;
    std::unique_ptr<ui::TouchSimulator> touches;
    std::shared_ptr<ForwardingRecorder> recorder;
};

TEST_F(LaunchURLWindowTest, AStudyListLaunchWithCredentialsAsksInTheWindowThenReachesTheStudyBrowser) {
    listServer();
    const std::string link = "orvix://" + address() + "/studylist?PatientID=RS1001&username=" + server->user() +
                             "&password=" + server->password();
    ASSERT_NO_FATAL_FAILURE(launchWith(link));
    auto question = alertTitled("Unencrypted Connection");
    ASSERT_TRUE(question) << "the listed server is not asked about, the password over http is";
    EXPECT_EQ(question->message()->find(server->password()), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(tap(question, "Sign In"));
    ASSERT_TRUE(waitForStudyBrowserLaunch());
    EXPECT_EQ(status(), Status::accepted);
    const auto launch = recorder->studyBrowserLaunches().at(0);
    ASSERT_TRUE(launch[URLLaunchParamsActionKey].dictionary());
    EXPECT_EQ(*launch[URLLaunchParamsActionKey].dictionary(), (base::Dictionary{{"PatientID", "RS1001"}}))
        << "the URL's parameters, without its credentials";
    EXPECT_TRUE(log.linesStartingWith("INFO Showing startup screen").empty());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("RS1001"), std::string::npos) << line;
        EXPECT_EQ(line.find(server->password()), std::string::npos) << line;
    }
}

TEST_F(LaunchURLWindowTest, AServerThatIsNotInTheListIsAskedAboutAndCancelReturnsToTheServerSelection) {
    ASSERT_NO_FATAL_FAILURE(launchWith("orvix://" + address() + "/studylist?PatientID=RS1001"));
    auto question = alertTitled("Connect to Server?");
    ASSERT_TRUE(question);
    EXPECT_NE(question->message()->find(address()), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(tap(question, "Cancel"));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return presented<OrvixServerSelectionViewController>() != nullptr; },
                                               kPatience));
    EXPECT_EQ(delegate->currentSession(), nullptr);
    EXPECT_TRUE(recorder->studyBrowserLaunches().empty());
}

TEST_F(LaunchURLWindowTest, AStudyListLaunchWithOnlyAFolderIsDeniedAndOKReturnsToTheServerSelection) {
    listServer();
    ASSERT_NO_FATAL_FAILURE(launchWith("orvix://" + address() + "/studylist?FolderUUID=f-1&username=" + server->user() +
                                       "&password=" + server->password()));
    ASSERT_NO_FATAL_FAILURE(tap(alertTitled("Unencrypted Connection"), "Sign In"));
    auto denied = alertTitled("Access Denied");
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->message(), "Contact your system administrator.");
    EXPECT_TRUE(recorder->studyBrowserLaunches().empty());
    orvixtest::writeWindowScreenshot(*delegate->window(), "orvix-launch-access-denied");
    ASSERT_NO_FATAL_FAILURE(tap(denied, "OK"));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return presented<OrvixServerSelectionViewController>() != nullptr; },
                                               kPatience));
    EXPECT_EQ(delegate->currentSession(), nullptr);
}

class LaunchURLOAuthTest : public LaunchURLWindowTest {
protected:
    void SetUp() override {
        server = std::make_unique<zentile::test::ReferenceServer>(std::vector<std::string>{"--oauth"});
        LaunchURLWindowTest::SetUp();
        listServer();
    }
    // A launch that has reached the identity provider: its page was handed to the platform's opener.
    net::URL atIdentityProvider() {
        launchWith("orvix://" + address() + "/studylist?PatientID=RS1001");
        EXPECT_TRUE(waitForStatus(Status::oAuthRequired));
        EXPECT_FALSE(application->openedURLs().empty());
        return *net::URL::parse(application->openedURLs().back());
    }
    // The browser's part: signs in at the page and answers the address it is sent back to.
    std::string signInAt(const net::URL& page) {
        return orvixtest::signInAtIdentityProvider(page, server->user(), server->password());
    }
    static std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
        return orvixtest::replacedOnce(text, from, to);
    }
};

TEST_F(LaunchURLOAuthTest, TheIdentityProvidersReturnDeliveredToTheApplicationSignsTheLaunchIn) {
    const net::URL page = atIdentityProvider();
    EXPECT_EQ(page.host(), "127.0.0.2");
    const std::string back = signInAt(page);
    ASSERT_EQ(back.rfind("orvix://" + address() + "/zentile/oauth/callback?", 0), 0u) << back;
    const auto session = delegate->currentSession();
    EXPECT_TRUE(application->deliverURL(back));
    ASSERT_TRUE(waitForStudyBrowserLaunch());
    EXPECT_EQ(delegate->currentSession(), session) << "the return completes the launch's session, it starts none";
    EXPECT_EQ(status(), Status::accepted);
    EXPECT_EQ(*recorder->studyBrowserLaunches().at(0)[URLLaunchParamsActionKey].dictionary(),
              (base::Dictionary{{"PatientID", "RS1001"}}));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("code="), std::string::npos) << line;
}

TEST_F(LaunchURLOAuthTest, ForgedReturnsAreRefused) {
    const net::URL page = atIdentityProvider();
    const std::string state = *tovDecodeURLParameters(page.query())["state"].text();
    const std::string genuine = "orvix://" + address() + "/zentile/oauth/callback?code=C&state=" + state;
    const auto session = delegate->currentSession();
    for (const auto& forged : {replaced(genuine, address(), "127.0.0.9:" + std::to_string(server->port())),
                               replaced(genuine, "state=" + state, "state=forged")}) {
        SCOPED_TRACE(forged);
        const auto refusals = log.linesStartingWith("WARNING OAuth return address refused").size();
        EXPECT_TRUE(application->deliverURL(forged));
        EXPECT_EQ(log.linesStartingWith("WARNING OAuth return address refused").size(), refusals + 1);
        ASSERT_TRUE(alertTitled("Error"));
        EXPECT_EQ(delegate->currentSession(), session) << "no other session is made";
        EXPECT_EQ(status(), Status::oAuthRequired);
        tap(alertTitled("Error"), "OK");
    }
    EXPECT_TRUE(recorder->studyBrowserLaunches().empty());
}

TEST_F(LaunchURLOAuthTest, AReturnNoSignInAwaitsIsRefusedAndTheStartupScreenFollows) {
    const std::string forged = "orvix://127.0.0.9:" + std::to_string(server->port()) +
                               "/zentile/oauth/callback?code=C&state=S";
    ASSERT_NO_FATAL_FAILURE(launchWith(forged));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return presented<OrvixServerSelectionViewController>() != nullptr; },
                                               kPatience));
    EXPECT_EQ(delegate->currentSession(), nullptr) << "no session for the return's host";
    EXPECT_TRUE(recorder->actions.empty());
    EXPECT_EQ(log.linesStartingWith("ERROR An identity provider's return that no sign-in awaits was refused (host 127.0.0.9)").size(), 1u);
    EXPECT_EQ(log.linesStartingWith("INFO Showing startup screen").size(), 1u);
}

}  // namespace
