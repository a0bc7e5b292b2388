/*
 * Sends each request as a chain of URL session tasks, one per hop, and reports the outcome on the
 * main run loop. GET and POST build a request for send, which creates the task and calls startHop.
 * Each hop's answer arrives in hopCompleted, which either starts the request that nextHop returns
 * or passes the result to finish. finish puts the completion into CompletionQueue, whose mutex is
 * separate from the lock of each task.
 */
#include "platform/net/HTTPClient.h"

#include "platform/base/Bundle.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/net/HTTPParameterEncoding.h"
#include "platform/net/Redirect.h"
#include "platform/net/URLError.h"

namespace net {

namespace {

// On the main thread the observers run before this returns; from any other thread they run later.
// Only the pointer to the name is captured, so the string must outlive the posted block, as the
// notification constants do.
void postOnMain(const char* name, std::shared_ptr<base::Object> task) {
    auto post = [name, task = std::move(task)] { base::NotificationCenter::defaultCenter()->postNotification(name, task); };
    if (base::isMainThread())
        post();
    else
        base::RunLoop::main().post(std::move(post));
}

// The fragment is set aside and put back last, because text after "#" would not belong to the
// query: "/a?x=1#top" with "y=2" becomes "/a?x=1&y=2#top".
URL withQuery(const URL& url, const std::string& query) {
    if (query.empty()) return url;
    std::string text = url.absoluteString();
    std::string fragment;
    if (auto hash = text.find('#'); hash != std::string::npos) {
        fragment = text.substr(hash);
        text.erase(hash);
    }
    text += url.query() ? "&" : "?";
    text += query + fragment;
    auto joined = URL::parse(text);
    // Reaches the caller of GET directly, not through the completion.
    if (!joined) throw base::Exception(base::NSInvalidArgumentException, "The query does not make a valid URL");
    return *joined;
}

}  // namespace

// The completions that have arrived and wait for the main thread, by task. Shared with the main-thread tasks that
// run them, so a client may go while they wait.
struct HTTPClient::CompletionQueue {
    mutable std::mutex lock;
    // An entry that is gone when its main-thread block runs means that the completion was dropped.
    std::map<std::uint64_t, HTTPCompletion> waiting;

    // The completion waits in the map and not in the posted block, so that cancelAllOperations can
    // still reach it. self keeps the queue alive until the block has run.
    void enqueue(const std::shared_ptr<CompletionQueue>& self, const std::shared_ptr<HTTPClientTask>& task,
                 HTTPCompletion completion, HTTPResult result) {
        {
            // The entry must be in the map before the block is posted; otherwise the main thread
            // could run the block first, find nothing and lose the completion.
            std::lock_guard<std::mutex> guard(lock);
            waiting.emplace(task->taskIdentifier(), std::move(completion));
        }
        base::RunLoop::main().post([self, task, result = std::move(result)] {
            // Comes before the lookup, so observers that count tasks also hear of dropped ones. An
            // observer that calls cancelAllOperations here drops this completion too.
            base::NotificationCenter::defaultCenter()->postNotification(HTTPClientTaskDidCompleteNotification, task);
            HTTPCompletion run;
            {
                std::lock_guard<std::mutex> guard(self->lock);
                auto found = self->waiting.find(task->taskIdentifier());
                if (found == self->waiting.end()) return;  // dropped by cancelAllOperations
                // Taken out under the lock but run after its release, so a completion may call
                // cancelAllOperations or queuedCompletionCount without deadlock.
                run = std::move(found->second);
                self->waiting.erase(found);
            }
            if (run) run(result);
        });
    }
};

std::shared_ptr<HTTPClient> HTTPClient::shared() {
    static const auto client = create(defaultSessionConfiguration());
    return client;
}

std::shared_ptr<HTTPClient> HTTPClient::create(URLSessionConfiguration configuration, HTTPRedirectHook redirectHook) {
    auto session = URLSession::create(std::move(configuration), {}, base::DispatchQueue::serial("net.http-client"));
    return std::shared_ptr<HTTPClient>(new HTTPClient(std::move(session), std::move(redirectHook)));
}

HTTPClient::HTTPClient(std::shared_ptr<URLSession> session, HTTPRedirectHook redirectHook)
    : _session(std::move(session)),
      _redirectHook(std::move(redirectHook)),
      _completions(std::make_shared<CompletionQueue>()) {}

HTTPClient::~HTTPClient() {
    // Every request holds its client, so none is under way any more.
    _session->finishTasksAndInvalidate();
}

// A bundle named "Reader" with version "2.1" gives "Reader/2.1 (Linux)", and without a version
// "Reader (Linux)". The name falls back to the executable's, then to "Application".
HTTPHeaders HTTPClient::defaultHeaders() {
    HTTPHeaders headers;
    headers.set("Accept-Language", base::Bundle::preferredLanguage() + ";q=1");
    auto bundle = base::Bundle::mainBundle();
    std::string name = bundle ? bundle->objectForInfoDictionaryKey("CFBundleName").textValue() : std::string();
    std::string version = bundle ? bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").textValue() : std::string();
    if (name.empty()) name = bundle ? bundle->objectForInfoDictionaryKey("CFBundleExecutable").textValue() : std::string();
    if (name.empty()) name = "Application";
    headers.set("User-Agent", name + (version.empty() ? std::string() : "/" + version) + " (Linux)");
    return headers;
}

URLSessionConfiguration HTTPClient::defaultSessionConfiguration() {
    auto configuration = URLSessionConfiguration::defaultSessionConfiguration();
    configuration.HTTPAdditionalHeaders = defaultHeaders();
    return configuration;
}

std::shared_ptr<HTTPClientTask> HTTPClient::GET(const std::optional<URL>& url, const base::Dictionary& query,
                                                Options options, HTTPCompletion completion) {
    URLRequest request;
    // Without a URL the query is left out and the request still goes to send, so the failure
    // arrives like any other.
    if (url) request.setURL(withQuery(*url, formEncodedParameters(query)));
    request.setTimeoutInterval(options.timeoutInterval);
    request.setMaximumBodyLength(options.maximumBodyLength);
    for (const auto& [name, value] : options.headers.fields()) request.setValue(value, name);
    return send(std::move(request), options.handling, std::move(options.redirectHook), std::move(completion));
}

std::shared_ptr<HTTPClientTask> HTTPClient::POST(const std::optional<URL>& url, const base::Dictionary& parameters,
                                                 HTTPBodyEncoding encoding, Options options, HTTPCompletion completion) {
    URLRequest request;
    request.setURL(url);
    request.setHTTPMethod("POST");
    request.setTimeoutInterval(options.timeoutInterval);
    request.setMaximumBodyLength(options.maximumBodyLength);
    if (encoding == HTTPBodyEncoding::JSON) {
        request.setValue("application/json", "Content-Type");
        request.setHTTPBody(base::Data(jsonEncodedParameters(parameters)));
    } else {
        request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
        request.setHTTPBody(base::Data(formEncodedParameters(parameters)));
    }
    // Applied after the Content-Type above. A caller's own Content-Type does not change how the
    // body was encoded.
    for (const auto& [name, value] : options.headers.fields()) request.setValue(value, name);
    return send(std::move(request), options.handling, std::move(options.redirectHook), std::move(completion));
}

std::shared_ptr<HTTPClientTask> HTTPClient::send(URLRequest request, HTTPResponseHandling handling,
                                                 HTTPRedirectHook redirectHook, HTTPCompletion completion) {
    // If the session followed redirects itself, the hops would bypass hopCompleted and the hooks.
    request.setFollowsRedirects(false);
    // Must happen before the task copies the request, because hopCompleted later reads Accept from
    // that original. An Accept the caller set is kept.
    if (handling == HTTPResponseHandling::JSON && !request.valueForHTTPHeaderField("Accept"))
        request.setValue("application/json", "Accept");
    auto task = std::shared_ptr<HTTPClientTask>(new HTTPClientTask(_nextTaskIdentifier++, request, handling,
                                                                   std::move(redirectHook), std::move(completion)));
    // Posted before the first hop starts, so it is ahead of the completion notification.
    postOnMain(HTTPClientTaskDidResumeNotification, task);
    startHop(task, std::move(request));
    return task;
}

void HTTPClient::startHop(const std::shared_ptr<HTTPClientTask>& task, URLRequest request) {
    // The handler holds both client and task, so neither goes away while a hop is under way.
    auto self = std::static_pointer_cast<HTTPClient>(shared_from_this());
    auto hop = _session->dataTask(request, [self, task](const base::Data& data, const std::optional<HTTPURLResponse>& response,
                                                        const std::optional<base::Error>& error) {
        self->hopCompleted(task, data, response, error);
    });
    bool cancelled;
    {
        // Checking the flag and publishing the hop under one lock closes the gap between hops:
        // cancel() either finds this hop in _hop, or has set _cancelled before this check.
        std::lock_guard<std::mutex> guard(task->_lock);
        cancelled = task->_cancelled;
        if (!cancelled) {
            task->_currentRequest = std::move(request);
            task->_hop = hop;
        }
    }
    // A task cancelled before this hop began ends here; the hop's handler reports the cancellation.
    if (cancelled)
        hop->cancel();
    else
        hop->resume();
}

// Runs once per hop. A failed hop reports its error with an empty body; a followed redirect starts
// the next hop and reports nothing yet.
void HTTPClient::hopCompleted(const std::shared_ptr<HTTPClientTask>& task, const base::Data& data,
                              const std::optional<HTTPURLResponse>& response, const std::optional<base::Error>& error) {
    HTTPResult result;
    result.response = response;
    if (error) {
        result.error = error;
        finish(task, std::move(result));
        return;
    }
    result.body = data;
    if (response && isRedirectStatus(response->statusCode())) {
        // No next request has two meanings: with result.error set the request fails, and without
        // it the redirect answer is final and goes through the response handling below.
        if (auto next = nextHop(task, task->currentRequest(), *response, result)) {
            {
                std::lock_guard<std::mutex> guard(task->_lock);
                // Counted before the next hop starts, since nextHop passes this number to
                // decideRedirect together with the configured maximum.
                ++task->_redirects;
            }
            startHop(task, std::move(*next));
            return;
        }
        if (result.error) {
            finish(task, std::move(result));
            return;
        }
    }
    applyResponseHandling(result, task->_handling, task->originalRequest().valueForHTTPHeaderField("Accept"));
    finish(task, std::move(result));
}

std::optional<URLRequest> HTTPClient::nextHop(const std::shared_ptr<HTTPClientTask>& task, const URLRequest& current,
                                              const HTTPURLResponse& response, HTTPResult& result) {
    URLRequest asked = current;
    // Only this copy has the flag on; send and startHop work with it off.
    asked.setFollowsRedirects(true);
    auto decision = decideRedirect(asked, response.statusCode(), response.valueForHTTPHeaderField("Location"),
                                   task->redirectCount(), _session->configuration().maximumRedirects);
    if (decision.kind == RedirectDecision::Kind::Deliver) return std::nullopt;
    if (decision.kind == RedirectDecision::Kind::Refuse) {
        result.error = decision.error;
        return std::nullopt;
    }
    std::optional<URLRequest> next = std::move(decision.next);
    // Checked before the hooks, which are not asked about such a hop. A POST answered by 307 to
    // another origin stops here, while a 303 has already become a GET without body and passes.
    next->setFollowsRedirects(false);
    // A body (a form with a password, a report) never goes to an origin the caller did not address.
    if (!next->HTTPBody().empty() && !next->url()->isSameOrigin(*current.url())) return std::nullopt;
    try {
        // The request's hook receives what the session's hook returned, and is skipped when that
        // one refused.
        if (_redirectHook) next = _redirectHook(task->originalRequest(), response, *next);
        if (next && task->_redirectHook) next = task->_redirectHook(task->originalRequest(), response, *next);
    } catch (...) {
        return std::nullopt;  // a hook that fails refuses the hop rather than lose the answer
    }
    // A hook may return a request of its own with the flag on.
    if (next) next->setFollowsRedirects(false);
    return next;
}

// The first call wins and later ones do nothing, so a task's completion is queued at most once.
void HTTPClient::finish(const std::shared_ptr<HTTPClientTask>& task, HTTPResult result) {
    HTTPCompletion completion;
    {
        std::lock_guard<std::mutex> guard(task->_lock);
        if (task->_finished) return;
        task->_finished = true;
        // The hop's handler holds the task, so the task lets go of the hop once it is done.
        task->_hop.reset();
        completion = std::move(task->_completion);
        task->_completion = nullptr;
    }
    // Called after the task's lock is released, so the two locks are not nested here.
    _completions->enqueue(_completions, task, std::move(completion), std::move(result));
}

// Swapping empties the map in one step. The blocks already posted still run and notify, but find
// no completion.
void HTTPClient::cancelAllOperations() {
    std::map<std::uint64_t, HTTPCompletion> dropped;
    {
        std::lock_guard<std::mutex> guard(_completions->lock);
        dropped.swap(_completions->waiting);
    }
    // What the completions held goes here, outside the lock.
}

// A completion is taken off the map before it runs, so it does not count itself.
std::size_t HTTPClient::queuedCompletionCount() const {
    std::lock_guard<std::mutex> guard(_completions->lock);
    return _completions->waiting.size();
}

}  // namespace net
