/*
 * Drives the framework's failed-check path and looks at its two traces: the alerts recorded by the
 * alert controller class and the assert lines in the shared trace log. The fixture puts up a key
 * window with a root controller, on which an alert can be presented, and PartChecker supplies a
 * real check site. Called from another thread, a check returns at once and its alert appears when
 * the main loop runs. The key window, the alerts and the log outlive a single test, so SetUp and
 * TearDown bracket them. The last test ends its process and therefore runs as a death test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Log/ZTScopedLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace zentile;

namespace {

// A framework class with a check site, as the part handlers have.
class PartChecker : public base::Object {
public:
    static std::shared_ptr<PartChecker> create() { return std::shared_ptr<PartChecker>(new PartChecker); }
    // Passes on the result of ZTAssert, which is true when the check failed, so a caller can bail
    // out on true.
    bool checkHeader(bool ok, int contentLength, int dataLength) {
        // Must stay directly above the check: __LINE__ + 1 is the line of the ZTAssert call, which
        // the alert's message quotes. A line put between the two makes the expected text wrong.
        line = __LINE__ + 1;
        return ZTAssert(ok, "Internal Error", "contentLength({}) != data length({})", contentLength, dataLength);
    }
    int line = 0;

private:
    PartChecker() = default;
};

class AssertionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages are delivered synchronously, so a test can read the trace log straight after
        // the call that wrote to it.
        ZTLog::setAsynchronousDelivery(false);
        // Paired with releaseLogging in TearDown.
        ZTLog::acquireLogging();
        ui::AlertController::clearPresentedAlerts();
        window = ui::Window::create();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::Window::setKeyWindow(nullptr);
        ui::AlertController::clearPresentedAlerts();
        // Runs the main loop once so that work a test left posted there does not carry over into
        // the next one.
        base::RunLoop::main().runOnce();
        ZTLog::releaseLogging();
    }
    // Counts assert lines in the shared log. Earlier tests may have left some there, so callers
    // compare the counts before and after instead of expecting a fixed number.
    static std::size_t assertLines() {
        std::size_t n = 0;
        for (const auto& line : ZTTraceLogger::sharedInstance()->getMessages())
            if (line.find("**** Assert: ") != std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

TEST_F(AssertionTest, AHoldingConditionDoesNothing) {
    // Stays in force to the end of the test, so the silence checked below is that of a holding
    // condition under ZTLogLevelAll.
    auto everything = ZTScopedLog::create(ZTLogLevelAll);
    auto checker = PartChecker::create();
    const std::size_t before = assertLines();
    EXPECT_FALSE(checker->checkHeader(true, 1, 1));
    EXPECT_TRUE(ui::AlertController::presentedAlerts().empty());
    EXPECT_EQ(assertLines(), before);
}

TEST_F(AssertionTest, AFailedCheckPresentsOneOkAlertNamingThePlaceAndCarriesOn) {
    auto checker = PartChecker::create();
    const std::size_t before = assertLines();
    EXPECT_TRUE(checker->checkHeader(false, 10, 7));

    auto alerts = ui::AlertController::presentedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    const auto& alert = alerts[0];
    // The title is the check's second argument. The message has the class and method in brackets,
    // then the file name without directories and the line, then a blank line and the formatted
    // text.
    EXPECT_EQ(alert->alertTitle(), "Internal Error");
    EXPECT_EQ(alert->message(), "[PartChecker checkHeader]\nAssertionTests.cpp:" + std::to_string(checker->line) +
                                    "\n\ncontentLength(10) != data length(7)");
    EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::Alert);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Default);
    EXPECT_FALSE(alert->actions()[0]->hasHandler());
    EXPECT_EQ(root->presentedViewController(), alert);
    EXPECT_EQ(assertLines(), before) << "the verbose flag is off by default";
}

TEST_F(AssertionTest, WithTheVerboseFlagOnTheCheckIsAlsoLogged) {
    auto verbose = ZTScopedLog::flagVerbose();
    // Calls the handler directly with a fixed class, path and line, so the whole text can be
    // spelled out. Of the path, only the last component may show up in the message.
    ZTAssertion::ZTAssertHandler(false, "parseDiffScript", std::string_view("ZTClientStateManager"),
                                 "/src/State/ZTClientStateManager.cpp", 42, "Internal error",
                                 "_parseDiffScript called with wrong Mime Part");
    auto lines = ZTTraceLogger::sharedInstance()->getMessages();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("**** Assert: [ZTClientStateManager parseDiffScript]\nZTClientStateManager.cpp:42\n\n"
                                "_parseDiffScript called with wrong Mime Part"),
              std::string::npos)
        << lines.back();
    ASSERT_EQ(ui::AlertController::presentedAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertController::presentedAlerts()[0]->message(),
              "[ZTClientStateManager parseDiffScript]\nZTClientStateManager.cpp:42\n\n_parseDiffScript called with wrong "
              "Mime Part");
}

TEST_F(AssertionTest, TheAlertGoesOnTopOfTheTopMostPresentedController) {
    auto modal = ui::ViewController::create();
    root->presentViewController(modal, false);
    ZTAssertion::showModalErrorWithTitle("Title", "Message");
    auto alerts = ui::AlertController::presentedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The root already presents the modal controller, so the alert has to hang on the end of the
    // chain: root, modal, alert.
    EXPECT_EQ(modal->presentedViewController(), alerts[0]);
    EXPECT_EQ(alerts[0]->alertTitle(), "Title");
    EXPECT_EQ(alerts[0]->message(), "Message");
}

TEST_F(AssertionTest, OffTheMainThreadThePresentationIsHandedToTheMainThread) {
    auto checker = PartChecker::create();
    bool failed = false;
    // The join blocks the main thread, so the check must return without waiting for the alert; a
    // presentation that waited for the main loop would deadlock here. The join also makes it safe
    // to read the flag without a lock.
    std::thread([&] { failed = checker->checkHeader(false, 1, 2); }).join();
    EXPECT_TRUE(failed);
    ASSERT_TRUE(base::RunLoop::main().runUntil([] { return !ui::AlertController::presentedAlerts().empty(); }, 10.0));
    EXPECT_EQ(ui::AlertController::presentedAlerts().size(), 1u);
}

TEST_F(AssertionTest, WithoutAKeyWindowNothingIsPresented) {
    ui::Window::setKeyWindow(nullptr);
    // With nowhere to present an alert, the check still reports its failure to the caller.
    EXPECT_TRUE(PartChecker::create()->checkHeader(false, 0, 1));
    EXPECT_TRUE(ui::AlertController::presentedAlerts().empty());
    auto bare = ui::Window::create();
    bare->makeKeyAndVisible();  // a key window without a root controller
    ZTAssertion::showModalErrorWithTitle("Title", "Message");
    EXPECT_TRUE(ui::AlertController::presentedAlerts().empty());
}

TEST_F(AssertionTest, RunModalServesTheLoopWhileTheViewIsShown) {
    auto lone = ui::View::create();
    lone->setHidden(true);
    ZTAssertion::runModal(lone);  // no superview: returns at once
    EXPECT_FALSE(lone->isHidden());

    auto parent = ui::View::create();
    auto sheet = ui::View::create();
    parent->addSubview(sheet);
    sheet->setHidden(true);
    int served = 0;
    // Both blocks are queued before runModal, which holds this thread while it serves the loop.
    // The first proves that posted work runs meanwhile; the second takes the sheet out of its
    // parent, which is what lets runModal return.
    base::RunLoop::main().post([&] { ++served; });
    base::RunLoop::main().post([&] { sheet->removeFromSuperview(); });
    ZTAssertion::runModal(sheet);
    EXPECT_EQ(served, 1);
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(AssertionTest, DelegateIsAnEntryOfTheCallingThread) {
    ZTAssertion::setDelegate(base::Value("abort handler"));
    EXPECT_EQ(base::currentThreadDictionary()["ZTAssertAbort"], base::Value("abort handler"));
    // Starts as true, so the expectation below holds only if the thread really looked and found no
    // entry.
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = base::currentThreadDictionary().contains("ZTAssertAbort"); }).join();
    EXPECT_FALSE(seenElsewhere);
    // Also keeps the entry from staying on the main thread for later tests.
    ZTAssertion::removeDelegate();
    EXPECT_FALSE(base::currentThreadDictionary().contains("ZTAssertAbort"));
}

TEST(ZTAssertionDeathTest, ShowErrorAndQuitExitsWithStatusTwo) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // plain fork, which matters when the parent may have other threads. The empty pattern below
    // accepts whatever the child prints; the exit status alone decides.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ZTAssertion::showErrorAndQuitWithTitle("Fatal", "The session cannot go on"),
                ::testing::ExitedWithCode(2), "");
}

}  // namespace
