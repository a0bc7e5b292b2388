// The profiler manager: registration, the updating switch and what an update writes into the state.
#include <gtest/gtest.h>

#include "Zentile/Diagnostics/ZTFrequencyProfiler.h"
#include "Zentile/Diagnostics/ZTRateProfiler.h"
#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "Zentile/Diagnostics/ZTSimpleValueProfiler.h"
#include "Zentile/Framework/ZTProfilerManager.h"
#include "Session/SessionTestSupport.h"
#include "Zentile/State/ZTXmlStateManager.h"

using namespace zentile;

namespace zentile::test {
namespace {

TEST(ZTProfilerManager, RegistrationAndTheUpdatingSwitch) {
    auto framework = ZTFramework::create();
    auto manager = framework->profiler();
    // "/LastUpdated" and the ten standard profilers.
    EXPECT_EQ(manager->profilerCount(), 11u);
    EXPECT_TRUE(manager->profilerAtPath("/LastUpdated"));
    // Both sides have the same pointer type, so this compares identity: the manager holds the
    // client's own profiler, not a copy.
    EXPECT_EQ(manager->profilerAtPath("/WebClient/Mbps"), std::static_pointer_cast<base::Object>(framework->client()->mbps()));

    // A framework is an Object but is not accepted as a profiler. The call must throw and leave
    // the path unregistered, which the null lookup shows.
    EXPECT_THROW(manager->registerProfilerWithPath("/Nope", ZTFramework::create()), base::Exception);
    EXPECT_EQ(manager->profilerAtPath("/Nope"), nullptr);

    auto replacement = ZTFrequencyProfiler::create();
    // Registering at a used path replaces the entry there, and unregistering removes the
    // replacement without bringing the client's profiler back.
    manager->registerProfilerWithPath("/WebClient/Mbps", replacement);
    EXPECT_EQ(manager->profilerAtPath("/WebClient/Mbps"), std::static_pointer_cast<base::Object>(replacement));
    manager->unregisterProfilerWithPath("/WebClient/Mbps");
    EXPECT_EQ(manager->profilerAtPath("/WebClient/Mbps"), nullptr);

    EXPECT_FALSE(manager->isUpdating());
    // The getter reports the interval in use, not the last one set: 0 before the first start, 2.0
    // after starting with 2.0, and still 2.0 after 3.0 is set. The restart through
    // setIsUpdating(true) takes up the 3.0.
    EXPECT_EQ(manager->updateInterval(), 0.0);
    manager->setUpdateInterval(2.0);
    manager->startUpdating();
    EXPECT_TRUE(manager->isUpdating());
    EXPECT_EQ(manager->updateInterval(), 2.0);
    manager->setUpdateInterval(3.0);
    EXPECT_EQ(manager->updateInterval(), 2.0);  // until the next start
    manager->setIsUpdating(false);
    EXPECT_FALSE(manager->isUpdating());
    manager->stopUpdating();  // only a warning
    manager->setIsUpdating(true);
    EXPECT_EQ(manager->updateInterval(), 3.0);
    manager->stopUpdating();
}

TEST(ZTProfilerManager, AnUpdateWhileNotConnectedWritesNothing) {
    auto framework = ZTFramework::create();
    // Calls the timer's handler directly, so the test needs neither a running timer nor a wait.
    framework->profiler()->onUpdateTimer(base::Value());
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/Zentile"), std::nullopt);
    EXPECT_FALSE(framework->state()->stateManager()->getTree("/Zentile", false));
}

using ProfilerSession = SessionTest;

TEST_F(ProfilerSession, AnUpdateWritesEveryProfilerUnderTheSessionsPath) {
    connectAndWaitForState();
    framework->frameRateProfiler()->tick();
    framework->profiler()->onUpdateTimer(base::Value());
    const std::string prefix = "/Zentile/Profiler/Session-" + client->sessionId()->stringValue();
    auto state = framework->state();
    EXPECT_TRUE(state->getValueWithAppStatePath(prefix + "/Framework/FrameRate"));
    // Read as a tree because this profiler writes two figures, Frequency and DutyCycle, where
    // FrameRate and LastUpdated are read as plain values.
    auto requestBuilding = state->stateManager()->getTree(prefix + "/WebClient/RequestBuilding", false);
    ASSERT_TRUE(requestBuilding);
    EXPECT_TRUE(requestBuilding->childForName("Frequency"));
    EXPECT_TRUE(requestBuilding->childForName("DutyCycle"));
    EXPECT_TRUE(state->getValueWithAppStatePath(prefix + "/LastUpdated"));
    // Like any client change, the figures travel to the server.
    ASSERT_TRUE(pumpUntil([&] {
        // The server's state is fetched anew on each check, and a null result counts as not there
        // yet, so the wait goes on.
        auto serverState = controlXml(*server, "/_control/state");
        return serverState && serverState->resolvePath(prefix + "/Framework/FrameRate", false) != nullptr;
    }));
}

// A profiler whose figures cannot be read.
class FailingProfiler : public base::Object, public ZTProfilerDelegate {
public:
    static std::shared_ptr<FailingProfiler> create() { return std::shared_ptr<FailingProfiler>(new FailingProfiler); }
    // Throws in the middle of an update, when the manager asks for the figures.
    std::shared_ptr<ZTXmlElement> profilerInfo() override { throw base::Exception("ProfilerFault", "no figures"); }

private:
    FailingProfiler() = default;
};

TEST_F(ProfilerSession, AnUpdateThatRaisesStillClosesItsBatch) {
    connectAndWaitForState();
    // Registration must succeed here, as the class is both an Object and a ZTProfilerDelegate; the
    // fault appears only when the figures are read.
    framework->profiler()->registerProfilerWithPath("/Failing", FailingProfiler::create());
    // The exception must reach the caller and the batch depth must still be back at 0, so the
    // batch has to be closed on the exception path as well.
    EXPECT_THROW(framework->profiler()->onUpdateTimer(base::Value()), base::Exception);
    EXPECT_EQ(framework->state()->stateManager()->batchDepth(), 0);
    // The state's listeners hear of changes again: a later write travels to the server.
    framework->state()->setAppStatePathWithValue("/Viewer/Zoom", "3");
    ASSERT_TRUE(pumpUntil([&] {
        auto serverState = controlXml(*server, "/_control/state");
        auto zoom = serverState ? serverState->resolvePath("/Viewer/Zoom", false) : nullptr;
        return zoom && zoom->stringValue() == "3";
    }));
}

}  // namespace
}  // namespace zentile::test
