/*
 * Checks URL parsing, the redirect decision, cookie dates, Set-Cookie parsing and the cookie
 * store, all without a network. Most tests are tables: a row holds an input with its expected
 * results, and a trace or message names the row that fails. The store tests share a fixture that
 * installs a virtual clock, so cookies expire when a test advances it. In those tests the order of
 * calls matters, because a step works on what the earlier ones left in the store.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/net/Cookie.h"
#include "platform/net/CookieStore.h"
#include "platform/net/Redirect.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"

using namespace net;

namespace {

// A bad address is recorded as a failure, but a placeholder is returned so that the test goes on
// instead of dereferencing an empty optional.
URL url(const std::string& text) {
    auto parsed = URL::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : *URL::parse("http://invalid/");
}

TEST(URL, ParsesItsParts) {
    struct Row {
        std::string text, scheme, host;
        std::optional<int> port;
        int effectivePort;
        std::string path;
        std::optional<std::string> query;
        std::string origin;
    };
    const std::vector<Row> rows{
        {"https://Server.Example:8443/zentile/app?name=imageviewer#x", "https", "server.example", 8443, 8443,
         "/zentile/app", "name=imageviewer", "https://server.example:8443"},
        {"HTTP://host", "http", "host", std::nullopt, 80, "/", std::nullopt, "http://host"},
        {"https://host:443/a/b/", "https", "host", 443, 443, "/a/b/", std::nullopt, "https://host"},
        {"http://[::1]:8080/p?", "http", "[::1]", 8080, 8080, "/p", "", "http://[::1]:8080"},
        {"orvix://studylist?returnUrl=x", "orvix", "studylist", std::nullopt, -1, "/", "returnUrl=x", "orvix://studylist"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto u = url(row.text);
        EXPECT_EQ(u.scheme(), row.scheme);
        EXPECT_EQ(u.host(), row.host);
        EXPECT_EQ(u.port(), row.port);
        EXPECT_EQ(u.effectivePort(), row.effectivePort);
        EXPECT_EQ(u.path(), row.path);
        EXPECT_EQ(u.query(), row.query);
        EXPECT_EQ(u.origin(), row.origin);
    }
    // Port 99999 is above the largest possible port, 65535, and a relative path fails here because
    // no base is passed.
    for (const char* bad : {"", "no scheme", "/relative/path", "http://host:99999/", "http://ho st/"})
        EXPECT_FALSE(URL::parse(bad)) << bad;
}

TEST(URL, ResolvesReferencesAndComparesOrigins) {
    auto base = url("https://host:8443/zentile/app/imageviewer?x=1");
    EXPECT_EQ(URL::parse("/zentile/app/a/b/7", base)->absoluteString(), "https://host:8443/zentile/app/a/b/7");
    // A relative reference replaces the last path segment and the base's query: "imageviewer?x=1"
    // gives way to "other?y=2", while /zentile/app/ stays.
    EXPECT_EQ(URL::parse("other?y=2", base)->absoluteString(), "https://host:8443/zentile/app/other?y=2");
    EXPECT_EQ(URL::parse("http://elsewhere/", base)->host(), "elsewhere");
    // Host case doesn't count, and a missing port equals the scheme's default, here 443. A
    // different scheme or effective port makes another origin.
    EXPECT_TRUE(url("https://HOST/").isSameOrigin(url("https://host:443/x")));
    EXPECT_FALSE(url("https://host/").isSameOrigin(url("http://host/")));
    EXPECT_FALSE(url("http://host/").isSameOrigin(url("http://host:8080/")));
    // What may be logged of an address: no query, no credentials.
    EXPECT_EQ(url("https://user:pw@host/search?patient=Doe").stringWithoutQuery(), "https://host/search");
    EXPECT_TRUE(url("https://user:pw@host/").hasCredentials());
}

// A decision is one of three kinds: Follow carries the next request, Refuse carries an error, and
// Deliver means the redirect is not followed and no error is expected. The rows for the last two
// leave the target and method empty, since those are compared only for Follow.
TEST(Redirect, FollowsOnlyWhatIsSafe) {
    // The request starts with credentials, a cookie, a content type and a body, even for GET, so
    // whatever is absent from the next request was dropped by the decision.
    auto make = [](const std::string& address, const std::string& method) {
        URLRequest r(*URL::parse(address));
        r.setHTTPMethod(method);
        r.setFollowsRedirects(true);
        r.setValue("Basic c2VjcmV0", "Authorization");
        r.setValue("own=1", "Cookie");
        r.setValue("text/xml", "Content-Type");
        r.setHTTPBody(base::Data(std::string_view("<a/>")));
        return r;
    };
    using K = RedirectDecision::Kind;
    struct Row {
        std::string name, from, method;
        long status;
        std::optional<std::string> location;
        K kind;
        std::string to, nextMethod;
        bool keepsAuthorization, keepsBody;
    };
    const std::vector<Row> rows{
        {"same origin keeps everything", "https://h/a", "POST", 307, "/b", K::Follow, "https://h/b", "POST", true, true},
        {"303 turns into GET", "https://h/a", "POST", 303, "/b", K::Follow, "https://h/b", "GET", true, false},
        {"302 after POST turns into GET", "https://h/a", "POST", 302, "/b", K::Follow, "https://h/b", "GET", true, false},
        {"another host loses the authorization", "https://h/a", "GET", 302, "https://other/b", K::Follow, "https://other/b",
         "GET", false, true},
        {"another port is another origin", "http://h/a", "GET", 301, "http://h:81/b", K::Follow, "http://h:81/b", "GET",
         false, true},
        {"https to http is refused", "https://h/a", "GET", 302, "http://h/b", K::Refuse, "", "", false, false},
        {"not a redirect status", "https://h/a", "GET", 300, "/b", K::Deliver, "", "", false, false},
        {"no location", "https://h/a", "GET", 302, std::nullopt, K::Deliver, "", "", false, false},
        {"a location of another scheme", "https://h/a", "GET", 302, "orvix://x", K::Deliver, "", "", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto decision = decideRedirect(make(row.from, row.method), row.status, row.location, 0, 16);
        // This must stop the test on a mismatch, because the lines below read the error or the
        // next request according to the kind.
        ASSERT_EQ(decision.kind, row.kind);
        if (row.kind == K::Refuse) {
            EXPECT_EQ(decision.error->code, NSURLErrorInsecureRedirect);
        }
        if (row.kind != K::Follow) continue;
        EXPECT_EQ(decision.next.url()->absoluteString(), row.to);
        EXPECT_EQ(decision.next.HTTPMethod(), row.nextMethod);
        EXPECT_EQ(decision.next.valueForHTTPHeaderField("Authorization").has_value(), row.keepsAuthorization);
        // Cookies share the flag of the authorization: a hand-set Cookie header is dropped too
        // when the origin changes, even if only the port differs, as from h to h:81.
        EXPECT_EQ(decision.next.valueForHTTPHeaderField("Cookie").has_value(), row.keepsAuthorization);
        EXPECT_EQ(!decision.next.HTTPBody().empty(), row.keepsBody);
        // The content type describes the body, so the two are kept or dropped together.
        EXPECT_EQ(decision.next.valueForHTTPHeaderField("Content-Type").has_value(), row.keepsBody);
    }
    // The limit is refused once it is reached: with 16 redirects already followed and 16 allowed,
    // a redirect that would pass at a count of 0 is turned down.
    auto tooMany = decideRedirect(make("https://h/a", "GET"), 302, "/b", 16, 16);
    EXPECT_EQ(tooMany.kind, K::Refuse);
    EXPECT_EQ(tooMany.error->code, NSURLErrorHTTPTooManyRedirects);
    // The same 302 is delivered when the request doesn't ask for redirects to be followed.
    auto notAsked = make("https://h/a", "GET");
    notAsked.setFollowsRedirects(false);
    EXPECT_EQ(decideRedirect(notAsked, 302, "/b", 0, 16).kind, K::Deliver);
}

TEST(Cookie, ParsesCookieDates) {
    // Builds the expected seconds since 1970. A tm counts years from 1900 and months from 0, so
    // November 1994 becomes 94 and 10. timegm reads the fields as UTC, where mktime would make the
    // result depend on the machine's time zone.
    auto at = [](int y, unsigned m, unsigned d, int hh, int mm, int ss) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = static_cast<int>(m) - 1;
        tm.tm_mday = static_cast<int>(d);
        tm.tm_hour = hh;
        tm.tm_min = mm;
        tm.tm_sec = ss;
        return static_cast<double>(timegm(&tm));
    };
    // Weekday and zone may be missing, and two-digit years are completed: 94 gives 1994 and 30
    // gives 2030. 30 February is refused rather than rolled over into March, as are hour 25, a
    // date without a time and the year 1600.
    const std::vector<std::pair<std::string, std::optional<double>>> rows{
        {"Sun, 06 Nov 1994 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
        {"Sunday, 06-Nov-94 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
        {"Sun Nov  6 08:49:37 1994", at(1994, 11, 6, 8, 49, 37)},
        {"Wed, 09 Jun 2021 10:18:14 GMT", at(2021, 6, 9, 10, 18, 14)},
        {"1 jan 30 0:0:0", at(2030, 1, 1, 0, 0, 0)},
        {"Thu, 29 Feb 2024 23:59:59", at(2024, 2, 29, 23, 59, 59)},
        {"Thu, 30 Feb 2024 10:00:00", std::nullopt},
        {"Mon, 06 Nov 1994 25:00:00 GMT", std::nullopt},
        {"06 Nov 1994", std::nullopt},
        {"Sun, 06 Nov 1600 08:49:37 GMT", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        auto parsed = parseCookieDate(text);
        // Presence is compared first and ends the test on a mismatch, so the expected value is
        // dereferenced below only when there is one.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (parsed) {
            EXPECT_EQ(parsed->timeIntervalSince1970, *expected) << text;
        }
    }
}

TEST(Cookie, ReadsSetCookieAsRFC6265Says) {
    // A fixed time makes relative lifetimes exact: Max-Age=60 must give 1'000'060.
    const base::Date now{1'000'000};
    // The path /docs/page gives /docs as the default path of cookies that name no usable path
    // themselves.
    const auto origin = url("https://www.example.com/docs/page");
    struct Row {
        std::string header;
        bool stored = false;
        std::string name = {}, value = {}, domain = {}, path = {};
        bool hostOnly = false, secure = false, httpOnly = false;
        std::optional<double> expires = std::nullopt;
    };
    const std::vector<Row> rows{
        {"a=1", true, "a", "1", "www.example.com", "/docs", true, false, false, std::nullopt},
        {" b = two words ; Path=/; Secure; HttpOnly", true, "b", "two words", "www.example.com", "/", true, true, true,
         std::nullopt},
        {"c=3; Domain=.Example.com; Path=/x", true, "c", "3", "example.com", "/x", false, false, false, std::nullopt},
        {"d=4; Max-Age=60; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true, "d", "4", "www.example.com", "/docs", true, false,
         false, 1'000'060},
        {"e=5; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true, "e", "5", "www.example.com", "/docs", true, false, false,
         784111777},
        {"f=6; Path=relative; Max-Age=abc", true, "f", "6", "www.example.com", "/docs", true, false, false, std::nullopt},
        {"g=; Domain=", true, "g", "", "www.example.com", "/docs", true, false, false, std::nullopt},
        {"noequals", false},
        {"=value", false},
        {"h=1; Domain=other.com", false},
        {"i=1; Domain=ww.example.com", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.header);
        auto cookie = parseSetCookie(row.header, origin, now);
        ASSERT_EQ(cookie.has_value(), row.stored);
        // A refused header has no fields to compare, which is why those rows can rely on the
        // defaults in Row.
        if (!cookie) continue;
        EXPECT_EQ(cookie->name, row.name);
        EXPECT_EQ(cookie->value, row.value);
        EXPECT_EQ(cookie->domain, row.domain);
        EXPECT_EQ(cookie->path, row.path);
        EXPECT_EQ(cookie->hostOnly, row.hostOnly);
        EXPECT_EQ(cookie->secure, row.secure);
        EXPECT_EQ(cookie->httpOnly, row.httpOnly);
        EXPECT_EQ(cookie->expiresDate.has_value(), row.expires.has_value());
        if (cookie->expiresDate && row.expires) {
            EXPECT_EQ(cookie->expiresDate->timeIntervalSince1970, *row.expires);
        }
    }
    // An address never domain-matches by suffix.
    EXPECT_FALSE(parseSetCookie("a=1; Domain=0.0.1", url("http://127.0.0.1/"), now));
    // An address is accepted as Domain when it equals the host in full.
    EXPECT_TRUE(parseSetCookie("a=1; Domain=127.0.0.1", url("http://127.0.0.1/"), now));
}

// gtest builds a new fixture object for each test, so no cookie or clock time carries over. The
// members are initialised before SetUp runs, so the clock exists when it is installed.
class CookieStoreTest : public ::testing::Test {
protected:
    void SetUp() override { base::Clock::install(clock); }
    void TearDown() override { base::Clock::install(nullptr); }
    std::shared_ptr<base::VirtualClock> clock = base::VirtualClock::create();
    std::shared_ptr<CookieStore> store = CookieStore::create();
};

TEST_F(CookieStoreTest, SendsCookiesWhereTheyBelong) {
    // The cookies differ in one respect each, host-only, domain-wide, deep path, Secure or
    // HttpOnly, so that a row shows which rule let a cookie through.
    store->setCookiesFromResponse({"host=1; Path=/", "wide=2; Domain=example.com; Path=/", "deep=3; Path=/a/b",
                                   "secure=4; Secure; Path=/", "http=5; HttpOnly; Path=/"},
                                  url("https://www.example.com/a/b/c"));
    struct Row {
        std::string address;
        std::optional<std::string> header;
    };
    // Longer paths come first and equal ones keep the order of storing, so deep=3 leads although
    // it was set third. Plain http loses secure=4, and a subdomain gets only the domain-wide
    // cookie. A path must match up to a slash: /a/b covers /a/b/c but not /a/bc. Likewise
    // badexample.com ends in example.com but not after a dot, so it gets nothing.
    const std::vector<Row> rows{
        {"https://www.example.com/a/b/c", "deep=3; host=1; wide=2; secure=4; http=5"},
        {"http://www.example.com/", "host=1; wide=2; http=5"},
        {"https://sub.example.com/a/b", "wide=2"},
        {"https://example.com/", "wide=2"},
        {"https://www.example.com/a/bc", "host=1; wide=2; secure=4; http=5"},
        {"https://other.com/", std::nullopt},
        {"https://badexample.com/", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(store->cookieHeaderForURL(url(row.address)), row.header) << row.address;
    }
}

TEST_F(CookieStoreTest, ReplacesExpiresAndDeletes) {
    const auto site = url("http://example.com/");
    store->setCookiesFromResponse({"a=1; Max-Age=10", "b=1"}, site);
    clock->advance(5);
    store->setCookiesFromResponse({"b=2"}, site);  // replaced, keeping its creation date and place
    EXPECT_EQ(store->cookieHeaderForURL(site), "a=1; b=2");
    // Now 11 seconds have passed since a was set with 10 to live, so it is no longer sent. b has
    // no expiry and stays.
    clock->advance(6);
    EXPECT_EQ(store->cookieHeaderForURL(site), "b=2");
    // A lifetime of zero removes the stored cookie of the same name, domain and path, which is how
    // a server deletes one.
    store->setCookiesFromResponse({"b=gone; Max-Age=0"}, site);
    EXPECT_EQ(store->cookieHeaderForURL(site), std::nullopt);

    store->setCookiesFromResponse({"s=1", "s=2; Path=/x", "t=1"}, site);
    // Name, domain and path together identify a cookie, so this is a third s beside the two
    // host-only ones rather than a replacement.
    store->setCookiesFromResponse({"s=3; Domain=example.com; Path=/y"}, url("http://www.example.com/"));
    // Deleting by name and domain ignores the path, letter case and a leading dot, and takes
    // host-only and domain-wide cookies alike. All three s cookies go and only t remains.
    EXPECT_EQ(store->deleteCookie("s", ".EXAMPLE.com"), 3u);
    ASSERT_EQ(store->cookies().size(), 1u);
    EXPECT_EQ(store->cookies()[0].name, "t");
    EXPECT_EQ(store->deleteCookie("t", "other.com"), 0u);
    // Names and values never show in a description.
    EXPECT_EQ(store->description().find("t="), std::string::npos);
}

TEST_F(CookieStoreTest, FollowsTheAcceptPolicy) {
    const auto site = url("http://api.example.com/");
    store->setCookieAcceptPolicy(CookieAcceptPolicy::Never);
    store->setCookiesFromResponse({"a=1"}, site);
    EXPECT_TRUE(store->cookies().empty());

    store->setCookieAcceptPolicy(CookieAcceptPolicy::OnlyFromMainDocumentDomain);
    store->setCookiesFromResponse({"b=1; Domain=example.com"}, site, url("http://www.example.com/"));
    store->setCookiesFromResponse({"c=1"}, site, url("http://www.example.com/"));  // api.example.com: not the document's
    // Without a main document there is nothing to compare with, and the cookie is accepted.
    store->setCookiesFromResponse({"d=1"}, site);
    std::vector<std::string> names;
    for (const auto& c : store->cookies()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "d"}));
}

TEST_F(CookieStoreTest, DeletesOneCookieByNameDomainAndPath) {
    const auto site = url("http://www.example.com/");
    // Three cookies of one name that differ in path or domain, so deleting by name alone would
    // take too many.
    store->setCookiesFromResponse({"s=1", "s=2; Path=/x", "s=3; Domain=example.com"}, site);
    // All three match /x/page, and the longest path comes first, so the front one is the cookie
    // with the value 2.
    auto atX = store->cookiesForURL(url("http://www.example.com/x/page"));
    ASSERT_EQ(atX.front().value, "2");
    EXPECT_TRUE(store->deleteCookie(atX.front()));
    // The second attempt finds nothing left to delete and says so, and the other two cookies stay
    // untouched.
    EXPECT_FALSE(store->deleteCookie(atX.front()));
    std::vector<std::string> left;
    for (const auto& c : store->cookies()) left.push_back(c.value);
    EXPECT_EQ(left, (std::vector<std::string>{"1", "3"}));
}

}  // namespace
