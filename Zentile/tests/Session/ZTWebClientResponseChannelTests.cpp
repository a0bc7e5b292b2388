// The response channel against the reference server: broken framing, the end of the stream, and a channel that
// fails after its session has ended.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Log/ZTScopedLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Session/SessionTestSupport.h"
#include "platform/base/Selector.h"

using namespace zentile;

namespace zentile::test {
namespace {

// A multipart handler that notes each part's body together with the session state at the moment it
// was handled, which lets a test prove the order of routing and state changes. It holds the client
// weakly, so recording parts does not keep the client alive; -1 is noted when the client is
// already gone.
class Probe : public base::Object {
public:
    static std::shared_ptr<Probe> create(std::shared_ptr<ZTWebClient> client) {
        auto probe = std::shared_ptr<Probe>(new Probe());
        probe->_client = client;
        return probe;
    }
    void handle(std::shared_ptr<ZTMimePart> part) {
        auto client = _client.lock();
        seen.push_back({part->data().toString(), client ? client->sessionState() : -1});
    }
    struct Seen {
        std::string body;
        std::int64_t stateWhenHandled;
    };
    std::vector<Seen> seen;

private:
    Probe() = default;
    std::weak_ptr<ZTWebClient> _client;
};

class ResponseChannel : public SessionTest {
protected:
    // Asks the server afresh on each call, so it can be polled inside pumpUntil. Only the first
    // connection of the first session is looked at, and null comes back when there is no session.
    std::shared_ptr<ZTXmlElement> connection() {
        auto sessions = controlXml(*server, "/_control/sessions");
        auto session = sessions ? sessions->childForName("session") : nullptr;
        return session ? session->childForName("connection") : nullptr;
    }
    // A null element or a missing attribute gives an empty string, so a comparison with the result
    // just fails and a polling wait simply goes on.
    std::string attribute(const std::shared_ptr<ZTXmlElement>& element, const char* name) {
        auto attr = element ? element->attributeForName(name) : nullptr;
        return attr ? attr->stringValue().value_or("") : std::string();
    }
    // The reference server of this test, ended without a word (no stream ends cleanly).
    void killServer() {
        namespace fs = std::filesystem;
        // Linux lists a child process under the thread that started it, so the children file of
        // every thread has to be read, not just the main thread's.
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream children(task.path() / "children");
            pid_t pid;
            while (children >> pid) {
                std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
                // The arguments in cmdline are separated by NUL bytes. Reading the raw characters
                // into a std::string keeps them all, and find() searches past the NULs.
                std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
                if (text.find("reference-server") != std::string::npos &&
                    text.find(std::to_string(server->port())) != std::string::npos) {
                    ::kill(pid, SIGKILL);
                    return;
                }
            }
        }
        // Started on port 0: the command line does not name the port; one server per test, so take the first.
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream children(task.path() / "children");
            pid_t pid;
            while (children >> pid) {
                std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
                std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
                if (text.find("reference-server") != std::string::npos) {
                    ::kill(pid, SIGKILL);
                    return;
                }
            }
        }
        ADD_FAILURE() << "the reference server process was not found";
    }
};

TEST_F(ResponseChannel, PartsBeforeBrokenFramingAreRoutedBeforeTheFailure) {
    connectAndWaitForState();
    auto probe = Probe::create(client);
    client->addMultipartHandler("Probe", probe, base::Selector(&Probe::handle));
    auto item = connection();
    const std::string boundary = attribute(controlXml(*server, "/_control/sessions")->childForName("session"), "boundary");
    ASSERT_FALSE(boundary.empty());
    // One complete part, whose five bytes "first" match its Content-Length, followed by a line
    // where the parser expects a boundary. The server's boundary attribute is put in as it is,
    // with no dashes added.
    const std::string raw = "\r\n" + boundary +
                            "\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nContent-Description: Probe\r\n\r\n"
                            "first\r\nNOT A BOUNDARY\r\n";
    ASSERT_EQ(server->control("POST", "/_control/raw?connection=" + attribute(item, "number"), raw).status, 200);
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateFailed; }));
    ASSERT_EQ(probe->seen.size(), 1u);
    EXPECT_EQ(probe->seen[0].body, "first");
    // The part was handled while the state was still connected, so it was routed before the
    // framing error was turned into a failure.
    EXPECT_EQ(probe->seen[0].stateWhenHandled, ZTSessionStateConnected);
    ASSERT_TRUE(client->responseException());
    EXPECT_EQ(client->responseException()->userInfo()["ErrorCode"].integerValue(), 3);
    // A failed response channel changes the session state but does not end the connection; the two
    // are separate conditions.
    EXPECT_TRUE(client->isConnected());

    // The channel stays open: later parts still arrive.
    ASSERT_EQ(server->control("POST", "/_control/push?description=Probe&type=text/plain", "second").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return probe->seen.size() == 2; }));
    EXPECT_EQ(probe->seen[1].body, "second");
}

TEST_F(ResponseChannel, TheStreamEndingChangesNothingTheApplicationSees) {
    connectAndWaitForState();
    ASSERT_EQ(server->control("POST", "/_control/end-stream").status, 200);
    // The wait is on the server's own view of the stream, because nothing changes on the client
    // side that could be waited for.
    ASSERT_TRUE(pumpUntil([this] { return attribute(connection(), "streaming") == "false"; }));
    // Sending a command after the end of the stream gives a wrong state change or exception the
    // chance to show before the checks below.
    sendMarkerAndWait("Marker");
    EXPECT_EQ(client->sessionState(), ZTSessionStateConnected);
    EXPECT_TRUE(client->isConnected());
    EXPECT_FALSE(client->responseException());
}

TEST_F(ResponseChannel, AChannelThatFailsAfterACleanDisconnectLeavesTheClientDisconnected) {
    // The wait below polls the recorded messages, so log lines are delivered synchronously for the
    // length of the test.
    ZTLog::setAsynchronousDelivery(false);
    auto scope = ZTScopedLog::create(ZTLogLevelAll);
    connectAndWaitForState();
    // A DELETE the server refuses leaves its stream open after the client has completed its disconnect.
    client->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), "not-the-password"));
    client->disconnectSynchronous();
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    // The test depends on this: only a stream still open on the server can fail after the client
    // has completed its disconnect.
    ASSERT_EQ(attribute(connection(), "streaming"), "true");

    killServer();
    // The state must stay as it is, so the log line is the only sign used here that the client has
    // noticed the broken channel. Checking earlier would pass before anything had happened.
    ASSERT_TRUE(pumpUntil([] {
        for (const auto& line : ZTTraceLogger::sharedInstance()->getMessages()) {
            if (line.find("Response channel of an ended session closed") != std::string::npos) return true;
        }
        return false;
    }));
    drainMainLoop();
    EXPECT_EQ(client->sessionState(), ZTSessionStateDisconnected);
    EXPECT_FALSE(client->responseException());
    // The last state announced to the delegate is still the disconnect, so no failure was
    // announced after it.
    EXPECT_EQ(delegate->states().back(), ZTSessionStateDisconnected);
    scope.reset();
    ZTLog::setAsynchronousDelivery(true);
}

TEST_F(ResponseChannel, NoCredentialOrTokenReachesTheLog) {
    ZTLog::setAsynchronousDelivery(false);
    auto scope = ZTScopedLog::create(ZTLogLevelAll);
    // The address carries a known cookie value, which gives the log search below a fixed text to
    // look for.
    connectAndWaitForState("&JSESSIONID=cookie-value-123");
    sendMarkerAndWait("Marker");
    // The key is read while the session is running, before the disconnect below ends it.
    const std::string sessionKey =
        attribute(controlXml(*server, "/_control/sessions")->childForName("session"), "key");
    // An empty key would be found at position 0 of every line, and each of the checks below would
    // then fail for the wrong reason.
    ASSERT_FALSE(sessionKey.empty());
    client->disconnectSynchronous();
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    for (const auto& line : ZTTraceLogger::sharedInstance()->getMessages()) {
        EXPECT_EQ(line.find(server->password()), std::string::npos) << line;
        EXPECT_EQ(line.find("cookie-value-123"), std::string::npos) << line;
        EXPECT_EQ(line.find("Authorization"), std::string::npos) << line;
        EXPECT_EQ(line.find(sessionKey), std::string::npos) << line;
    }
    scope.reset();
    ZTLog::setAsynchronousDelivery(true);
}

}  // namespace
}  // namespace zentile::test
