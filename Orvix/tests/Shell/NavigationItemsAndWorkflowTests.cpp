// The main navigation bar's buttons by state, and the app workflow controller: which session controller the app
// controller observes, where actions go, the login screen it makes and the time-to-first-slice measurement.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Orvix/Logging/TtfsLogger.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixAppWorkflowController.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/URL.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

using namespace zentile;
using namespace orvix;

namespace {

// ---- navigation-bar items

struct BarCase {
    std::uint64_t state;
    bool restricted;
    std::vector<std::string> registered;
    std::vector<std::string> left, right;
};

class NavigationItemsTest : public ::testing::Test {
protected:
    void registerButtons(const std::vector<std::string>& keys) {
        for (const auto& key : keys) {
            buttons[key] = ui::BarButtonItem::create(key, ui::BarButtonItemStyle::Plain, {}, {});
            controller->addBarButtonItem(buttons[key], key);
        }
    }
    std::vector<std::string> keysOf(const std::vector<std::shared_ptr<ui::BarButtonItem>>& items) const {
        std::vector<std::string> keys;
        for (const auto& item : items) keys.push_back(item->title());
        return keys;
    }

    orvixtest::ScopedUiState state;
    std::shared_ptr<ui::NavigationItem> item = ui::NavigationItem::create();
    OrvixMainNavigationItemController::Ref controller = OrvixMainNavigationItemController::create(item);
    std::map<std::string, std::shared_ptr<ui::BarButtonItem>> buttons;
};

const std::vector<std::string> kAll = {StudyBrowserButtonKey, SearchButtonKey, MenuButtonKey,
                                       CollaborationAcetateButtonKey};

TEST_F(NavigationItemsTest, EachStateArrangesItsButtons) {
    const std::string browser = StudyBrowserButtonKey, search = SearchButtonKey, menu = MenuButtonKey,
                      acetate = CollaborationAcetateButtonKey;
    const std::vector<BarCase> cases = {
        {0, false, kAll, {browser, search}, {menu}},
        {0, true, kAll, {browser}, {menu}},
        {1, false, kAll, {}, {menu}},
        {2, false, kAll, {}, {menu, acetate}},
        {3, false, kAll, {browser, search}, {menu, acetate}},
        {3, true, kAll, {browser}, {menu, acetate}},
        {7, false, kAll, {browser, search}, {menu}},  // any other value is normal
        // Unregistered keys are skipped.
        {3, false, {search, acetate}, {search}, {acetate}},
        {0, false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        buttons.clear();
        controller->resetNavigationBar();
        registerButtons(c.registered);
        controller->setSearchIsRestricted(c.restricted);
        controller->setNavigationState(c.state);
        EXPECT_EQ(keysOf(item->leftBarButtonItems()), c.left) << c.state << " restricted " << c.restricted;
        EXPECT_EQ(keysOf(item->rightBarButtonItems()), c.right) << c.state << " restricted " << c.restricted;
        // The same state again gives the same bar.
        controller->setNavigationState(c.state);
        EXPECT_EQ(keysOf(item->leftBarButtonItems()), c.left) << c.state;
        EXPECT_EQ(keysOf(item->rightBarButtonItems()), c.right) << c.state;
    }
}

TEST_F(NavigationItemsTest, ADisabledBarLeavesTheMenuUsableAndAResetTitlesIt) {
    registerButtons(kAll);
    controller->setNavigationState(OrvixNavigationStateCollaborationHost);
    controller->enableNavigationBar(false);
    EXPECT_FALSE(controller->enabled());
    EXPECT_FALSE(buttons[StudyBrowserButtonKey]->isEnabled());
    EXPECT_FALSE(buttons[SearchButtonKey]->isEnabled());
    EXPECT_FALSE(buttons[CollaborationAcetateButtonKey]->isEnabled());
    EXPECT_TRUE(buttons[MenuButtonKey]->isEnabled());
    // A new arrangement keeps the bar disabled.
    controller->setNavigationState(OrvixNavigationStateNormal);
    EXPECT_FALSE(buttons[SearchButtonKey]->isEnabled());
    controller->enableNavigationBar(true);
    EXPECT_TRUE(buttons[SearchButtonKey]->isEnabled());

    // A reset forgets the buttons and the restriction, titles the bar, and leaves what is shown until the next
    // arrangement.
    controller->updateTitle("Study List");
    EXPECT_EQ(item->title(), "Study List");
    controller->setSearchIsRestricted(true);
    controller->resetNavigationBar();
    EXPECT_EQ(item->title(), "Orvix");
    EXPECT_FALSE(controller->searchIsRestricted());
    EXPECT_EQ(item->leftBarButtonItems().size(), 2u);
    controller->updateNavigationBar();
    EXPECT_TRUE(item->leftBarButtonItems().empty());
    EXPECT_TRUE(item->rightBarButtonItems().empty());
}

// ---- app workflow controller

class RecordingWorkflowDelegate : public base::Object, public OrvixWorkflowControllerDelegate {
public:
    static std::shared_ptr<RecordingWorkflowDelegate> create(bool takesActions) {
        auto d = std::shared_ptr<RecordingWorkflowDelegate>(new RecordingWorkflowDelegate);
        d->takesActions = takesActions;
        return d;
    }
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>&) override {}
    void dismissPresentedViewController(ui::ViewController&) override { ++dismissals; }
    bool respondsToPerformAction() const override { return takesActions; }
    void performAction(const base::Dictionary& action) override { actions.push_back(action); }
    void observeValueForKeyPath(const std::string& keyPath, base::Object& object) override {
        observed.push_back({keyPath, &object});
    }

    bool takesActions = true;
    int dismissals = 0;
    std::vector<base::Dictionary> actions;
    std::vector<std::pair<std::string, base::Object*>> observed;

private:
    RecordingWorkflowDelegate() = default;
};

class AppWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override { workflow->setDelegate(delegate); }
    static SessionController::Ref sessionFor(const std::string& url) {
        return SessionController::create(*net::URL::parse(url), false);
    }

    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedUiState state;
    OrvixAppWorkflowController::Ref workflow = OrvixAppWorkflowController::create();
    std::shared_ptr<RecordingWorkflowDelegate> delegate = RecordingWorkflowDelegate::create(true);
};

TEST_F(AppWorkflowTest, OnlyTheCurrentSessionControllerIsObserved) {
    auto first = sessionFor("http://127.0.0.1:1/");
    auto second = sessionFor("http://127.0.0.1:2/");
    workflow->setSessionController(first);
    workflow->setSessionController(second);
    for (const auto& key : {SessionControllerAuthenticationStatusKey, SessionControllerCompatibilityStatusKey}) {
        EXPECT_FALSE(first->hasObservers(key)) << key;
        first->didChangeValueForKey(key);
        second->didChangeValueForKey(key);
    }
    // One report per change, each from the newest controller.
    ASSERT_EQ(delegate->observed.size(), 2u);
    EXPECT_EQ(delegate->observed[0], (std::pair<std::string, base::Object*>{"authenticationStatus", second.get()}));
    EXPECT_EQ(delegate->observed[1], (std::pair<std::string, base::Object*>{"compatibilityStatus", second.get()}));

    // None ends the observation.
    workflow->setSessionController(nullptr);
    EXPECT_FALSE(second->hasObservers(SessionControllerAuthenticationStatusKey));
    EXPECT_FALSE(second->hasObservers(SessionControllerCompatibilityStatusKey));
}

TEST_F(AppWorkflowTest, ALaunchURLMakesTheSessionControllerAndOtherActionsGoOnUnchanged) {
    workflow->performAction({{URLLaunchActionTypeKey, 2}, {"launchURL", "orvix://127.0.0.1:9/studylist?PatientID=7"}});
    const auto& made = workflow->sessionController();
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->session()->launchURL());
    EXPECT_EQ(made->session()->launchURL()->absoluteString(), "orvix://127.0.0.1:9/studylist?PatientID=7");
    EXPECT_TRUE(made->hasObservers(SessionControllerAuthenticationStatusKey));
    EXPECT_TRUE(delegate->actions.empty()) << "launch action 2 stays here";

    const std::vector<base::Dictionary> passed = {
        {{URLLaunchActionTypeKey, 0}, {"datasetPath", "/x"}},
        {{URLLaunchActionTypeKey, 1}},
        {{WorkflowActionTypeKey, 22}},
        {},
    };
    for (const auto& action : passed) workflow->performAction(action);
    EXPECT_EQ(delegate->actions, passed);
    EXPECT_EQ(workflow->sessionController(), made);

    // A delegate that takes no actions only closes what is presented.
    auto closing = RecordingWorkflowDelegate::create(false);
    workflow->setDelegate(closing);
    workflow->performAction({{WorkflowActionTypeKey, 8}});
    EXPECT_TRUE(closing->actions.empty());
    EXPECT_EQ(closing->dismissals, 1);
}

TEST_F(AppWorkflowTest, TheLoginScreenReportsThroughTheWorkflowControllerAndMeasurementsReachTheAppController) {
    auto login = workflow->getLoginViewControllerForServer("Reference");
    EXPECT_EQ(login->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(login->modalTransitionStyle(), ui::ModalTransitionStyle::CoverVertical);
    ASSERT_TRUE(login->delegate());
    login->delegate()->performAction({{WorkflowActionTypeKey, 11}});
    login->delegate()->dismissPresentedViewController(*login);
    EXPECT_EQ(delegate->actions, (std::vector<base::Dictionary>{{{WorkflowActionTypeKey, 11}}}));
    EXPECT_EQ(delegate->dismissals, 1);

    auto post = [](long state, double at) {
        base::NotificationCenter::defaultCenter()->postNotification(
            TimeToFirstSliceEventNotification, nullptr, base::Dictionary{{TtfsStateKey, state}, {TtfsTimeKey, base::Date{at}}});
    };
    post(1, 100);
    post(2, 102.5);
    ASSERT_EQ(delegate->actions.size(), 2u);
    EXPECT_EQ(delegate->actions[1][WorkflowActionTypeKey].integerValue(), 24);
    EXPECT_DOUBLE_EQ(delegate->actions[1]["ActionParam"].doubleValue(), 2.5);
    EXPECT_TRUE(workflow->shouldAutorotate()) << "no imaging session yet";
}

}  // namespace
