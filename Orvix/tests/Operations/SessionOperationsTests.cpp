// The session's operations against the reference server over loopback, through the shared operation service.
#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Operations/LoadDemoServerListOperation.h"
#include "Orvix/Operations/LoadServerAuthCheckOperation.h"
#include "Orvix/Operations/LoadServerInfoOperation.h"
#include "Orvix/Operations/LogoutOperation.h"
#include "Orvix/Operations/OrvixAuthenticationOperation.h"
#include "Orvix/Operations/OrvixOAuthOperation.h"
#include "OperationTestSupport.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Zentile/Session/ZTWebClient.h"
#include "platform/net/URLCredential.h"
#include "support/TemporaryDirectory.h"
#include "platform/base/RunLoop.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

// Runs operations through the shared service against a live server and checks what the requester
// is told. A test starts an operation by its type number, waits for the result and reads the
// dictionary, while control changes how the server answers in between. The base URL, the cookie
// store and the HTTP client are shared, so steps within a test build on each other: a check is
// authenticated only after a login has left its cookie. Derived fixtures start the server with
// other arguments, for a special password or for OAuth.
std::shared_ptr<net::URLCredential> credential(const std::string& user, const std::string& password) {
    return net::URLCredential::credentialWithUser(user, password, net::URLCredentialPersistence::ForSession);
}

// The helpers turn an operation that reports later into a plain call: start it, wait for one
// result, return it. A failed EXPECT does not leave the helper, so each guards against an empty
// result list itself before it reads the last entry.
class SessionOperations : public OperationTest {
protected:
    // The authenticate operation; answers the "SessionAuthenticationResult".
    std::int64_t login(const std::string& password) {
        auto requester = perform({{OperationTypeKey, 13}, {"Credentials", credential(server->user(), password)}});
        EXPECT_TRUE(requester->waitForResults(1));
        // The value -1 marks a missing result, so it cannot be mistaken for 0, which is an
        // accepted login.
        return requester->results.empty() ? -1 : requester->last()[SessionAuthenticationResultKey].integerValue(-1);
    }
    // The authentication check operation; answers the result.
    base::Dictionary authCheck() {
        auto requester = perform({{OperationTypeKey, 14}});
        EXPECT_TRUE(requester->waitForResults(1));
        return requester->results.empty() ? base::Dictionary{} : requester->last();
    }
    // The server information operation; answers the inner result dictionary.
    base::Dictionary serverInfo() {
        auto requester = perform({{OperationTypeKey, 15}});
        EXPECT_TRUE(requester->waitForResults(1));
        // Requesters are to be called on the main thread, whichever thread received the answer.
        EXPECT_TRUE(requester->allOnMainThread);
        if (requester->results.empty()) return {};
        return *requester->last()[ServerInfoResultKey].dictionary();
    }
    // False covers both a reported failure and no report at all; the expectation on the wait tells
    // the two apart.
    bool oAuth(const net::URL& address) {
        auto requester = perform({{OperationTypeKey, 22}, {"URL", address.value()}});
        EXPECT_TRUE(requester->waitForResults(1));
        return !requester->results.empty() && requester->last()[OAuthSuccessfulKey].boolValue();
    }
    // A base URL on the server's host where nothing listens.
    static net::URL unreachable() {
        // A port the system just handed out and took back: nothing listens there.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing leaves sin_port at 0, which asks bind for any free port. getsockname then writes
        // the chosen port back into this same struct, so it can still be read after the socket is
        // closed.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        // The port is in network byte order and needs ntohs. Callers append relative paths such as
        // "demo/servers.xml" to this address, so the closing slash has to stay.
        return *net::URL::parse("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    }
};

// The plug-in names are deliberately not in alphabetical order, so the comparison also proves that
// the order of the document is kept.
TEST_F(SessionOperations, ServerInformationIsReadFromTheAboutDocument) {
    ASSERT_NO_FATAL_FAILURE(control("plugins=imageviewer,cilicalapps,dicom&protocol=4.1.0&release=7.1&revision=12345"));
    auto result = serverInfo();
    EXPECT_EQ(result[OperationStatusKey].integerValue(-1), 0);
    auto info = result[ServerInfoInfoKey].objectAs<ServerInfo>();
    // An assertion, since the lines below dereference the info.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pluginNames(), (std::vector<std::string>{"imageviewer", "cilicalapps", "dicom"}));
    ASSERT_TRUE(info->protocolVersion());
    EXPECT_EQ(info->protocolVersion()->toString(), "4.1.0");
    EXPECT_EQ(info->releaseString(), "7.1");
    EXPECT_EQ(info->revision(), "12345");
}

// Each setup must give status 1 and still deliver an info object, only an empty one. Receivers can
// thus read the info without first looking at the status.
TEST_F(SessionOperations, ServerInformationFailsOnErrorsWrongTypesAndBrokenBodies) {
    const std::vector<std::string> setups = {"fail.about=404", "fail.about=500", "aboutType=text/html",
                                             "about=body&aboutType=application/json"};
    for (const auto& setup : setups) {
        // Settings persist on the server, so they are put back before each setup. Otherwise the
        // 500 of the second setup would still be in force for the third, which is meant to fail by
        // its content type alone.
        ASSERT_NO_FATAL_FAILURE(control("fail.about=0&about=default&aboutType=application/json"));
        // The broken body goes along with each setup, but only the last one selects it with
        // "about=body".
        ASSERT_NO_FATAL_FAILURE(control(setup, "{not json"));
        auto result = serverInfo();
        EXPECT_EQ(result[OperationStatusKey].integerValue(-1), 1) << setup;
        auto info = result[ServerInfoInfoKey].objectAs<ServerInfo>();
        ASSERT_TRUE(info) << setup;
        EXPECT_TRUE(info->pluginNames().empty()) << setup;
        EXPECT_FALSE(info->protocolVersion()) << setup;
    }
}

// Starting a second request replaces the kept operation but does not silence the first: both
// requesters hear their answer, each with the generation that performOperationWithParams returned
// for it.
TEST_F(SessionOperations, AReplacedRequestStillReportsWithItsGeneration) {
    auto service = OrvixOperationService::getSharedInstance();
    auto older = RecordingRequester::create(), newer = RecordingRequester::create();
    const auto olderGeneration = service->performOperationWithParams({{OperationTypeKey, 15}}, older);
    // Taken before the second request, which puts another operation in this place.
    auto kept = service->keptOperation<LoadServerInfoOperation>(OrvixOperation::ServerInfo);
    const auto newerGeneration = service->performOperationWithParams({{OperationTypeKey, 15}}, newer);
    EXPECT_NE(service->keptOperation<LoadServerInfoOperation>(OrvixOperation::ServerInfo), kept);
    // The waiting starts only after both requests were made, so the first is still open when it is
    // replaced.
    ASSERT_TRUE(older->waitForResults(1));
    ASSERT_TRUE(newer->waitForResults(1));
    EXPECT_EQ(older->last()[OperationGenerationKey].integerValue(), static_cast<std::int64_t>(olderGeneration));
    EXPECT_EQ(newer->last()[OperationGenerationKey].integerValue(), static_cast<std::int64_t>(newerGeneration));
    // Generations grow, so a receiver can tell the answer to an older request from the one it
    // waits for.
    EXPECT_LT(olderGeneration, newerGeneration);
}

TEST_F(SessionOperations, ARequestUnderWayReportsAfterTheServiceWentAway) {
    auto requester = perform({{OperationTypeKey, 15}});
    // Destroyed while the request is still open: the operation must live on and report without the
    // service that started it.
    OrvixOperationService::destroyInstance();
    ASSERT_TRUE(requester->waitForResults(1));
    // The result is read directly here, because serverInfo() would start a second operation.
    EXPECT_EQ((*requester->last()[ServerInfoResultKey].dictionary())[OperationStatusKey].integerValue(-1), 0);
}

TEST_F(SessionOperations, FormLoginAcceptsRejectsAndTellsServerAndConnectionFailuresApart) {
    EXPECT_EQ(login("wrong"), static_cast<std::int64_t>(SessionAuthenticationResult::credentialsRejected));
    // A rejected login leaves no session cookie behind, so the count of 1 further down comes from
    // the accepted one.
    EXPECT_EQ(sessionCookies(), 0u);
    EXPECT_EQ(login(server->password()), static_cast<std::int64_t>(SessionAuthenticationResult::credentialsAccepted));
    EXPECT_EQ(sessionCookies(), 1u);

    ASSERT_NO_FATAL_FAILURE(control("fail.login=503"));
    EXPECT_EQ(login(server->password()), static_cast<std::int64_t>(SessionAuthenticationResult::serverError));

    // The base URL belongs to the service as a whole, so later operations in this test go to the
    // closed port too.
    OrvixOperationService::setBaseURLWithBaseURL(unreachable());
    EXPECT_EQ(login(server->password()), static_cast<std::int64_t>(SessionAuthenticationResult::connectionFailed));
}

TEST_F(SessionOperations, TheAuthenticationCheckAnswersTheSignedInSession) {
    EXPECT_EQ(authCheck()[AuthCheckStatusKey].textValue(), "failed");  // redirected to the login page
    ASSERT_EQ(login(server->password()), 0);
    EXPECT_EQ(authCheck()[AuthCheckStatusKey].textValue(), "authenticated");

    // The cookie of the login is still in the store and the host is the same, yet without an
    // answer the check does not claim a session.
    OrvixOperationService::setBaseURLWithBaseURL(unreachable());
    EXPECT_EQ(authCheck()[AuthCheckStatusKey].textValue(), "failed");
}

// Clearing goes by host: the cookie limited to "/zentile/app" has to go as well, and the one for
// pacs.example has to stay.
TEST_F(SessionOperations, LogoutClearsEveryCookieOfTheServerAndNoOther) {
    ASSERT_EQ(login(server->password()), 0);
    auto store = net::CookieStore::shared();
    net::Cookie scoped;
    scoped.name = "scoped";
    scoped.value = "1";
    scoped.domain = baseURL().host();
    scoped.path = "/zentile/app";
    store->setCookie(scoped);
    net::Cookie other = scoped;
    other.name = "other-server";
    other.domain = "pacs.example";
    other.path = "/";
    store->setCookie(other);
    // The login's session cookie and the two set by hand. Without this check, the count of 1
    // awaited below could be reached without the logout having removed both cookies of the server.
    ASSERT_EQ(store->cookies().size(), 3u);

    auto requester = perform({{OperationTypeKey, 12}});
    // A logout reports nothing to its requester, so the cookie store is the only place where its
    // end can be seen.
    ASSERT_TRUE(pumpUntil([&] { return store->cookies().size() == 1; }));
    EXPECT_EQ(store->cookies()[0].name, "other-server");
    EXPECT_TRUE(requester->results.empty());
    // Asked last, since the check itself talks to the server and may bring a new cookie into the
    // store.
    EXPECT_NE(authCheck()[AuthCheckStatusKey].textValue(), "authenticated");
}

TEST_F(SessionOperations, LogoutClearsTheCookiesAlsoWhenTheServerIsGone) {
    ASSERT_EQ(login(server->password()), 0);
    // Nothing answers there, and the host is the one that set the cookie.
    OrvixOperationService::setBaseURLWithBaseURL(unreachable());
    perform({{OperationTypeKey, 12}});
    EXPECT_TRUE(pumpUntil([&] { return net::CookieStore::shared()->cookies().empty(); }));
}

// A logout's answer that comes while the next session's first answer waits for the main loop leaves that answer
// alone: a server picked again right after an ending session still hears from it.
TEST_F(SessionOperations, ALogoutsAnswerKeepsTheAnswersOfTheRequestsAfterIt) {
    // Both requests have to go through this one client, because the test is about what the first
    // answer does to the queue they share.
    auto shared = net::HTTPClient::shared();
    // Waits without running the main loop, as that would deliver the very answers that are to pile
    // up. The deadline keeps a lost answer from hanging the test, and the exact comparison at the
    // end also fails when more answers are queued than expected.
    auto queued = [&](std::size_t count) {
        // The answers arrive on the client's thread and wait for this loop, which is not pumped meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shared->queuedCompletionCount() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return shared->queuedCompletionCount() == count;
    };
    perform({{OperationTypeKey, 12}});
    // The logout's answer must be in the queue before the next request is sent; otherwise the two
    // could arrive in the other order and the case would not arise.
    ASSERT_TRUE(queued(1)) << "the logout's answer";
    bool answered = false;
    shared->GET(net::URL::parse(baseURL().absoluteString() + "zentile/server/about"), {}, {},
                [&](const net::HTTPResult&) { answered = true; });
    ASSERT_TRUE(queued(2)) << "the next request's answer, behind the logout's";
    // Only now does the loop run: it handles the logout's answer first, with the other one waiting
    // behind it.
    EXPECT_TRUE(pumpUntil([&] { return answered; })) << "the logout's answer dropped the next request's";
}

// Only the last answer of a redirect chain counts: a 302 that leads to a page with 200 is a
// success, whereas 401, 500 and no answer at all are failures.
TEST_F(SessionOperations, OAuthSucceedsOnlyOnAFinal200) {
    EXPECT_TRUE(oAuth(url("/login.jsp")));
    EXPECT_TRUE(oAuth(url("/zentile/server/authcheck")));  // 302 to the login page, which answers 200
    EXPECT_FALSE(oAuth(url("/zentile/oauth/callback?code=forged&state=forged")));  // 401
    ASSERT_NO_FATAL_FAILURE(control("fail.oauth=500"));
    EXPECT_FALSE(oAuth(url("/zentile/oauth/callback?code=x&state=y")));
    EXPECT_FALSE(oAuth(*net::URL::parse(unreachable().absoluteString() + "zentile/oauth/callback")));

    // Without a requester the request is sent and nothing reported.
    CompletionCounter completions;
    // There is no requester to wait on, so the end of the request is observed through the
    // completion counter, which is set up beforehand so as not to miss it.
    OrvixOperationService::getSharedInstance()->performOperationWithParams(
        {{OperationTypeKey, 22}, {"URL", url("/login.jsp").value()}}, nullptr);
    EXPECT_TRUE(completions.waitFor(1));
}

TEST_F(SessionOperations, TheDemonstrationListIsReadInDocumentOrder) {
    // Keeps two outcomes apart: nothing means that no result was reported, an empty array that a
    // list was reported without entries.
    auto list = [&]() -> std::optional<base::Array> {
        // The key is "url" in small letters here, unlike the "URL" of the OAuth operation.
        auto requester = perform({{OperationTypeKey, 17}, {"url", server->baseURL() + "/demo/servers.xml"}});
        EXPECT_TRUE(requester->waitForResults(1));
        if (requester->results.empty()) return std::nullopt;
        return *requester->last()[DemoServerListResultKey].array();
    };
    auto builtIn = list();
    ASSERT_TRUE(builtIn);
    ASSERT_EQ(builtIn->size(), 2u);
    auto first = (*builtIn)[0].objectAs<ServerEntry>();
    // The address is host and port without a scheme; whether the connection is secure is kept
    // separately.
    EXPECT_EQ(first->serverAddress(), "127.0.0.1:" + std::to_string(server->port()));
    EXPECT_FALSE(first->isSecureConnection());

    // The second entry leaves out the name, which then reads as absent and not as empty. It also
    // writes "TRUE" in capitals, which does not count: only the exact text "true" makes the
    // connection secure.
    ASSERT_NO_FATAL_FAILURE(control("demo=body", R"(<servers><server name="One" address="one.example:8443" secureConnection="true"/>)"
                         R"(<server address="two.example" secureConnection="TRUE"/></servers>)"));
    auto edited = list();
    ASSERT_TRUE(edited);
    ASSERT_EQ(edited->size(), 2u);
    auto one = (*edited)[0].objectAs<ServerEntry>(), two = (*edited)[1].objectAs<ServerEntry>();
    EXPECT_EQ(one->serverName(), "One");
    EXPECT_EQ(one->serverAddress(), "one.example:8443");
    EXPECT_TRUE(one->isSecureConnection());
    EXPECT_FALSE(one->isDefaultServer());
    EXPECT_FALSE(two->serverName());
    EXPECT_EQ(two->serverAddress(), "two.example");
    EXPECT_FALSE(two->isSecureConnection());

    // A body that holds no usable list still reports, with an empty array. In the last one a
    // server element is present but sits under another root, so it is not picked up.
    for (const std::string body : {"<servers/>", "not xml at all", "<other><server name=\"x\"/></other>"}) {
        ASSERT_NO_FATAL_FAILURE(control("demo=body", body));
        auto empty = list();
        ASSERT_TRUE(empty) << body;
        EXPECT_TRUE(empty->empty()) << body;
    }
}

// An absent body is treated differently from an unreadable one: whether the server sends an empty
// answer or none at all, the requester hears nothing.
TEST_F(SessionOperations, ADemonstrationListWithoutABodyReportsNothing) {
    ASSERT_NO_FATAL_FAILURE(control("demo=body", ""));
    CompletionCounter completions;
    auto empty = perform({{OperationTypeKey, 17}, {"url", server->baseURL() + "/demo/servers.xml"}});
    auto none = perform({{OperationTypeKey, 17}, {"url", unreachable().absoluteString() + "demo/servers.xml"}});
    // Both requests must have ended before the empty result lists prove anything; right after the
    // start they would be empty in any case.
    ASSERT_TRUE(completions.waitFor(2));
    EXPECT_TRUE(empty->results.empty());
    EXPECT_TRUE(none->results.empty());
}

// What the application does: a form login through the operation service, then the framework's session with no
// credentials of its own, on the cookie the login left in the one jar.
TEST_F(SessionOperations, AFormLoginOpensTheFrameworkSession) {
    ASSERT_EQ(login(server->password()), static_cast<std::int64_t>(SessionAuthenticationResult::credentialsAccepted));
    auto framework = ZTFramework::create();
    auto client = framework->client();
    // No credentials are passed, so the session can open only on the cookie from the login above.
    base::Dictionary parameters{{"AcceptLanguage", "en-US"}};
    client->connect(server->applicationURL(), parameters);
    // Connecting goes on while the loop is pumped. If the state never arrives, the reason of the
    // client's exception is printed when there is one.
    ASSERT_TRUE(pumpUntil([&] { return framework->isStateInitialized(); }))
        << (client->acquireException() ? client->acquireException()->reason() : std::string());
    EXPECT_TRUE(client->isConnected());
    client->disconnectSynchronous();
    // Waits until the disconnection has fully ended, so that the client and the framework are not
    // torn down in the middle of it.
    pumpUntil([&] { return !client->isConnected() && !client->disconnectionInProgress(); });
}

// A login address that sends the form on to another host: the credentials must not follow.
TEST_F(SessionOperations, ALoginRedirectToAnotherHostIsNotFollowed) {
    // Atomic because the handlers count on the server's own threads while the test reads the value
    // on this one.
    std::atomic<int> elsewhereAsked{0};
    httplib::Server elsewhere, front;
    // Two handlers, because the redirects would arrive differently: a followed 307 repeats the
    // POST with its form, a followed 302 usually becomes a GET. Both add to the same counter.
    elsewhere.Post("/login", [&](const httplib::Request&, httplib::Response& res) {
        ++elsewhereAsked;
        res.set_content("thanks", "text/plain");
    });
    elsewhere.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++elsewhereAsked;
        res.set_content("welcome", "text/plain");
    });
    // Idle connections are dropped after one second, so stopping the servers does not take long.
    elsewhere.set_keep_alive_timeout(1);
    front.set_keep_alive_timeout(1);
    const int elsewherePort = elsewhere.bind_to_any_port("127.0.0.2");
    std::thread elsewhereThread([&] { elsewhere.listen_after_bind(); });
    // The handler reads this by reference, so it may change only while no login is under way;
    // login() returns after its result, which keeps to that.
    int status = 307;
    front.Post("/login", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.2:" + std::to_string(elsewherePort) + (status == 307 ? "/login" : "/"), status);
    });
    const int frontPort = front.bind_to_any_port("127.0.0.1");
    std::thread frontThread([&] { front.listen_after_bind(); });
    // stop() before the listening thread runs is lost, and join() would then wait for ever.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return elsewhere.is_running() && front.is_running(); }, 30.0));

    OrvixOperationService::setBaseURLWithBaseURL(*net::URL::parse("http://127.0.0.1:" + std::to_string(frontPort)));
    for (int redirect : {307, 302}) {
        status = redirect;
        // The redirect itself becomes the final answer, and its status is neither an acceptance
        // nor a verdict on the password.
        EXPECT_EQ(login(server->password()), static_cast<std::int64_t>(SessionAuthenticationResult::serverError))
            << redirect;
    }
    EXPECT_EQ(elsewhereAsked.load(), 0);
    // Both servers are stopped before their threads are joined, since listen_after_bind returns
    // only after stop().
    front.stop();
    elsewhere.stop();
    frontThread.join();
    elsewhereThread.join();
}

// A server whose one user has a password full of form delimiters.
class DelimiterPassword : public SessionOperations {
protected:
    // Each delimiter would do its own damage if sent unescaped: "&" would end the field, "+" would
    // read as a space, and "%26" would turn into "&".
    static constexpr const char* kPassword = "p&ss=w+rd %26;";
    std::vector<std::string> serverArguments() const override {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The server's user file holds the SHA-256 of the password as hexadecimal text, not the
        // password: 32 bytes, hence 64 characters.
        EVP_Digest(kPassword, std::strlen(kPassword), digest, &length, EVP_sha256(), nullptr);
        std::string hex;
        char byte[3];
        for (unsigned int i = 0; i < length; ++i) {
            // Two digits and the closing zero fill the three characters. The padding matters: the
            // byte 10 must become "0a", as "a" alone would shift the rest of the text.
            std::snprintf(byte, sizeof byte, "%02x", digest[i]);
            hex += byte;
        }
        _users.write("users", "anna:" + hex + "\n");
        return {"--users", _users.file("users")};
    }
    // A member and not a local of serverArguments, so the file is still there when the server
    // opens the path it was given.
    testsupport::TemporaryDirectory _users;
};

TEST_F(DelimiterPassword, ArrivesIntact) {
    // Not done through login(), which signs in with the server's default user, while the user file
    // here knows only "anna".
    auto requester = perform({{OperationTypeKey, 13}, {"Credentials", credential("anna", kPassword)}});
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_EQ(requester->last()[SessionAuthenticationResultKey].integerValue(-1), 0);
}

class OAuthOperations : public SessionOperations {
protected:
    std::vector<std::string> serverArguments() const override { return {"--oauth"}; }
    // Reads a counter out of the server's state text. The searched text is 28 characters long, so
    // the number starts at + 28 and stoi stops at the closing quote:
    // identityProviderLoginPages="1" gives 1. An absent counter gives -1, which cannot pass for 0
    // pages.
    int identityProviderLoginPages() const {
        auto state = server->control("GET", "/_control/application");
        auto at = state.body.find("identityProviderLoginPages=\"");
        return at == std::string::npos ? -1 : std::stoi(state.body.substr(at + 28));
    }
};

// The server's own redirect to the identity provider is followed, the provider's next one to its
// login page is not. The check thus ends at "/authorize", an address the browser can still start
// from.
TEST_F(OAuthOperations, WithTheFeatureTheCheckStopsAtTheIdentityProvidersFirstAddress) {
    setFeatures({AppFeatureHasOAuth});
    auto result = authCheck();
    ASSERT_EQ(result[AuthCheckStatusKey].textValue(), "oauth");
    auto address = net::URL::fromValue(*result[OAuthUrlKey].url());
    EXPECT_EQ(address->host(), "127.0.0.2");
    EXPECT_EQ(address->path(), "/authorize");
    EXPECT_EQ(identityProviderLoginPages(), 0);  // the identity provider's own redirect was not followed
}

// Here the chain runs on to the provider's login page. The status is "oauth" all the same, because
// the last answer came from another host, but the address is now "/login" and the page has been
// served once.
TEST_F(OAuthOperations, WithoutTheFeatureEveryRedirectIsFollowed) {
    auto result = authCheck();
    ASSERT_EQ(result[AuthCheckStatusKey].textValue(), "oauth");
    auto address = net::URL::fromValue(*result[OAuthUrlKey].url());
    EXPECT_EQ(address->host(), "127.0.0.2");
    EXPECT_EQ(address->path(), "/login");
    EXPECT_EQ(identityProviderLoginPages(), 1);
}

TEST_F(OAuthOperations, AnUnansweredCheckFailsInsteadOfLeavingTheSessionWaiting) {
    setFeatures({AppFeatureHasOAuth});
    // With no answer there is no foreign host to report, so the result is "failed" and not "oauth"
    // without an address.
    OrvixOperationService::setBaseURLWithBaseURL(unreachable());
    EXPECT_EQ(authCheck()[AuthCheckStatusKey].textValue(), "failed");
}

// Walks the whole way: the check yields the provider's address, a separate client plays the
// browser there, and the address it is sent back to goes to the OAuth operation. The last check
// proves that the session now sits in the application's own cookies and not in the browser's.
TEST_F(OAuthOperations, TheRoundTripSignsTheSessionIn) {
    setFeatures({AppFeatureHasOAuth});
    auto check = authCheck();
    ASSERT_EQ(check[AuthCheckStatusKey].textValue(), "oauth");
    auto authorize = net::URL::fromValue(*check[OAuthUrlKey].url());

    // The browser signs in at the identity provider, which sends it to the application's scheme.
    httplib::Client browser(authorize->host(), authorize->port().value_or(80));
    // httplib does not follow redirects unless told to, so the Location headers can be read here
    // and below.
    auto toForm = browser.Get(authorize->pathAndQuery());
    ASSERT_TRUE(toForm);
    const std::string form = toForm->get_header_value("Location");
    // The value behind the first "=" of the form's address is handed back as "request", which ties
    // the sign-in to the authorization begun above.
    auto back = browser.Post("/login", httplib::Params{{"username", server->user()},
                                                       {"password", server->password()},
                                                       {"request", form.substr(form.find('=') + 1)}});
    ASSERT_TRUE(back);
    const std::string returned = back->get_header_value("Location");
    // rfind with position 0 matches only at the very start, so this tests for a prefix.
    ASSERT_EQ(returned.rfind("orvix://", 0), 0u) << returned;

    // The application hands it to the server over the server's own scheme.
    ASSERT_TRUE(oAuth(*net::URL::parse("http" + returned.substr(returned.find(':')))));
    EXPECT_EQ(authCheck()[AuthCheckStatusKey].textValue(), "authenticated");
}

TEST_F(OAuthOperations, WithTheFeatureLogoutFollowsNoRedirectAndStillClearsTheCookies) {
    setFeatures({AppFeatureHasOAuth});
    ASSERT_EQ(login(server->password()), 0);
    ASSERT_EQ(sessionCookies(), 1u);
    perform({{OperationTypeKey, 12}});
    auto logout = OrvixOperationService::getSharedInstance()->keptOperation<LogoutOperation>(OrvixOperation::Logout);
    ASSERT_TRUE(logout);
    // With the feature on, the logout works through a client of its own and not the shared one,
    // yet it must still empty the store that the shared client uses.
    EXPECT_NE(logout->sessionManager(), net::HTTPClient::shared());
    EXPECT_TRUE(pumpUntil([&] { return sessionCookies() == 0; }));
}

}  // namespace
