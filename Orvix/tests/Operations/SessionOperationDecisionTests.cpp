// The decisions of the session's operations on answers made up in the test: the login's outcome, the
// authentication check's redirect rule and result, and the reading of the server's about document.
#include <gtest/gtest.h>

#include "Orvix/Operations/LoadServerAuthCheckOperation.h"
#include "Orvix/Operations/LoadServerInfoOperation.h"
#include "Orvix/Operations/OrvixAuthenticationOperation.h"

using namespace orvix;

namespace {

// Hands made-up answers straight to the steps in which three operations decide, and compares what
// comes out. The login and about tests build an operation, feed it one answer and read its state
// afterwards, so each row gets an operation of its own. The authentication check's redirect rule
// and verdict are static functions that work from their arguments alone. The tables fix the order
// of the checks as well as the results, for example that the address of a login answer outweighs
// its status.
net::URL url(const std::string& text) { return *net::URL::parse(text); }
// The third member stays empty, so the rows differ by address and status alone.
net::HTTPURLResponse answer(const std::string& address, long status) { return {url(address), status, {}}; }

// The address is looked at before the status: ending on the login page means rejected in any
// letter case, even with a 404. For other addresses 200 is an acceptance, while 307, 500 and 503
// count as a server error.
TEST(FormLoginDecision, JudgesTheFinalAnswer) {
    using R = SessionAuthenticationResult;
    struct Case {
        std::optional<net::HTTPURLResponse> response;
        R expected;
    } cases[] = {
        {answer("http://pacs:8080/", 200), R::credentialsAccepted},
        {answer("http://pacs:8080/zentile/welcome.html", 200), R::credentialsAccepted},
        {answer("http://pacs:8080/login.jsp?error=1", 200), R::credentialsRejected},
        {answer("http://pacs:8080/LOGIN.JSP?error=1", 200), R::credentialsRejected},
        {answer("http://pacs:8080/login.jsp", 404), R::credentialsRejected},
        // The server failed at the login itself: not an acceptance.
        {answer("http://pacs:8080/login", 500), R::serverError},
        {answer("http://pacs:8080/login", 503), R::serverError},
        // A redirect that was not followed (to another host) ends the chain.
        {answer("http://pacs:8080/login", 307), R::serverError},
        // No answer at all: the connection failed, the credentials were never judged.
        {std::nullopt, R::connectionFailed},
    };
    // The result is kept inside the operation, so reusing one would let the verdict of the
    // previous row show through.
    for (const auto& c : cases) {
        auto operation = OrvixAuthenticationOperation::create(url("http://pacs:8080"), nullptr, nullptr);
        // Before an answer is processed the result reads as rejected, so an operation that was
        // never answered cannot pass for accepted. The rows that expect another value show that
        // processResponse overwrites it.
        EXPECT_EQ(operation->authenticationResult(), R::credentialsRejected);
        operation->processResponse(c.response);
        EXPECT_EQ(operation->authenticationResult(), c.expected)
            << (c.response ? c.response->url().absoluteString() + " " + std::to_string(c.response->statusCode()) : "none");
    }
}

TEST(FormLoginDecision, SetsUpTheFormAndNeverShowsThePassword) {
    // The base URL carries a path without a closing slash, which must survive: "/prefix" becomes
    // "/prefix/login", not "/login".
    auto operation = OrvixAuthenticationOperation::create(
        url("https://pacs:8443/prefix"),
        net::URLCredential::credentialWithUser("anna", "p&ss=word", net::URLCredentialPersistence::ForSession), nullptr);
    EXPECT_EQ(operation->url()->absoluteString(), "https://pacs:8443/prefix/login");
    // The headers are filled by setupRequestHeadersAndParameters and not by create, so that call
    // has to come before the request is built.
    EXPECT_TRUE(operation->headers().empty());
    operation->setupRequestHeadersAndParameters();
    EXPECT_EQ(operation->headers(),
              (base::Dictionary{{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}}));
    // The parameters hold the password as typed. Escaping belongs to a later step; done here
    // already, "&" and "=" would end up escaped twice.
    EXPECT_EQ(operation->parameters(), (base::Dictionary{{"j_username", "anna"}, {"j_password", "p&ss=word"}}));
    EXPECT_EQ(operation->description().find("p&ss"), std::string::npos);
}

// The rule compares the host of the original request with the host that sent the redirect; the
// target is not even passed in. A 302 from pacs is therefore followed to wherever it points, and
// the next 302, now coming from idp.example, is not. Port and scheme play no part, but names must
// match whole: "pacs" and "pacs.example" differ.
TEST(AuthCheckRedirectRule, FollowsWhatTheFirstHostRedirects) {
    struct Case {
        const char* first;
        const char* redirecting;
        bool follow;
    } cases[] = {
        {"http://pacs:8080/zentile/server/authcheck", "http://pacs:8080/zentile/server/authcheck", true},
        {"http://pacs:8080/zentile/server/authcheck", "http://pacs:9090/elsewhere", true},  // hosts, not ports
        {"http://pacs:8080/zentile/server/authcheck", "https://pacs/login", true},
        {"http://pacs:8080/zentile/server/authcheck", "http://idp.example/authorize", false},
        {"http://127.0.0.1:8080/zentile/server/authcheck", "http://127.0.0.2:8080/authorize", false},
        {"http://pacs:8080/zentile/server/authcheck", "http://pacs.example/", false},
    };
    for (const auto& c : cases) {
        net::URLRequest original(url(c.first));
        EXPECT_EQ(LoadServerAuthCheckOperation::shouldFollowRedirect(original, answer(c.redirecting, 302)), c.follow)
            << c.first << " -> " << c.redirecting;
    }
    // A request without a URL has no host, nor does an answer without one; two missing hosts are the same.
    net::URLRequest nowhere;
    // One side lacks a host here and the other has "pacs", so they differ and the redirect is not
    // followed.
    EXPECT_FALSE(LoadServerAuthCheckOperation::shouldFollowRedirect(nowhere, answer("http://pacs/", 302)));
}

// The host decides first: an answer from another host than the one asked means "oauth", with that
// answer's address as the place to sign in. From the same host the body must be exactly
// "authenticated"; a trailing newline or a stray byte fails it. The status is not consulted, as
// the row with 500 shows.
TEST(AuthCheckDecision, JudgesTheHostThatAnsweredAndTheBody) {
    const auto first = url("http://pacs:8080/zentile/server/authcheck");
    auto result = [](std::optional<net::HTTPURLResponse> response, std::optional<std::string> body) {
        net::HTTPResult r;
        r.response = std::move(response);
        // A missing body leaves the member untouched, while "" sets an empty one, so the table can
        // state both cases.
        if (body) r.body = base::Data(*body);
        return r;
    };
    struct Case {
        net::HTTPResult result;
        const char* status;
    } cases[] = {
        {result(answer("http://pacs:8080/zentile/server/authcheck", 200), "authenticated"), "authenticated"},
        {result(answer("http://pacs:8080/zentile/server/authcheck", 200), "authenticated\n"), "failed"},
        {result(answer("http://pacs:8080/zentile/server/authcheck", 500), "authenticated"), "authenticated"},
        {result(answer("http://pacs:8080/zentile/server/authcheck", 200), std::string("authenticated\xFF")), "failed"},
        {result(answer("http://pacs:8080/login.jsp", 200), "<html>login</html>"), "failed"},
        {result(answer("http://pacs:8080/zentile/server/authcheck", 200), ""), "failed"},
        {result(answer("http://idp.example/authorize?state=1", 302), ""), "oauth"},
        // No answer at all reports "failed", so the session goes on to the login screen.
        {result(std::nullopt, std::nullopt), "failed"},
    };
    for (const auto& c : cases) {
        auto decided = LoadServerAuthCheckOperation::decide(first, c.result);
        EXPECT_EQ(decided[AuthCheckStatusKey].textValue(), c.status);
        if (std::string(c.status) == "oauth") {
            // An assertion, because the next line dereferences the URL.
            ASSERT_TRUE(decided[OAuthUrlKey].isURL());
            EXPECT_EQ(decided[OAuthUrlKey].url()->absoluteString, "http://idp.example/authorize?state=1");
        } else {
            // The address goes with "oauth" only, so its presence can be relied on as a sign of
            // that status.
            EXPECT_FALSE(decided.contains(OAuthUrlKey));
        }
    }
}

// What one about document should yield. An empty optional means that the value was not taken over,
// which is different from an empty text.
struct AboutCase {
    const char* body;
    std::vector<std::string> plugins;
    std::optional<std::string> protocol;
    std::optional<std::string> release;
    std::optional<std::string> revision;
};

// Release and revision are read only when "plugins" is an object: without it, or with an array
// there, both stay empty although the document states them. A value of the wrong type is skipped
// by itself, so a numeric release is dropped while the revision "r" beside it is kept. No plug-in
// name is preferred for the protocol.
TEST(ServerAboutReading, ReadsPluginsProtocolReleaseAndRevision) {
    const AboutCase cases[] = {
        {R"({"plugins":{"imageviewer":{"protocol":"4.1.0","build":"x"}},"release":"7.1","revision":"12345"})",
         {"imageviewer"}, "4.1.0", "7.1", "12345"},
        // A plug-in with a number among its members is listed but not read for its protocol.
        {R"({"plugins":{"imageviewer":{"protocol":"4.1.0","count":3}}})", {"imageviewer"}, std::nullopt, std::nullopt,
         std::nullopt},
        {R"({"plugins":{"cilicalapps":{"protocol":"9.0.0"},"imageviewer":{"protocol":"4.1.0"}}})",
         {"cilicalapps", "imageviewer"}, "4.1.0", std::nullopt, std::nullopt},
        {R"({"plugins":{"clinicalapps":{"protocol":"9.0.0"}}})", {"clinicalapps"}, "9.0.0", std::nullopt, std::nullopt},
        // In document order: the last plug-in that states a protocol decides.
        {R"({"plugins":{"zeta":{"protocol":"3.0.0"},"alpha":{"protocol":"4.0.0"}}})", {"zeta", "alpha"}, "4.0.0",
         std::nullopt, std::nullopt},
        // All texts but no protocol: passed over.
        {R"({"plugins":{"imageviewer":{"protocol":"4.1.0"},"dicom":{"build":"1"}}})", {"imageviewer", "dicom"}, "4.1.0",
         std::nullopt, std::nullopt},
        {R"({"plugins":{"imageviewer":"4.1.0"},"release":7.1,"revision":"r"})", {"imageviewer"}, std::nullopt,
         std::nullopt, "r"},
        {R"({"release":"7.1","revision":"12345"})", {}, std::nullopt, std::nullopt, std::nullopt},
        {R"({"plugins":[],"release":"7.1"})", {}, std::nullopt, std::nullopt, std::nullopt},
        {R"([{"plugins":{}}])", {}, std::nullopt, std::nullopt, std::nullopt},
        {"not json", {}, std::nullopt, std::nullopt, std::nullopt},
        {"", {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto operation = LoadServerInfoOperation::create(std::nullopt, nullptr);
        operation->processServerAboutResponseData(base::Data(std::string_view(c.body)));
        // The info object is dereferenced for each row, so it has to exist even after "not json"
        // or an empty body.
        const auto& info = *operation->serverInfo();
        EXPECT_EQ(info.pluginNames(), c.plugins) << c.body;
        EXPECT_EQ(info.protocolVersion() ? std::optional(info.protocolVersion()->toString()) : std::nullopt, c.protocol)
            << c.body;
        EXPECT_EQ(info.releaseString(), c.release) << c.body;
        EXPECT_EQ(info.revision(), c.revision) << c.body;
        // The status stays at success for the unreadable rows too: this step reads what it can and
        // does not judge the request.
        EXPECT_EQ(operation->status(), TOVOperationStatus::Success);
    }
}

}  // namespace
