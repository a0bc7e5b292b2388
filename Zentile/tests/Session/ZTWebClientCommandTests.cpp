// Command posting, state changes in both directions, keep-alive, throttling and flow control against the
// reference server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Session/SessionTestSupport.h"
#include "Zentile/Session/ZTCommandResponseEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "platform/base/Clock.h"

using namespace zentile;

namespace zentile::test {
namespace {

using Commands = SessionTest;

std::string serverValue(const ReferenceServer& server, const std::string& childPath) {
    auto state = controlXml(server, "/_control/state");
    if (!state) return {};
    auto element = state->resolvePath(childPath, false);
    return element ? element->stringValue().value_or("") : std::string();
}

TEST_F(Commands, AStateWriteReachesTheServerAsChangeState) {
    connectAndWaitForState();
    framework->state()->setAppStatePathWithValue("/Viewer/Zoom", "2.5");
    ASSERT_TRUE(pumpUntil([this] { return serverValue(*server, "/Viewer/Zoom") == "2.5"; }));
    auto batches = controlXml(*server, "/_control/batches");
    auto changeState = firstCommand(batches, "ChangeState");
    ASSERT_TRUE(changeState);
    EXPECT_TRUE(changeState->childForName("DiffScript"));
    // "ChangeState" goes first in its batch.
    for (const auto& types : batchTypes(batches)) {
        for (std::size_t i = 1; i < types.size(); ++i) EXPECT_NE(types[i], "ChangeState");
    }
}

TEST_F(Commands, AServerDiffScriptIsMergedAndNotSentBack) {
    connectAndWaitForState();
    const std::string script =
        "<DiffScript><Diff><Type>Inserted</Type><Path>/Layout</Path><Value>2x2</Value></Diff></DiffScript>";
    ASSERT_EQ(server->control("POST", "/_control/diff", script).status, 200);
    ASSERT_TRUE(pumpUntil([this] { return framework->state()->getValueWithAppStatePath("/Layout") == "2x2"; }));
    drainMainLoop();  // the state's listeners (the facade's serverUpdate among them) have run

    auto batches = sendMarkerAndWait("Marker");
    EXPECT_EQ(firstCommand(batches, "ChangeState"), nullptr);
    EXPECT_EQ(serverValue(*server, "/Layout"), "2x2");
}

TEST_F(Commands, AnsweredCommandsCompleteOnTheMainThread) {
    connectAndWaitForState();
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    std::shared_ptr<ZTCommandResponseEventArgs> received;
    client->queueCommand("Ping", [&](const std::shared_ptr<ZTCommandResponseEventArgs>& args) {
        ++calls;
        onMain = base::isMainThread();
        received = args;
    });
    ASSERT_TRUE(pumpUntil([&] { return calls.load() == 1; }));
    EXPECT_TRUE(onMain.load());
    ASSERT_TRUE(received && received->response());
    EXPECT_EQ(received->response()->childForName("response-id"), nullptr);
    EXPECT_EQ(received->exceptionDetail(), nullptr);
    EXPECT_EQ(client->pendingCompletionCount(), 0u);
}

TEST_F(Commands, TheKeepAliveTickPingsWhenNothingElseIsQueued) {
    connectAndWaitForState();
    // A tick sends a Ping only when no other command waits.
    ASSERT_TRUE(pumpUntil([this] { return client->queuedCommandCount() == 0 && !client->isRequestInProgress(); }));
    client->keepAliveTimer(base::Value());
    auto batches = sendMarkerAndWait("Marker");
    auto ping = firstCommand(batches, "Ping");
    ASSERT_TRUE(ping);
    EXPECT_TRUE(ping->childForName("response-id"));
    ASSERT_TRUE(pumpUntil([this] { return client->pendingCompletionCount() == 0; }));
    EXPECT_GE(client->latency()->duration(), 0.0);
}

TEST_F(Commands, CommandsQueuedTogetherWaitForTheIntervalAndGoInOneBatch) {
    connectAndWaitForState();
    sendMarkerAndWait("First");
    const auto idle = [this] {
        const auto flags = delegate->eventsOf("requestInProgress");
        return !client->isRequestInProgress() && !flags.empty() && flags.back().value == 0;
    };
    ASSERT_TRUE(pumpUntil(idle));
    delegate->clear();

    // The interval counts from the latest post. An opening command queued at `start` leaves at once under the
    // shortest interval, so no earlier than `start`; only then is the interval lengthened. Commands queued before
    // `start` plus the interval can then neither leave before that time nor apart, however the threads run. A
    // machine too slow to queue three commands within half a second gets another attempt under new names.
    constexpr double interval = 0.5;
    double start = 0;
    std::string suffix;
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 5) << "three commands were never queued within the interval";
        suffix = std::to_string(attempt);
        client->setMinimumRequestInterval(0.03);
        start = base::monotonicNow();
        client->queueCommand("Opening" + suffix);
        ASSERT_TRUE(pumpUntil([this] { return client->queuedCommandCount() == 0; }));
        client->setMinimumRequestInterval(interval);
        client->queueCommand("A" + suffix);
        client->queueCommand("B" + suffix);
        client->queueCommand("C" + suffix);
        if (base::monotonicNow() - start < interval) break;
    }
    std::shared_ptr<ZTXmlElement> batches;
    ASSERT_TRUE(pumpUntil([&] {
        batches = controlXml(*server, "/_control/batches");
        return firstCommand(batches, "C" + suffix) != nullptr;
    }));
    EXPECT_GE(base::monotonicNow() - start, interval);
    std::size_t carriers = 0;
    for (const auto& types : batchTypes(batches)) {
        if (std::find(types.begin(), types.end(), "A" + suffix) == types.end()) continue;
        ++carriers;
        // A keep-alive or an acknowledgement may share the batch; the three stay together, in order.
        std::vector<std::string> queued;
        for (const auto& type : types)
            if (type != "Ping" && type != "UpdateSequenceId") queued.push_back(type);
        EXPECT_EQ(queued, (std::vector<std::string>{"A" + suffix, "B" + suffix, "C" + suffix}));
    }
    EXPECT_EQ(carriers, 1u);

    // One request at a time: the flag goes up and down in turn, starting with the opening request. The flag drops
    // before its change is announced, so wait for the announcement of the last drop, not for the flag.
    ASSERT_TRUE(pumpUntil(idle));
    auto flags = delegate->eventsOf("requestInProgress");
    ASSERT_GE(flags.size(), 4u);
    ASSERT_EQ(flags.size() % 2, 0u);
    for (std::size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i].value, i % 2 == 0 ? 1 : 0) << i;
}

TEST_F(Commands, ADeferredCommandRidesAtTheEndOfTheNextBatchThatHasARegularCommand) {
    connectAndWaitForState();
    sendMarkerAndWait("First");
    client->queueCommandIsDeferredCommand("Later", true);
    auto batches = sendMarkerAndWait("Now");
    std::size_t carriers = 0;
    for (const auto& types : batchTypes(batches)) {
        const auto later = std::find(types.begin(), types.end(), "Later");
        if (later == types.end()) continue;
        ++carriers;
        EXPECT_EQ(later + 1, types.end()) << "last in its batch";
        EXPECT_NE(later, types.begin()) << "with a regular command before it";
    }
    EXPECT_EQ(carriers, 1u);
    // It keeps the older sequence number it got when it was queued.
    auto later = firstCommand(batches, "Later");
    auto now = firstCommand(batches, "Now");
    ASSERT_TRUE(later && now);
    EXPECT_LT(std::stoll(*later->getChildText("sequence")), std::stoll(*now->getChildText("sequence")));
}

TEST_F(Commands, TheKeepAliveSendsNoPingWhileRegularCommandsWait) {
    connectAndWaitForState();
    sendMarkerAndWait("First");
    auto queuedTypes = [this] {
        std::vector<std::string> types;
        for (const auto& command : client->queuedCommands()) types.push_back(command->getChildText("__Type").value_or(""));
        return types;
    };
    client->setMinimumRequestInterval(30.0);  // what is queued now waits for the interval
    client->queueCommand("Waiting");
    ASSERT_EQ(queuedTypes(), std::vector<std::string>{"Waiting"});
    client->keepAliveTimer(base::Value());
    EXPECT_EQ(queuedTypes(), std::vector<std::string>{"Waiting"});
    // Deferred commands do not count: with only those waiting, the tick pings.
    client->clearCommands();
    client->queueCommandIsDeferredCommand("Later", true);
    client->keepAliveTimer(base::Value());
    EXPECT_EQ(queuedTypes(), std::vector<std::string>{"Ping"});
}

TEST_F(Commands, ManyCommandsWhileARequestIsInFlightGoOutTogether) {
    connectAndWaitForState();
    auto before = sendMarkerAndWait("First");
    const std::size_t recorded = before->elementsForName("batch").size();
    for (int i = 0; i < 30; ++i) client->queueCommand("Burst");
    auto batches = sendMarkerAndWait("Last");
    std::size_t bursts = 0;
    const auto types = batchTypes(batches);
    for (std::size_t i = recorded; i < types.size(); ++i) {
        for (const auto& type : types[i]) bursts += type == "Burst";
    }
    EXPECT_EQ(bursts, 30u);
    // Far fewer requests than commands.
    EXPECT_LT(types.size() - recorded, 10u);
}

TEST_F(Commands, TheServersSequenceIdsAreAcknowledged) {
    connectAndWaitForState();
    ASSERT_TRUE(pumpUntil([this] {
        auto sessions = controlXml(*server, "/_control/sessions");
        auto connection = sessions ? sessions->childForName("session")->childForName("connection") : nullptr;
        return connection && connection->attributeForName("sequenceAcknowledged")->stringValue() == "1";
    }));
    auto update = firstCommand(controlXml(*server, "/_control/batches"), "UpdateSequenceId");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->getChildText("SequenceId"), "1");
}

// A stream of parts, each followed by its "SequenceId", as pictures come to a view: every sequence id is answered by
// exactly one "UpdateSequenceId", in the order the parts came, and the answers travel together in far fewer posts
// than there are parts (they wait for the interval between posts).
TEST_F(Commands, EverySequenceIdOfAStreamIsAcknowledgedOnceAndInOrder) {
    connectAndWaitForState();
    sendMarkerAndWait("First");
    constexpr int kParts = 60;
    const std::string picture = "not a picture: no view is named Elsewhere";
    std::string body;
    const auto length = static_cast<std::uint32_t>(picture.size());
    for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<char>((length >> shift) & 0xFF));
    body += picture;
    auto connection = [this] {
        auto sessions = controlXml(*server, "/_control/sessions");
        auto session = sessions ? sessions->childForName("session") : nullptr;
        return session ? session->childForName("connection") : nullptr;
    };
    auto attribute = [](const std::shared_ptr<ZTXmlElement>& element, const char* name) {
        auto value = element ? element->attributeForName(name) : nullptr;
        return value ? std::stoll(value->stringValue().value_or("0")) : 0LL;
    };
    const long long before = attribute(connection(), "sequenceSent");
    // The control request is answered once the last part is queued; the main thread meanwhile routes the parts.
    std::atomic<int> streamed{0};
    std::thread pusher([&] {
        const auto answer = server->control(
            "POST", "/_control/stream?description=Elsewhere&count=" + std::to_string(kParts) + "&rate=200", body,
            "application/octet-stream");
        streamed = answer.status == 200 ? 1 : -1;
    });
    struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
    } join{pusher};

    long long sent = 0;
    ASSERT_TRUE(pumpUntil([&] {
        if (streamed.load() == 0) return false;
        auto now = connection();
        sent = attribute(now, "sequenceSent");
        return sent >= before + kParts && attribute(now, "sequenceAcknowledged") == sent;
    })) << "streamed " << streamed.load() << ", sent " << sent;
    ASSERT_EQ(streamed.load(), 1);

    auto batches = waitForBatches(1);
    std::vector<long long> acknowledged;
    std::size_t carriers = 0;
    for (const auto& batch : batches->elementsForName("batch")) {
        auto commands = batch->childForName("commands");
        if (!commands) continue;
        bool carries = false;
        for (const auto& command : commands->elementsForName("command")) {
            if (command->getChildText("__Type") != "UpdateSequenceId") continue;
            acknowledged.push_back(std::stoll(command->getChildText("SequenceId").value_or("0")));
            carries = true;
        }
        carriers += carries;
    }
    std::vector<long long> expected(static_cast<std::size_t>(sent));
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<long long>(i) + 1;
    EXPECT_EQ(acknowledged, expected);
    // 60 parts in 0.3 s against posts at least 30 ms apart: about ten posts, never one per part.
    EXPECT_LT(carriers, static_cast<std::size_t>(kParts) / 2);
}

TEST_F(Commands, ServerCommandFilteringSwitchesTheClientsFilter) {
    connectAndWaitForState();
    EXPECT_TRUE(client->filterCommands());
    auto set = [&](const char* value) {
        const std::string script = std::string("<DiffScript><Diff><Type>Modified</Type>"
                                               "<Path>/Zentile/ClientCommandFiltering</Path><Value>") +
                                   value + "</Value></Diff></DiffScript>";
        ASSERT_EQ(server->control("POST", "/_control/diff", script).status, 200);
    };
    set("false");
    ASSERT_TRUE(pumpUntil([this] { return !client->filterCommands(); }));
    set("true");
    ASSERT_TRUE(pumpUntil([this] { return client->filterCommands(); }));
}

TEST_F(Commands, FilteredPingsReachTheServerOnce) {
    connectAndWaitForState();
    client->setMinimumRequestInterval(0.5);
    auto before = sendMarkerAndWait("First");
    const std::size_t recorded = before->elementsForName("batch").size();
    client->queueCommand("Ping");
    client->queueCommand("Ping");
    client->queueCommand("Ping");
    auto batches = waitForBatches(recorded + 1);
    const auto types = batchTypes(batches);
    ASSERT_GE(types.size(), recorded + 1);
    EXPECT_EQ(types[recorded], (std::vector<std::string>{"Ping", "-", "-"}));
}

}  // namespace
}  // namespace zentile::test
