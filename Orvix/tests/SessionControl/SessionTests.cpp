// A session made from a launch URL or a picked server's URL: what it reads from the URL, and what making it does to
// the operation service.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/SessionControl/Session.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HTTPClient.h"
#include "support/ReferenceServer.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

// One row of the table: a URL and what a session made from it must report. An empty `parameters`
// dictionary and a missing one mean different things. A URL without a query gives std::nullopt,
// while `?username=u` gives an empty dictionary, because the query was there but its one entry was
// taken out. Rows that leave off the last two fields expect no credentials and no return address.
struct LaunchCase {
    std::string url;
    bool secure;
    std::string address;
    URLLaunchMode mode;
    std::optional<base::Dictionary> parameters;
    std::optional<std::pair<std::string, std::string>> credentials = std::nullopt;
    std::optional<std::string> returnURL = std::nullopt;
};

TEST(Session, ReadsTheLaunchURL) {
    orvixtest::ScopedAppBundle bundle;
    using M = URLLaunchMode;
    // The rows fix how a mode is chosen from the path. With `/studylist/imageviewer` the mode is
    // studyList, and in `/x/serieslist` the name is found behind an unknown part. Names are
    // matched by case, so `/StudyList` gives none. A `collaborationtoken` in the query wins over a
    // path that names another mode.
    const LaunchCase cases[] = {
        {"orvixs://pacs.example.com:8443/studylist?PatientID=123", true, "pacs.example.com:8443", M::studyList,
         base::Dictionary{{"PatientID", "123"}}},
        {"orvix://pacs.example.com:8443/studylist?PatientID=123", false, "pacs.example.com:8443", M::studyList,
         base::Dictionary{{"PatientID", "123"}}},
        {"http://pacs.example.com/studylist", false, "pacs.example.com", M::studyList, std::nullopt},
        {"https://pacs.example.com", true, "pacs.example.com", M::none, std::nullopt},
        // The platform's URL keeps schemes in lower case.
        {"ORVIXS://Pacs.Example.com/imageviewer", true, "pacs.example.com", M::imageViewer, std::nullopt},
        {"orvix://h/studylist/imageviewer", false, "h", M::studyList, std::nullopt},
        {"orvix://h/x/serieslist", false, "h", M::seriesList, std::nullopt},
        {"orvix://h/imageviewer?StudyInstanceUID=1.2", false, "h", M::imageViewer,
         base::Dictionary{{"StudyInstanceUID", "1.2"}}},
        {"orvix://h/addserver", false, "h", M::addServer, std::nullopt},
        {"orvix://h/removeserver", false, "h", M::removeServer, std::nullopt},
        {"orvix://h/StudyList", false, "h", M::none, std::nullopt},
        // The path is read decoded.
        {"orvix://h/study%6Cist", false, "h", M::studyList, std::nullopt},
        // Share paths: the token (to the end of the path) only with a query.
        {"orvix://h:81/zentile/share/abc/def?title=T", false, "h:81", M::collaboration,
         base::Dictionary{{"title", "T"}, {"collaborationtoken", "abc/def"}}},
        {"orvix://h/zentile/share/abc", false, "h", M::none, std::nullopt},
        {"orvix://h/zentile/share/?title=T", false, "h", M::none, base::Dictionary{{"title", "T"}}},
        {"orvix://h/studylist?collaborationtoken=t", false, "h", M::collaboration,
         base::Dictionary{{"collaborationtoken", "t"}}},
        // Credentials leave the parameters, whether or not they make a credential.
        {"orvix://h/studylist?username=u", false, "h", M::studyList, base::Dictionary{}},
        {"orvix://h/studylist?password=p&x=1", false, "h", M::studyList, base::Dictionary{{"x", "1"}}},
        {"orvix://h/studylist?returnUrl=https%3A%2F%2Fback.example.com%2Fdone&username=u%40x&password=p%26q", false,
         "h", M::studyList, base::Dictionary{{"returnUrl", "https://back.example.com/done"}},
         std::pair<std::string, std::string>{"u@x", "p&q"}, "https://back.example.com/done"},
        {"orvix://h/?returnUrl=not%20an%20address", false, "h", M::none,
         base::Dictionary{{"returnUrl", "not an address"}}},
    };
    // Each row gets its own session, so nothing carries over between URLs. The parse result is
    // dereferenced unchecked, so a URL added to the table must be one that parses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto session = Session::createWithURL(*net::URL::parse(c.url));
        EXPECT_EQ(session->server()->secureConnection(), c.secure);
        EXPECT_EQ(session->server()->address(), c.address);
        // The name is the address without its port. For `h:81` the colon is at index 1, which
        // gives `h`; without a colon, find returns npos and substr keeps the whole address.
        EXPECT_EQ(session->server()->name(), c.address.substr(0, c.address.find(':')));
        EXPECT_EQ(session->urlLaunchMode(), c.mode);
        EXPECT_EQ(session->URLParameters(), c.parameters);
        EXPECT_EQ(session->launchedFromCollaborationURL(), c.mode == M::collaboration);
        if (c.credentials) {
            // The ASSERT guards the dereferences below. When it fails it leaves the whole test, so
            // the rows after it are not run.
            ASSERT_TRUE(session->credentials());
            EXPECT_EQ(session->credentials()->user(), c.credentials->first);
            EXPECT_EQ(session->credentials()->password(), c.credentials->second);
            EXPECT_EQ(session->credentials()->persistence(), net::URLCredentialPersistence::ForSession);
        } else {
            EXPECT_FALSE(session->credentials());
        }
        // Both sides become optional strings, so a missing return address can be compared with a
        // missing expectation. In the last row `not an address` stays among the parameters, yet
        // the session offers no return URL.
        EXPECT_EQ(session->returnURL() ? std::optional(session->returnURL()->absoluteString()) : std::nullopt,
                  c.returnURL);
        EXPECT_EQ(session->launchURL(), net::URL::parse(c.url));
        // From here on the values are the same for every row, whatever the path or query holds.
        // Even the row with a full user name and password starts unauthenticated and with no
        // challenges counted.
        EXPECT_EQ(session->sessionState(), SessionState::active);
        EXPECT_TRUE(session->launchedFromURL());
        EXPECT_TRUE(session->logoutWhenSessionEnds());
        EXPECT_TRUE(session->restrictedMode());
        EXPECT_FALSE(session->authenticated());
        EXPECT_FALSE(session->allowSearch());
        EXPECT_EQ(session->authenticationChallenges(), 0u);
    }
}

TEST(Session, AnAddressWithoutAHostMakesNoURLAndPlainInitialisationIsRefused) {
    // The platform's URL refuses addresses without a host, so no session is ever made from one.
    EXPECT_FALSE(net::URL::parse("orvix://"));
    // A query with credentials does not make up for the missing host.
    EXPECT_FALSE(net::URL::parse("orvix://?username=u&password=p"));
    EXPECT_THROW(Session::create(), base::Exception);
}

TEST(Session, ItsDescriptionShowsNeitherTheQueryNorTheShareToken) {
    orvixtest::ScopedAppBundle bundle;
    // This URL has a token in its path and credentials and a patient in its query, so one
    // description is tested against each kind of text it must hide.
    auto session = Session::createWithURL(
        *net::URL::parse("orvix://h/zentile/share/SECRET?username=u&password=PASSWORD&PatientID=P1"));
    const std::string text = session->description();
    // The key `username` is searched for as well as the values, so a description that masked the
    // values but still listed the query's keys would fail.
    for (const char* hidden : {"SECRET", "PASSWORD", "P1", "username"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << text;
    // The start of the address must still be readable. Without this check an empty description
    // would pass.
    EXPECT_NE(text.find("orvix://h/zentile/share/"), std::string::npos) << text;
}

TEST(Session, MakingOnePointsTheOperationServiceAtItsServerAndDropsQueuedCompletions) {
    orvixtest::ScopedAppBundle bundle;
    zentile::test::ReferenceServer server;
    // Starts without a shared instance, so the base URL read at the end cannot come from an
    // earlier test.
    OrvixOperationService::destroyInstance();
    auto shared = net::HTTPClient::shared();
    // The callback holds a reference to this local, so it must not run after the test has
    // returned. Dropping the completion keeps to that as well.
    bool ran = false;
    shared->GET(net::URL::parse(server.baseURL() + "/zentile/server/about"), {}, {},
                [&](const net::HTTPResult&) { ran = true; });
    // The answer waits for the main loop, which this test does not pump until the session is made.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleeping instead of running the main loop leaves the finished answer in the queue. The
    // deadline ends the wait if no answer comes, and the ASSERT below then reports it.
    while (shared->queuedCompletionCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(shared->queuedCompletionCount(), 1u);

    // The session's host differs from the reference server's, so the base URL checked below can be
    // told apart from the address just requested.
    auto session = Session::createWithURL(*net::URL::parse("orvixs://pacs.example.com:8443/studylist"));
    EXPECT_EQ(shared->queuedCompletionCount(), 0u);
    bool pumped = false;
    // An empty queue alone does not show that the callback was discarded, since it might have been
    // handed to the loop. Running the loop until this marker has run gives such a callback its
    // chance before `ran` is checked.
    base::RunLoop::main().post([&] { pumped = true; });
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return pumped; }, 20));
    EXPECT_FALSE(ran);
    ASSERT_TRUE(OrvixOperationService::getSharedInstance()->baseURL());
    // The base URL is built from the server and not copied from the launch URL: `orvixs` becomes
    // `https`, port 8443 stays and the path `/studylist` is gone.
    EXPECT_EQ(OrvixOperationService::getSharedInstance()->baseURL()->absoluteString(), "https://pacs.example.com:8443/");
    // The service is shared by the process, so it is removed again to keep this server's address
    // out of later tests.
    OrvixOperationService::destroyInstance();
}

}  // namespace
