// The fixture that starts the reference server for the framework's integration tests.
#include "support/ReferenceServer.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

using zentile::test::ReferenceServer;
using zentile::test::ReferenceServerTest;

TEST_F(ReferenceServerTest, ServesTheApplicationAddressWithItsOwnCredentials) {
    ASSERT_TRUE(server->isRunning());
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(server->port()), server->baseURL());
    EXPECT_EQ(server->baseURL() + "/zentile/app?name=imageviewer", server->applicationURL());

    httplib::Client client("127.0.0.1", server->port());
    client.set_basic_auth(server->user(), server->password());
    // This request opens a session, which the control endpoint is expected to list at the end of
    // the test.
    auto answer = client.Post("/zentile/app?name=imageviewer", "", "text/xml");
    ASSERT_TRUE(answer);
    EXPECT_EQ(200, answer->status);
    // rfind with position 0 looks at the start of the text alone, so 0 means the address begins
    // with this prefix.
    EXPECT_EQ(0u, answer->get_header_value("Location").rfind(server->baseURL() + "/zentile/app/imageviewer/", 0));

    // The prefix guarantees a password that differs from the real one, whatever the server
    // generated.
    client.set_basic_auth(server->user(), "not-" + server->password());
    auto refused = client.Post("/zentile/app?name=imageviewer", "", "text/xml");
    ASSERT_TRUE(refused);
    EXPECT_EQ(401, refused->status);

    auto sessions = server->control("GET", "/_control/sessions");
    EXPECT_EQ(200, sessions.status);
    EXPECT_NE(std::string::npos, sessions.body.find("<session "));
}

TEST(ReferenceServerFixture, ServersRunSideBySideAndStopCleanly) {
    ReferenceServer first;
    ReferenceServer second({"--heartbeat", "0"});
    EXPECT_NE(first.port(), second.port());
    EXPECT_NE(first.password(), second.password());

    // stop returns a wait status, not a plain exit code, so the macros first rule out an end by
    // signal and then read the code.
    int status = first.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(first.isRunning());
    // With the server gone, a control request reports status -1 instead of raising; the second
    // server must still answer.
    EXPECT_EQ(-1, first.control("GET", "/_control/sessions").status);
    EXPECT_EQ(200, second.control("GET", "/_control/sessions").status);
}

TEST(ReferenceServerFixture, RefusesToStartWithBadArguments) {
    // The failure surfaces in the constructor, so no half-started server object is left to use.
    EXPECT_THROW(ReferenceServer({"--no-such-option"}), std::runtime_error);
}
