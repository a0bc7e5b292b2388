// A session opened on the strength of a form login: the application's HTTP client signs in, and the web client,
// given no credentials of its own, connects with the cookie that sign-in left in the one cookie jar.
#include <gtest/gtest.h>

#include "Session/SessionTestSupport.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HTTPClient.h"

using namespace zentile;

namespace zentile::test {
namespace {

class CookieSignIn : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        net::CookieStore::shared()->removeAllCookies();
        client->setAuthorizationInfo(nullptr);
    }
    void TearDown() override {
        SessionTest::TearDown();
        net::CookieStore::shared()->removeAllCookies();
    }

    long formLogin(const std::string& password) {
        long status = -1;
        net::HTTPClient::shared()->POST(*net::URL::parse(server->baseURL() + "/login"),
                                        {{"j_username", server->user()}, {"j_password", password}},
                                        net::HTTPBodyEncoding::Form, {},
                                        [&](const net::HTTPResult& result) { status = result.statusCode(); });
        EXPECT_TRUE(pumpUntil([&] { return status != -1; }));
        return status;
    }
};

TEST_F(CookieSignIn, TheSignedInCookieOpensTheSession) {
    ASSERT_EQ(formLogin(server->password()), 200);
    connectAndWaitForState();
    EXPECT_TRUE(client->isConnected());
}

TEST_F(CookieSignIn, WithoutASignInTheServerRefusesTheSession) {
    formLogin("wrong");
    client->connect(server->applicationURL(), connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), 401);
}

}  // namespace
}  // namespace zentile::test
