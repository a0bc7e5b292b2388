#pragma once
// The web client's response channel object (an implementation detail of ZTWebClient).
#include <atomic>
#include <cstdint>
#include <memory>

#include "Zentile/Mime/ZTMimeParser.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Transport/ZTHTTPRequest.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Object.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDelegate.h"

namespace zentile {

// One response channel: its URL session (with a serial callback queue of its own), its stream parser, and the
// acquisition generation it belongs to. A channel whose session has ended or been replaced still routes the parts
// that arrive until the server ends the stream, but no longer changes the client's state.
//
// The stream is parsed where libcurl hands it over, on the session's worker thread, which is then the only thread
// that touches the parser; a batch of complete parts is the one hand-over, to the main thread. The end of the
// stream comes to the channel's queue.
class ZTWebClient::BackChannel : public base::Object,
                                 public net::URLSessionDelegate,
                                 public net::URLSessionStreamReceiver {
public:
    static std::shared_ptr<BackChannel> create(const std::shared_ptr<ZTWebClient>& client, std::uint64_t generation) {
        auto channel = std::shared_ptr<BackChannel>(new BackChannel());
        channel->_client = client;
        channel->_generation = generation;
        channel->_parser = ZTMimeParser::newParser();
        channel->_queue = base::DispatchQueue::serial("ZTWebClient.responseChannel");
        channel->noteActivity();
        return channel;
    }

    bool start(const std::shared_ptr<ZTHTTPRequest>& request) {
        auto delegate = std::static_pointer_cast<BackChannel>(shared_from_this());
        _session = net::URLSession::create(net::URLSessionConfiguration::defaultSessionConfiguration(), delegate,
                                           _queue);
        if (!_session) return false;
        auto task = _session->dataTask(*request, std::weak_ptr<net::URLSessionStreamReceiver>(delegate));
        if (!task) return false;
        task->resume();
        return true;
    }

    void finishTasksAndInvalidate() {
        _closing = true;
        if (_session) _session->finishTasksAndInvalidate();
    }

    void invalidateAndCancel() {
        _closing = true;
        if (_session) _session->invalidateAndCancel();
    }

    std::uint64_t generation() const { return _generation; }
    // When the channel last heard from the server (its answer or bytes), by the installed clock.
    void noteActivity() { _lastActivity.store(base::monotonicNow()); }
    double lastActivity() const { return _lastActivity.load(); }
    bool isClosing() const { return _closing.load(); }
    const std::shared_ptr<ZTMimeParser>& parser() const { return _parser; }
    const std::shared_ptr<base::DispatchQueue>& queue() const { return _queue; }

    // net::URLSessionStreamReceiver, on the session's worker thread.
    void streamDidReceiveResponse(net::URLSessionTask&, const net::HTTPURLResponse&) override {
        if (auto client = _client.lock()) client->backChannelDidReceiveResponse(self());
    }
    void streamDidReceiveBytes(net::URLSessionTask&, const char* bytes, std::size_t length) override {
        if (auto client = _client.lock()) client->backChannelDidReceiveData(self(), bytes, length);
    }
    // net::URLSessionDelegate, on the channel's queue.
    void didCompleteWithError(net::URLSession&, net::URLSessionTask&, const std::optional<base::Error>& error) override {
        if (auto client = _client.lock()) client->backChannelDidComplete(self(), error);
    }
    void didBecomeInvalidWithError(net::URLSession&, const std::optional<base::Error>& error) override {
        if (auto client = _client.lock()) client->backChannelDidComplete(self(), error);
    }

private:
    BackChannel() = default;
    std::shared_ptr<BackChannel> self() { return std::static_pointer_cast<BackChannel>(shared_from_this()); }

    std::weak_ptr<ZTWebClient> _client;
    std::uint64_t _generation = 0;
    std::shared_ptr<ZTMimeParser> _parser;
    std::shared_ptr<base::DispatchQueue> _queue;
    std::shared_ptr<net::URLSession> _session;
    std::atomic<bool> _closing{false};
    std::atomic<double> _lastActivity{0};
};

}  // namespace zentile
