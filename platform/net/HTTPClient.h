#pragma once
// The application's one HTTP client, over net::URLSession and the process-wide cookie store.
//
// Threads and order:
// - Requests may be made from any thread (the application makes them on the main thread); none waits.
// - Every completion runs on the main run loop, in the order this client's answers completed. Checking and
//   decoding an answer happen before that, off the main thread.
// - A completion, and what it holds (usually the operation that made the request), is kept until it has run, so
//   an operation lives until its request has reported even when nobody else holds it any more.
// - cancelAllOperations() drops the completions that have arrived and still wait for the main thread; requests
//   still under way are not touched, and their completions run as usual. Other clients are not affected.
// - Redirect hooks run on the client's callback queue, never on the main thread.
//
// Redirects: the client follows 301, 302, 303, 307 and 308 answers itself, one URL session task per hop, so every
// hop stores the cookies of its answer and sends the cookies of its own address, a hook can judge every hop, and the
// final answer's URL is the last hop's. 303 (and 301 or 302 after a POST) go on as a GET without body; a hop to
// another origin drops "Authorization" and the caller's "Cookie". A hop from https to http fails with
// NSURLErrorInsecureRedirect, as does a hop beyond the configuration's maximumRedirects with
// NSURLErrorHTTPTooManyRedirects. A hop that would carry the request's body to another origin is not followed: that
// redirect answer is final, as it is when the session's hook or the request's hook refuses a hop.
//
// Notifications on the default center, always on the main thread, for an activity counter:
// HTTPClientTaskDidResumeNotification when a request starts, HTTPClientTaskDidCompleteNotification when its
// completion is due (also when cancelAllOperations dropped it), each with the task as object.
//
// TLS peers and host names are always verified; nothing here can switch that off.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/HTTPClientTask.h"
#include "platform/net/HTTPResponseHandling.h"
#include "platform/net/URLSession.h"

namespace net {

// The notifications the network-activity indicator counts (ui/NetworkActivityIndicatorManager.h).
inline constexpr const char* HTTPClientTaskDidResumeNotification = "net.HTTPClient.TaskDidResume";
inline constexpr const char* HTTPClientTaskDidCompleteNotification = "net.HTTPClient.TaskDidComplete";

enum class HTTPBodyEncoding {
    Form,  // "application/x-www-form-urlencoded; charset=utf-8"
    JSON,  // "application/json"
};

class HTTPClient : public base::Object {
public:
    struct Options {
        // Fields of this request; they win over the session's default ones.
        HTTPHeaders headers;
        HTTPResponseHandling handling = HTTPResponseHandling::Raw;
        // Judges each hop after the session's own hook.
        HTTPRedirectHook redirectHook;
        double timeoutInterval = 60.0;
        // The largest answer body taken, in bytes; 0 leaves it to the session (URLSessionConfiguration).
        std::size_t maximumBodyLength = 0;
    };

    // The shared default session: default configuration with the default headers, follows every redirect.
    static std::shared_ptr<HTTPClient> shared();
    // A session of its own (its own URL session and callback queue), with a hook that judges every redirect hop.
    static std::shared_ptr<HTTPClient> create(URLSessionConfiguration configuration, HTTPRedirectHook redirectHook = {});

    // "Accept-Language" (the preferred language) and "User-Agent" (the main bundle's name and version).
    static HTTPHeaders defaultHeaders();
    // The platform's default URL session configuration with defaultHeaders() as its additional headers.
    static URLSessionConfiguration defaultSessionConfiguration();

    ~HTTPClient() override;

    // GET with the parameters as the URL's query (after a query the URL already has). Without a URL (an address
    // that names no server) the request fails with NSURLErrorBadURL, as every request does, through the completion.
    std::shared_ptr<HTTPClientTask> GET(const std::optional<URL>& url, const base::Dictionary& query, Options options,
                                        HTTPCompletion completion);
    // POST with the parameters as the body, form-encoded or JSON.
    std::shared_ptr<HTTPClientTask> POST(const std::optional<URL>& url, const base::Dictionary& parameters,
                                         HTTPBodyEncoding encoding, Options options, HTTPCompletion completion);
    // Any request the caller made whole (its followsRedirects flag is ignored: this client follows them itself).
    std::shared_ptr<HTTPClientTask> send(URLRequest request, HTTPResponseHandling handling, HTTPRedirectHook redirectHook,
                                         HTTPCompletion completion);

    // Drops the completions that wait for the main thread (see above). Any thread.
    void cancelAllOperations();
    // Completions that have arrived and not yet run.
    std::size_t queuedCompletionCount() const;

    const std::shared_ptr<URLSession>& session() const { return _session; }

private:
    HTTPClient(std::shared_ptr<URLSession> session, HTTPRedirectHook redirectHook);

    struct CompletionQueue;

    void startHop(const std::shared_ptr<HTTPClientTask>& task, URLRequest request);
    void hopCompleted(const std::shared_ptr<HTTPClientTask>& task, const base::Data& data,
                      const std::optional<HTTPURLResponse>& response, const std::optional<base::Error>& error);
    std::optional<URLRequest> nextHop(const std::shared_ptr<HTTPClientTask>& task, const URLRequest& current,
                                      const HTTPURLResponse& response, HTTPResult& result);
    void finish(const std::shared_ptr<HTTPClientTask>& task, HTTPResult result);

    const std::shared_ptr<URLSession> _session;
    const HTTPRedirectHook _redirectHook;
    const std::shared_ptr<CompletionQueue> _completions;
    std::atomic<std::uint64_t> _nextTaskIdentifier{1};
};

}  // namespace net
