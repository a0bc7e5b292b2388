/*
 * Sends requests through the HTTP client to servers on the loopback interface and checks what its
 * completions receive, from the encoding of parameters to redirects, cookies, response handling
 * and cancellation. A request's completion fills a shared Outcome, and await() runs the main loop
 * until that has happened, since completions are delivered there; get() and post() do both in one
 * call. Tests about queued completions keep the main loop still instead. The fixture starts three
 * servers that redirect to one another and empties the cookie jar, which the whole process shares,
 * before each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LoopbackServer.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/HTTPParameterEncoding.h"
#include "platform/net/URLError.h"

using namespace net;

namespace {

// Seconds before a wait gives up. Waits end as soon as their condition holds, so the length costs
// time only when something fails.
constexpr double kWait = 20.0;

// The parse result is used unchecked, so this is for well-formed addresses only.
URL url(const std::string& text) { return *URL::parse(text); }

// A request's outcome as its completion saw it.
struct Outcome {
    // Set by the completion and polled by await(), both on the main thread, so it needs no lock.
    bool done = false;
    bool onMainThread = false;
    HTTPResult result;
};

// Shared between the test and the completion: one that arrives after the test gave up waiting
// still writes into living memory.
std::shared_ptr<Outcome> expectOutcome() { return std::make_shared<Outcome>(); }

HTTPCompletion recordInto(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](const HTTPResult& result) {
        outcome->done = true;
        outcome->onMainThread = base::isMainThread();
        outcome->result = result;
    };
}

// On a timeout the test is marked failed but goes on with a default result, so callers that
// dereference the response or error assert on it first.
HTTPResult await(const std::shared_ptr<Outcome>& outcome) {
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return outcome->done; }, kWait));
    EXPECT_TRUE(outcome->onMainThread);
    return outcome->result;
}

HTTPResult get(HTTPClient& client, const std::string& address, const base::Dictionary& query = {},
               HTTPClient::Options options = {}) {
    auto outcome = expectOutcome();
    client.GET(url(address), query, std::move(options), recordInto(outcome));
    return await(outcome);
}

HTTPResult post(HTTPClient& client, const std::string& address, const base::Dictionary& parameters,
                HTTPBodyEncoding encoding, HTTPClient::Options options = {}) {
    auto outcome = expectOutcome();
    client.POST(url(address), parameters, encoding, std::move(options), recordInto(outcome));
    return await(outcome);
}

// Something a completion holds, as an operation would be.
class Held : public base::Object {};

// Keeps a missing body apart from an empty one, which would both read as "" otherwise.
std::string bodyText(const HTTPResult& result) { return result.body ? result.body->toString() : "<absent>"; }

// Waits without running the main loop, so completions stay queued for it.
bool waitOffMainLoop(const std::function<bool()>& condition) {
    // The steady clock does not jump when the system time is changed, so the limit stays twenty
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A one-pixel PNG (opaque white).
std::string onePixelPNG() {
    // The length is given because the data contains zero bytes: built from the literal alone, the
    // string would end after the first eight. It must match the literal: three rows of 20 bytes
    // and one of 8 make 68.
    return std::string("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01"
                       "\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0B\x49\x44\x41"
                       "\x54\x78\x9C\x63\xF8\x0F\x04\x00\x09\xFB\x03\xFD\xFB\x5E\x6B\x2B\x00\x00\x00\x00"
                       "\x49\x45\x4E\x44\xAE\x42\x60\x82",
                       68);
}

class HTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The jar outlives a test. A leftover cookie would make /hop2 see more than "first=1" and
        // send the client astray.
        CookieStore::shared()->removeAllCookies();
        auto& s = server.server();
        s.Get("/query", [](const httplib::Request& req, httplib::Response& res) {
            std::string out;
            // The parameters arrive decoded and sorted by name, so the answer's order is not the
            // order in which they were sent.
            for (const auto& [key, value] : req.params) out += key + "=" + value + ";";
            res.set_content(out, "text/plain");
        });
        s.Get("/raw-target", [](const httplib::Request& req, httplib::Response& res) {
            // The request target as it came over the wire, before any decoding.
            res.set_content(req.target, "text/plain");
        });
        s.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "\n" + req.body, "text/plain");
        });
        s.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            // A header that was not sent leaves its place between the bars empty.
            res.set_content(req.get_header_value("User-Agent") + "|" + req.get_header_value("Accept-Language") + "|" +
                                req.get_header_value("X-Extra"),
                            "text/plain");
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_header("X-Probe", "seen");
            // A 204 answer carries no content by definition. For the others, "empty" asks for a
            // body of no bytes.
            if (res.status != 204) res.set_content(req.has_param("empty") ? "" : "status body", "text/plain");
        });
        s.Get("/typed", [](const httplib::Request& req, httplib::Response& res) {
            // The answer is made from the query, so each test case chooses its own status, type
            // and body.
            res.status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 200;
            res.set_content(req.get_param_value("body"), req.get_param_value("type"));
        });
        s.Get("/picture", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(onePixelPNG(), "image/png");
        });
        // A chain of hops that each set a cookie and check the ones before.
        s.Get("/hop1", [](const httplib::Request&, httplib::Response& res) {
            // No status is given for the redirect, which makes it a 302.
            res.set_header("Set-Cookie", "first=1; Path=/");
            res.set_redirect("/hop2");
        });
        s.Get("/hop2", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "second=2; Path=/");
            // Continues only when the cookie of the hop before came along, and alone. Otherwise it
            // leads to an address without a handler, so the final answer would differ.
            res.set_redirect(req.get_header_value("Cookie") == "first=1" ? "/hop3" : "/wrong", 303);
        });
        s.Get("/hop3", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("cookies: " + req.get_header_value("Cookie"), "text/plain");
        });
        s.Post(R"(/post-redirect/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            // The target is on this server, or with "away" on the other host; the status to
            // redirect with comes from the path.
            const std::string target = req.has_param("away") ? other.url("/echo") : server.url("/echo");
            res.set_redirect(target, std::stoi(req.matches[1]));
        });
        // Shows the method and the body that arrived, so a POST turned into a GET or a lost body
        // is visible. It is registered for both methods, as either may come out of a redirect.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + "|" + req.body, "text/plain");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Get("/away", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.url("/away")); });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) { slow.serve(res, "text/plain"); });
        // The server ends this answer when it stops. The cancellation test relies on that, since
        // it never finishes the answer itself.
        server.track(slow);
        server.start();

        // The middle of the chain /away on the first server, /away here, /end on the third.
        other.server().Get("/away", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content("never here", "text/plain");
            res.set_redirect(third.url("/end"));
        });
        other.server().Get("/echo", echo);
        other.server().Post("/echo", echo);
        // Another loopback address, so this server is a different host to the client and not
        // merely a different port.
        other.start("127.0.0.2");
        third.server().Get("/end", [this](const httplib::Request&, httplib::Response& res) {
            // Handlers run on the server's threads while the test reads the count, hence the
            // atomic.
            ++thirdAsked;
            res.set_content("the end", "text/plain");
        });
        third.start();
    }

    nettest::OpenAnswer slow;  // outlives the servers, which finish it when they stop
    nettest::LoopbackServer server, other, third;
    std::atomic<int> thirdAsked{0};
};

TEST(HTTPParameterEncoding, KeepsDelimitersInsideValuesAndWritesEveryKind) {
    // The first case shows the point: in "a&b=c+d e%" each delimiter is escaped, giving
    // a%26b%3Dc%2Bd%20e%25, so the value cannot split into further parameters. "/" and "?" stay as
    // they are. True and false become 1 and 0, null leaves the bare name without "=", a list
    // repeats "list[]" for each element, and a nested map writes "map[k]".
    struct Case {
        base::Dictionary parameters;
        std::string expected;
    } cases[] = {
        {{{"j_username", "anna"}, {"j_password", "a&b=c+d e%"}}, "j_username=anna&j_password=a%26b%3Dc%2Bd%20e%25"},
        {{{"path", "/a/b?c"}, {"umlaut", "\xC3\xBC"}}, "path=/a/b?c&umlaut=%C3%BC"},
        {{{"n", 3}, {"x", 2.5}, {"yes", true}, {"no", false}, {"nothing", nullptr}}, "n=3&x=2.5&yes=1&no=0&nothing"},
        {{{"list", base::Array{"a", "b"}}, {"map", base::Dictionary{{"k", "v"}}}}, "list%5B%5D=a&list%5B%5D=b&map%5Bk%5D=v"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formEncodedParameters(c.parameters), c.expected);
    // A value with no form notation is refused with an exception rather than left out.
    EXPECT_THROW(formEncodedParameters({{"when", base::Date{1}}}), base::Exception);
}

TEST(HTTPParameterEncoding, JSONKeepsOrderAndReplacesBrokenText) {
    // The lone byte FF is not valid UTF-8. It becomes the replacement character, EF BF BD, and the
    // text around it is kept. The keys are deliberately not in alphabetical order.
    base::Dictionary parameters{{"z", "first"}, {"a", 1}, {"list", base::Array{true, nullptr}}, {"bad", "x\xFFy"}};
    EXPECT_EQ(jsonEncodedParameters(parameters), "{\"z\":\"first\",\"a\":1,\"list\":[true,null],\"bad\":\"x\xEF\xBF\xBDy\"}");
}

TEST(HTTPResponseHandling, AcceptAdmitsMediaRanges) {
    struct Case {
        std::optional<std::string> accept;
        const char* type;
        bool admitted;
    } cases[] = {
        {"application/json", "application/json", true},
        {"application/json", "Application/JSON; charset=utf-8", true},
        {"application/json", "text/html", false},
        {"application/json", "application/json-patch", false},
        {"text/html, application/*;q=0.5", "application/json", true},
        {"*/*", "image/png", true},
        {"application/json;q=0, */*", "application/json", false},
        {"application/json;q=0, */*", "text/plain", true},
        {"application/json;q=0", "application/json", false},
        {std::nullopt, "text/plain", true},
        {"", "text/plain", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptAdmits(c.accept, c.type), c.admitted) << c.accept.value_or("(none)") << " / " << c.type;
}

TEST_F(HTTPClientTest, GETAppendsTheQueryWithDelimitersIntact) {
    auto client = HTTPClient::shared();
    // The value's own "&" and "=" come back as part of q, and the "+" in the name is still a plus,
    // not a space. The name comes first because the server sorts.
    EXPECT_EQ(bodyText(get(*client, server.url("/query"), {{"q", "a&b=c"}, {"name", "M\xC3\xBCller, Anna+"}})),
              "name=M\xC3\xBCller, Anna+;q=a&b=c;");
    // An address that already has a query is continued with "&"; below, empty parameters add no
    // "?".
    EXPECT_EQ(bodyText(get(*client, server.url("/raw-target?x=1"), {{"y", "2"}})), "/raw-target?x=1&y=2");
    EXPECT_EQ(bodyText(get(*client, server.url("/raw-target"))), "/raw-target");
}

TEST_F(HTTPClientTest, FormAndJSONPostsCarryTheirTypesAndBodies) {
    auto client = HTTPClient::shared();
    auto form = post(*client, server.url("/form"), {{"j_username", "u"}, {"j_password", "p&q=r"}}, HTTPBodyEncoding::Form);
    EXPECT_EQ(bodyText(form), "application/x-www-form-urlencoded; charset=utf-8\nj_username=u&j_password=p%26q%3Dr");
    // The number stays a number in JSON, without quotes, and the members keep their order.
    auto json = post(*client, server.url("/form"), {{"report", "text"}, {"n", 2}}, HTTPBodyEncoding::JSON);
    EXPECT_EQ(bodyText(json), "application/json\n{\"report\":\"text\",\"n\":2}");
}

TEST_F(HTTPClientTest, DefaultHeadersGoWithEveryRequestAndExtraHeadersWin) {
    auto client = HTTPClient::shared();
    // Read from the client instead of written out, so the expectation follows whatever defaults
    // are in force.
    const auto defaults = HTTPClient::defaultHeaders();
    HTTPClient::Options options;
    options.headers.set("X-Extra", "yes");
    // Replaces the default of the same name: the server must see "de" alone, not both values.
    options.headers.set("Accept-Language", "de");
    EXPECT_EQ(bodyText(get(*client, server.url("/headers"), {}, options)),
              *defaults.value("User-Agent") + "|de|yes");
    // The options belonged to one request. The next on the same client has the default language
    // again and no X-Extra.
    EXPECT_EQ(bodyText(get(*client, server.url("/headers"))),
              *defaults.value("User-Agent") + "|" + *defaults.value("Accept-Language") + "|");
}

TEST_F(HTTPClientTest, FollowsRedirectsItselfWithCookiesPerHopAndReportsTheFinalAnswer) {
    auto client = HTTPClient::shared();
    auto result = get(*client, server.url("/hop1"));
    ASSERT_TRUE(result.succeeded());
    // The response's address is that of the last hop, not the one asked for.
    EXPECT_EQ(result.response->url().absoluteString(), server.url("/hop3"));
    EXPECT_EQ(result.statusCode(), 200);
    // Both cookies reach /hop3, so each redirect's Set-Cookie was stored before the following
    // request was made. They are also left in the shared jar, as checked next.
    EXPECT_EQ(bodyText(result), "cookies: first=1; second=2");
    EXPECT_EQ(CookieStore::shared()->cookiesForURL(url(server.url("/"))).size(), 2u);
}

TEST_F(HTTPClientTest, PostRedirectsBecomeGetsAndABodyNeverLeavesItsOrigin) {
    auto client = HTTPClient::shared();
    // The final host tells who gave the answer that was reported. A 302 or 303 turns the POST into
    // a GET without a body, which may therefore go to the other host; a 307 repeats method and
    // body, which it may do only on the same one.
    struct Case {
        std::string path;
        long finalStatus;
        std::string finalHost;
        std::string body;
    } cases[] = {
        {"/post-redirect/302", 200, "127.0.0.1", "GET|"},
        {"/post-redirect/303", 200, "127.0.0.1", "GET|"},
        {"/post-redirect/307", 200, "127.0.0.1", "POST|secret=1"},
        {"/post-redirect/302?away=1", 200, "127.0.0.2", "GET|"},
        // The body would go to another host: the redirect itself is the final answer.
        {"/post-redirect/307?away=1", 307, "127.0.0.1", ""},
        {"/post-redirect/308?away=1", 308, "127.0.0.1", ""},
    };
    for (const auto& c : cases) {
        auto result = post(*client, server.url(c.path), {{"secret", "1"}}, HTTPBodyEncoding::Form);
        ASSERT_TRUE(result.response) << c.path;
        EXPECT_EQ(result.statusCode(), c.finalStatus) << c.path;
        EXPECT_EQ(result.response->url().host(), c.finalHost) << c.path;
        // Where the redirect itself is the final answer, only its status and host are checked.
        if (c.finalStatus == 200) {
            EXPECT_EQ(bodyText(result), c.body) << c.path;
        }
    }
}

TEST_F(HTTPClientTest, ASessionHookMayRefuseAHopAndTheRedirectAnswerBecomesFinal) {
    std::atomic<int> asked{0};
    // Follows what the first host redirects, refuses what any other host redirects.
    auto client = HTTPClient::create(HTTPClient::defaultSessionConfiguration(),
                                     [&](const URLRequest& original, const HTTPURLResponse& redirect,
                                         const URLRequest& proposed) -> std::optional<URLRequest> {
                                         // The hook runs off the main thread, hence the atomic
                                         // counter and the check below.
                                         ++asked;
                                         EXPECT_FALSE(base::isMainThread());
                                         if (redirect.url().host() != original.url()->host()) return std::nullopt;
                                         return proposed;
                                     });
    auto result = get(*client, server.url("/away"));
    // A refused hop is no error: the request succeeds with the 302 as its answer, whose Location
    // still names the place not visited.
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(result.statusCode(), 302);
    EXPECT_EQ(result.response->url().absoluteString(), other.url("/away"));
    EXPECT_EQ(*result.response->valueForHTTPHeaderField("Location"), third.url("/end"));
    EXPECT_EQ(thirdAsked.load(), 0);

    // The shared session follows every hop.
    auto followed = get(*HTTPClient::shared(), server.url("/away"));
    EXPECT_EQ(followed.response->url().absoluteString(), third.url("/end"));
    EXPECT_EQ(thirdAsked.load(), 1);
}

TEST_F(HTTPClientTest, ARequestHookJudgesHopsAfterTheSessionOne) {
    HTTPClient::Options options;
    // Refuses every redirect, so the first answer, /hop1's own 302, is final.
    options.redirectHook = [](const URLRequest&, const HTTPURLResponse&, const URLRequest&) { return std::nullopt; };
    auto result = get(*HTTPClient::shared(), server.url("/hop1"), {}, options);
    EXPECT_EQ(result.statusCode(), 302);
    EXPECT_EQ(result.response->url().absoluteString(), server.url("/hop1"));
}

TEST_F(HTTPClientTest, EndlessRedirectsAreATransportError) {
    auto configuration = HTTPClient::defaultSessionConfiguration();
    // A small limit ends the endless loop after a few requests.
    configuration.maximumRedirects = 3;
    auto result = get(*HTTPClient::create(configuration), server.url("/loop"));
    ASSERT_TRUE(result.error);
    // Every hop was answered, yet the whole counts as a failure of transport.
    EXPECT_TRUE(result.isTransportError());
    EXPECT_EQ(result.error->code, NSURLErrorHTTPTooManyRedirects);
}

TEST_F(HTTPClientTest, AnAbsentBodyIsApartFromAnEmptyOne) {
    auto client = HTTPClient::shared();
    auto empty = get(*client, server.url("/status/200?empty=1"));
    ASSERT_TRUE(empty.body);
    EXPECT_TRUE(empty.body->empty());
    auto noContent = get(*client, server.url("/status/204"));
    // A 204 still has a body object: the server answered, it just had nothing to say. Only a
    // request without an answer has none.
    ASSERT_TRUE(noContent.body);
    EXPECT_EQ(noContent.statusCode(), 204);

    // Nothing listens on a port of a stopped server.
    nettest::LoopbackServer gone;
    // Started only to obtain a port, whose address is taken while the server runs and used once it
    // has stopped.
    gone.start();
    const std::string address = gone.url("/");
    gone.stop();
    auto unreachable = get(*client, address);
    EXPECT_FALSE(unreachable.body);
    EXPECT_FALSE(unreachable.response);
    EXPECT_TRUE(unreachable.isTransportError());
    // The status is 0 when there is no response to take it from.
    EXPECT_EQ(unreachable.statusCode(), 0);

    auto outcome = expectOutcome();
    // Without an address the failure still comes through the completion on the main thread, so
    // callers need no second path for it.
    client->GET(std::nullopt, {}, {}, recordInto(outcome));
    auto nowhere = await(outcome);
    ASSERT_TRUE(nowhere.isTransportError());
    EXPECT_EQ(nowhere.error->code, NSURLErrorBadURL);
}

TEST_F(HTTPClientTest, HandlingModesCheckStatusTypeAndDecoding) {
    using H = HTTPResponseHandling;
    // No error code means the handling must accept the answer, and json tells whether a decoded
    // value must be there. The status counts even when the body would decode: valid JSON with a
    // 404 is a status error. An empty JSON body is neither an error nor a value.
    struct Case {
        H handling;
        int status;
        const char* type;
        const char* body;
        std::optional<long long> errorCode;  // of HTTPClientErrorDomain
        bool json;
    } cases[] = {
        {H::Raw, 500, "text/plain", "x", std::nullopt, false},
        {H::RawChecked, 500, "text/plain", "x", HTTPClientErrorUnacceptableStatusCode, false},
        {H::RawChecked, 201, "text/plain", "x", std::nullopt, false},
        {H::JSON, 200, "application/json", "{\"a\":1}", std::nullopt, true},
        {H::JSON, 200, "application/json; charset=utf-8", "[1]", std::nullopt, true},
        {H::JSON, 200, "text/html", "{\"a\":1}", HTTPClientErrorUnacceptableContentType, false},
        {H::JSON, 404, "application/json", "{}", HTTPClientErrorUnacceptableStatusCode, false},
        {H::JSON, 200, "application/json", "{broken", HTTPClientErrorCannotDecodeContent, false},
        {H::JSON, 200, "application/json", "", std::nullopt, false},
        {H::Image, 200, "image/png", "not a picture", HTTPClientErrorCannotDecodeContent, false},
    };
    for (const auto& c : cases) {
        HTTPClient::Options options;
        options.handling = c.handling;
        auto result = get(*HTTPClient::shared(), server.url("/typed"),
                          {{"status", c.status}, {"type", c.type}, {"body", c.body}}, options);
        const std::string label = std::string(c.type) + " " + c.body;
        ASSERT_TRUE(result.response) << label;
        // The body is handed over even when its handling failed, so a caller can still read what
        // the server sent.
        EXPECT_TRUE(result.body) << label;
        // A missing error becomes an empty optional, so one comparison covers both "no error" and
        // "this code".
        EXPECT_EQ(result.error ? std::optional<long long>(result.error->code) : std::nullopt, c.errorCode) << label;
        if (result.error) {
            EXPECT_EQ(result.error->domain, HTTPClientErrorDomain) << label;
        }
        EXPECT_EQ(result.json.has_value(), c.json) << label;
    }
    HTTPClient::Options image;
    image.handling = HTTPResponseHandling::Image;
    auto picture = get(*HTTPClient::shared(), server.url("/picture"), {}, image);
    // What the picture holds is the UI layer's to check (ImageTests), as its decoder made it.
    EXPECT_FALSE(picture.error);
    EXPECT_TRUE(picture.image);
}

TEST_F(HTTPClientTest, JSONKeepsTheMembersInTheirOrder) {
    HTTPClient::Options options;
    options.handling = HTTPResponseHandling::JSON;
    // Without a status parameter the server answers 200.
    auto result = get(*HTTPClient::shared(), server.url("/typed"),
                      {{"type", "application/json"}, {"body", "{\"z\":1,\"a\":2,\"m\":3}"}}, options);
    ASSERT_TRUE(result.json);
    std::string order;
    for (const auto& [key, value] : result.json->items()) order += key;
    // The order as written; sorted by name it would be "amz".
    EXPECT_EQ(order, "zam");
}

TEST_F(HTTPClientTest, ACompletionKeepsWhatItHoldsAliveUntilItRan) {
    auto operation = std::make_shared<Held>();
    // Watches the object without keeping it alive.
    std::weak_ptr<base::Object> watched = operation;
    bool ran = false;
    HTTPClient::shared()->GET(url(server.url("/status/200")), {}, {}, [operation, &ran](const HTTPResult&) {
        ran = true;
    });
    operation.reset();
    // The test has given up its reference, so the completion's copy is the last. It cannot have
    // run yet, because the main loop has not.
    EXPECT_FALSE(watched.expired());
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return ran; }, kWait));
    // Waited for separately, because "ran" turns true inside the completion, while the completion
    // still holds the object.
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return watched.expired(); }, kWait));
}

TEST_F(HTTPClientTest, CancelAllOperationsDropsOnlyTheQueuedCompletionsOfItsClient) {
    auto shared = HTTPClient::shared();
    // A second client with a queue of its own, which cancelling the shared one must leave alone.
    auto separate = HTTPClient::create(HTTPClient::defaultSessionConfiguration());
    int completed = 0, resumed = 0;
    auto observer = std::make_shared<Held>();
    auto center = base::NotificationCenter::defaultCenter();
    // Counts the tasks of both clients, as no sender is singled out.
    center->addObserver(observer, HTTPClientTaskDidResumeNotification, nullptr, [&](const auto&) { ++resumed; });
    center->addObserver(observer, HTTPClientTaskDidCompleteNotification, nullptr, [&](const auto&) { ++completed; });

    auto held = std::make_shared<Held>();
    std::weak_ptr<base::Object> watched = held;
    bool droppedRan = false, separateRan = false, runningRan = false;
    shared->GET(url(server.url("/status/200")), {}, {}, [held, &droppedRan](const HTTPResult&) { droppedRan = true; });
    held.reset();
    separate->GET(url(server.url("/status/200")), {}, {}, [&](const HTTPResult&) { separateRan = true; });
    // The main loop stands still here, so both answers have arrived and their completions are
    // queued without having run. Running it would deliver them and leave nothing to cancel.
    ASSERT_TRUE(waitOffMainLoop([&] { return shared->queuedCompletionCount() == 1 && separate->queuedCompletionCount() == 1; }));
    // Under way while the queue is cancelled: its completion still comes.
    shared->GET(url(server.url("/slow")), {}, {}, [&](const HTTPResult& r) { runningRan = bodyText(r) == "late"; });
    // Waits until the server is answering, so the request is truly under way when the queue is
    // cancelled.
    ASSERT_TRUE(waitOffMainLoop([&] { return slow.opened(); }));

    shared->cancelAllOperations();
    EXPECT_EQ(shared->queuedCompletionCount(), 0u);
    // The dropped completion is destroyed within the call, and what it held goes with it, without
    // a pass of the main loop.
    EXPECT_TRUE(watched.expired());
    slow.push("late");
    slow.finish();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return separateRan && runningRan; }, kWait));
    // The result is ignored, since the comparison below fails with the actual count if the third
    // notification never came.
    base::RunLoop::main().runUntil([&] { return completed == 3; }, kWait);
    EXPECT_FALSE(droppedRan);
    // The activity counter stays balanced, dropped completions included.
    EXPECT_EQ(resumed, 3);
    EXPECT_EQ(completed, 3);
    // The blocks refer to this test's local counters, so they must not be called after it returns.
    center->removeObserver(observer.get());
}

TEST_F(HTTPClientTest, ACancelledTaskCompletesWithTheCancellation) {
    auto outcome = expectOutcome();
    auto task = HTTPClient::shared()->GET(url(server.url("/slow")), {}, {}, recordInto(outcome));
    // Cancelled only once the server has begun to answer, so this is a running request and not one
    // that had yet to start.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return slow.opened(); }, kWait));
    task->cancel();
    auto result = await(outcome);
    ASSERT_TRUE(result.error);
    // Cancelling a task still calls its completion, with an error, unlike cancelAllOperations(),
    // which drops queued ones unheard.
    EXPECT_EQ(result.error->code, NSURLErrorCancelled);
    EXPECT_TRUE(task->isFinished());
}

TEST_F(HTTPClientTest, TheFrameworkSessionAndTheClientShareOneCookieJar) {
    // Fills the jar through the client; what follows uses the URL session directly.
    ASSERT_TRUE(get(*HTTPClient::shared(), server.url("/hop1")).succeeded());
    // The framework's transport runs on the platform's shared URL session.
    bool done = false;
    std::string seen;
    URLSession::shared()
        ->dataTask(URLRequest(url(server.url("/hop3"))),
                   [&](const base::Data& data, const std::optional<HTTPURLResponse>&, const std::optional<base::Error>&) {
                       // The text is copied into the posted block, as the data is only lent to
                       // this callback. The test's variables are then written on the main thread,
                       // which is also the one that polls them.
                       base::RunLoop::main().post([&, text = data.toString()] {
                           seen = text;
                           done = true;
                       });
                   })
        ->resume();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return done; }, kWait));
    // Both cookies were set on the client's redirects, so the session can have them only from the
    // common jar.
    EXPECT_EQ(seen, "cookies: first=1; second=2");
}

}  // namespace
