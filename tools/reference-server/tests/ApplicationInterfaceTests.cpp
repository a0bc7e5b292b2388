// The application's HTTP interface seen from outside: about, authentication check, form login, logout, the
// OAuth round trip with the identity provider on 127.0.0.2, and the demonstration list.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using namespace refserver::test;

namespace {

// The "JSESSIONID" value a "Set-Cookie" field sets, or nothing.
std::optional<std::string> sessionCookie(const httplib::Result& result) {
    // A failed request gives an empty result, which is handled here like an answer without the
    // field.
    if (!result || !result->has_header("Set-Cookie")) return std::nullopt;
    // The pattern is anchored and wants Path=/ right after the value. The value itself may be
    // empty: a field that sets JSESSIONID to nothing still gives a filled optional holding "".
    static const std::regex kField(R"(^JSESSIONID=([^;]*); Path=/)");
    std::smatch match;
    std::string field = result->get_header_value("Set-Cookie");
    if (!std::regex_search(field, match, kField)) return std::nullopt;
    return match[1].str();
}

// The unrelated cookie in front makes the server pick JSESSIONID out of several pairs instead of
// taking the whole field.
httplib::Headers withCookie(const std::string& value) { return {{"Cookie", "other=1; JSESSIONID=" + value}}; }

// GoogleTest builds a new fixture object for each test, so sign-ins and scripted answers do not
// carry over. `server` must stay declared before `http`, because members are initialized in that
// order and the client needs the port.
class ApplicationInterfaceTest : public ::testing::Test {
protected:
    explicit ApplicationInterfaceTest(std::vector<std::string> arguments = {})
        : server(std::move(arguments)), http("127.0.0.1", server.port()) {}

    // The client does not follow redirects by default, so callers see the 302 itself with its
    // Location and cookie.
    httplib::Result login(const std::string& user, const std::string& password) {
        return http.Post("/login", httplib::Params{{"j_username", user}, {"j_password", password}});
    }
    // ASSERT macros need a function returning void, so a failed sign-in is recorded with EXPECT
    // and the test goes on with an empty value.
    std::string signIn() {
        auto cookie = sessionCookie(login("demo", "demo"));
        EXPECT_TRUE(cookie);
        return cookie.value_or("");
    }
    // A failed ASSERT leaves this helper alone; the calling test is marked as failed but
    // continues.
    void control(const std::string& query, const std::string& body = {}) {
        auto result = http.Post("/_control/application?" + query, body, "text/plain");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
    }

    ServerProcess server;
    httplib::Client http;
};

TEST_F(ApplicationInterfaceTest, AboutListsThePluginsWithTheirProtocol) {
    auto about = http.Get("/zentile/server/about");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->status, 200);
    EXPECT_EQ(about->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(about->body,
              "{\"plugins\":{\"imageviewer\":{\"protocol\":\"4.1.0\",\"version\":\"7.1.0\"},"
              "\"cilicalapps\":{\"protocol\":\"4.1.0\",\"version\":\"7.1.0\"}},"
              "\"release\":\"7.1.0\",\"revision\":\"20240601\"}");

    // One call replaces the plugin list, protocol, release and content type. The release "8" shows
    // up twice in the answer, as the plugin's version and as the release, while the revision keeps
    // its default.
    control("plugins=dicom&protocol=3.0.0&release=8&aboutType=text/html");
    about = http.Get("/zentile/server/about");
    EXPECT_EQ(about->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(about->body, "{\"plugins\":{\"dicom\":{\"protocol\":\"3.0.0\",\"version\":\"8\"}},\"release\":\"8\","
                           "\"revision\":\"20240601\"}");
    // With about=body the posted text becomes the answer as it stands, without being built from
    // the plugin settings.
    control("about=body&aboutType=application/json", "[1,2]");
    EXPECT_EQ(http.Get("/zentile/server/about")->body, "[1,2]");
}

TEST_F(ApplicationInterfaceTest, ScriptedFailuresAnswerEachRoute) {
    for (const std::string route : {"about", "authcheck", "login", "logout", "oauth", "demo"}) control("fail." + route + "=503");
    EXPECT_EQ(http.Get("/zentile/server/about")->status, 503);
    EXPECT_EQ(http.Get("/zentile/server/authcheck")->status, 503);
    EXPECT_EQ(login("demo", "demo")->status, 503);
    EXPECT_EQ(http.Get("/logout")->status, 503);
    EXPECT_EQ(http.Get("/zentile/oauth/callback?code=x&state=y")->status, 503);
    EXPECT_EQ(http.Get("/demo/servers.xml")->status, 503);
    // A status of 0 takes the scripted failure away again, and the route gives its normal answer.
    control("fail.about=0");
    EXPECT_EQ(http.Get("/zentile/server/about")->status, 200);
    // 42 is no usable HTTP status and `colour` is no known setting; both are refused with 400
    // instead of being ignored.
    EXPECT_EQ(http.Post("/_control/application?fail.about=42", "", "text/plain")->status, 400);
    EXPECT_EQ(http.Post("/_control/application?colour=red", "", "text/plain")->status, 400);
}

// Success and failure are both a 302, so the status says nothing about the outcome. The Location
// and the presence of a session cookie tell them apart.
TEST_F(ApplicationInterfaceTest, FormLoginSetsASessionCookieAndRedirectsHome) {
    auto accepted = login("demo", "demo");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 302);
    EXPECT_EQ(accepted->get_header_value("Location"), "/");
    ASSERT_TRUE(sessionCookie(accepted));

    auto rejected = login("demo", "wrong");
    EXPECT_EQ(rejected->status, 302);
    EXPECT_EQ(rejected->get_header_value("Location"), "/login.jsp?error=1");
    EXPECT_FALSE(sessionCookie(rejected));
    EXPECT_EQ(http.Get("/login.jsp?error=1")->status, 200);
}

TEST_F(ApplicationInterfaceTest, TheAuthenticationCheckAnswersSignedInCookiesOnly) {
    auto unsigned_ = http.Get("/zentile/server/authcheck");
    EXPECT_EQ(unsigned_->status, 302);
    EXPECT_EQ(unsigned_->get_header_value("Location"), "/login.jsp");

    const std::string cookie = signIn();
    auto signedIn = http.Get("/zentile/server/authcheck", withCookie(cookie));
    EXPECT_EQ(signedIn->status, 200);
    EXPECT_EQ(signedIn->body, "authenticated");
    EXPECT_NE(http.Get("/zentile/server/authcheck", withCookie("forged"))->body, "authenticated");
    // A sign-in hands out a fresh value: a value the client brought along is not signed in.
    auto again = http.Post("/login", withCookie("chosen-by-attacker"),
                           httplib::Params{{"j_username", "demo"}, {"j_password", "demo"}});
    // The fallback equals the value that must not come back, so an answer without any session
    // cookie fails this check too.
    EXPECT_NE(sessionCookie(again).value_or("chosen-by-attacker"), "chosen-by-attacker");
}

// Max-Age=0 just asks the client to drop its cookie. Sending the old value once more shows that
// the server has forgotten it as well.
TEST_F(ApplicationInterfaceTest, LogoutEndsTheCookieSession) {
    const std::string cookie = signIn();
    auto logout = http.Get("/logout", withCookie(cookie));
    EXPECT_EQ(logout->status, 302);
    EXPECT_EQ(logout->get_header_value("Location"), "/login.jsp");
    EXPECT_NE(logout->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
    EXPECT_NE(http.Get("/zentile/server/authcheck", withCookie(cookie))->body, "authenticated");
}

TEST_F(ApplicationInterfaceTest, TheRenderingSessionAcceptsTheSignedInCookie) {
    // The same request is made without and with the cookie, so the 401 can be put down to the
    // missing sign-in and not to the path or the empty body.
    EXPECT_EQ(http.Post("/zentile/app?name=imageviewer", "", "text/xml")->status, 401);
    auto acquired = http.Post("/zentile/app?name=imageviewer", withCookie(signIn()), "", "text/xml");
    ASSERT_TRUE(acquired);
    EXPECT_EQ(acquired->status, 200);
    EXPECT_NE(acquired->get_header_value("Location").find("/zentile/app/imageviewer/"), std::string::npos);
}

TEST_F(ApplicationInterfaceTest, TheDemonstrationListNamesThisServer) {
    auto list = http.Get("/demo/servers.xml");
    ASSERT_EQ(list->status, 200);
    EXPECT_EQ(xpathCount(list->body, "/servers/server"), 2);
    // The port differs from run to run, so the list has to be built from the address the server
    // really listens on.
    EXPECT_EQ(xpathText(list->body, "/servers/server[1]/@address"), "127.0.0.1:" + std::to_string(server.port()));
    // An empty scripted body counts as a script: the answer becomes empty and does not fall back
    // to the usual list.
    control("demo=body", "");
    EXPECT_EQ(http.Get("/demo/servers.xml")->body, "");
}

// Same fixture and helpers, but the server is started with --oauth, which sends clients to the
// identity provider instead of the login form.
class OAuthTest : public ApplicationInterfaceTest {
protected:
    OAuthTest() : ApplicationInterfaceTest({"--oauth"}) {}
};

TEST_F(OAuthTest, TheRoundTripThroughTheIdentityProviderSignsTheCookieIn) {
    // The check sends the client away, with a cookie that waits for the sign-in.
    auto check = http.Get("/zentile/server/authcheck");
    ASSERT_EQ(check->status, 302);
    auto waiting = sessionCookie(check);
    ASSERT_TRUE(waiting);
    const std::string authorize = check->get_header_value("Location");
    // The provider's port is known from the redirect alone, so it is captured here and used for
    // the second client below.
    static const std::regex kAuthorize(R"(^http://127\.0\.0\.2:([0-9]+)/authorize\?.*$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(authorize, match, kAuthorize)) << authorize;

    // The browser at the identity provider: its form, a wrong password, then the right one.
    httplib::Client provider("127.0.0.2", std::stoi(match[1]));
    // Plays one complete visit to the provider and returns the address it sends the browser back
    // to, with the code and state. It runs twice in this test, each time with a new authorize
    // address. As it returns a value, it has to use EXPECT.
    auto signInAtProvider = [&](const std::string& authorizeURL) {
        auto toForm = provider.Get(SessionClient::pathOf(authorizeURL));
        EXPECT_EQ(toForm->status, 302);
        const std::string form = toForm->get_header_value("Location");
        EXPECT_EQ(form.rfind("/login?request=", 0), 0u);
        EXPECT_EQ(provider.Get(form)->status, 200);
        // Everything after the first "=" is the request's identifier: "/login?request=abc" gives
        // "abc". The wrong password leads back to the form with the same identifier, which must
        // still work for the right password.
        const std::string request = form.substr(form.find('=') + 1);
        EXPECT_EQ(provider.Post("/login", httplib::Params{{"username", "demo"}, {"password", "bad"}, {"request", request}})
                      ->get_header_value("Location"),
                  "/login?request=" + request + "&error=1");
        auto back = provider.Post("/login", httplib::Params{{"username", "demo"}, {"password", "demo"}, {"request", request}});
        EXPECT_EQ(back->status, 302);
        return back->get_header_value("Location");
    };
    const std::string returned = signInAtProvider(authorize);
    // The return address has the application's own scheme, not http, so no HTTP client could
    // follow it. The test takes its path and sends that to the server itself.
    const std::string prefix = "orvix://127.0.0.1:" + std::to_string(server.port()) + "/zentile/oauth/callback?code=";
    ASSERT_EQ(returned.rfind(prefix, 0), 0u) << returned;
    ASSERT_NE(returned.find("&state="), std::string::npos);

    // The application hands the return address to the server; only the client that was sent away may.
    auto stolen = http.Get(SessionClient::pathOf(returned), withCookie("someone-else"));
    EXPECT_EQ(stolen->status, 401);

    // A second round starts with the waiting cookie, so the final callback carries a new code and
    // not the one just presented with a foreign cookie.
    auto retry = http.Get("/zentile/server/authcheck", withCookie(*waiting));
    ASSERT_EQ(retry->status, 302);
    const std::string callback = SessionClient::pathOf(signInAtProvider(retry->get_header_value("Location")));
    auto signedIn = http.Get(callback, withCookie(*waiting));
    ASSERT_EQ(signedIn->status, 200);
    auto cookie = sessionCookie(signedIn);
    ASSERT_TRUE(cookie);
    // The sign-in hands out a new value here as well; the one given out before the sign-in does
    // not turn into a signed-in cookie.
    EXPECT_NE(*cookie, *waiting);
    EXPECT_EQ(http.Get("/zentile/server/authcheck", withCookie(*cookie))->body, "authenticated");
    EXPECT_EQ(http.Get(callback, withCookie(*cookie))->status, 401);  // a code is good once
}

TEST_F(OAuthTest, LogoutSendsTheClientToTheIdentityProvider) {
    auto logout = http.Get("/logout");
    EXPECT_EQ(logout->status, 302);
    // rfind with position 0 is a "starts with" test. The provider's port and the rest of the
    // address are left open.
    EXPECT_EQ(logout->get_header_value("Location").rfind("http://127.0.0.2:", 0), 0u);
}

}  // namespace
