// Address derivations of the session protocol, as tables.
#include <gtest/gtest.h>

#include "Zentile/Session/ZTSessionAddress.h"

using namespace zentile;

namespace {

using Kind = ZTSessionAddress::Kind;

// An address with more after the connection segment also passes isSessionLocation, as the row of
// slashes in the long table shows, so CompleteSession has to win over SessionLocation. Application
// is what remains when no other form fits. The share ids have 36 characters, and "short" falls
// back to Application.
TEST(ZTSessionAddress, ClassifiesAddressesInOrder) {
    struct Case {
        const char* address;
        Kind kind;
    };
    const Case cases[] = {
        {"http://h:8080/zentile/app?name=imageviewer", Kind::Application},
        {"http://h/zentile/app/imageviewer/a/7", Kind::SessionLocation},
        {"http://h/ZENTILE/APP/IMAGEVIEWER/A/7", Kind::SessionLocation},
        {"http://h/zentile/app/imageviewer/a/7/x", Kind::CompleteSession},
        {"http://h/zentile/share/0123456789abcdef0123456789abcdef0123", Kind::Share},
        {"http://h/zentile/share/0123456789ABCDEF0123456789ABCDEF0123?x=1", Kind::Share},
        {"http://h/zentile/share/short", Kind::Application},
        {"http://h/other", Kind::Application},
    };
    for (const auto& c : cases) EXPECT_EQ(ZTSessionAddress::classify(c.address), c.kind) << c.address;
}

// The check ignores case and needs neither scheme nor host, so a bare path from a Location header
// passes too. An application address with just a query after "app" does not.
TEST(ZTSessionAddress, SessionLocationNeedsZentileApp) {
    EXPECT_TRUE(ZTSessionAddress::isSessionLocation("http://h/zentile/app/imageviewer/a/7"));
    EXPECT_TRUE(ZTSessionAddress::isSessionLocation("/Zentile/App/x/y/z"));
    EXPECT_FALSE(ZTSessionAddress::isSessionLocation("http://h/zentile/app?name=imageviewer"));
    EXPECT_FALSE(ZTSessionAddress::isSessionLocation("http://h/lb/next"));
}

// Both channel addresses are the session address with one more segment, "in" for commands and
// "out" for responses, put right after the application's "app". In /app/zentile/app/v/a/7 that is
// the "app" behind "zentile", not the earlier one.
TEST(ZTSessionAddress, ChannelAddressesRewriteOnlyTheApplicationSegment) {
    struct Case {
        const char* session;
        const char* command;
        const char* response;
    };
    const Case cases[] = {
        {"http://h/zentile/app/imageviewer/a/7", "http://h/zentile/app/in/imageviewer/a/7",
         "http://h/zentile/app/out/imageviewer/a/7"},
        // A host path with "/app" in it and a query naming "/app" stay as they are.
        {"https://h:8443/apps/zentile/app/imageviewer/a/7?next=/app/x", "https://h:8443/apps/zentile/app/in/imageviewer/a/7?next=/app/x",
         "https://h:8443/apps/zentile/app/out/imageviewer/a/7?next=/app/x"},
        {"http://h/app/zentile/app/v/a/7", "http://h/app/zentile/app/in/v/a/7", "http://h/app/zentile/app/out/v/a/7"},
        // Without a "zentile" segment the first segment that is exactly "app" is the application's.
        {"http://h/application/app/v/a/7", "http://h/application/app/in/v/a/7", "http://h/application/app/out/v/a/7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZTSessionAddress::commandChannelAddress(c.session), c.command) << c.session;
        EXPECT_EQ(ZTSessionAddress::responseChannelAddress(c.session), c.response) << c.session;
    }
}

// The query has to go before the storage path is appended; otherwise "/storage/0000-id" would end
// up inside "?x=1". The result runs through the "in" segment, like the command channel.
TEST(ZTSessionAddress, ResourceAddressDropsTheQuery) {
    EXPECT_EQ(ZTSessionAddress::resourceAddress("http://h/zentile/app/imageviewer/a/7?x=1", "0000-id"),
              "http://h/zentile/app/in/imageviewer/a/7/storage/0000-id");
    EXPECT_EQ(ZTSessionAddress::resourceAddress("http://h/apps/zentile/app/v/a/7", "g"),
              "http://h/apps/zentile/app/in/v/a/7/storage/g");
}

TEST(ZTSessionAddress, ConnectionNumber) {
    struct Case {
        const char* address;
        int number;
    };
    // The number is the last segment of a session location, read without its query. Text that is
    // no number gives 0, and 99999999999 is held at the largest int, 2147483647. An address with
    // nothing in that place gives -1, but -12 passes through, so a negative result alone doesn't
    // mean that the number is missing.
    const Case cases[] = {
        {"http://h/zentile/app/imageviewer/1234/5678", 5678},
        {"http://h/zentile/app/imageviewer/a/7?x=1", 7},
        {"http://h/zentile/app/imageviewer/a/abc", 0},
        {"http://h/zentile/app/imageviewer/a/-12", -12},
        {"http://h/zentile/app/imageviewer/a/99999999999", 2147483647},
        {"http://h/zentile/app/imageviewer/a/7/", -1},
        {"http://h/zentile/app?name=imageviewer", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ZTSessionAddress::extractConnectionId(c.address), c.number) << c.address;
}

TEST(ZTSessionAddress, LongAddressesAndLineBreaks) {
    // Addresses and locations come from outside: a hundred thousand characters are read in one pass, and a
    // pattern's "." never crosses a line break.
    const std::size_t n = 100000;
    std::string manySlashes = "http://h/";
    // Each round adds two characters, so n / 2 rounds make a path of n characters with a possible
    // segment start at every second one.
    for (std::size_t i = 0; i < n / 2; ++i) manySlashes += "a/";
    struct Case {
        // The rows are joined at run time, so the case must own its text; a pointer into a
        // temporary string would dangle.
        std::string address;
        Kind kind;
        bool sessionLocation;
        bool share;
        int connection;
    };
    // Thirty-five zeros before a slash are one too few for a share, while n zeros are accepted. A
    // break inside the "v" segment spoils the whole match. In the last row the second line is a
    // session location by itself, and the 9 comes from it.
    const Case cases[] = {
        {"http://h/zentile/app/imageviewer/a/" + std::string(n, 'x'), Kind::SessionLocation, true, false, 0},
        {"http://h/zentile/app/v/k/" + std::string(n, '7'), Kind::SessionLocation, true, false, 2147483647},
        {"http://h/zentile/app/v/k/" + std::string(n, '/'), Kind::CompleteSession, true, false, -1},
        {manySlashes, Kind::Application, false, false, -1},
        {"app/" + std::string(n, 'a'), Kind::Application, false, false, -1},
        {"http://h/zentile/share/" + std::string(n, '0'), Kind::Share, false, true, -1},
        {"http://h/zentile/share/" + std::string(35, '0') + "/" + std::string(n, '0'), Kind::Application, false, false, -1},
        {"http://h/zentile/app/v\n/k/7", Kind::Application, false, false, -1},
        {"http://h/zentile/app/v/k\r\nhttp://h/zentile/app/w/k/9", Kind::SessionLocation, true, false, 9},
    };
    for (const auto& c : cases) {
        // Failure messages show the first 48 characters instead of a hundred thousand.
        const std::string shown = c.address.substr(0, 48);
        EXPECT_EQ(ZTSessionAddress::classify(c.address), c.kind) << shown;
        EXPECT_EQ(ZTSessionAddress::isSessionLocation(c.address), c.sessionLocation) << shown;
        EXPECT_EQ(ZTSessionAddress::isShareAddress(c.address), c.share) << shown;
        EXPECT_EQ(ZTSessionAddress::extractConnectionId(c.address), c.connection) << shown;
        EXPECT_LE(ZTSessionAddress::forLog(c.address).size(), c.address.size()) << shown;
    }
}

TEST(ZTSessionAddress, QueryParameters) {
    EXPECT_TRUE(ZTSessionAddress::queryParameters("https://h/zentile/app").empty());
    // Of the repeated "a" the last value wins, and %41%2f decodes to "A/". The malformed %zz stays
    // as written, and "d=1=2" keeps the text up to the second equals sign. "lone" has no equals
    // sign and "=v" has no name, so neither makes an entry and four remain.
    auto p = ZTSessionAddress::queryParameters("http://h/x?a=1&a=2&b=%41%2f&lone&=v&c=%zz&d=1=2");
    EXPECT_EQ(p["a"].textValue(), "2");
    EXPECT_EQ(p["b"].textValue(), "A/");
    EXPECT_EQ(p["c"].textValue(), "%zz");
    EXPECT_EQ(p["d"].textValue(), "1");
    EXPECT_FALSE(p.contains("lone"));
    EXPECT_EQ(p.size(), 4u);
    // The cut is at the first question mark, so a second one goes with the rest of the query.
    EXPECT_EQ(ZTSessionAddress::withoutQuery("https://h/a?b?c"), "https://h/a");
    EXPECT_EQ(ZTSessionAddress::withoutQuery("https://h/a"), "https://h/a");
    EXPECT_TRUE(ZTSessionAddress::hasSecurePrefix("HTTPS://h/a"));
    EXPECT_FALSE(ZTSessionAddress::hasSecurePrefix("http://h/a"));
}

TEST(ZTSessionAddress, ShareResolution) {
    const std::string id = "0123456789abcdef0123456789abcdef0123";
    struct Case {
        std::string share;
        std::optional<std::string> resolution;
    };
    // "resolveUrl" goes in front of the id, and the port is always written out: 443 for https and
    // 80 for http when the share names none. Scheme and host come back in lower case. Without a
    // slash or a readable URL there is no address, which is nullopt and not an empty string.
    const Case cases[] = {
        {"https://h:8443/a/zentile/share/" + id, "https://h:8443/a/zentile/share/resolveUrl/" + id},
        {"https://h/a/b/zentile/share/" + id, "https://h:443/a/b/zentile/share/resolveUrl/" + id},
        {"HTTP://H/zentile/share/" + id, "http://h:80/zentile/share/resolveUrl/" + id},
        {"no-slash-at-all", std::nullopt},
        {"not a url/" + id, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ZTSessionAddress::shareResolutionAddress(c.share), c.resolution) << c.share;
}

TEST(ZTSessionAddress, Origins) {
    using O = ZTSessionAddress::Origin;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(ZTSessionAddress::origin("https://Host/x"), (O{"https", "host", 443, true}));
    EXPECT_EQ(ZTSessionAddress::origin("http://host:8080/x?y"), (O{"http", "host", 8080, true}));
    // A missing port is filled in from the scheme and the host is compared in lower case, so both
    // spellings are one origin.
    EXPECT_EQ(ZTSessionAddress::origin("http://host:80/x"), ZTSessionAddress::origin("http://HOST/y"));
    EXPECT_FALSE(ZTSessionAddress::origin("nothing").valid);
}

TEST(ZTSessionAddress, LogFormHidesTokensAndQueries) {
    EXPECT_EQ(ZTSessionAddress::forLog("http://u:secret@h/zentile/app?name=imageviewer&JSESSIONID=abc"),
              "http://h/zentile/app");
    // The token and the connection number behind it disappear into a single "***", while the
    // application name stays readable.
    EXPECT_EQ(ZTSessionAddress::forLog("http://h/zentile/app/in/imageviewer/token/7"),
              "http://h/zentile/app/in/imageviewer/***");
    EXPECT_EQ(ZTSessionAddress::forLog("http://h/zentile/share/0123456789abcdef0123456789abcdef0123"),
              "http://h/zentile/share/***");
}

}  // namespace

#include "Zentile/Session/ZTCredentialScope.h"

namespace {

TEST(ZTCredentialScope, CredentialsStayWithTheGivenOrigin) {
    struct Case {
        const char* given;
        // Null means that no location was noted, so the scope is just the given origin.
        const char* firstLocation;
        const char* request;
        bool allowed;
    };
    // Scheme, host and port must all match, while the path and the case of the host don't count. A
    // refused step down to http leaves the given https origin allowed, as the last row shows.
    const Case cases[] = {
        {"http://h:8080/zentile/app?name=v", nullptr, "http://h:8080/zentile/app/in/v/a/7", true},
        {"http://h:8080/zentile/app?name=v", nullptr, "http://H:8080/other", true},
        {"http://h:8080/zentile/app?name=v", nullptr, "http://h:8081/zentile/app", false},
        {"http://h:8080/zentile/app?name=v", nullptr, "https://h:8080/zentile/app", false},
        {"http://h:8080/zentile/app?name=v", nullptr, "http://evil:8080/zentile/app", false},
        // The first location on the same host widens the scope to its port...
        {"http://h:8080/zentile/app?name=v", "http://h:9090/lb", "http://h:9090/zentile/app/v/a/7", true},
        {"http://h/x", "https://h/y", "https://h:443/z", true},
        // ...but not to another host, and never from https to http.
        {"http://h:8080/zentile/app?name=v", "http://other:8080/lb", "http://other:8080/lb", false},
        {"https://h/x", "http://h/y", "http://h/y", false},
        {"https://h/x", "http://h/y", "https://h/y", true},
    };
    for (const auto& c : cases) {
        ZTCredentialScope scope;
        scope.reset(c.given);
        if (c.firstLocation) scope.noteLocation(c.firstLocation);
        EXPECT_EQ(scope.allows(c.request), c.allowed) << c.given << " -> " << (c.firstLocation ? c.firstLocation : "")
                                                      << " -> " << c.request;
    }
}

TEST(ZTCredentialScope, OnlyTheFirstLocationCounts) {
    ZTCredentialScope scope;
    scope.reset("http://h:1/app");
    // A location on another host widens nothing but still uses up the one chance, so the later
    // move to port 2 on the right host comes too late.
    scope.noteLocation("http://other:1/lb");
    scope.noteLocation("http://h:2/app");
    EXPECT_FALSE(scope.allows("http://h:2/app"));
    EXPECT_TRUE(scope.allows("http://h:1/app"));
    // Clearing forgets the given origin as well, so the address allowed just before is now
    // refused.
    scope.clear();
    EXPECT_FALSE(scope.allows("http://h:1/app"));
}

}  // namespace
