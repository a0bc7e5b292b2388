#include "platform/net/URLSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <type_traits>

#include <spdlog/spdlog.h>

#include "platform/base/Thread.h"
#include "platform/net/Curl.h"
#include "platform/net/Redirect.h"
#include "platform/net/URLError.h"

namespace net {

namespace {

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }

constexpr long kStreamReadBuffer = 256 * 1024;

// A field whose name or value holds a line break would let outside text add header lines of its own.
bool isSafeField(const std::string& name, const std::string& value) {
    auto clean = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
    return !name.empty() && clean(name) && clean(value) && name.find(':') == std::string::npos;
}

// What libcurl itself would read from the environment for every transfer: the proxy for each scheme ("http_proxy"
// only in lower case, "https_proxy" or "HTTPS_PROXY", else "all_proxy" or "ALL_PROXY") and the hosts that go
// without one ("no_proxy" or "NO_PROXY"). Empty variables count as unset, as they do for libcurl.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string firstEnvironmentValue(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (auto value = environmentValue(name); !value.empty()) return value;
    return {};
}

// Methods that may be sent again without changing anything on the server beyond the first sending.
bool isIdempotent(const std::string& method) {
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

}  // namespace

// The header lines of a request as libcurl takes them. Requests of a session mostly carry the same fields, so the
// worker keeps the last list and hands it to the next transfer whose lines are the same; transfers that share one
// only read it.
struct URLSession::HeaderList {
    std::string lines;  // every line followed by '\n' (fields never hold a line break)
    curl_slist* list = nullptr;
    ~HeaderList() {
        if (list) curl_slist_free_all(list);
    }
};

URLSession::ProxySettings URLSession::ProxySettings::fromEnvironment() {
    ProxySettings settings;
    settings.http = firstEnvironmentValue({"http_proxy"});
    settings.https = firstEnvironmentValue({"https_proxy", "HTTPS_PROXY"});
    const std::string all = firstEnvironmentValue({"all_proxy", "ALL_PROXY"});
    if (settings.http.empty()) settings.http = all;
    if (settings.https.empty()) settings.https = all;
    settings.noProxy = firstEnvironmentValue({"no_proxy", "NO_PROXY"});
    return settings;
}

// One running request of the worker: its libcurl handle and what the current hop's answer has brought so far.
struct URLSession::Transfer {
    URLSession* session = nullptr;
    std::shared_ptr<URLSessionTask> task;
    CURL* easy = nullptr;
    std::shared_ptr<HeaderList> headers;  // set on the handle; outlives its use there
    URLRequest request;  // the current hop
    int redirects = 0;

    long status = 0;
    HTTPHeaders responseHeaders;
    bool headComplete = false;
    std::optional<RedirectDecision> redirect;  // the current answer is a redirect the session acts on
    std::string body;                          // ordinary tasks
    std::size_t bodyLimit = 0;                 // ordinary tasks: the most body bytes taken
    bool tooLarge = false;                     // the answer outgrew bodyLimit
    // A streaming task's chunks of the current pass of the worker, handed to the callback queue together: one
    // wake of that queue per pass instead of one per chunk.
    std::vector<base::Data> pendingChunks;

    // libcurl sends a request again on a fresh connection when a reused one closes before any answer byte. Each
    // sending of the current hop counts here; a non-idempotent request is never sent a second time.
    int sendings = 0;
    bool resendRefused = false;
    // The request's time-out bounds the whole hop, however many sendings it takes: a quiet time counts from the
    // hop's start or from the last byte that moved, not afresh for each sending.
    double idleLimit = 0;
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t lastReceived = 0, lastSent = 0;
    bool timedOut = false;

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);  // before the header list it may still point at goes
    }

    void noteActivity() { lastActivity = std::chrono::steady_clock::now(); }

    void resetAnswer() {
        status = 0;
        responseHeaders = {};
        headComplete = false;
        redirect.reset();
        body.clear();
    }
};

// ---- tasks ----

URLSessionTask::URLSessionTask(std::uint64_t identifier, URLRequest request, bool streaming,
                               std::weak_ptr<URLSession> session, DataTaskCompletionHandler completionHandler,
                               std::weak_ptr<URLSessionStreamReceiver> receiver)
    : _identifier(identifier),
      _originalRequest(request),
      _streaming(streaming),
      _session(std::move(session)),
      _receiver(receiver),
      _hasReceiver(receiver.owner_before(std::weak_ptr<URLSessionStreamReceiver>()) ||
                   std::weak_ptr<URLSessionStreamReceiver>().owner_before(receiver)),
      _currentRequest(std::move(request)),
      _completionHandler(std::move(completionHandler)) {}

URLRequest URLSessionTask::currentRequest() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _currentRequest;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _response;
}

URLSessionTask::State URLSessionTask::state() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _state;
}

std::optional<base::Error> URLSessionTask::error() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _error;
}

void URLSessionTask::resume() {
    if (auto session = _session.lock())
        session->resumeTask(std::static_pointer_cast<URLSessionTask>(shared_from_this()));
}

void URLSessionTask::cancel() {
    if (auto session = _session.lock())
        session->cancelTask(std::static_pointer_cast<URLSessionTask>(shared_from_this()));
}

std::string URLSessionTask::description() const {
    static const char* names[] = {"suspended", "running", "canceling", "completed"};
    return "<URLSessionTask " + std::to_string(_identifier) + " " + names[static_cast<int>(state())] + ">";
}

// ---- session ----

std::shared_ptr<URLSession> URLSession::shared() {
    static const auto session = [] {
        auto s = std::shared_ptr<URLSession>(
            new URLSession({}, {}, base::DispatchQueue::serial("net.session.shared"), true));
        s->start();
        return s;
    }();
    return session;
}

std::shared_ptr<URLSession> URLSession::create(URLSessionConfiguration configuration,
                                               std::weak_ptr<URLSessionDelegate> delegate,
                                               std::shared_ptr<base::DispatchQueue> delegateQueue) {
    if (!delegateQueue) delegateQueue = base::DispatchQueue::serial("net.session");
    auto session = std::shared_ptr<URLSession>(
        new URLSession(std::move(configuration), std::move(delegate), std::move(delegateQueue), false));
    session->start();
    return session;
}

URLSession::URLSession(URLSessionConfiguration configuration, std::weak_ptr<URLSessionDelegate> delegate,
                       std::shared_ptr<base::DispatchQueue> delegateQueue, bool isShared)
    : _configuration(std::move(configuration)),
      _delegate(std::move(delegate)),
      _delegateQueue(std::move(delegateQueue)),
      _isShared(isShared),
      _proxy(ProxySettings::fromEnvironment()) {
    curlGlobalInit();
    _multi = curl_multi_init();
}

void URLSession::start() {
    auto self = std::static_pointer_cast<URLSession>(shared_from_this());
    // The logger's registry is made on first use inside the logging library, where the thread sanitizer cannot see
    // its guard: it exists before the worker starts, which may log first.
    (void)spdlog::default_logger_raw();
    std::lock_guard<std::mutex> guard(_lock);
    _worker = std::thread([self]() mutable {
        base::setCurrentThreadName(self->_isShared ? "net.shared" : "net.worker");
        self->work();
        {
            // A worker that has ended is joined by nothing but the destructor. A session still held when the process
            // ends would leave an ended thread that nobody joined: the worker lets itself go unless the destructor
            // is already waiting for it.
            std::lock_guard<std::mutex> ended(self->_lock);
            if (!self->_destroying && self->_worker.joinable()) self->_worker.detach();
        }
        self.reset();  // the session may end here, on its own worker
    });
}

URLSession::~URLSession() {
    bool joinable = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        _destroying = true;
        joinable = _worker.joinable();
    }
    if (joinable) {
        if (_worker.get_id() == std::this_thread::get_id())
            _worker.detach();
        else
            _worker.join();
    }
}

bool URLSession::isInvalidated() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _invalidated;
}

std::shared_ptr<URLSessionTask> URLSession::makeTask(const URLRequest& request, CompletionHandler handler,
                                                     bool streaming, std::weak_ptr<URLSessionStreamReceiver> receiver) {
    std::uint64_t identifier;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_invalidated)
            throw base::Exception(base::NSGenericException, "Task created in a session that has been invalidated");
        identifier = _nextTaskIdentifier++;
    }
    return std::shared_ptr<URLSessionTask>(new URLSessionTask(
        identifier, request, streaming, std::static_pointer_cast<URLSession>(shared_from_this()), std::move(handler),
        std::move(receiver)));
}

std::shared_ptr<URLSessionTask> URLSession::dataTask(const URLRequest& request, CompletionHandler completionHandler) {
    return makeTask(request, std::move(completionHandler), false);
}

std::shared_ptr<URLSessionTask> URLSession::dataTask(const URLRequest& request) { return makeTask(request, {}, true); }

std::shared_ptr<URLSessionTask> URLSession::dataTask(const URLRequest& request,
                                                     std::weak_ptr<URLSessionStreamReceiver> receiver) {
    return makeTask(request, {}, true, std::move(receiver));
}

void URLSession::finishTasksAndInvalidate() {
    std::lock_guard<std::mutex> guard(_lock);
    if (_isShared || _invalidated) return;
    _invalidated = true;
    _finishing = true;
    if (!_workerEnded) curl_multi_wakeup(multiOf(_multi));
}

void URLSession::invalidateAndCancel() {
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_isShared) return;
        _invalidated = true;
        _finishing = true;
        _cancelling = true;
        if (!_workerEnded) curl_multi_wakeup(multiOf(_multi));
    }
    { std::lock_guard<std::mutex> flow(_flowLock); }
    _flowCondition.notify_all();
}

void URLSession::enqueue(Command command) {
    std::shared_ptr<URLSessionTask> orphan;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_workerEnded) {
            orphan = command.task;
        } else {
            _commands.push_back(std::move(command));
            curl_multi_wakeup(multiOf(_multi));
        }
    }
    // The worker has gone (the session was invalidated): the task can only end, cancelled.
    if (orphan) complete(orphan, urlError(NSURLErrorCancelled), {});
}

void URLSession::resumeTask(const std::shared_ptr<URLSessionTask>& task) {
    {
        std::lock_guard<std::mutex> guard(task->_lock);
        if (task->_state != URLSessionTask::State::Suspended) return;
        task->_state = URLSessionTask::State::Running;
    }
    enqueue({Command::Kind::Start, task});
}

void URLSession::cancelTask(const std::shared_ptr<URLSessionTask>& task) {
    bool neverStarted = false;
    {
        std::lock_guard<std::mutex> guard(task->_lock);
        if (task->_state == URLSessionTask::State::Completed || task->_state == URLSessionTask::State::Canceling) return;
        neverStarted = task->_state == URLSessionTask::State::Suspended;
        task->_state = URLSessionTask::State::Canceling;
        task->_cancelRequested = true;
    }
    if (neverStarted) {
        complete(task, urlError(NSURLErrorCancelled), {});
        return;
    }
    { std::lock_guard<std::mutex> flow(_flowLock); }
    _flowCondition.notify_all();
    enqueue({Command::Kind::Cancel, task});
}

void URLSession::post(std::function<void(URLSession&, const std::shared_ptr<URLSessionDelegate>&)> call) {
    auto self = std::static_pointer_cast<URLSession>(shared_from_this());
    _delegateQueue->async([self, call = std::move(call)] { call(*self, self->_delegate.lock()); });
}

void URLSession::complete(const std::shared_ptr<URLSessionTask>& task, std::optional<base::Error> error,
                          base::Data body) {
    DataTaskCompletionHandler handler;
    std::optional<HTTPURLResponse> response;
    {
        std::lock_guard<std::mutex> guard(task->_lock);
        if (task->_state == URLSessionTask::State::Completed) return;
        task->_state = URLSessionTask::State::Completed;
        task->_error = error;
        response = task->_response;
        handler = std::move(task->_completionHandler);
        task->_completionHandler = nullptr;
    }
    if (!task->_streaming) {
        if (!handler) return;
        post([handler = std::move(handler), body = std::move(body), response, error](URLSession&, const auto&) {
            handler(body, response, error);
        });
        return;
    }
    post([task, error](URLSession& session, const std::shared_ptr<URLSessionDelegate>& delegate) {
        if (delegate) delegate->didCompleteWithError(session, *task, error);
    });
}

// ---- worker ----

void URLSession::work() {
    for (;;) {
        runCommands();
        if (_cancelling) cancelAll();
        {
            std::lock_guard<std::mutex> guard(_lock);
            if (_finishing && _commands.empty() && _transfers.empty()) {
                _workerEnded = true;
                break;
            }
        }
        int running = 0;
        curl_multi_perform(multiOf(_multi), &running);
        // The chunks a pass brought go out before anything that ends a transfer, so that the data comes first.
        for (auto& transfer : _transfers) deliverPending(*transfer);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multiOf(_multi), &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            CURLcode result = message->data.result;
            auto it = std::find_if(_transfers.begin(), _transfers.end(),
                                   [&](const std::unique_ptr<Transfer>& t) { return t->easy == easy; });
            if (it != _transfers.end()) finishTransfer(**it, result);
        }
        curl_multi_poll(multiOf(_multi), nullptr, 0, 1000, nullptr);
    }
    for (CURL* easy : _idleHandles) curl_easy_cleanup(easy);
    _idleHandles.clear();
    _lastHeaders.reset();
    curl_multi_cleanup(multiOf(_multi));
    _multi = nullptr;
    post([](URLSession& session, const std::shared_ptr<URLSessionDelegate>& delegate) {
        if (delegate) delegate->didBecomeInvalidWithError(session, std::nullopt);
    });
}

void URLSession::runCommands() {
    // The worker's own list, swapped with the shared one: neither is made anew for every pass.
    std::deque<Command>& commands = _commandsInHand;
    {
        std::lock_guard<std::mutex> guard(_lock);
        commands.swap(_commands);
    }
    struct Clear {
        std::deque<Command>& commands;
        ~Clear() { commands.clear(); }
    } clear{commands};
    for (auto& command : commands) {
        if (command.kind == Command::Kind::Start) {
            if (_cancelling || command.task->_cancelRequested)
                complete(command.task, urlError(NSURLErrorCancelled), {});
            else
                startTransfer(command.task);
            continue;
        }
        auto it = std::find_if(_transfers.begin(), _transfers.end(),
                               [&](const std::unique_ptr<Transfer>& t) { return t->task == command.task; });
        if (it == _transfers.end()) continue;  // already ended
        auto task = (*it)->task;
        removeTransfer(**it);
        complete(task, urlError(NSURLErrorCancelled), {});
    }
}

void URLSession::cancelAll() {
    while (!_transfers.empty()) {
        auto task = _transfers.back()->task;
        removeTransfer(*_transfers.back());
        complete(task, urlError(NSURLErrorCancelled), {});
    }
}

void URLSession::removeTransfer(Transfer& transfer) {
    deliverPending(transfer);  // a cancelled task's delivery drops them, keeping the count of undelivered bytes
    curl_multi_remove_handle(multiOf(_multi), transfer.easy);
    // A handle that has done a transfer keeps its buffers: the next transfer of the session takes it, reset to
    // libcurl's defaults, instead of making and freeing a handle for every request.
    if (transfer.easy && _idleHandles.size() < kIdleHandles) {
        curl_easy_reset(transfer.easy);
        _idleHandles.push_back(std::exchange(transfer.easy, nullptr));
    }
    std::erase_if(_transfers, [&](const std::unique_ptr<Transfer>& t) { return t.get() == &transfer; });
}

void URLSession::startTransfer(const std::shared_ptr<URLSessionTask>& task) {
    auto transfer = std::make_unique<Transfer>();
    transfer->session = this;
    transfer->task = task;
    transfer->request = task->_originalRequest;
    if (!_idleHandles.empty()) {
        transfer->easy = _idleHandles.back();
        _idleHandles.pop_back();
    } else {
        transfer->easy = curl_easy_init();
    }
    if (!transfer->easy) {
        complete(task, urlError(NSURLErrorUnknown), {});
        return;
    }
    if (!configure(*transfer)) return;
    curl_multi_add_handle(multiOf(_multi), transfer->easy);
    _transfers.push_back(std::move(transfer));
}

bool URLSession::configure(Transfer& transfer) {
    const URLRequest& request = transfer.request;
    if (!request.url()) {
        complete(transfer.task, urlError(NSURLErrorBadURL), {});
        return false;
    }
    const URL& url = *request.url();
    if (!url.isHTTP()) {
        complete(transfer.task, urlError(NSURLErrorUnsupportedURL), {});
        return false;
    }
    CURL* e = transfer.easy;
    transfer.resetAnswer();

    curl_easy_setopt(e, CURLOPT_URL, url.absoluteString().c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 30L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // A stream is read in larger gulps: fewer reads and fewer passes of the worker for the same bytes (the write
    // callback still gets at most 16 KiB at a time).
    if (transfer.task->_streaming) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kStreamReadBuffer);
    // The proxy the environment named when the session was made; set, libcurl does not read the environment
    // again for every transfer. An empty proxy is none.
    curl_easy_setopt(e, CURLOPT_PROXY, (url.isSecure() ? _proxy.https : _proxy.http).c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, _proxy.noProxy.c_str());
    transfer.sendings = 0;
    transfer.resendRefused = false;
    transfer.timedOut = false;
    transfer.tooLarge = false;
    transfer.bodyLimit = request.maximumBodyLength() > 0 ? request.maximumBodyLength() : _configuration.maximumBodyLength;
    transfer.idleLimit = 0;
    transfer.lastReceived = transfer.lastSent = 0;
    transfer.noteActivity();
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &URLSession::prerequestCallback);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &transfer);
    const double timeout = request.timeoutInterval();
    if (timeout > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000)));
        if (!transfer.task->_streaming) {
            // An ordinary answer that stalls (no byte for the whole interval) fails as timed out. libcurl's own
            // stall check starts again with each sending, so the progress callback holds the hop to one interval;
            // the stall check stays for the once-a-second wake-up it gives the progress callback.
            transfer.idleLimit = timeout;
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));
            curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &URLSession::progressCallback);
            curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        }
    }

    const std::string& method = request.HTTPMethod();
    const base::Data& body = request.HTTPBody();
    if (method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || !body.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.length()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.bytes()));
        }
    }

    std::string& lines = _headerLines;
    lines.clear();
    auto addField = [&](const std::string& name, const std::string& value) {
        if (!isSafeField(name, value)) return;
        // "Name;" is libcurl's way to send a field with an empty value.
        lines += name;
        if (value.empty()) {
            lines += ';';
        } else {
            lines += ": ";
            lines += value;
        }
        lines += '\n';
    };
    const HTTPHeaders& fields = request.allHTTPHeaderFields();
    for (const auto& [name, value] : _configuration.HTTPAdditionalHeaders.fields())
        if (!fields.contains(name)) addField(name, value);
    for (const auto& [name, value] : fields.fields()) addField(name, value);
    if (_configuration.HTTPCookieStorage && _configuration.HTTPShouldSetCookies && request.HTTPShouldHandleCookies() &&
        !fields.contains("Cookie")) {
        if (auto cookie = _configuration.HTTPCookieStorage->cookieHeaderForURL(url)) addField("Cookie", *cookie);
    }
    if (!fields.contains("Expect")) lines += "Expect:\n";
    if (!_lastHeaders || _lastHeaders->lines != lines) {
        auto made = std::make_shared<HeaderList>();
        made->lines = lines;
        for (std::size_t start = 0; start < lines.size();) {
            const std::size_t end = lines.find('\n', start);
            lines[end] = '\0';
            made->list = curl_slist_append(made->list, lines.c_str() + start);
            lines[end] = '\n';
            start = end + 1;
        }
        _lastHeaders = std::move(made);
    }
    transfer.headers = _lastHeaders;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, transfer.headers->list);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &URLSession::headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &URLSession::writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &transfer);
    return true;
}

int URLSession::prerequestCallback(void* userData, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(userData);
    if (++transfer.sendings > 1 && !isIdempotent(transfer.request.HTTPMethod())) {
        transfer.resendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

static_assert(std::is_same_v<curl_off_t, std::int64_t>, "the progress callback is declared with std::int64_t");

int URLSession::progressCallback(void* userData, std::int64_t, std::int64_t received, std::int64_t, std::int64_t sent) {
    auto& transfer = *static_cast<Transfer*>(userData);
    if (received != transfer.lastReceived || sent != transfer.lastSent) {
        transfer.lastReceived = received;
        transfer.lastSent = sent;
        transfer.noteActivity();
        return 0;
    }
    const std::chrono::duration<double> quiet = std::chrono::steady_clock::now() - transfer.lastActivity;
    if (transfer.idleLimit > 0 && quiet.count() >= transfer.idleLimit) {
        transfer.timedOut = true;
        return 1;
    }
    return 0;
}

std::size_t URLSession::headerCallback(char* buffer, std::size_t size, std::size_t count, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    const std::size_t length = size * count;
    transfer.noteActivity();
    std::string_view line(buffer, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
        transfer.resetAnswer();
        auto space = line.find(' ');
        if (space != std::string_view::npos) transfer.status = std::strtol(std::string(line.substr(space + 1)).c_str(), nullptr, 10);
        return length;
    }
    if (line.empty()) {
        // The end of a head; an interim answer (100 Continue and the like) is followed by the real one.
        if (transfer.status >= 100 && transfer.status < 200 && transfer.status != 101) return length;
        transfer.headComplete = true;
        return transfer.session->headersComplete(transfer) ? length : 0;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.responseHeaders.empty()) {
        transfer.responseHeaders.appendToLastValue(std::string(trimOptionalWhitespace(line)));  // a folded continuation of the previous field
        return length;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        transfer.responseHeaders.append(std::string(line.substr(0, colon)), std::string(trimOptionalWhitespace(line.substr(colon + 1))));
    return length;
}

bool URLSession::headersComplete(Transfer& transfer) {
    const URL& url = *transfer.request.url();
    // Every answer's cookies are stored, those of redirects included.
    if (_configuration.HTTPCookieStorage && _configuration.HTTPShouldSetCookies &&
        transfer.request.HTTPShouldHandleCookies()) {
        auto values = transfer.responseHeaders.values("Set-Cookie");
        if (!values.empty())
            _configuration.HTTPCookieStorage->setCookiesFromResponse(values, url, transfer.request.mainDocumentURL());
    }
    auto decision = decideRedirect(transfer.request, transfer.status, transfer.responseHeaders.value("Location"),
                                   transfer.redirects, _configuration.maximumRedirects);
    if (decision.kind != RedirectDecision::Kind::Deliver) {
        const bool refused = decision.kind == RedirectDecision::Kind::Refuse;
        transfer.redirect = std::move(decision);
        return !refused;  // a refused redirect ends the transfer at once
    }
    HTTPURLResponse response(url, transfer.status, transfer.responseHeaders);
    // An answer that announces a body beyond the bound is refused before any of it arrives.
    const std::int64_t announced = response.expectedContentLength();
    if (!transfer.task->_streaming && transfer.bodyLimit > 0 && transfer.request.HTTPMethod() != "HEAD" &&
        announced > 0 && static_cast<std::uint64_t>(announced) > transfer.bodyLimit) {
        transfer.tooLarge = true;
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(transfer.task->_lock);
        transfer.task->_response = response;
    }
    if (transfer.task->_hasReceiver) {
        if (auto receiver = transfer.task->_receiver.lock()) {
            try {
                receiver->streamDidReceiveResponse(*transfer.task, response);
            } catch (const std::exception& failure) {
                spdlog::error("A stream's receiver failed on its answer: {}", failure.what());
            }
        }
    } else if (transfer.task->_streaming) {
        auto task = transfer.task;
        post([task, response](URLSession& session, const std::shared_ptr<URLSessionDelegate>& delegate) {
            if (delegate) delegate->didReceiveResponse(session, *task, response);
        });
    }
    return true;
}

std::size_t URLSession::writeCallback(char* buffer, std::size_t size, std::size_t count, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    return transfer.session->receive(transfer, buffer, size * count);
}

std::size_t URLSession::receive(Transfer& transfer, const char* bytes, std::size_t length) {
    if (transfer.redirect) return length;  // the body of a redirect that is being followed
    auto& task = *transfer.task;
    task._bytesReceived += static_cast<std::int64_t>(length);
    if (!task._streaming) {
        if (transfer.bodyLimit > 0 && length > transfer.bodyLimit - std::min(transfer.bodyLimit, transfer.body.size())) {
            // Refused before the memory is taken: libcurl ends the transfer on a short write.
            transfer.tooLarge = true;
            transfer.body.clear();
            transfer.body.shrink_to_fit();
            return 0;
        }
        transfer.body.append(bytes, length);
        return length;
    }
    if (task._hasReceiver) {
        // Taken where it arrives: nothing waits in the session, so there is nothing to bound here.
        if (task._cancelRequested || _cancelling) return 0;  // ends the transfer; reported as cancelled
        if (auto receiver = task._receiver.lock()) {
            try {
                receiver->streamDidReceiveBytes(task, bytes, length);
            } catch (const std::exception& failure) {
                spdlog::error("A stream's receiver failed on its bytes: {}", failure.what());
            }
        }
        return length;
    }
    // Bounded hand-over: libcurl is never paused; the worker waits here until the delegate has taken enough.
    const std::size_t bound = std::max<std::size_t>(_configuration.maximumUndeliveredBytesPerTask, CURL_MAX_WRITE_SIZE);
    auto fits = [&] {
        return task._cancelRequested || _cancelling || task._undeliveredBytes == 0 ||
               task._undeliveredBytes + length <= bound;
    };
    if (!fits()) {
        // What this pass holds back must reach the delegate before the worker can wait for the delegate to take it.
        deliverPending(transfer);
        std::unique_lock<std::mutex> flow(_flowLock);
        ++_flowWaiters;
        _flowCondition.wait(flow, fits);
        --_flowWaiters;
    }
    if (task._cancelRequested || _cancelling) return 0;  // ends the transfer; reported as cancelled
    task._undeliveredBytes += length;
    transfer.pendingChunks.emplace_back(bytes, length);
    return length;
}

void URLSession::deliverPending(Transfer& transfer) {
    if (transfer.pendingChunks.empty()) return;
    auto shared = transfer.task;
    post([shared, chunks = std::exchange(transfer.pendingChunks, {})](
             URLSession& session, const std::shared_ptr<URLSessionDelegate>& delegate) {
        for (const auto& chunk : chunks) {
            if (delegate && !shared->_cancelRequested) delegate->didReceiveData(session, *shared, chunk);
            shared->_undeliveredBytes -= chunk.length();
            session.noteDelivered();
        }
    });
}

void URLSession::noteDelivered() {
    // The worker waits only when a task's bytes are at the bound; a delivery wakes it only then.
    std::lock_guard<std::mutex> flow(_flowLock);
    if (_flowWaiters > 0) _flowCondition.notify_all();
}

void URLSession::finishTransfer(Transfer& transfer, int curlCode) {
    auto task = transfer.task;
    if (task->_cancelRequested || _cancelling) {
        removeTransfer(transfer);
        complete(task, urlError(NSURLErrorCancelled), {});
        return;
    }
    if (transfer.redirect) {
        auto decision = std::move(*transfer.redirect);
        if (decision.kind == RedirectDecision::Kind::Refuse) {
            removeTransfer(transfer);
            complete(task, decision.error, {});
            return;
        }
        if (curlCode == CURLE_OK) {
            curl_multi_remove_handle(multiOf(_multi), transfer.easy);
            curl_easy_reset(transfer.easy);
            transfer.request = std::move(decision.next);
            ++transfer.redirects;
            {
                std::lock_guard<std::mutex> guard(task->_lock);
                task->_currentRequest = transfer.request;
            }
            if (!configure(transfer)) {
                std::erase_if(_transfers, [&](const std::unique_ptr<Transfer>& t) { return t.get() == &transfer; });
                return;
            }
            curl_multi_add_handle(multiOf(_multi), transfer.easy);
            return;
        }
    }
    std::optional<base::Error> error;
    if (transfer.resendRefused)
        error = urlError(NSURLErrorNetworkConnectionLost, curlCode);
    else if (transfer.timedOut)
        error = urlError(NSURLErrorTimedOut, curlCode);
    else if (transfer.tooLarge) {
        error = urlError(NSURLErrorDataLengthExceedsMaximum, curlCode);
        spdlog::warn("A download from {} was stopped: its answer is larger than {} bytes",
                     transfer.request.url()->stringWithoutQuery(), transfer.bodyLimit);
    }
    else if (curlCode != CURLE_OK)
        error = urlErrorFromCurl(curlCode);
    else if (!transfer.headComplete)
        error = urlError(NSURLErrorBadServerResponse);
    base::Data body;
    if (!error) body = base::Data(transfer.body.data(), transfer.body.size());
    removeTransfer(transfer);
    complete(task, std::move(error), std::move(body));
}

}  // namespace net
