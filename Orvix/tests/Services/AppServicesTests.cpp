/*
 * Checks how the application delegate is looked up and what its recording double notes down.
 * Installing a double makes it the delegate for the whole process until the installation goes out
 * of scope, when the previous delegate returns. Calls made through the delegate are then read back
 * from the double by name, order and arguments.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Orvix/Services/AppServices.h"
#include "platform/net/URL.h"
#include "support/RecordingAppServices.h"

using namespace orvix;

namespace {

using orvixtest::RecordingAppServices;

TEST(AppServices, InstalledDelegateIsReachedFromEveryThreadAndPutBack) {
    auto before = AppServices::applicationDelegate();
    {
        auto services = RecordingAppServices::install();
        EXPECT_EQ(AppServices::applicationDelegate(), services.services());
        {
            // Installations nest like a stack: leaving this scope brings back the outer double,
            // not the delegate from before the test.
            auto inner = RecordingAppServices::install();
            EXPECT_EQ(AppServices::applicationDelegate(), inner.services());
        }
        EXPECT_EQ(AppServices::applicationDelegate(), services.services());

        // Ending the session is the one service that any thread may ask for.
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([i] {
                AppServices::applicationDelegate()->endSessionWithTitle("Session Ended", "reason " + std::to_string(i));
            });
        // The threads are joined before counting, so all four calls have been recorded by then.
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(services->callsNamed("endSessionWithTitle").size(), 4u);
    }
    EXPECT_EQ(AppServices::applicationDelegate(), before);
}

TEST(AppServices, RecordingDoubleRecordsWhatSubsystemsAskInOrder) {
    auto services = RecordingAppServices::install();
    auto delegate = AppServices::applicationDelegate();
    delegate->showModalAlert("Error", std::nullopt);
    delegate->performAction({{WorkflowActionTypeKey, 13}});
    delegate->openURL(*net::URL::parse("https://server/return"));
    delegate->updateIdleTimeoutSettings(600);
    // Goes straight to the cache and leaves no record, which is why the expected names below go
    // from the timeout update to the clearing.
    delegate->thumbnailCache().insert("1.2.3", nullptr);
    delegate->clearThumbnailCache();

    std::vector<std::string> names;
    for (const auto& call : services->calls()) names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"showModalAlert", "performAction", "openURL",
                                               "updateIdleTimeoutSettings", "clearThumbnailCache"}));
    auto calls = services->calls();
    // An absent message is recorded as a null value under its key.
    EXPECT_TRUE(calls[0].arguments["message"].isNull());
    EXPECT_EQ(calls[1].arguments["action"], base::Value(base::Dictionary{{WorkflowActionTypeKey, 13}}));
    EXPECT_EQ(calls[2].arguments["url"], base::Value(base::URLValue{"https://server/return"}));
    EXPECT_TRUE(delegate->thumbnailCache().empty());

    EXPECT_EQ(delegate->currentSession(), nullptr);
    EXPECT_FALSE(delegate->isMultitasking());
    services->setMultitasking(true);
    EXPECT_TRUE(delegate->isMultitasking());
}

}  // namespace
