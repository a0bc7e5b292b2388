/*
 * Runs URLSession against HTTP servers on the loopback interface and checks bodies, errors,
 * limits, cookies, redirects, cancellation, connection reuse and proxy choice. Tasks with a
 * completion handler go through start, which has the answer put into a shared Pending, and finish,
 * which runs the main run loop until it is there. Streaming tasks report to a Recorder, or to a
 * StreamReceiver for head and bytes. Sessions made through the fixture are kept with their
 * recorders, so that TearDown can invalidate them and wait until that has been reported. Callbacks
 * arrive while the test thread is waiting, so what they record is kept under locks or in atomics.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "LoopbackServer.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/net/CookieStore.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

using namespace net;

namespace {

// Limit in seconds for waitFor. The tests hand its result to an assertion, so a condition that
// stays false ends as a failed test and not as a hang.
constexpr double kWait = 20.0;

// Waits by running the main run loop instead of blocking the thread. The condition is evaluated
// again and again while callbacks write, so one that looks at recorded data has to read it under
// its lock.
bool waitFor(const std::function<bool()>& condition) { return base::RunLoop::main().runUntil(condition, kWait); }

// Dereferences the parse result unchecked, so the string has to be a URL that URL::parse accepts.
URLRequest request(const std::string& url, const std::string& method = "GET") {
    URLRequest r(*URL::parse(url));
    r.setHTTPMethod(method);
    return r;
}

// Records what a session tells its delegate; checks that the calls come one at a time on the session's queue.
class Recorder : public URLSessionDelegate {
public:
    // An empty error means that the task ended well.
    struct Completion {
        std::uint64_t task;
        std::optional<base::Error> error;
    };

    void didReceiveResponse(URLSession& session, URLSessionTask&, const HTTPURLResponse& response) override {
        // Declared before the lock guard on purpose: the span of the call then includes the wait
        // for _lock. With the two swapped, the mutex would line the calls up and an overlap would
        // go unnoticed.
        Call call(*this, session);
        std::lock_guard<std::mutex> guard(_lock);
        _order += "R";
        _status = response.statusCode();
    }
    void didReceiveData(URLSession& session, URLSessionTask&, const base::Data& data) override {
        Call call(*this, session);
        if (_holdData) {
            std::unique_lock<std::mutex> hold(_holdLock);
            // Blocks the session's queue here, before _data grows and before _lock is taken, so
            // the test can still use the getters while the delegate is stalled. The predicate is
            // tested again after each wake-up, so a spurious one does not let the call through.
            _holdChanged.wait(hold, [&] { return !_holdData; });
        }
        std::lock_guard<std::mutex> guard(_lock);
        // Successive data calls add a single D, because the way bytes are split into calls is not
        // fixed: a response followed by three pieces reads RD, not RDDD.
        if (_order.empty() || _order.back() != 'D') _order += "D";
        _data += data.toString();
    }
    void didCompleteWithError(URLSession& session, URLSessionTask& task, const std::optional<base::Error>& error) override {
        Call call(*this, session);
        std::lock_guard<std::mutex> guard(_lock);
        _order += "C";
        _completions.push_back({task.taskIdentifier(), error});
    }
    void didBecomeInvalidWithError(URLSession& session, const std::optional<base::Error>&) override {
        Call call(*this, session);
        std::lock_guard<std::mutex> guard(_lock);
        _order += "I";
        _invalid = true;
    }

    // The getters return copies made under the lock, so a test can compare them while further
    // callbacks come in.
    std::string order() const { std::lock_guard<std::mutex> g(_lock); return _order; }
    std::string data() const { std::lock_guard<std::mutex> g(_lock); return _data; }
    long status() const { std::lock_guard<std::mutex> g(_lock); return _status; }
    bool invalid() const { std::lock_guard<std::mutex> g(_lock); return _invalid; }
    std::vector<Completion> completions() const { std::lock_guard<std::mutex> g(_lock); return _completions; }
    // Reads two atomics and so needs no lock. The flags are set but not reset, so one breach stays
    // visible until the end of the test.
    bool misbehaved() const { return _overlapped || _offQueue; }

    void holdData(bool hold) {
        {
            // Changing the flag under the mutex of the condition variable keeps a callback from
            // missing the wake-up between testing its predicate and going to sleep.
            std::lock_guard<std::mutex> guard(_holdLock);
            _holdData = hold;
        }
        _holdChanged.notify_all();
    }

private:
    // Spans one delegate call: the constructor raises _inside and the destructor lowers it.
    // fetch_add returns the value from before, so a call that is alone sees 0, and one that enters
    // while another is still inside sees 1 and sets _overlapped.
    struct Call {
        Call(Recorder& r, URLSession& session) : recorder(r) {
            if (recorder._inside.fetch_add(1) != 0) recorder._overlapped = true;
            if (!session.delegateQueue()->isCurrent()) recorder._offQueue = true;
        }
        ~Call() { recorder._inside.fetch_sub(1); }
        Recorder& recorder;
    };

    mutable std::mutex _lock;
    std::string _order;
    std::string _data;
    long _status = 0;
    bool _invalid = false;
    std::vector<Completion> _completions;
    std::atomic<int> _inside{0};
    std::atomic<bool> _overlapped{false}, _offQueue{false};
    std::mutex _holdLock;
    std::condition_variable _holdChanged;
    bool _holdData = false;
};

// What a completion handler was given, and whether it ran on the session's delegate queue.
struct Result {
    base::Data data;
    std::optional<HTTPURLResponse> response;
    std::optional<base::Error> error;
    bool onCallbackQueue = false;
};

// Owned jointly by the test and the completion handler, so it stays valid for whichever of them
// lets go last. Both done and result are accessed under lock.
struct Pending {
    std::mutex lock;
    bool done = false;
    Result result;
};

// Creates and resumes a task whose handler stores its arguments. It returns without waiting, so
// several requests can be under way at once; pass the returned object to finish to get the answer.
std::shared_ptr<Pending> start(URLSession& session, const URLRequest& r, std::shared_ptr<URLSessionTask>* taskOut = nullptr) {
    auto pending = std::make_shared<Pending>();
    // Fetched here so that the handler can ask whether it runs on this queue without holding on to
    // the session.
    auto queue = session.delegateQueue();
    auto task = session.dataTask(r, [pending, queue](const base::Data& data, const std::optional<HTTPURLResponse>& response,
                                                     const std::optional<base::Error>& error) {
        std::lock_guard<std::mutex> guard(pending->lock);
        pending->result = {data, response, error, queue->isCurrent()};
        pending->done = true;
    });
    // Handed out before resume, so the caller's pointer is already set when the transfer begins.
    if (taskOut) *taskOut = task;
    task->resume();
    return pending;
}

// Takes the lock for each look at done and once more for the copy. If the time runs out, the
// failure is recorded but the function still returns, with an empty Result when the handler has
// not run.
Result finish(const std::shared_ptr<Pending>& pending) {
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(pending->lock);
        return pending->done;
    }));
    std::lock_guard<std::mutex> guard(pending->lock);
    return pending->result;
}

// Returns after the answer is in, so fetches written one after another do not overlap and a later
// one can reuse the connection of an earlier one.
Result fetch(URLSession& session, const URLRequest& r) { return finish(start(session, r)); }

// Provides two servers with their routes, a clean cookie store and the list of sessions to shut
// down. The second server, other, gives redirects a target outside the first one's origin.
class URLSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = server.server();
        s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Custom", "1");
            res.set_content("hello", "text/plain; charset=utf-8");
        });
        // Sends back method, body and Content-Type in one string, so a single comparison shows
        // what arrived: a POST of <a/> as text/xml gives POST|<a/>|text/xml. The status 201 for
        // POST lets a test see that the status is passed on too.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.status = req.method == "POST" ? 201 : 200;
            res.set_content(req.method + "|" + req.body + "|" + req.get_header_value("Content-Type"), "text/xml");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Delete("/echo", echo);
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // An answer with status 204 has no body by definition, so none is set.
            if (res.status != 204) res.set_content("status", "text/plain");
        });
        s.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            // If the line break in an X-Probe value got through, the rest of the value would
            // arrive as a field named Evil, and the second half of the answer would say so.
            res.set_content(req.get_header_value("X-Probe") + "|" + (req.has_header("Evil") ? "injected" : "clean"),
                            "text/plain");
        });
        // n bytes, with a length announced or (chunked) without one.
        s.Get(R"(/bytes/(\d+)(/chunked)?)", [](const httplib::Request& req, httplib::Response& res) {
            const std::string body(std::stoul(req.matches[1]), 'x');
            // The second group takes part in the match only when the path ends in /chunked.
            if (!req.matches[2].matched) return res.set_content(body, "application/octet-stream");
            // The provider holds its own copy of body, because httplib calls it after this handler
            // has returned.
            res.set_chunked_content_provider("application/octet-stream", [body](std::size_t, httplib::DataSink& sink) {
                // Writes pieces of at most 4096 bytes: 100001 bytes go out as 24 full pieces and
                // one of 1697. A failed write, as when the client has given up on an answer that
                // is too long, ends the answer with false.
                for (std::size_t at = 0; at < body.size(); at += 4096)
                    if (!sink.write(body.data() + at, std::min<std::size_t>(4096, body.size() - at))) return false;
                sink.done();
                return true;
            });
        });
        s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
        s.Get("/redirect-loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/redirect-loop"); });
        s.Post("/see-other", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 303); });
        s.Get("/set-cookies", [](const httplib::Request&, httplib::Response& res) {
            // httplib keeps header fields of the same name side by side, so three cookies go out:
            // one for the whole site, one for paths under /private, and one that has expired on
            // arrival because of Max-Age=0.
            res.set_header("Set-Cookie", "session=abc; Path=/; HttpOnly");
            res.set_header("Set-Cookie", "scoped=1; Path=/private");
            res.set_header("Set-Cookie", "gone=x; Max-Age=0");
            res.set_content("ok", "text/plain");
        });
        // Sets a cookie on the redirect itself, so the answer of the next hop shows whether the
        // cookie was stored before that hop was requested.
        s.Get("/cookie-redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "hop=1");
            res.set_redirect("/echo-cookie");
        });
        auto echoCookie = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        };
        s.Get("/echo-cookie", echoCookie);
        s.Get("/private/echo-cookie", echoCookie);
        s.Get("/echo-auth", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.has_header("Authorization") ? req.get_header_value("Authorization") : "none", "text/plain");
        });
        s.Get("/to-same", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo-auth"); });
        // The address is put together per request, when other is already listening; at the time of
        // this registration it has not been started yet.
        s.Get("/to-other", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(other.url("/echo-auth"));
        });
        s.Get("/stream", [this](const httplib::Request&, httplib::Response& res) { stream.serve(res, "multipart/mixed"); });
        s.Post("/stream", [this](const httplib::Request&, httplib::Response& res) { stream.serve(res, "multipart/mixed"); });
        s.Get("/silent", [this](const httplib::Request&, httplib::Response& res) { silent.serve(res, "text/plain"); });
        server.track(stream);
        server.track(silent);
        server.start();

        other.server().Get("/echo-auth", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.has_header("Authorization") ? req.get_header_value("Authorization") : "none", "text/plain");
        });
        other.start();

        // The store is shared by the whole process, so cookies and policy of an earlier test would
        // show here. TearDown removes the cookies but leaves the policy, and one test ends with
        // Never.
        CookieStore::shared()->removeAllCookies();
        CookieStore::shared()->setCookieAcceptPolicy(CookieAcceptPolicy::Always);
        recorder = std::make_shared<Recorder>();
    }

    // Invalidates the sessions and then waits until every recorder has been told, so no callback
    // is still on its way when the fixture's servers and answers are destroyed. The recorders have
    // a list of their own because a test may clear sessions early; its recorder still has to
    // report the invalidation.
    void TearDown() override {
        for (auto& s : sessions) {
            s->invalidateAndCancel();
        }
        EXPECT_TRUE(waitFor([&] {
            for (auto& r : recorders)
                if (!r->invalid()) return false;
            return true;
        }));
        sessions.clear();
        CookieStore::shared()->removeAllCookies();
    }

    // A session without a given delegate gets a Recorder of its own, so TearDown has something to
    // wait for. Do not give one recorder to two sessions: the first invalidation would set its
    // flag, and TearDown would not wait for the second.
    std::shared_ptr<URLSession> makeSession(std::shared_ptr<Recorder> delegate = nullptr,
                                            URLSessionConfiguration configuration = {}) {
        if (!delegate) delegate = std::make_shared<Recorder>();
        auto session = URLSession::create(std::move(configuration), delegate);
        sessions.push_back(session);
        recorders.push_back(delegate);
        return session;
    }

    // The answers outlive the servers, which finish them when they stop.
    nettest::OpenAnswer stream, silent;
    nettest::LoopbackServer server, other;
    std::shared_ptr<Recorder> recorder;
    std::vector<std::shared_ptr<URLSession>> sessions;
    std::vector<std::shared_ptr<Recorder>> recorders;
};

TEST_F(URLSessionTest, DataTasksAnswerStatusHeadersAndBody) {
    struct Row {
        std::string name, method, path, body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool follow;
        long status;
        std::string expectedBody;
        // nullopt where the answer is expected to have no Content-Type.
        std::optional<std::string> mime;
    };
    const std::vector<Row> rows{
        {"plain GET", "GET", "/text", "", {}, false, 200, "hello", "text/plain"},
        {"POST with body", "POST", "/echo", "<a/>", {{"Content-Type", "text/xml"}}, false, 201, "POST|<a/>|text/xml", "text/xml"},
        {"POST without body", "POST", "/echo", "", {{"Content-Type", "text/xml"}}, false, 201, "POST||text/xml", "text/xml"},
        {"PUT", "PUT", "/echo", "x", {{"Content-Type", "a/b"}}, false, 200, "PUT|x|a/b", "text/xml"},
        {"DELETE", "DELETE", "/echo", "", {}, false, 200, "DELETE||", "text/xml"},
        {"a 404 is an answer, not an error", "GET", "/status/404", "", {}, false, 404, "status", "text/plain"},
        {"204 without body", "GET", "/status/204", "", {}, false, 204, "", std::nullopt},
        {"500", "GET", "/status/500", "", {}, false, 500, "status", "text/plain"},
        {"a redirect is not followed by default", "GET", "/redirect", "", {}, false, 302, "", std::nullopt},
        {"a redirect is followed when asked", "GET", "/redirect", "", {}, true, 200, "hello", "text/plain"},
        {"303 after POST goes on as GET without body", "POST", "/see-other", "data", {{"Content-Type", "a/b"}}, true, 200,
         "GET||", "text/xml"},
        {"headers reach the server", "GET", "/headers", "", {{"X-Probe", "42"}}, false, 200, "42|clean", "text/plain"},
        {"a field with a line break is not sent", "GET", "/headers", "", {{"X-Probe", "1\r\nEvil: 1"}}, false, 200, "|clean",
         "text/plain"},
    };
    // One session serves all rows, so a row also runs after the leftovers of the ones before it.
    auto session = makeSession();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = request(server.url(row.path), row.method);
        r.setHTTPBody(base::Data(row.body));
        // For the value with a line break the expected answer is |clean: the field is left out as
        // a whole, not cut off at the break, which would give 1|clean.
        for (const auto& [n, v] : row.headers) r.setValue(v, n);
        r.setFollowsRedirects(row.follow);
        auto result = fetch(*session, r);
        EXPECT_FALSE(result.error) << (result.error ? result.error->description() : "");
        // ASSERT and not EXPECT, since the lines below dereference the response. A failure here
        // leaves the test, and the remaining rows are not run.
        ASSERT_TRUE(result.response);
        EXPECT_EQ(result.response->statusCode(), row.status);
        EXPECT_EQ(result.data.toString(), row.expectedBody);
        EXPECT_EQ(result.response->MIMEType(), row.mime);
        EXPECT_TRUE(result.onCallbackQueue);
    }
    auto text = fetch(*session, request(server.url("/text")));
    // The server sent X-Custom; asking in lower case checks that field names are compared without
    // regard to case.
    EXPECT_EQ(text.response->valueForHTTPHeaderField("x-custom"), "1");
    EXPECT_EQ(text.response->textEncodingName(), "utf-8");
    EXPECT_EQ(text.response->url().path(), "/text");
}

TEST_F(URLSessionTest, TransportFailuresAreErrors) {
    // Starting a server and stopping it again yields an address on which nobody listens any more,
    // so the connection is refused at once and no time-out is needed.
    nettest::LoopbackServer closed;
    closed.start();
    std::string deadAddress = closed.url("/text");
    closed.stop();
    auto session = makeSession();
    auto refused = fetch(*session, request(deadAddress));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, NSURLErrorDomain);
    EXPECT_EQ(refused.error->code, NSURLErrorCannotConnectToHost);
    EXPECT_TRUE(refused.data.empty());
    // Nothing was received, so there is no response at all. This is what sets a transport failure
    // apart from a 404, which has a response and no error.
    EXPECT_FALSE(refused.response);

    // The route redirects to itself, so the request can end only through the limit on the number
    // of redirects.
    auto loop = request(server.url("/redirect-loop"));
    loop.setFollowsRedirects(true);
    auto tooMany = fetch(*session, loop);
    ASSERT_TRUE(tooMany.error);
    EXPECT_EQ(tooMany.error->code, NSURLErrorHTTPTooManyRedirects);

    // URL::parse accepts the scheme and dataTask does not throw; the refusal comes through the
    // completion handler like other failures.
    auto unsupported = fetch(*session, request("ftp://127.0.0.1/file"));
    ASSERT_TRUE(unsupported.error);
    EXPECT_EQ(unsupported.error->code, NSURLErrorUnsupportedURL);
}

TEST_F(URLSessionTest, AnAnswerBeyondItsBoundFailsAndIsNotKept) {
    URLSessionConfiguration configuration;
    configuration.maximumBodyLength = 100000;
    auto session = makeSession(nullptr, configuration);
    struct Row {
        std::string path;
        std::size_t requestBound;  // 0: the session's
        bool fits;
    };
    // The sizes lie at a bound and one byte past it, with an announced length and chunked, where
    // the excess shows only while reading. A request's own bound replaces the session's in both
    // directions: 300000 raises the 100000 and lets /bytes/300000 pass, 1000 lowers it and stops
    // /bytes/2000.
    const std::vector<Row> rows{
        {"/bytes/100000", 0, true},          {"/bytes/100001", 0, false},
        {"/bytes/100000/chunked", 0, true},  {"/bytes/100001/chunked", 0, false},
        {"/bytes/400000/chunked", 0, false}, {"/bytes/300000", 300000, true},
        {"/bytes/300001/chunked", 300000, false}, {"/bytes/2000", 1000, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + " bound " + std::to_string(row.requestBound));
        auto r = request(server.url(row.path));
        r.setMaximumBodyLength(row.requestBound);
        auto result = fetch(*session, r);
        if (row.fits) {
            EXPECT_FALSE(result.error);
            // substr(7) drops the leading /bytes/ and stoul stops at the first character that is
            // not a digit, so /bytes/100000/chunked gives 100000.
            EXPECT_EQ(result.data.length(), std::stoul(row.path.substr(7)));
            continue;
        }
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, NSURLErrorDataLengthExceedsMaximum);
        // What had arrived before the bound was passed is dropped, so a caller cannot take a part
        // for the whole.
        EXPECT_TRUE(result.data.empty());
    }
    // The default bound is there without any configuration.
    EXPECT_GT(URLSessionConfiguration{}.maximumBodyLength, 0u);
}

TEST_F(URLSessionTest, StreamingTaskDeliversPiecesWhileTheAnswerStaysOpen) {
    auto session = makeSession(recorder);
    // Without a completion handler the task reports to the session's delegate, piece by piece.
    auto task = session->dataTask(request(server.url("/stream"), "POST"));
    EXPECT_EQ(task->state(), URLSessionTask::State::Suspended);
    task->resume();
    stream.push("first chunk");
    ASSERT_TRUE(waitFor([&] { return recorder->data() == "first chunk"; }));
    EXPECT_EQ(recorder->order(), "RD");
    EXPECT_EQ(recorder->status(), 200);
    // The server has sent bytes but has not ended its answer, so the task must not count as
    // completed yet.
    EXPECT_EQ(task->state(), URLSessionTask::State::Running);

    stream.push(", second");
    ASSERT_TRUE(waitFor([&] { return recorder->data() == "first chunk, second"; }));
    EXPECT_TRUE(recorder->completions().empty());

    stream.finish();
    ASSERT_TRUE(waitFor([&] { return !recorder->completions().empty(); }));
    // Still a single D after two pushes, because the Recorder merges successive data calls.
    EXPECT_EQ(recorder->order(), "RDC");
    EXPECT_FALSE(recorder->completions()[0].error);
    EXPECT_EQ(task->state(), URLSessionTask::State::Completed);
    // 11 bytes of the first piece plus 8 of the second.
    EXPECT_EQ(task->countOfBytesReceived(), 19);
    EXPECT_FALSE(recorder->misbehaved());
}

// Takes a stream's head and bytes where they arrive; notes whether every call came from one thread, and never from
// the session's callback queue.
class StreamReceiver : public URLSessionStreamReceiver {
public:
    // The queue is kept just to recognise calls that come from it; the receiver posts nothing
    // there.
    explicit StreamReceiver(std::shared_ptr<base::DispatchQueue> queue) : _queue(std::move(queue)) {}
    void streamDidReceiveResponse(URLSessionTask&, const HTTPURLResponse& response) override {
        // Must stay ahead of the guard: note takes _lock itself and releases it on return. The
        // mutex is not recursive, so calling note with the lock held would block the thread on
        // itself.
        note();
        std::lock_guard<std::mutex> guard(_lock);
        _order += "R";
        _status = response.statusCode();
    }
    void streamDidReceiveBytes(URLSessionTask&, const char* bytes, std::size_t length) override {
        note();
        std::lock_guard<std::mutex> guard(_lock);
        if (_order.empty() || _order.back() != 'D') _order += "D";
        _data.append(bytes, length);
    }
    std::string order() const { std::lock_guard<std::mutex> g(_lock); return _order; }
    std::string data() const { std::lock_guard<std::mutex> g(_lock); return _data; }
    long status() const { std::lock_guard<std::mutex> g(_lock); return _status; }
    bool misbehaved() const { std::lock_guard<std::mutex> g(_lock); return _misbehaved; }

private:
    // The first call stores its thread, and later calls are compared with it. A single call from
    // another thread, or from the callback queue, sets _misbehaved for good.
    void note() {
        std::lock_guard<std::mutex> guard(_lock);
        if (_queue->isCurrent()) _misbehaved = true;
        if (!_thread) _thread = std::this_thread::get_id();
        if (*_thread != std::this_thread::get_id()) _misbehaved = true;
    }
    const std::shared_ptr<base::DispatchQueue> _queue;
    mutable std::mutex _lock;
    std::string _order, _data;
    long _status = 0;
    std::optional<std::thread::id> _thread;
    bool _misbehaved = false;
};

TEST_F(URLSessionTest, AStreamsReceiverTakesItsHeadAndBytesWhereTheyArriveAndTheDelegateItsEnd) {
    auto session = makeSession(recorder);
    auto receiver = std::make_shared<StreamReceiver>(session->delegateQueue());
    auto task = session->dataTask(request(server.url("/stream"), "POST"), receiver);
    task->resume();
    stream.push("first chunk");
    ASSERT_TRUE(waitFor([&] { return receiver->data() == "first chunk"; }));
    EXPECT_EQ(receiver->order(), "RD");
    EXPECT_EQ(receiver->status(), 200);
    stream.push(", second");
    ASSERT_TRUE(waitFor([&] { return receiver->data() == "first chunk, second"; }));
    stream.finish();
    // The end of the stream is reported to the delegate, so the test waits on the recorder here
    // and not on the receiver.
    ASSERT_TRUE(waitFor([&] { return !recorder->completions().empty(); }));
    EXPECT_FALSE(recorder->completions()[0].error);
    EXPECT_EQ(recorder->order(), "C") << "the head and the bytes went to the receiver only";
    EXPECT_EQ(task->countOfBytesReceived(), 19);
    EXPECT_FALSE(receiver->misbehaved()) << "a call came from the callback queue or from two threads";
    EXPECT_FALSE(recorder->misbehaved());
}

TEST_F(URLSessionTest, AStreamWithAReceiverCancelledInTheMiddleOfItsAnswerEndsCancelled) {
    auto session = makeSession(recorder);
    auto receiver = std::make_shared<StreamReceiver>(session->delegateQueue());
    auto task = session->dataTask(request(server.url("/stream")), receiver);
    task->resume();
    stream.push("x");
    // Waiting for the byte makes sure that the cancel meets a task in the middle of its answer.
    // The server has not finished the answer, so the task cannot have ended by itself.
    ASSERT_TRUE(waitFor([&] { return receiver->data() == "x"; }));
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return !recorder->completions().empty(); }));
    ASSERT_TRUE(recorder->completions()[0].error);
    EXPECT_EQ(recorder->completions()[0].error->code, NSURLErrorCancelled);
    EXPECT_EQ(task->state(), URLSessionTask::State::Completed);
    EXPECT_FALSE(receiver->misbehaved());
}

TEST_F(URLSessionTest, CancelEndsATaskWithTheCancelledError) {
    auto session = makeSession(recorder);
    // A streaming task in the middle of its answer.
    auto streaming = session->dataTask(request(server.url("/stream")));
    streaming->resume();
    stream.push("x");
    ASSERT_TRUE(waitFor([&] { return recorder->data() == "x"; }));
    streaming->cancel();
    ASSERT_TRUE(waitFor([&] { return !recorder->completions().empty(); }));
    ASSERT_TRUE(recorder->completions()[0].error);
    EXPECT_EQ(recorder->completions()[0].error->code, NSURLErrorCancelled);
    EXPECT_EQ(streaming->state(), URLSessionTask::State::Completed);

    // An ordinary task that never started, and one waiting for an answer that does not come.
    std::shared_ptr<URLSessionTask> never;
    auto pendingNever = std::make_shared<Pending>();
    // Built by hand because start would resume the task, and this one has to be cancelled while it
    // is still suspended. Its handler is expected to run all the same.
    never = session->dataTask(request(server.url("/text")), [pendingNever](const auto&, const auto&, const auto& error) {
        std::lock_guard<std::mutex> guard(pendingNever->lock);
        pendingNever->result.error = error;
        pendingNever->done = true;
    });
    never->cancel();
    EXPECT_EQ(finish(pendingNever).error->code, NSURLErrorCancelled);

    std::shared_ptr<URLSessionTask> waiting;
    auto pending = start(*session, request(server.url("/silent")), &waiting);
    // Cancelling before the request has reached the server would test a task that is still being
    // sent, not one that waits for its answer.
    ASSERT_TRUE(waitFor([&] { return silent.opened(); }));
    waiting->cancel();
    auto cancelled = finish(pending);
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->code, NSURLErrorCancelled);
    EXPECT_FALSE(recorder->misbehaved());
}

TEST_F(URLSessionTest, FinishTasksAndInvalidateLetsRunningTasksEnd) {
    auto session = makeSession(recorder);
    auto task = session->dataTask(request(server.url("/stream")));
    task->resume();
    stream.push("before");
    ASSERT_TRUE(waitFor([&] { return recorder->data() == "before"; }));

    session->finishTasksAndInvalidate();
    // The session counts as invalidated at once, although a task is still running: new tasks are
    // refused with an exception while the old one goes on.
    EXPECT_TRUE(session->isInvalidated());
    EXPECT_THROW(session->dataTask(request(server.url("/text"))), base::Exception);
    // The session no longer needs its owner: the answer still comes in.
    std::weak_ptr<URLSession> weak = session;
    // Gives up the fixture's reference and then the local one, so from here on the test itself no
    // longer keeps the session alive.
    sessions.clear();
    session.reset();
    stream.push(" after");
    ASSERT_TRUE(waitFor([&] { return recorder->data() == "before after"; }));
    // The delegate must not hear of the invalidation before the last task has ended, which the
    // order RDCI below confirms.
    EXPECT_FALSE(recorder->invalid());
    stream.finish();
    ASSERT_TRUE(waitFor([&] { return recorder->invalid(); }));
    EXPECT_EQ(recorder->order(), "RDCI");
    EXPECT_FALSE(recorder->completions()[0].error);
    // Waits instead of checking once, as the last reference may be released a little after the
    // delegate's call. The variable task is still in scope, so this also shows that a finished
    // task does not keep its session alive.
    EXPECT_TRUE(waitFor([&] { return weak.expired(); }));
}

TEST_F(URLSessionTest, InvalidateAndCancelCancelsRunningTasks) {
    auto session = makeSession(recorder);
    auto task = session->dataTask(request(server.url("/stream")));
    task->resume();
    stream.push("x");
    ASSERT_TRUE(waitFor([&] { return recorder->data() == "x"; }));
    session->invalidateAndCancel();
    ASSERT_TRUE(waitFor([&] { return recorder->invalid(); }));
    EXPECT_EQ(recorder->order(), "RDCI");
    EXPECT_EQ(recorder->completions()[0].error->code, NSURLErrorCancelled);
}

TEST_F(URLSessionTest, AStalledDelegateHoldsBackReadingInsteadOfBuffering) {
    URLSessionConfiguration configuration;
    configuration.maximumUndeliveredBytesPerTask = 64 * 1024;
    auto session = makeSession(recorder, configuration);
    // Set before the task starts, so that the very first data call blocks.
    recorder->holdData(true);
    auto task = session->dataTask(request(server.url("/stream")));
    task->resume();
    const std::string block(64 * 1024, 'b');
    for (int i = 0; i < 64; ++i) stream.push(block);  // 4 MiB, more than the socket buffers hold
    // First lets the count reach the bound of 64 KiB. The check after it expects its condition to
    // stay false for the whole half second: 96 KiB leaves 32 KiB of room above the bound.
    ASSERT_TRUE(waitFor([&] { return task->countOfBytesReceived() >= 64 * 1024; }));
    // The worker stops at the bound (plus the one chunk libcurl hands over at a time).
    EXPECT_FALSE(base::RunLoop::main().runUntil([&] { return task->countOfBytesReceived() > 96 * 1024; }, 0.5));
    // Has to come before the wait for the end, because the remaining data passes through the
    // callback that is blocked now.
    recorder->holdData(false);
    stream.finish();
    ASSERT_TRUE(waitFor([&] { return !recorder->completions().empty(); }));
    // All 64 blocks, 4194304 bytes, arrive in the end: holding back the reading delays data but
    // loses none.
    EXPECT_EQ(recorder->data().size(), 64u * block.size());
    EXPECT_FALSE(recorder->completions()[0].error);
}

TEST_F(URLSessionTest, CookiesAreStoredFromEveryAnswerAndSentBack) {
    auto session = makeSession();
    fetch(*session, request(server.url("/set-cookies")));
    // The cookie scoped is missing because its path does not cover this request, and gone because
    // it had expired on arrival.
    EXPECT_EQ(fetch(*session, request(server.url("/echo-cookie"))).data.toString(), "session=abc");
    // Both cookies apply here, and the one with the longer path goes first.
    EXPECT_EQ(fetch(*session, request(server.url("/private/echo-cookie"))).data.toString(), "scoped=1; session=abc");
    auto stored = CookieStore::shared()->cookies();
    // Two of the three cookies are stored; the one with Max-Age=0 is not kept.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].httpOnly);

    // A redirect's own cookie goes with the next hop; the shared session uses the same store.
    auto follow = request(server.url("/cookie-redirect"));
    follow.setFollowsRedirects(true);
    // The shared session sends session=abc, which another session received, and adds hop=1 from
    // the redirect it has just followed.
    EXPECT_EQ(fetch(*URLSession::shared(), follow).data.toString(), "session=abc; hop=1");

    // A request that handles cookies itself gets none added, and nothing is stored from its answer.
    auto own = request(server.url("/echo-cookie"));
    own.setHTTPShouldHandleCookies(false);
    EXPECT_EQ(fetch(*session, own).data.toString(), "");

    // The policy is changed first and the store emptied afterwards, so a cookie found at the end
    // could only come from the fetch below.
    CookieStore::shared()->setCookieAcceptPolicy(CookieAcceptPolicy::Never);
    CookieStore::shared()->removeAllCookies();
    fetch(*session, request(server.url("/set-cookies")));
    EXPECT_TRUE(CookieStore::shared()->cookies().empty());
}

TEST_F(URLSessionTest, RedirectsKeepAuthorizationOnlyWithinTheOrigin) {
    auto session = makeSession();
    // The same field is sent in both rows. /to-same stays on the first server and must deliver it;
    // /to-other leads to the second server, where it must be gone.
    for (auto [path, expected] : {std::pair{"/to-same", "Basic c2VjcmV0"}, std::pair{"/to-other", "none"}}) {
        auto r = request(server.url(path));
        r.setValue("Basic c2VjcmV0", "Authorization");
        r.setFollowsRedirects(true);
        auto result = fetch(*session, r);
        EXPECT_EQ(result.data.toString(), expected) << path;
        // The response carries the URL of the last hop and not that of the request, so the port
        // tells which server answered.
        EXPECT_EQ(result.response->url().port(), std::string(path) == "/to-same" ? server.port() : other.port());
    }
}

// A bare loopback TCP server that plays one step per request it reads, in the order the requests arrive over all
// its connections: answer (and keep the connection), or close the connection without a byte of answer once the
// step's time has passed. Requests past the script get no answer until the server goes. It records each request's
// line, so a test sees how often a request went out.
class ScriptedServer {
public:
    enum class Act { Answer, Drop };
    struct Step {
        Act act;
        double seconds = 0;  // how long a dropped request waits before its connection closes
    };

    explicit ScriptedServer(std::vector<Step> steps) : _steps(std::move(steps)) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system pick a free one; getsockname reads it back after
        // bind. Tests can therefore run side by side without agreeing on port numbers.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(_listener, 8) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no loopback socket");
        _port = ntohs(address.sin_port);
        // Started last, when the socket is listening and the port is known.
        _acceptor = std::thread([this] { acceptConnections(); });
    }

    // The order matters. The flag ends the waiting loops, and joining the acceptor ensures that no
    // connection thread is added any more; only then is the listener closed and the list of
    // threads taken.
    ~ScriptedServer() {
        _stopping = true;
        _acceptor.join();
        ::close(_listener);
        std::vector<std::thread> threads;
        {
            // The threads are moved out under the lock but joined without it, since serve needs
            // the same lock to record a request, and a join under it could wait for ever.
            std::lock_guard<std::mutex> guard(_lock);
            threads.swap(_threads);
        }
        for (auto& t : threads) t.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _requests;
    }

private:
    // Waits for the socket to become readable, a tenth of a second at a time, until the server stops.
    bool readable(int fd) const {
        while (!_stopping) {
            pollfd p{fd, POLLIN, 0};
            // poll also returns for a connection the peer has closed. recv then gives 0, which
            // readSome reports as the end.
            if (::poll(&p, 1, 100) > 0) return true;
        }
        return false;
    }

    void acceptConnections() {
        while (readable(_listener)) {
            int fd = ::accept(_listener, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> guard(_lock);
            // One thread per connection, so a request that is being held back does not delay the
            // others. The thread closes the socket as soon as serve returns, so leaving serve is
            // what drops the connection.
            _threads.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    // Appends what one recv brings, at most 4096 bytes. False means that the server is stopping,
    // the peer has closed, or reading failed; serve then gives up the connection.
    bool readSome(int fd, std::string& buffer) const {
        char bytes[4096];
        if (!readable(fd)) return false;
        ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n <= 0) return false;
        buffer.append(bytes, static_cast<std::size_t>(n));
        return true;
    }

    // Plays the script for the requests of one connection. The buffer lives outside the loop
    // because one read may bring bytes of the following request, which have to stay for the next
    // round.
    void serve(int fd) {
        std::string buffer;
        for (;;) {
            std::size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!readSome(fd, buffer)) return;
            std::string head = buffer.substr(0, end);
            std::size_t length = 0;
            // The name is looked for in exactly this spelling, and 16 is its length with colon and
            // space. A request without the field counts as having no body.
            if (auto at = head.find("Content-Length: "); at != std::string::npos)
                length = std::stoul(head.substr(at + 16));
            // The body has to be read before the step is played, or its bytes would be taken for
            // the start of the next request. With a head of 100 bytes and a body of 17, the loop
            // reads until 121 bytes are there, 4 of them for the blank line.
            while (buffer.size() < end + 4 + length)
                if (!readSome(fd, buffer)) return;
            buffer.erase(0, end + 4 + length);

            std::optional<Step> step;
            {
                std::lock_guard<std::mutex> guard(_lock);
                // The number of requests recorded so far is the index of the step, so it is read
                // before the new one is added. Both happen under one lock, so two connections
                // cannot take the same step.
                if (_requests.size() < _steps.size()) step = _steps[_requests.size()];
                // Keeps method and path: GET /warm HTTP/1.1 is recorded as GET /warm.
                _requests.push_back(head.substr(0, head.find(" HTTP/")));
            }
            if (step && step->act == Act::Answer) {
                // The Content-Length tells the client where the answer ends without the connection
                // being closed, which is what makes the connection reusable.
                static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
                // MSG_NOSIGNAL turns a send to a vanished client into an error return; otherwise
                // SIGPIPE could end the whole test program.
                if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) return;
                continue;
            }
            // A request past the script waits an hour, which in practice means until the server is
            // destroyed.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::duration<double>(step ? step->seconds : 3600.0);
            // Looks at the flag between waits of at most 20 ms, so the destructor does not have to
            // sit out the step's full time.
            while (!_stopping && std::chrono::steady_clock::now() < until) {
                pollfd p{fd, 0, 0};
                ::poll(&p, 1, 20);
            }
            return;
        }
    }

    std::vector<Step> _steps;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptor;
    // Guards _threads and _requests, and with the latter the position in the script. _steps is not
    // changed after construction.
    mutable std::mutex _lock;
    std::vector<std::thread> _threads;
    std::vector<std::string> _requests;
};

// A first request leaves the connection open for reuse; the second meets a server that drops it before answering.
TEST_F(URLSessionTest, ARequestThatIsNotIdempotentGoesOutOnceWhenAReusedConnectionDrops) {
    using Act = ScriptedServer::Act;
    struct Row {
        std::string method;
        // The request lines expected over all connections together, so a second sending shows up
        // as an additional entry.
        std::vector<std::string> sent;
        std::optional<URLErrorCode> error;
    };
    const std::vector<Row> rows{
        {"POST", {"GET /warm", "POST /login"}, NSURLErrorNetworkConnectionLost},
        {"PATCH", {"GET /warm", "PATCH /login"}, NSURLErrorNetworkConnectionLost},
        // libcurl's second sending of an idempotent request on a fresh connection stays: it gets the answer.
        {"GET", {"GET /warm", "GET /login", "GET /login"}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        // The first step warms up the connection, the second drops the request at once, and the
        // third would answer a repeated sending. For POST and PATCH the third step must stay
        // unused.
        ScriptedServer peer({{Act::Answer}, {Act::Drop}, {Act::Answer}});
        auto session = makeSession();
        auto warm = fetch(*session, request(peer.url("/warm")));
        ASSERT_FALSE(warm.error);
        auto r = request(peer.url("/login"), row.method);
        r.setHTTPBody(base::Data(std::string("user=a&password=b")));
        r.setValue("application/x-www-form-urlencoded", "Content-Type");
        auto result = fetch(*session, r);
        EXPECT_EQ(peer.requests(), row.sent);
        if (row.error) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code, *row.error);
        } else {
            // The streamed message is evaluated only when the expectation fails, so the error is
            // dereferenced only when there is one.
            EXPECT_FALSE(result.error) << result.error->description();
            EXPECT_EQ(result.data.toString(), "ok");
        }
    }
}

// A time-out bounds the whole request: a server that keeps still and then drops a reused connection does not earn
// the second sending a fresh interval of its own.
TEST_F(URLSessionTest, ATimeOutCountsOnceOverEverySendingOfARequest) {
    using Act = ScriptedServer::Act;
    constexpr double timeout = 3.0;
    struct Row {
        std::string name;
        std::vector<ScriptedServer::Step> steps;
        std::size_t sendings;
    };
    // The counts include /warm. In the first row /check is past the script and gets silence: 2. In
    // the second it is dropped after 2.2 s, and the repeated sending meets the silence: 3.
    // Granting that sending its own 3 s would end the request at about 5.2 s, beyond the accepted
    // 4.5 s.
    const std::vector<Row> rows{
        {"silent from the start", {{Act::Answer}}, 2},
        {"silent, then dropped just before the time-out", {{Act::Answer}, {Act::Drop, timeout - 0.8}}, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer peer(row.steps);
        auto session = makeSession();
        ASSERT_FALSE(fetch(*session, request(peer.url("/warm"))).error);
        auto r = request(peer.url("/check"));
        r.setTimeoutInterval(timeout);
        // Taken after the warm-up, so only the request with the time-out is measured.
        const auto started = std::chrono::steady_clock::now();
        auto result = fetch(*session, r);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, NSURLErrorTimedOut);
        EXPECT_GE(took.count(), timeout - 0.1);
        // libcurl checks once a second; a second interval would take at least timeout - 0.8 more.
        EXPECT_LT(took.count(), timeout + 1.5);
        EXPECT_EQ(peer.requests().size(), row.sendings);
    }
}

// Requests of one session mostly carry the same fields and share the header list libcurl takes; each must still go
// out with exactly its own fields, also right after a request with other ones and beside one still under way.
TEST_F(URLSessionTest, EveryRequestCarriesExactlyItsOwnFields) {
    // Names a fixed set of fields and writes a dash for a missing one, so a field carried over
    // from another request shows just as a lost one does.
    server.server().Get("/fields", [](const httplib::Request& req, httplib::Response& res) {
        std::string seen;
        for (const char* name : {"X-One", "X-Two", "Authorization"})
            seen += std::string(name) + "=" + (req.has_header(name) ? req.get_header_value(name) : "-") + ";";
        res.set_content(seen, "text/plain");
    });
    using Fields = std::vector<std::pair<std::string, std::string>>;
    auto withFields = [&](const Fields& fields) {
        auto r = request(server.url("/fields"));
        for (const auto& [name, value] : fields) r.setValue(value, name);
        return r;
    };
    const Fields one{{"X-One", "1"}}, both{{"X-One", "1"}, {"X-Two", "2"}}, other{{"X-One", "3"}},
        authorized{{"Authorization", "Basic YTpi"}};
    struct Row {
        Fields fields;
        std::string seen;
    };
    // The order is the point: the same fields twice, one more field, the same name with another
    // value, none at all, a different name, and the first set again. A header list wrongly kept
    // from the row before would change the text seen.
    const std::vector<Row> rows{
        {one, "X-One=1;X-Two=-;Authorization=-;"},        {one, "X-One=1;X-Two=-;Authorization=-;"},
        {both, "X-One=1;X-Two=2;Authorization=-;"},       {other, "X-One=3;X-Two=-;Authorization=-;"},
        {{}, "X-One=-;X-Two=-;Authorization=-;"},         {authorized, "X-One=-;X-Two=-;Authorization=Basic YTpi;"},
        {one, "X-One=1;X-Two=-;Authorization=-;"},
    };
    auto session = makeSession();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        auto result = fetch(*session, withFields(rows[i].fields));
        ASSERT_FALSE(result.error) << result.error->description();
        EXPECT_EQ(result.data.toString(), rows[i].seen);
    }
    // Side by side: a request with other fields starts while one with the first fields still waits for its answer.
    std::vector<std::shared_ptr<Pending>> running;
    // Starts all four without waiting in between: even numbers carry Authorization, odd ones X-One
    // and X-Two.
    for (int i = 0; i < 4; ++i) running.push_back(start(*session, withFields(i % 2 ? both : authorized)));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("side by side " + std::to_string(i));
        auto result = finish(running[static_cast<std::size_t>(i)]);
        ASSERT_FALSE(result.error) << result.error->description();
        EXPECT_EQ(result.data.toString(), i % 2 ? "X-One=1;X-Two=2;Authorization=-;"
                                                : "X-One=-;X-Two=-;Authorization=Basic YTpi;");
    }
}

// The proxy variables libcurl knows are read when a session is made: its requests go through the proxy they name
// (http_proxy for http; the upper-case HTTP_PROXY is not taken, as libcurl does not take it), unless no_proxy names
// the host. A session keeps what it read; a session made later reads again.
TEST_F(URLSessionTest, TheEnvironmentsProxyIsTakenWhenASessionIsMade) {
    nettest::LoopbackServer proxy;
    // Answers every request before routing, so nothing is forwarded. A client that talks to a
    // proxy puts the full URL into the request line, so the target in the answer shows both that
    // the proxy was used and for which address.
    proxy.server().set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        res.set_content("proxied " + req.method + " " + req.target, "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    proxy.start();

    // Each variable is set for one row and put back as it was.
    struct Environment {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        void set(const std::string& name, const std::optional<std::string>& value) {
            const char* before = std::getenv(name.c_str());
            // Copies the old value into a string before anything is changed, since setenv may
            // invalidate the pointer getenv returned. nullopt stands for a variable that was not
            // set.
            saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        ~Environment() {
            // Goes backwards because a name can be saved twice, first when it is cleared and again
            // when the row sets it. If http_proxy was A at the start, the entries are A and then
            // nullopt; undoing them in reverse unsets it and then writes A back.
            for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
                if (it->second) {
                    ::setenv(it->first.c_str(), it->second->c_str(), 1);
                } else {
                    ::unsetenv(it->first.c_str());
                }
            }
        }
    };
    const std::string target = server.url("/text");
    const std::string proxied = "proxied GET " + target;
    const std::string direct = "hello";
    const std::string proxyAddress = proxy.url("");
    struct Row {
        std::string name;
        std::vector<std::pair<std::string, std::optional<std::string>>> variables;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"no proxy named", {}, direct},
        {"http_proxy", {{"http_proxy", proxyAddress}}, proxied},
        {"all_proxy", {{"all_proxy", proxyAddress}}, proxied},
        {"ALL_PROXY", {{"ALL_PROXY", proxyAddress}}, proxied},
        {"HTTP_PROXY is not taken", {{"HTTP_PROXY", proxyAddress}}, direct},
        {"https_proxy is for https only", {{"https_proxy", proxyAddress}}, direct},
        {"an empty http_proxy is none", {{"http_proxy", ""}}, direct},
        {"no_proxy names the host", {{"http_proxy", proxyAddress}, {"no_proxy", "127.0.0.1"}}, direct},
        {"NO_PROXY names the host", {{"http_proxy", proxyAddress}, {"NO_PROXY", "127.0.0.1"}}, direct},
        {"no_proxy names another host", {{"http_proxy", proxyAddress}, {"no_proxy", "example.invalid"}}, proxied},
    };
    const std::vector<std::string> all{"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Lives for one row, so the variables are put back before the next one, also when an
        // assertion leaves the test early.
        Environment environment;
        // Clears all the names first, so proxy settings of the machine running the tests cannot
        // affect a row.
        for (const auto& name : all) environment.set(name, std::nullopt);
        for (const auto& [name, value] : row.variables) environment.set(name, value);
        // Has to come after the variables are set, as they are read when the session is made.
        auto session = makeSession();
        auto result = fetch(*session, request(target));
        ASSERT_FALSE(result.error) << result.error->description();
        EXPECT_EQ(result.data.toString(), row.expected);
    }

    // Declared outside the blocks so that the session outlives the environment it was made in.
    std::shared_ptr<URLSession> madeWithProxy;
    {
        Environment environment;
        for (const auto& name : all) environment.set(name, std::nullopt);
        environment.set("http_proxy", proxyAddress);
        madeWithProxy = makeSession();
    }
    {
        // No proxy variable is set in this block, so a proxied answer can only come from what the
        // older session read when it was made.
        Environment environment;
        for (const auto& name : all) environment.set(name, std::nullopt);
        EXPECT_EQ(fetch(*madeWithProxy, request(target)).data.toString(), proxied) << "the session keeps its proxy";
        EXPECT_EQ(fetch(*makeSession(), request(target)).data.toString(), direct) << "a new session reads again";
    }
}

}  // namespace
