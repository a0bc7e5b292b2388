#pragma once
// HTTP sessions over libcurl.
//
// Threads and order:
// - Each session owns one worker thread that runs every transfer of the session through libcurl's multi
//   interface. libcurl handles never leave that thread.
// - Delegate calls and completion handlers run on the session's callback queue (a serial base::DispatchQueue),
//   one at a time, in the order the worker produced them. Nothing runs on the caller's thread.
// - Every operation of a session and of its tasks may be called from any thread, the callback queue included;
//   none of them waits for the network.
//
// Lifetime: like the platform's sessions, a session keeps itself (and its worker) alive until it is invalidated:
// finishTasksAndInvalidate() lets its tasks run to their end, invalidateAndCancel() cancels them; either way the
// delegate then receives didBecomeInvalidWithError and the session goes away when nobody else holds it. The
// shared() session is never invalidated. The delegate is held weakly.
//
// Transfers: TLS peers and host names are always verified. Redirects are followed only when a request asks for it
// (see URLRequest::followsRedirects). Cookies come from and go to the configuration's cookie store on every hop.
// A request whose method is not idempotent (POST, PATCH) goes out at most once: where libcurl would send it again
// because a reused connection closed before any answer byte, the task fails with NSURLErrorNetworkConnectionLost.
// Ordinary tasks get their request's time-out for connecting and for a stalled answer, counted once per hop even
// when libcurl sends an idempotent request again; streaming tasks (those without a completion handler) have no
// time limit once connected, with TCP keep-alive on. The proxy variables of the environment (those libcurl reads:
// http_proxy, https_proxy, all_proxy, no_proxy) are read once, when the session is made. A streaming task's data
// is never paused inside libcurl: it waits in a bounded queue of the session's own (see the configuration).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionTask.h"

namespace net {

class URLSession : public base::Object {
public:
    // Data is empty and the response absent when the task failed before an answer arrived.
    using CompletionHandler = DataTaskCompletionHandler;

    // The process-wide session: default configuration, no delegate, a callback queue of its own.
    static std::shared_ptr<URLSession> shared();
    // A session with its configuration, its delegate (held weakly; may be empty) and its callback queue (a new
    // serial queue when none is given).
    static std::shared_ptr<URLSession> create(URLSessionConfiguration configuration = {},
                                              std::weak_ptr<URLSessionDelegate> delegate = {},
                                              std::shared_ptr<base::DispatchQueue> delegateQueue = nullptr);

    ~URLSession() override;

    // A task whose outcome goes to the handler once the whole answer has arrived.
    std::shared_ptr<URLSessionTask> dataTask(const URLRequest& request, CompletionHandler completionHandler);
    // A streaming task: the delegate receives the answer's head, each chunk of its body and the end. Suits answers
    // that never end. Both raise NSGenericException on an invalidated session.
    std::shared_ptr<URLSessionTask> dataTask(const URLRequest& request);
    // A streaming task whose head and body go to the receiver (held weakly) on the worker thread as they arrive;
    // its end goes to the delegate. Raises NSGenericException on an invalidated session.
    std::shared_ptr<URLSessionTask> dataTask(const URLRequest& request, std::weak_ptr<URLSessionStreamReceiver> receiver);

    // No new tasks; the running ones go on to their end, then the session is invalidated. No effect on shared().
    void finishTasksAndInvalidate();
    // No new tasks; the running ones are cancelled, then the session is invalidated. No effect on shared().
    void invalidateAndCancel();
    bool isInvalidated() const;

    const URLSessionConfiguration& configuration() const { return _configuration; }
    const std::shared_ptr<base::DispatchQueue>& delegateQueue() const { return _delegateQueue; }
    std::shared_ptr<URLSessionDelegate> delegate() const { return _delegate.lock(); }

private:
    URLSession(URLSessionConfiguration configuration, std::weak_ptr<URLSessionDelegate> delegate,
               std::shared_ptr<base::DispatchQueue> delegateQueue, bool isShared);
    void start();

    friend class URLSessionTask;
    struct Transfer;
    struct HeaderList;
    // The proxies read from the environment when the session is made (see ProxySettings::fromEnvironment).
    struct ProxySettings {
        std::string http, https, noProxy;
        static ProxySettings fromEnvironment();
    };
    struct Command {
        enum class Kind { Start, Cancel } kind;
        std::shared_ptr<URLSessionTask> task;
    };

    std::shared_ptr<URLSessionTask> makeTask(const URLRequest& request, CompletionHandler handler, bool streaming,
                                             std::weak_ptr<URLSessionStreamReceiver> receiver = {});
    void resumeTask(const std::shared_ptr<URLSessionTask>& task);
    void cancelTask(const std::shared_ptr<URLSessionTask>& task);
    void enqueue(Command command);

    // Worker thread.
    void work();
    void runCommands();
    void startTransfer(const std::shared_ptr<URLSessionTask>& task);
    bool configure(Transfer& transfer);
    void finishTransfer(Transfer& transfer, int curlCode);
    void complete(const std::shared_ptr<URLSessionTask>& task, std::optional<base::Error> error, base::Data body);
    void removeTransfer(Transfer& transfer);
    void cancelAll();
    bool headersComplete(Transfer& transfer);
    std::size_t receive(Transfer& transfer, const char* bytes, std::size_t length);
    void deliverPending(Transfer& transfer);
    void noteDelivered();
    void post(std::function<void(URLSession&, const std::shared_ptr<URLSessionDelegate>&)> call);
    static std::size_t headerCallback(char* buffer, std::size_t size, std::size_t count, void* transfer);
    static std::size_t writeCallback(char* buffer, std::size_t size, std::size_t count, void* transfer);
    static int prerequestCallback(void* transfer, char* peer, char* local, int peerPort, int localPort);
    static int progressCallback(void* transfer, std::int64_t toReceive, std::int64_t received, std::int64_t toSend,
                                std::int64_t sent);

    const URLSessionConfiguration _configuration;
    const std::weak_ptr<URLSessionDelegate> _delegate;
    const std::shared_ptr<base::DispatchQueue> _delegateQueue;
    const bool _isShared;
    const ProxySettings _proxy;

    mutable std::mutex _lock;
    std::deque<Command> _commands;
    std::uint64_t _nextTaskIdentifier = 1;
    bool _invalidated = false;   // no new tasks
    bool _finishing = false;     // the worker ends once its transfers are done
    bool _workerEnded = false;   // _multi is gone
    std::atomic<bool> _cancelling{false};

    // Flow control of streaming tasks: the worker waits here while a task's undelivered bytes are at the bound.
    std::mutex _flowLock;
    std::condition_variable _flowCondition;
    int _flowWaiters = 0;  // under _flowLock

    void* _multi = nullptr;  // CURLM*: the worker's; other threads only wake it, under _lock
    std::vector<std::unique_ptr<Transfer>> _transfers;  // worker thread only
    static constexpr std::size_t kIdleHandles = 4;
    std::vector<void*> _idleHandles;  // CURL*: ended transfers' handles for the next ones; worker thread only
    std::deque<Command> _commandsInHand;     // worker thread only
    std::string _headerLines;                // worker thread only: the lines of the request being configured
    std::shared_ptr<HeaderList> _lastHeaders;  // worker thread only
    std::thread _worker;     // holds the session until it has been invalidated; under _lock
    bool _destroying = false;  // the destructor joins the worker (under _lock)
};

}  // namespace net
