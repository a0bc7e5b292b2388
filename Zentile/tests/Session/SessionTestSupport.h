#pragma once
// What the session and framework tests share: a framework connected to a reference server of its own, a delegate
// that records every announcement with its thread, and helpers that read the server's control endpoints.
//
// Waiting is always "pump the main run loop until a condition holds", with a generous bound.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Session/ZTWebClientDelegate.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/Thread.h"
#include "support/ReferenceServer.h"

namespace zentile::test {

inline constexpr double kPatience = 20.0;

inline bool pumpUntil(const std::function<bool()>& condition, double seconds = kPatience) {
    return base::RunLoop::main().runUntil(condition, seconds);
}

// Runs everything the main loop has been handed so far (tasks post in order, so once the marker ran, every task
// posted before it has run too).
inline void drainMainLoop() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    base::RunLoop::main().post([done] { done->store(true); });
    pumpUntil([done] { return done->load(); });
}

// Drains the main loop, and again while the tasks it ran have posted more (a bounded number of rounds): for the end
// of a test, so that queued calls that still hold a framework run and let go of it before the process ends.
inline void drainMainLoopUntilIdle() {
    for (int round = 0; round < 50; ++round) {
        drainMainLoop();
        if (base::RunLoop::main().pendingTaskCount() == 0) return;
    }
}

// Records each announcement of a web client with the value it announced and whether it came on the main thread.
class RecordingDelegate : public base::Object, public zentile::ZTWebClientDelegate {
public:
    struct Event {
        std::string what;
        std::int64_t value;
        bool onMainThread;
    };

    static std::shared_ptr<RecordingDelegate> create() {
        return std::shared_ptr<RecordingDelegate>(new RecordingDelegate());
    }

    void watch(const std::shared_ptr<zentile::ZTWebClient>& client) { _client = client; }

    void connectedChanged() override { record("connected", client() && client()->isConnected()); }
    void stalledChanged() override { record("stalled", client() && client()->isStalled()); }
    void requestInProgressChanged() override {
        record("requestInProgress", client() && client()->isRequestInProgress());
    }
    void sessionStateChanged() override { record("state", client() ? client()->sessionState() : -1); }
    void minimumRequestIntervalChanged() override { record("interval", 0); }
    void sessionStorageKeyAdded(const std::shared_ptr<zentile::ZTSessionStorageChangedEventArgs>&) override {
        record("keyAdded", 0);
    }

    std::vector<Event> events() const {
        std::lock_guard guard(_lock);
        return _events;
    }
    std::vector<Event> eventsOf(const std::string& what) const {
        std::vector<Event> out;
        for (const auto& event : events()) {
            if (event.what == what) out.push_back(event);
        }
        return out;
    }
    std::vector<std::int64_t> states() const {
        std::vector<std::int64_t> out;
        for (const auto& event : eventsOf("state")) out.push_back(event.value);
        return out;
    }
    void clear() {
        std::lock_guard guard(_lock);
        _events.clear();
    }

private:
    RecordingDelegate() = default;
    std::shared_ptr<zentile::ZTWebClient> client() const { return _client.lock(); }
    void record(const std::string& what, std::int64_t value) {
        std::lock_guard guard(_lock);
        _events.push_back({what, value, base::isMainThread()});
    }

    std::weak_ptr<zentile::ZTWebClient> _client;
    mutable std::mutex _lock;
    std::vector<Event> _events;
};

// Notes whether a line holding the text has been logged (and passed the level mask) since it was made; lines
// reach it on the main thread. For waiting on a step that leaves no other trace, such as an answer the client
// ignores.
class LogLineWatcher : public base::Object {
public:
    static std::shared_ptr<LogLineWatcher> create(std::string text) {
        auto watcher = std::shared_ptr<LogLineWatcher>(new LogLineWatcher(std::move(text)));
        zentile::ZTTraceLogger::sharedInstance()->messageLogged()->addSubscriber(watcher,
                                                                        base::Selector(&LogLineWatcher::onLine));
        return watcher;
    }
    ~LogLineWatcher() override { zentile::ZTTraceLogger::sharedInstance()->messageLogged()->removeSubscriber(this, base::Selector(&LogLineWatcher::onLine)); }
    void onLine(const base::Value& line) {
        if (line.textValue().find(_text) != std::string::npos) ++_seen;
    }
    int seen() const { return _seen.load(); }

private:
    explicit LogLineWatcher(std::string text) : _text(std::move(text)) {}
    std::string _text;
    std::atomic<int> _seen{0};
};

// The server's answer to a control request, parsed.
inline std::shared_ptr<zentile::ZTXmlElement> controlXml(const ReferenceServer& server, const std::string& pathAndQuery) {
    auto answer = server.control("GET", pathAndQuery);
    if (answer.status != 200) return nullptr;
    return zentile::ZTXmlElement::elementWithXMLString(answer.body);
}

// The "__Type" texts of every command of every recorded batch, one list per batch.
inline std::vector<std::vector<std::string>> batchTypes(const std::shared_ptr<zentile::ZTXmlElement>& batches) {
    std::vector<std::vector<std::string>> out;
    if (!batches) return out;
    for (const auto& batch : batches->elementsForName("batch")) {
        std::vector<std::string> types;
        auto commands = batch->childForName("commands");
        if (commands) {
            for (const auto& command : commands->elementsForName("command")) {
                types.push_back(command->getChildText("__Type").value_or("-"));
            }
        }
        out.push_back(types);
    }
    return out;
}

// The first recorded command of that type, or null.
inline std::shared_ptr<zentile::ZTXmlElement> firstCommand(const std::shared_ptr<zentile::ZTXmlElement>& batches,
                                                  const std::string& type) {
    if (!batches) return nullptr;
    for (const auto& batch : batches->elementsForName("batch")) {
        auto commands = batch->childForName("commands");
        if (!commands) continue;
        for (const auto& command : commands->elementsForName("command")) {
            if (command->getChildText("__Type") == type) return command;
        }
    }
    return nullptr;
}

// A framework with a client that talks to a reference server of its own.
class SessionTest : public ReferenceServerTest {
protected:
    void SetUp() override {
        ReferenceServerTest::SetUp();
        framework = zentile::ZTFramework::create();
        client = framework->client();
        delegate = RecordingDelegate::create();
        delegate->watch(client);
        client->setDelegate(delegate);
        client->setAuthorizationInfo(zentile::ZTBasicAuthorizationInfo::create(server->user(), server->password()));
    }

    void TearDown() override {
        if (client && client->isConnected()) client->disconnectSynchronous();
        if (client) pumpUntil([this] { return !client->isConnected() && !client->disconnectionInProgress(); });
        drainMainLoop();
        client.reset();
        framework.reset();
        drainMainLoopUntilIdle();
        ReferenceServerTest::TearDown();
    }

    base::Dictionary connectParameters() const {
        base::Dictionary parameters;
        parameters.set("AcceptLanguage", "en-US");
        return parameters;
    }

    // Connects to the application address (with extra query text for a script) and waits for the state.
    void connectAndWaitForState(const std::string& query = {}) {
        client->connect(server->applicationURL() + query, connectParameters());
        ASSERT_TRUE(pumpUntil([this] { return framework->isStateInitialized(); }))
            << "state " << client->sessionState() << " "
            << (client->acquireException() ? client->acquireException()->reason() : std::string());
    }

    // Waits until the client is in the state and its delegate has heard so (the value changes just before the
    // announcement, which may run on another thread).
    bool waitForAnnouncedState(std::int64_t state) {
        return pumpUntil([this, state] {
            const auto states = delegate->states();
            return client->sessionState() == state && !states.empty() && states.back() == state;
        });
    }

    // Waits until the server has recorded at least `count` batches.
    std::shared_ptr<zentile::ZTXmlElement> waitForBatches(std::size_t count) {
        std::shared_ptr<zentile::ZTXmlElement> batches;
        pumpUntil([&] {
            batches = controlXml(*server, "/_control/batches");
            return batches && batches->elementsForName("batch").size() >= count;
        });
        return batches;
    }

    // Queues a command of its own type and waits until the server has recorded it.
    std::shared_ptr<zentile::ZTXmlElement> sendMarkerAndWait(const std::string& type) {
        client->queueCommand(type);
        std::shared_ptr<zentile::ZTXmlElement> batches;
        pumpUntil([&] {
            batches = controlXml(*server, "/_control/batches");
            return firstCommand(batches, type) != nullptr;
        });
        return batches;
    }

    std::shared_ptr<zentile::ZTFramework> framework;
    std::shared_ptr<zentile::ZTWebClient> client;
    std::shared_ptr<RecordingDelegate> delegate;
};

}  // namespace zentile::test
