/*
 * Checks how query parameters are written, read back and joined to URLs, and how cookies are
 * picked for a URL. Encoding is tested against fixed strings, by a round trip through decoding,
 * and byte by byte against the HTTP client's own encoder. The URL tests build on that encoding,
 * resolving relative addresses and repairing queries that do not parse. The cookie tests work on
 * the shared store, which their fixture empties before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "Orvix/URLs/QueryParameters.h"
#include "Orvix/URLs/QueryTextEncoding.h"
#include "Orvix/URLs/URLHelpers.h"
#include "platform/base/Clock.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HTTPParameterEncoding.h"

using namespace orvix;

namespace {

// A mistyped address in a test throws, which fails that test with the text named instead of
// passing on an empty URL.
net::URL url(const std::string& text) {
    auto parsed = net::URL::parse(text);
    if (!parsed) throw std::runtime_error("not a URL: " + text);
    return *parsed;
}

TEST(QueryEncoding, KeysAndValuesCannotAddSplitOrAlterParameters) {
    struct Case {
        base::Dictionary parameters;
        std::string query;
    };
    // Parameters keep the order in which they are listed, and true is written as 1. An empty list
    // gives no question mark at all. Slash and question mark stay as they are within a value,
    // while percent becomes %25. A letter outside ASCII is escaped byte by byte, so the two UTF-8
    // bytes C3 BC become %C3%BC.
    const Case cases[] = {
        {{}, ""},
        {{{"StudyInstanceUID", "1.2.840.113619.2.1"}}, "?StudyInstanceUID=1.2.840.113619.2.1"},
        {{{"q", "a&b=c+d"}}, "?q=a%26b%3Dc%2Bd"},
        {{{"name", "Doe^Jane Q"}, {"n", 3}, {"on", true}, {"x", 1.5}}, "?name=Doe%5EJane%20Q&n=3&on=1&x=1.5"},
        {{{"k&=+", "v"}}, "?k%26%3D%2B=v"},
        {{{"path", "/a/b?c"}, {"pct", "100%"}}, "?path=/a/b?c&pct=100%25"},
        {{{"uml", "M\xC3\xBCller"}}, "?uml=M%C3%BCller"},
    };
    for (const auto& c : cases) EXPECT_EQ(tovEncodeURLParameters(c.parameters), c.query);
    EXPECT_EQ(stringByApplyingQueryURLEncoding("a b&c=d+e"), "a%20b%26c%3Dd%2Be");
}

TEST(QueryEncoding, DecodingKeepsOnlyWellFormedPairs) {
    struct Case {
        std::optional<std::string> query;
        base::Dictionary parameters;
    };
    // A pair needs exactly one equals sign, so "bare" and "a=b=c" are dropped, while an empty key
    // or value is accepted. The last of a repeated key wins, and a plus stays a plus. %zz and %4
    // are broken escapes, and %E9 decodes to a byte that is not UTF-8 alone; each loses its own
    // pair, not its neighbours.
    const Case cases[] = {
        {"path=%2Fdata%2Fx&bare&a=b=c", {{"path", "/data/x"}}},
        {"a=1&b=2&a=3", {{"a", "3"}, {"b", "2"}}},
        {"plus=a+b&space=a%20b", {{"plus", "a+b"}, {"space", "a b"}}},
        {"=v&k=", {{"", "v"}, {"k", ""}}},
        {"bad=%zz&short=%4&ok=1&latin=%E9", {{"ok", "1"}}},
        {"", {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tovDecodeURLParameters(c.query), c.parameters) << c.query.value_or("(none)");
}

TEST(QueryEncoding, EncodedParametersDecodeToThemselves) {
    // The value "%41" shows that decoding happens once: it is written as %2541 and comes back as
    // "%41", not as "A".
    const base::Dictionary cases[] = {
        {{"a", "x&y=z"}, {"b", "1+1=2"}, {"c", "%41"}},
        {{"PatientName", "O'Brien^Ann Marie"}, {"StudyDate", "20240101-20241231"}},
        {{"k?", "v#"}, {"uml", "\xC3\xA4\xC3\xB6\xC3\xBC"}},
    };
    for (const auto& parameters : cases) {
        std::string query = tovEncodeURLParameters(parameters);
        // The decoder takes the query without its question mark, which substr removes below.
        ASSERT_EQ(query.front(), '?');
        EXPECT_EQ(tovDecodeURLParameters(query.substr(1)), parameters) << query;
        auto built = tovURLWithString("https://host/search", parameters);
        ASSERT_TRUE(built) << query;
        EXPECT_EQ(tovDecodeURLParameters(built->query()), parameters);
    }
}

// The application's parameters and the HTTP client's keep different sets, but wherever both keep a byte, or both
// escape it, they write it alike; a byte escaped by one rule only is one of the query's sub-delimiters.
TEST(QueryEncoding, AgreesWithTheHTTPClientWhereTheirRulesAgree) {
    std::string agreed, keptByTheApplicationOnly;
    // All 256 byte values are tried, zero included, since the string is built with an explicit
    // length.
    for (int b = 0; b < 256; ++b) {
        const std::string text(1, static_cast<char>(b));
        const std::string ours = stringByApplyingQueryURLEncoding(text);
        const std::string client = net::percentEscapedQueryComponent(text);
        if (ours == client) {
            agreed += text;
        } else {
            EXPECT_EQ(ours, text) << b;  // where they differ, only the application keeps the byte
            keptByTheApplicationOnly += text;
        }
    }
    // The loop runs upwards, so these characters stand in byte order. Slash and question mark are
    // absent because both encoders keep them.
    EXPECT_EQ(keptByTheApplicationOnly, "!$'()*,:;@");
    for (const char* delimiter : {"&", "=", "+", "#", "%", " "})
        EXPECT_NE(agreed.find(delimiter), std::string::npos) << delimiter;

    // Whole parameter lists of agreed characters, texts, integers and booleans, come out the same.
    const base::Dictionary parameters{{"Patient Name", "Doe^Jane&Q=1+2#3 100%"},
                                      {"path", "/a/b?c"},
                                      {"uml", "M\xC3\xBCller"},
                                      {"n", 3},
                                      {"on", true}};
    // The client's list has no leading question mark, so it is added before comparing.
    EXPECT_EQ(tovEncodeURLParameters(parameters), "?" + net::formEncodedParameters(parameters));
}

TEST(URLBuilding, WithParametersAndRelativeToABase) {
    EXPECT_EQ(tovURLWithString("https://h/a")->absoluteString(), "https://h/a");
    EXPECT_EQ(tovURLWithString("https://h/a", {{"k", "v w"}})->absoluteString(), "https://h/a?k=v%20w");
    // Text without a scheme and without a base gives no URL, whatever the parameters.
    EXPECT_FALSE(tovURLWithString("not a url", {{"k", "v"}}));
    auto base = url("https://server:8443/zentile/app/");
    // The base ends in a slash, so ".." leaves app and resolves from /zentile/. In the next case a
    // leading slash replaces the whole path but keeps host and port.
    EXPECT_EQ(tovURLWithString("../data/list", {{"n", 1}}, base)->absoluteString(),
              "https://server:8443/zentile/data/list?n=1");
    EXPECT_EQ(tovURLWithString("/root", {}, base)->absoluteString(), "https://server:8443/root");
}

TEST(URLFromUnencodedString, RepairsTheQueryOnlyWhenTheTextDoesNotParse) {
    struct Case {
        std::string text;
        std::optional<std::string> url;  // nullopt: the empty URL
    };
    // Text that parses is returned unchanged. In the second case the space stops it from parsing,
    // so the query is encoded again; in the third, "first?" is also dropped and only the pair
    // remains. A space in the path or host is not repaired, which gives the empty URL.
    const Case cases[] = {
        {"orvix://server/app?PatientName=Doe", "orvix://server/app?PatientName=Doe"},
        {"orvix://server/app?PatientName=Doe Jane&x=1", "orvix://server/app?PatientName=Doe%20Jane&x=1"},
        {"orvix://server/app?first?PatientName=A B", "orvix://server/app?PatientName=A%20B"},
        {"orvix://server/a b", std::nullopt},
        {"no scheme at all", std::nullopt},
        {"bad host name?x=1", std::nullopt},
    };
    for (const auto& c : cases) {
        auto result = URLFromUnencodedString(c.text);
        if (c.url) {
            ASSERT_TRUE(result) << c.text;
            EXPECT_EQ(result->absoluteString(), *c.url);
        } else {
            EXPECT_FALSE(result) << c.text;
        }
    }
}

TEST(URLAuthority, HostWithThePortOnlyWhenWritten) {
    // The host comes back in lower case, and an IPv6 address keeps its brackets.
    EXPECT_EQ(tovAuthority(url("https://Server.Example:8443/a?b")), "server.example:8443");
    EXPECT_EQ(tovAuthority(url("https://server.example/a")), "server.example");
    EXPECT_EQ(tovAuthority(url("http://[::1]:8080/")), "[::1]:8080");
    // Scheme, host and port remain, the path becomes a single slash and the query goes.
    EXPECT_EQ(tovURLByDeletingPath(url("https://server:8443/zentile/app?x=1"))->absoluteString(), "https://server:8443/");
    EXPECT_EQ(tovURLByDeletingPath(url("orvix://server/zentile"))->absoluteString(), "orvix://server/");
}

// The store is shared by the whole test program, so cookies are removed on both sides of a test,
// neither inheriting any nor leaving some behind.
class SharedCookiesTest : public ::testing::Test {
protected:
    void SetUp() override { net::CookieStore::shared()->removeAllCookies(); }
    void TearDown() override { net::CookieStore::shared()->removeAllCookies(); }

    // A host-only cookie goes to exactly its domain; with false it also goes to hosts below that
    // domain.
    static void store(const std::string& name, const std::string& value, const std::string& domain,
                      const std::string& path, bool hostOnly = true) {
        net::Cookie cookie;
        cookie.name = name;
        cookie.value = value;
        cookie.domain = domain;
        cookie.path = path;
        cookie.hostOnly = hostOnly;
        cookie.creationDate = base::wallNow();
        net::CookieStore::shared()->setCookie(cookie);
    }
};

TEST_F(SharedCookiesTest, ClearingRemovesExactlyTheCookiesSentToTheURL) {
    store("JSESSIONID", "s1", "server.example", "/");
    store("pref", "p", "server.example", "/zentile");
    store("JSESSIONID", "other-path", "server.example", "/elsewhere");
    store("JSESSIONID", "other-host", "other.example", "/");

    // The first two cookies match the host and lie on the way to /zentile/app, so they go. The
    // others fail on path or host.
    tovClearCookies(url("https://server.example/zentile/app"));

    std::vector<std::string> left;
    // Values are collected, as three of the cookies share a name, and then sorted so that the
    // store's order does not matter.
    for (const auto& cookie : net::CookieStore::shared()->cookies()) left.push_back(cookie.value);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other-host", "other-path"}));
}

TEST_F(SharedCookiesTest, SessionIdentifierRule) {
    // This host lies below server.example, so cookies of that domain reach it as well as its own.
    const auto target = url("https://app.server.example/zentile/app");
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::optional<std::string> id;
    };
    // Only cookies at the root path count, so one at /zentile gives no identifier although it
    // would be sent to the target.
    const Case cases[] = {
        {"none", [] {}, std::nullopt},
        {"only at another path", [] { store("JSESSIONID", "deep", "app.server.example", "/zentile"); }, std::nullopt},
        {"one at the root", [] { store("JSESSIONID", "root", "app.server.example", "/"); }, "root"},
        {"exactly two: the domain cookie wins",
         [] {
             store("JSESSIONID", "host", "app.server.example", "/");
             store("JSESSIONID", "domain", "server.example", "/", false);
         },
         "domain"},
        {"three: the first at the root",
         [] {
             // The count includes cookies of other names: "other" makes three, so the domain
             // cookie no longer wins and the first session cookie is taken.
             store("JSESSIONID", "host", "app.server.example", "/");
             store("JSESSIONID", "domain", "server.example", "/", false);
             store("other", "x", "app.server.example", "/");
         },
         "host"},
        {"two without a domain cookie",
         [] {
             store("JSESSIONID", "host", "app.server.example", "/");
             store("other", "x", "app.server.example", "/");
         },
         "host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so each case must empty the store itself.
        net::CookieStore::shared()->removeAllCookies();
        c.prepare();
        EXPECT_EQ(tovJSessionID(target), c.id);
    }
}

}  // namespace
