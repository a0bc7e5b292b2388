// Where an HTTP redirect of an acquisition post leads: method, body and credentials, as a table.
#include <gtest/gtest.h>

#include "Zentile/Session/ZTAcquisitionRedirect.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Zentile/Transport/ZTHTTPRequest.h"

using namespace zentile;

namespace {

using Kind = ZTAcquisitionRedirect::Outcome::Kind;

// Builds the request that a case treats as already answered. Automatic redirects are off, so the
// hop is left to ZTAcquisitionRedirect::follow. An empty body sets no body at all, and a null
// authorization stands for a post that goes without credentials.
std::shared_ptr<ZTHTTPRequest> post(const std::string& address, const std::string& body,
                                    const std::shared_ptr<ZTAuthorizationInfo>& authorization) {
    auto request = ZTHTTPRequest::requestWithURLString(address, authorization);
    request->setFollowRedirects(false);
    request->setHTTPMethod("POST");
    if (!body.empty()) request->setHTTPBody(base::Data(body));
    return request;
}

// Each row is one hop: a post, the status and location that answered it, and the request expected
// next. The 301, 302 and 303 rows turn the POST into a GET, while the followed 307 and 308 rows
// stay a POST.
TEST(ZTAcquisitionRedirect, MethodBodyAndCredentialsOfEachHop) {
    const auto authorization = ZTBasicAuthorizationInfo::create("user", "secret");
    struct Case {
        const char* given;     // the address the application gave (the credential scope's origin)
        const char* answered;  // the request that was redirected
        const char* body;
        long status;
        const char* location;
        Kind kind;
        // This column and the two below it are read for Follow rows only; the other rows fill them
        // with an empty string and false.
        const char* method;    // of the next request
        bool keepsBody;
        bool authorized;
    };
    const Case cases[] = {
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 301, "/zentile/app?name=v&lb=1",
         Kind::Follow, "GET", false, true},
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 302, "/x", Kind::Follow, "GET", false, true},
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 303, "/x", Kind::Follow, "GET", false, true},
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 307, "/x", Kind::Follow, "POST", false, true},
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 308, "/x", Kind::Follow, "POST", false, true},
        // The first location may move to https on the same host; another host never sees the credentials.
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 308, "https://h/x", Kind::Follow, "POST",
         false, true},
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 307, "http://elsewhere/x", Kind::Follow,
         "POST", false, false},
        // Never down from https to http.
        {"https://h/zentile/app?name=v", "https://h/zentile/app?name=v", "", 302, "http://h/x", Kind::Refuse, "", false,
         false},
        // A share resolution goes without authorization and carries its password as the body: kept on 307 and 308
        // within the scope only.
        {"http://h/zentile/share/s", "http://h/zentile/share/resolveUrl/s", "cGFzcw==", 307, "/y", Kind::Follow, "POST",
         true, false},
        {"http://h/zentile/share/s", "http://h/zentile/share/resolveUrl/s", "cGFzcw==", 303, "/y", Kind::Follow, "GET",
         false, false},
        {"http://h/zentile/share/s", "http://h/zentile/share/resolveUrl/s", "cGFzcw==", 308, "http://elsewhere/y",
         Kind::Refuse, "", false, false},
        // Not a redirect to follow: the answer stands.
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 200, "/x", Kind::NotARedirect, "", false,
         false},
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 304, "/x", Kind::NotARedirect, "", false,
         false},
        {"http://h/zentile/app?name=v", "http://h/zentile/app?name=v", "", 302, "ftp://h/x", Kind::NotARedirect, "",
         false, false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.answered) + " " + std::to_string(c.status) + " " + c.location;
        ZTCredentialScope scope;
        scope.reset(c.given);
        // The share resolution is the one acquisition post that goes without authorization.
        const bool resolution = std::string(c.answered).find("resolveUrl") != std::string::npos;
        auto answered = post(c.answered, c.body, resolution ? nullptr : authorization);
        // The authorization is passed in every row, also for share resolutions. The missing header
        // expected after those hops therefore can't come from a missing argument.
        const auto outcome = ZTAcquisitionRedirect::follow(*answered, c.status, std::string(c.location), scope,
                                                           authorization);
        // A wrong kind ends the whole test here, because the checks below dereference the next
        // request, which is expected for Follow only.
        ASSERT_EQ(outcome.kind, c.kind) << what;
        if (c.kind == Kind::Refuse) {
            EXPECT_TRUE(outcome.error) << what;
        }
        if (c.kind != Kind::Follow) continue;
        const auto& next = *outcome.next;
        EXPECT_EQ(next.HTTPMethod(), c.method) << what;
        // A dropped body reads back as an empty string. Rows that start without a body expect the
        // same text either way, so the share rows with 307 and 303 are the ones that tell kept
        // from dropped.
        EXPECT_EQ(next.HTTPBody().toString(), c.keepsBody ? std::string(c.body) : std::string()) << what;
        EXPECT_EQ(next.valueForHTTPHeaderField("Authorization").has_value(), c.authorized) << what;
        // The next request must leave redirects to its caller as well, so that a second redirect
        // goes through the same rules as the first.
        EXPECT_FALSE(next.followRedirects()) << what;
    }
}

TEST(ZTAcquisitionRedirect, OnlyTheFirstLocationWidensTheScope) {
    const auto authorization = ZTBasicAuthorizationInfo::create("user", "secret");
    ZTCredentialScope scope;
    scope.reset("http://h/zentile/app?name=v");
    // The given address has the default port 80 and the location names 8080 on the same host. As
    // the first location it widens the scope, so the header goes along.
    auto first = ZTAcquisitionRedirect::follow(*post("http://h/zentile/app?name=v", "", authorization), 307,
                                               std::string("http://h:8080/a"), scope, authorization);
    ASSERT_EQ(first.kind, Kind::Follow);
    EXPECT_TRUE(first.next->valueForHTTPHeaderField("Authorization"));
    // The second hop starts from the first hop's request and shares its scope. Port 9090 is
    // neither the given nor the widened one, so the redirect is followed but the header is left
    // out.
    auto second = ZTAcquisitionRedirect::follow(*first.next, 307, std::string("http://h:9090/b"), scope, authorization);
    ASSERT_EQ(second.kind, Kind::Follow);
    EXPECT_FALSE(second.next->valueForHTTPHeaderField("Authorization"));
    EXPECT_EQ(second.next->url()->absoluteString(), "http://h:9090/b");
}

}  // namespace
