/*
 * Exercises authorization headers, address building and the request classes, partly on plain
 * values and partly over real HTTP to a loopback server. A network test starts a Server, sends a
 * request whose query string dictates the reply, and pumps the main run loop until the completion
 * has filled a shared result. It then compares that result with what was expected, and the
 * server's record with what should have been sent. Handlers and completions may run on other
 * threads, so results and records are guarded by a mutex and flagged as done under it.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Zentile/Transport/ZTDisconnectRequest.h"
#include "Zentile/Transport/ZTHTTPClient.h"
#include "Zentile/Transport/ZTHTTPRequest.h"
#include "Zentile/Transport/ZTRetrieveResourceRequest.h"
#include "Zentile/Transport/ZTServiceRequest.h"
#include "Zentile/Transport/ZTServiceRequestHost.h"
#include "Zentile/Utility/ZTError.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

using namespace zentile;

namespace {

// Pumps the main run loop instead of blocking the thread, so that work queued there can run while
// a test waits. The wait is bounded, and the returned bool tells whether the condition came true.
bool waitFor(const std::function<bool()>& condition) { return base::RunLoop::main().runUntil(condition, 20.0); }

// A loopback server that records what it was asked.
class Server {
public:
    struct Seen {
        std::string method, path, body, contentType, authorization;
    };

    Server() {
        // An idle kept-alive connection can hold a server worker until this many seconds pass, so
        // a short value keeps the join in the destructor from waiting long.
        _http.set_keep_alive_timeout(1);
        // One handler answers all three methods, and the query decides how:
        // "?status=404&answer=missing&type=text/plain" gives a 404 with the text "missing", while
        // no parameters give an empty 200. httplib has already percent-decoded the parameters.
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Handlers may run concurrently on httplib's worker threads. The record is made
                // before the reply goes out, so once a client has its answer, the request is
                // already in _seen.
                std::lock_guard<std::mutex> guard(_lock);
                _seen.push_back({req.method, req.path, req.body, req.get_header_value("Content-Type"),
                                 req.get_header_value("Authorization")});
            }
            int status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 200;
            res.status = status;
            std::string answer = req.has_param("answer") ? req.get_param_value("answer") : "";
            if (!answer.empty()) res.set_content(answer, req.has_param("type") ? req.get_param_value("type") : "text/xml");
        };
        _http.Get(R"(/.*)", record);
        _http.Post(R"(/.*)", record);
        _http.Delete(R"(/.*)", record);
        // Binding happens before the thread starts, so the port the system picked is stored before
        // anyone can ask for base().
        _port = _http.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _http.listen_after_bind(); });
        // httplib's stop() acts on a running server. Without this wait, a test that ends quickly
        // could call it too early and then hang in join().
        waitFor([this] { return _http.is_running(); });
    }
    ~Server() {
        // stop() makes listen_after_bind return, which ends the thread. Joining first would block
        // forever, and destroying a thread that was not joined would terminate the process.
        _http.stop();
        _thread.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port); }
    int port() const { return _port; }
    // Hands out a copy made under the lock, so a test can index it while the server goes on
    // recording.
    std::vector<Seen> seen() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _seen;
    }

private:
    httplib::Server _http;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _lock;
    std::vector<Seen> _seen;
};

// Held through a shared_ptr by both the test and the completion, so a completion that arrives
// after the wait has given up still writes to live memory. The fields are read and written under
// the lock.
struct Outcome {
    std::mutex lock;
    bool done = false;
    ZTXmlElement::Ref element;
    std::optional<base::Error> error;
    bool onSharedQueue = false;
};

// Stores the whole result under one lock, so a reader that sees done also sees the matching
// element and error. It also notes whether the call came on the shared session's delegate queue.
ZTServiceRequest::Completion recordInto(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](const ZTXmlElement::Ref& element, const std::optional<base::Error>& error) {
        std::lock_guard<std::mutex> guard(outcome->lock);
        outcome->element = element;
        outcome->error = error;
        outcome->onSharedQueue = net::URLSession::shared()->delegateQueue()->isCurrent();
        outcome->done = true;
    };
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves just this function: the
// calling test carries on with its next line.
void await(const std::shared_ptr<Outcome>& outcome) {
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(outcome->lock);
        return outcome->done;
    }));
}

// A host whose answers are plain fields, so a test can change them between requests. queueRequest
// is inherited from the base class.
class Client : public ZTServiceRequestHost {
public:
    std::string hrefValue, sessionValue;
    std::shared_ptr<ZTAuthorizationInfo> authorization;
    std::string href() const override { return hrefValue; }
    std::shared_ptr<ZTAuthorizationInfo> authorizationInfo() const override { return authorization; }
    std::string sessionUrl() const override { return sessionValue; }
};

// The header is "Basic " plus the Base64 of name, colon and password. An empty password still
// counts as set, so "doctor" and "" encode "doctor:" as ZG9jdG9yOg==, whereas an absent name or
// password leaves the request without a header.
TEST(ZTBasicAuthorizationInfo, AddsOneBasicHeaderWhenNameAndPasswordAreSet) {
    auto url = *net::URL::parse("https://server/");
    struct Row {
        std::optional<std::string> name, password, header;
    };
    // The expected values are written out: the header's bytes are what the server checks.
    const std::vector<Row> rows{
        {"doctor", "s3cret", "Basic ZG9jdG9yOnMzY3JldA=="},
        {"doctor", "", "Basic ZG9jdG9yOg=="},
        {"m\xc3\xbcller", "p\xc3\xa4ss", "Basic bcO8bGxlcjpww6Rzcw=="},  // UTF-8 bytes, not Latin 1
        {"a-rather-long-user-name@example.org", "a-passphrase-long-enough-to-wrap",  // no line breaks
         "Basic YS1yYXRoZXItbG9uZy11c2VyLW5hbWVAZXhhbXBsZS5vcmc6YS1wYXNzcGhyYXNlLWxvbmctZW5vdWdoLXRvLXdyYXA="},
        {"doctor", std::nullopt, std::nullopt},
        {std::nullopt, "s3cret", std::nullopt},
    };
    for (const auto& row : rows) {
        auto request = ZTHTTPRequest::create(url, ZTBasicAuthorizationInfo::basicAuthorizationWithName(row.name, row.password));
        EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), row.header);
    }
    // A second authorization is added to the first, not put in its place.
    auto request = ZTHTTPRequest::create(url, ZTBasicAuthorizationInfo::create("a", "b"));
    // "a:b" encodes to YTpi and "c:d" to Yzpk. The two values end up in one header field, joined
    // by a comma and a space in the order they were added.
    ZTBasicAuthorizationInfo::create("c", "d")->setAuthorizationHeader(*request);
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Basic YTpi, Basic Yzpk");
    // The secret stays out of descriptions.
    auto info = ZTBasicAuthorizationInfo::create("doctor", "s3cret");
    EXPECT_EQ(info->description().find("s3cret"), std::string::npos);
    // This request does carry two Basic values at this point, so the check shows that the
    // description leaves them out.
    EXPECT_EQ(request->description().find("Basic"), std::string::npos);
}

TEST(ZTAuthorizationInfo, TheBaseClassAddsNothingAndSaysSo) {
    auto request = ZTHTTPRequest::requestWithURLString("http://server/");
    try {
        // The base class throws rather than letting a request go out silently without credentials,
        // so a usable subclass has to override this method.
        ZTAuthorizationInfo::create()->setAuthorizationHeader(*request);
        FAIL() << "no exception";
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), base::NSInternalInconsistencyException);
        EXPECT_EQ(e.reason(), "-[ZTAuthorizationInfo setAuthorizationHeader:] not supported");
    }
    // Text that does not parse as a URL gives a null request, not an exception.
    EXPECT_FALSE(ZTHTTPRequest::requestWithURLString("not an address"));
    EXPECT_TRUE(request->followRedirects());
    // Both spellings of the redirect getter have to report the same default.
    EXPECT_TRUE(request->followsRedirects());
    EXPECT_FALSE(request->useFullPath());
}

TEST(ZTHTTPClient, Helpers) {
    EXPECT_EQ(ZTHTTPClient::defaultPortWithURL(*net::URL::parse("https://h/")), 443);
    EXPECT_EQ(ZTHTTPClient::defaultPortWithURL(*net::URL::parse("HTTP://h/")), 80);
    EXPECT_EQ(ZTHTTPClient::defaultPortWithURL(*net::URL::parse("https://h:8443/")), 8443);
    EXPECT_EQ(ZTHTTPClient::defaultPortWithRequest(*ZTHTTPRequest::requestWithURLString("http://h:81/")), 81);
    EXPECT_TRUE(ZTHTTPClient::isSecureURL(*net::URL::parse("HTTPS://h/")));
    EXPECT_FALSE(ZTHTTPClient::isSecureURL(*net::URL::parse("http://h/")));
    EXPECT_EQ(ZTHTTPClient::stringFromData(base::Data(std::string_view("caf\xc3\xa9"))), "caf\xc3\xa9");
    // A lone E9 byte is "é" in Latin 1 but not valid UTF-8. The conversion then yields nothing
    // instead of a replacement character.
    EXPECT_EQ(ZTHTTPClient::stringFromData(base::Data(std::string_view("caf\xe9"))), std::nullopt);
    EXPECT_EQ(ZTHTTPClient::connectionStatusString(0), "Connected");
    EXPECT_EQ(ZTHTTPClient::connectionStatusString(1), "Disconnected");
    EXPECT_EQ(ZTHTTPClient::connectionStatusString(7), "Unknown status");
    // The methods are passed as plain integers here, which pins their numbering. A number outside
    // 0 to 2 has no name.
    EXPECT_EQ(ZTServiceRequest::stringForRequestMethod(0), "GET");
    EXPECT_EQ(ZTServiceRequest::stringForRequestMethod(1), "POST");
    EXPECT_EQ(ZTServiceRequest::stringForRequestMethod(2), "DELETE");
    EXPECT_EQ(ZTServiceRequest::stringForRequestMethod(3), std::nullopt);
    // The HTTP status itself becomes the error code, which the 403, 404 and 500 checks in the
    // tests of the request classes rely on.
    auto error = ZTServiceRequest::errorForStatusCode(404);
    EXPECT_EQ(error.domain, ZTFrameworkErrorDomain);
    EXPECT_EQ(error.code, 404);
    EXPECT_EQ(error.localizedDescription, "HTTP Code Invalid");
}

TEST(ZTServiceRequest, BuildsItsAddressFromTheBaseAndThePath) {
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> rows{
        {"https://server.example", "/zentile/app/imageviewer/a/7?x=1",
         "https://server.example:443/zentile/app/imageviewer/a/7?x=1"},
        {"http://server.example", "/p", "http://server.example:80/p"},
        {"http://server.example:8080/ignored?q=1", "/p?y=2", "http://server.example:8080/p?y=2"},
        {"https://server.example:80", "/p", "https://server.example:80/p"},
        {"https://server.example", "http://elsewhere:9/zentile/app/s/1/2?z=3", "https://server.example:443/zentile/app/s/1/2?z=3"},
        {"not an address", "/p", std::nullopt},
    };
    for (const auto& [base, path, expected] : rows) {
        auto url = ZTServiceRequest::serviceRequestURL(base, path);
        // Once both are known to agree, a set url guarantees that expected can be dereferenced
        // below.
        ASSERT_EQ(url.has_value(), expected.has_value()) << base << " " << path;
        if (url) {
            EXPECT_EQ(url->absoluteString(), *expected);
        }
    }
}

TEST(ZTServiceRequest, SendsItsBodyAndReportsEachOutcome) {
    Server server;
    struct Row {
        std::string name, query;
        bool element;
        std::optional<long long> errorCode;
    };
    // An element and an error are separate results, and both can be missing: a 200 whose text is
    // not XML gives neither. A 404 reports its status and drops the text it came with. The first
    // query decodes to <ok a="1"/>.
    const std::vector<Row> rows{
        {"XML answer", "answer=%3Cok%20a%3D%221%22%2F%3E", true, std::nullopt},
        {"204 without body", "status=204", false, std::nullopt},
        {"404", "status=404&answer=missing&type=text/plain", false, 404},
        {"500", "status=500", false, 500},
        {"200 with text that is not XML", "answer=plain&type=text/plain", false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto outcome = std::make_shared<Outcome>();
        auto request = ZTServiceRequest::create("/zentile/app/service?" + row.query, ZTServiceRequestMethodPOST,
                                                recordInto(outcome));
        request->setBaseAddress(server.base());
        // The connection URL names a different host on purpose. The request must still reach the
        // base address, with this value travelling in the body.
        request->setConnectionURL("http://server/zentile/app/imageviewer/s/1/2");
        request->setAuthorizationInfo(ZTBasicAuthorizationInfo::create("u", "p"));
        request->queueServiceRequest();
        await(outcome);
        // Taken after await has returned, because await's condition locks the same non-recursive
        // mutex and would deadlock if it were already held.
        std::lock_guard<std::mutex> guard(outcome->lock);
        EXPECT_TRUE(outcome->onSharedQueue);
        EXPECT_EQ(outcome->element != nullptr, row.element);
        if (outcome->element) {
            EXPECT_EQ(outcome->element->name(), "ok");
        }
        EXPECT_EQ(outcome->error.has_value(), row.errorCode.has_value());
        if (outcome->error && row.errorCode) {
            EXPECT_EQ(outcome->error->domain, ZTFrameworkErrorDomain);
            EXPECT_EQ(outcome->error->code, *row.errorCode);
        }
    }
    auto seen = server.seen();
    // One record per row shows that no request was lost or repeated, and it protects the indexing
    // that follows.
    ASSERT_EQ(seen.size(), rows.size());
    EXPECT_EQ(seen[0].method, "POST");
    // httplib keeps the query apart from the path, so "?answer=..." does not appear here.
    EXPECT_EQ(seen[0].path, "/zentile/app/service");
    EXPECT_EQ(seen[0].contentType, "text/xml");
    EXPECT_EQ(seen[0].authorization, "Basic dTpw");
    // The request was given no body element of its own, so the connection URL is wrapped in an
    // element with an empty name.
    EXPECT_EQ(seen[0].body, "<><connectionUrl>http://server/zentile/app/imageviewer/s/1/2</connectionUrl></>");
}

// No server is needed, since the failure comes before anything can be sent. The error must still
// arrive through the completion, on the same queue as a network result, so that callers have a
// single path to handle.
TEST(ZTServiceRequest, AnAddressThatIsNoURLStillCompletes) {
    auto outcome = std::make_shared<Outcome>();
    auto request = ZTServiceRequest::create("/p", ZTServiceRequestMethodGET, recordInto(outcome));
    request->setBaseAddress("no address");
    request->queueServiceRequest();
    await(outcome);
    std::lock_guard<std::mutex> guard(outcome->lock);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, net::NSURLErrorBadURL);
    EXPECT_TRUE(outcome->onSharedQueue);
}

TEST(ZTDisconnectRequest, DeletesTheSessionThroughTheClient) {
    Server server;
    Client client;
    client.hrefValue = server.base();
    client.authorization = ZTBasicAuthorizationInfo::create("u", "p");
    // The status is carried in the session address's query, so the server replies with it. 200 and
    // 204 both count as success; 500 comes back as an error with code 500.
    for (auto [status, expected] : {std::pair{200, std::optional<long long>{}}, std::pair{204, std::optional<long long>{}},
                                    std::pair{500, std::optional<long long>{500}}}) {
        const std::string session =
            "https://elsewhere.example/zentile/app/imageviewer/ab/1/2?status=" + std::to_string(status);
        client.sessionValue = session;
        auto done = std::make_shared<Outcome>();
        auto request = ZTDisconnectRequest::create(session, [done](const std::optional<base::Error>& error) {
            std::lock_guard<std::mutex> guard(done->lock);
            done->error = error;
            done->done = true;
        });
        // Neither a base address nor an authorization was set on the request. Reaching the
        // loopback server with "Basic dTpw" shows that queueRequest takes both from the client,
        // while the path comes from the session address and its host elsewhere.example is ignored.
        client.queueRequest(request);
        request.reset();  // in flight, the request keeps itself
        await(done);
        std::lock_guard<std::mutex> guard(done->lock);
        EXPECT_EQ(done->error.has_value(), expected.has_value()) << status;
        if (done->error) {
            EXPECT_EQ(done->error->code, *expected);
        }
    }
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "DELETE");
    EXPECT_EQ(seen[0].path, "/zentile/app/imageviewer/ab/1/2");
    EXPECT_EQ(seen[0].authorization, "Basic dTpw");
    const std::string session = "https://elsewhere.example/zentile/app/imageviewer/ab/1/2?status=200";
    // The body is a connectionUrl element whose text is the session address, followed inside it by
    // a nested connectionUrl element with the same address. The exact string pins this form.
    EXPECT_EQ(seen[0].body, "<connectionUrl>" + session + "<connectionUrl>" + session + "</connectionUrl></connectionUrl>");
}

TEST(ZTRetrieveResourceRequest, FetchesBytesWithTheirType) {
    Server server;
    auto retrieve = ZTRetrieveResourceRequest::createWithSessionURLString(
        server.base() + "/zentile/app/imageviewer/s/1/2", "s", ZTBasicAuthorizationInfo::create("u", "p"));
    EXPECT_TRUE(retrieve->sessionURL());
    struct Result {
        std::mutex lock;
        bool done = false;
        std::shared_ptr<ZTBinaryObject> object;
        std::optional<base::Error> error;
    };
    // Runs one fetch to its end and returns its result. Both calls use the same retrieve object,
    // but each has its own Result, so the second cannot overwrite what the first reported.
    auto fetch = [&](const std::string& query) {
        auto result = std::make_shared<Result>();
        retrieve->retrieveResource(*net::URL::parse(server.base() + "/resource?" + query),
                                   [result](const std::shared_ptr<ZTBinaryObject>& object, const std::optional<base::Error>& error) {
                                       std::lock_guard<std::mutex> guard(result->lock);
                                       result->object = object;
                                       result->error = error;
                                       result->done = true;
                                   });
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> guard(result->lock);
            return result->done;
        }));
        return result;
    };
    auto found = fetch("answer=PNGBYTES&type=image/png");
    ASSERT_TRUE(found->object);
    // The bytes come back without any parsing, and the reply's Content-Type becomes the object's
    // type.
    EXPECT_EQ(found->object->object().toString(), "PNGBYTES");
    EXPECT_EQ(found->object->mimeType(), "image/png");
    EXPECT_FALSE(found->error);
    auto missing = fetch("status=404");
    // On a 404 the completion gets an error and no object, so a caller can tell failure from an
    // empty resource.
    EXPECT_FALSE(missing->object);
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->domain, ZTFrameworkErrorDomain);
    EXPECT_EQ(missing->error->code, 404);
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].authorization, "Basic dTpw");
}

}  // namespace
