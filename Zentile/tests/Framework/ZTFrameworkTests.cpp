// The facade: its renderer table, the initialised state across connect and disconnect, command filtering on the
// server's request, its threads, and shared logging.
#include <gtest/gtest.h>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Framework/ZTFrameworkSingleton.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Renderers/ZTTileRenderer.h"
#include "Session/SessionTestSupport.h"
#include "Zentile/Session/ZTClientStateManager.h"
#include "Zentile/Session/ZTFlowControl.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "platform/base/Selector.h"
#include "platform/ui/Layer.h"

using namespace zentile;

namespace zentile::test {
namespace {

// Counts the facade's events and the state handler calls it is given, with their threads.
class Listener : public base::Object, public ZTFrameworkDelegate {
public:
    static std::shared_ptr<Listener> create() { return std::shared_ptr<Listener>(new Listener()); }

    // Subscribes this listener to both events of the framework. The object must already be owned
    // by a shared_ptr, which create() ensures, or shared_from_this() throws.
    void watch(const std::shared_ptr<ZTFramework>& framework) {
        _framework = framework;
        auto self = std::static_pointer_cast<Listener>(shared_from_this());
        framework->stateInitialized()->addSubscriber(self, base::Selector(&Listener::onStateInitialized));
        framework->isStateInitializedChanged()->addSubscriber(self, base::Selector(&Listener::onInitializedChanged));
    }
    void onStateInitialized() { ++stateInitializedEvents; }
    void onInitializedChanged() {
        // The handler gets no argument, so the new state is read back from the framework at the
        // time of the call. A framework that is already gone is recorded as 0, the same as a state
        // that is not initialised.
        auto framework = _framework.lock();
        initializedChanges.push_back({framework && framework->isStateInitialized(), base::isMainThread()});
    }
    // Counted apart from stateInitializedEvents, so a test can tell the delegate call from the
    // event subscription.
    void stateInitialized() override { ++delegateCalls; }
    void valueChanged(std::shared_ptr<ZTValueChangedEventArgs> args) {
        values.push_back({args->changeType(), base::isMainThread()});
    }

    // One recorded call: value is 0 or 1 in initializedChanges and the change type's number in
    // values.
    struct Seen {
        std::int64_t value;
        bool onMain;
    };
    int stateInitializedEvents = 0;
    int delegateCalls = 0;
    std::vector<Seen> initializedChanges;
    std::vector<Seen> values;

private:
    Listener() = default;
    // Weak, so that watching a framework does not keep it alive through the listener.
    std::weak_ptr<ZTFramework> _framework;
};

TEST(ZTFramework, RendererTable) {
    auto framework = ZTFramework::create();
    auto layer = ui::Layer::create();
    // Passes only if the call throws a base::Exception with exactly this name and reason.
    // ADD_FAILURE covers a call that returns normally; an exception of another type is not caught
    // here and fails the whole test.
    auto raises = [](const std::function<void()>& call, const std::string& reason) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << reason;
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), base::NSInvalidArgumentException);
            EXPECT_EQ(e.reason(), reason);
        }
    };
    raises([&] { framework->hasViewRenderer(""); }, "mimeType must be a valid string");
    raises([&] { framework->createViewRenderer("", layer); }, "mimeType must be a valid string");
    // The factory is empty too, but the expected reason is the one for the MIME type.
    raises([&] { framework->registerViewRenderer("", ZTFramework::RendererFactory()); }, "mimeType must be a valid string");
    // No renderer is registered for this type yet, and with a valid layer the same call returns
    // null below. The missing layer must therefore raise before an unknown type can end the call.
    raises([&] { framework->createViewRenderer("image/gif", nullptr); }, "view must be a valid CALayer");

    for (const char* type : {"image/x-tile", "image/jpeg", "image/png"}) EXPECT_TRUE(framework->hasViewRenderer(type));
    EXPECT_FALSE(framework->hasViewRenderer("image/gif"));
    EXPECT_EQ(framework->createViewRenderer("image/gif", layer), nullptr);
    auto jpeg = framework->createViewRenderer("image/jpeg", layer);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZTImageRenderer>(jpeg));
    // The first renderer is still held by jpeg, so a different pointer proves that the second call
    // built a new one.
    EXPECT_NE(jpeg, framework->createViewRenderer("image/jpeg", layer));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZTImageRenderer>(framework->createViewRenderer("image/png", layer)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZTTileRenderer>(framework->createViewRenderer("image/x-tile", layer)));

    int calls = 0;
    std::shared_ptr<ui::Layer> given;
    // A null renderer is enough here, as the test looks only at the call count and the layer
    // passed in. The factory captures locals by reference, so it must not run after the test body
    // ends.
    framework->registerViewRenderer("image/gif", [&](const std::shared_ptr<ui::Layer>& l) {
        ++calls;
        given = l;
        return std::shared_ptr<ZTViewRenderer>();
    });
    EXPECT_TRUE(framework->hasViewRenderer("image/gif"));
    // MIME types are matched with their case.
    EXPECT_FALSE(framework->hasViewRenderer("image/GIF"));
    framework->createViewRenderer("image/gif", layer);
    framework->createViewRenderer("image/gif", layer);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(given, layer);

    // A second registration replaces the first.
    int replacements = 0;
    framework->registerViewRenderer("image/gif", [&](const std::shared_ptr<ui::Layer>&) {
        ++replacements;
        return std::shared_ptr<ZTViewRenderer>();
    });
    framework->createViewRenderer("image/gif", layer);
    // Still 2, so the replaced factory was not run again beside the new one.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(replacements, 1);
}

TEST(ZTFramework, BuildsItsPartsAndHandsThemOut) {
    auto framework = ZTFramework::create();
    ASSERT_TRUE(framework->client());
    ASSERT_TRUE(framework->clientStateManager());
    ASSERT_TRUE(framework->state());
    EXPECT_EQ(framework->clientStateManager()->framework(), framework);
    EXPECT_EQ(framework->client()->framework(), framework);
    EXPECT_TRUE(framework->commandFilter());
    EXPECT_TRUE(framework->flowControl());
    EXPECT_EQ(framework->flowControl()->client(), framework->client());
    EXPECT_FALSE(framework->isStateInitialized());
    EXPECT_FALSE(framework->sessionId());
    ASSERT_TRUE(framework->guid());
    EXPECT_FALSE(framework->guid()->isGuidEmpty());
    // The second framework is a temporary, which lives until the end of this expression, so the
    // raw GUID pointer is still valid while it is compared.
    EXPECT_FALSE(framework->guid()->isEqual(ZTFramework::create()->guid().get()));
    EXPECT_EQ(ZTFramework::sharedInstance(), ZTFramework::sharedInstance());
    EXPECT_TRUE(std::dynamic_pointer_cast<ZTFrameworkSingleton>(ZTFramework::sharedInstance()));
}

TEST(ZTFramework, ReleasingOneFrameworkLeavesLoggingToTheOthers) {
    // The count covers the whole process and may include frameworks other tests left alive, such
    // as the shared instance, so only differences are checked. With 1 before, the expected counts
    // are 3, 2 and 1.
    const int before = ZTLog::loggingUsers();
    auto first = ZTFramework::create();
    auto second = ZTFramework::create();
    EXPECT_EQ(ZTLog::loggingUsers(), before + 2);
    first.reset();
    EXPECT_EQ(ZTLog::loggingUsers(), before + 1);
    second.reset();
    EXPECT_EQ(ZTLog::loggingUsers(), before);
}

using FrameworkSession = SessionTest;

TEST_F(FrameworkSession, TheInitialisedStateFollowsDocumentsAndTheEndOfTheSession) {
    auto listener = Listener::create();
    listener->watch(framework);
    framework->setDelegate(listener);
    connectAndWaitForState();
    EXPECT_EQ(listener->stateInitializedEvents, 1);
    EXPECT_EQ(listener->delegateCalls, 1);
    ASSERT_EQ(listener->initializedChanges.size(), 1u);
    EXPECT_EQ(listener->initializedChanges[0].value, 1);
    ASSERT_TRUE(framework->sessionId());
    EXPECT_EQ(*framework->sessionId(), client->sessionId()->stringValue());

    client->disconnectSynchronous();
    ASSERT_TRUE(pumpUntil([this] { return !framework->isStateInitialized(); }));
    // The wait ends as soon as the flag is down; draining then runs tasks still queued, so a
    // surplus change event would show in the count of 2.
    drainMainLoop();
    ASSERT_EQ(listener->initializedChanges.size(), 2u);
    EXPECT_EQ(listener->initializedChanges[1].value, 0);
    EXPECT_TRUE(listener->initializedChanges[1].onMain);

    // Reconnecting alone does not make it YES again: the next document does.
    client->connect(server->applicationURL(), connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->isConnected(); }));
    ASSERT_TRUE(pumpUntil([this] { return framework->isStateInitialized(); }));
    // One from the first connection and one from the document after reconnecting.
    EXPECT_EQ(listener->stateInitializedEvents, 2);
}

TEST_F(FrameworkSession, ALostConnectionClearsTheStateOnTheMainThread) {
    auto listener = Listener::create();
    connectAndWaitForState();
    // Added after the first document has arrived, so the arrival of the initial value is not among
    // the recorded changes.
    framework->state()->stateManager()->addValueChangedHandler("/AppStatus", listener,
                                                               base::Selector(&Listener::valueChanged));
    client->disconnectSynchronous();
    ASSERT_TRUE(pumpUntil([&] { return !listener->values.empty(); }));
    drainMainLoop();
    for (const auto& seen : listener->values) {
        EXPECT_EQ(seen.value, 3);  // Deletion
        EXPECT_TRUE(seen.onMain);
    }
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/AppStatus"), std::nullopt);
}

TEST_F(FrameworkSession, AStateDocumentArrivingTwiceInitialisesTwice) {
    auto listener = Listener::create();
    listener->watch(framework);
    connectAndWaitForState();
    const std::string document = "<Session><SessionID>" + client->sessionId()->stringValue() +
                                 "</SessionID><ApplicationState><AppStatus>Again</AppStatus></ApplicationState></Session>";
    ASSERT_EQ(server->control("POST", "/_control/push?description=ApplicationState", document).status, 200);
    // The connection raised the first event, the pushed document raises the second.
    ASSERT_TRUE(pumpUntil([&] { return listener->stateInitializedEvents == 2; }));
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/AppStatus"), "Again");
    EXPECT_TRUE(framework->isStateInitialized());
}

}  // namespace
}  // namespace zentile::test
