// Where the credentials go: a loopback "load balancer" answers the application address with a location on the
// reference server, once on the same host (another port) and once on another host name.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <thread>

#include "Session/SessionTestSupport.h"
#include "platform/base/RunLoop.h"

using namespace zentile;

namespace zentile::test {
namespace {

class LoadBalancer {
public:
    explicit LoadBalancer(std::string location) : _location(std::move(location)) {
        _server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            sawAuthorization = request.has_header("Authorization");
            response.set_header("Location", _location);
            response.set_content("<response><location>" + _location + "</location></response>", "text/xml");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // Requests wait in the listen backlog until the loop accepts them; stop() before the loop runs would be
        // lost, and join() would then wait for ever.
        base::RunLoop::main().runUntil([this] { return _server.is_running(); }, 30.0);
    }
    ~LoadBalancer() {
        _server.stop();
        _thread.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(_port) + "/zentile/app?name=imageviewer"; }

    std::atomic<bool> sawAuthorization{false};

private:
    std::string _location;
    httplib::Server _server;
    int _port = -1;
    std::thread _thread;
};

using Credentials = SessionTest;

TEST_F(Credentials, TheFirstLocationOnTheSameHostKeepsThem) {
    LoadBalancer balancer(server->applicationURL());
    client->connect(balancer.address(), connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return framework->isStateInitialized(); }))
        << (client->acquireException() ? client->acquireException()->reason() : std::string());
    EXPECT_TRUE(balancer.sawAuthorization.load());
    // The connect parameters made it through the redirect.
    auto connect = firstCommand(waitForBatches(1), "ConnectSession");
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->getChildText("AcceptLanguage"), "en-US");
}

TEST_F(Credentials, ALocationOnAnotherHostGetsNone) {
    // "localhost" names the same server, but not the host the application gave.
    LoadBalancer balancer("http://localhost:" + std::to_string(server->port()) + "/zentile/app?name=imageviewer");
    client->connect(balancer.address(), connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    EXPECT_TRUE(balancer.sawAuthorization.load());
    ASSERT_TRUE(client->acquireException());
    // The reference server refuses a request without credentials.
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), 401);
}

}  // namespace
}  // namespace zentile::test
