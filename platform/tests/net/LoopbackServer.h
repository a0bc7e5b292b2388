#pragma once
// A cpp-httplib server on a free loopback port, started by the test fixture and stopped with it, and an answer
// body that the test writes chunk by chunk while the server keeps the answer open.
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/RunLoop.h"

namespace nettest {

// The chunks of one endless answer: the test pushes them, the server writes each as it comes.
class OpenAnswer {
public:
    void push(std::string chunk) {
        {
            std::lock_guard<std::mutex> guard(_lock);
            _pieces.push_back(std::move(chunk));
        }
        _changed.notify_all();
    }
    // Ends the answer once everything pushed has been written.
    void finish() {
        {
            std::lock_guard<std::mutex> guard(_lock);
            _finished = true;
        }
        _changed.notify_all();
    }
    bool written() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _pieces.empty();
    }
    bool opened() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _opened;
    }
    bool clientGone() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _clientGone;
    }

    // For the server's chunked content provider.
    void serve(httplib::Response& res, const std::string& type) {
        res.set_chunked_content_provider(type, [this](std::size_t, httplib::DataSink& sink) {
            std::unique_lock<std::mutex> guard(_lock);
            _opened = true;
            _changed.notify_all();
            _changed.wait(guard, [&] { return !_pieces.empty() || _finished; });
            if (_pieces.empty()) {
                sink.done();
                return true;
            }
            std::string chunk = std::move(_pieces.front());
            _pieces.pop_front();
            guard.unlock();
            bool ok = sink.write(chunk.data(), chunk.size());
            guard.lock();
            if (!ok) _clientGone = true;
            return ok;
        });
    }

private:
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::deque<std::string> _pieces;
    bool _finished = false;
    bool _opened = false;
    bool _clientGone = false;
};

class LoopbackServer {
public:
    LoopbackServer() {
        // Every open answer holds a pool thread for its life.
        _server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        _server.set_keep_alive_timeout(1);
    }
    ~LoopbackServer() { stop(); }

    httplib::Server& server() { return _server; }

    // Any address of the loopback network (127.0.0.2 gives a second host name for cross-host tests).
    void start(const std::string& host = "127.0.0.1") {
        _host = host;
        _port = _server.bind_to_any_port(host);
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // The socket listens already; stop() needs the accept loop to have begun.
        base::RunLoop::main().runUntil([this] { return _server.is_running(); }, 10.0);
    }

    void stop() {
        if (!_thread.joinable()) return;
        for (auto* answer : _openAnswers) answer->finish();
        _server.stop();
        _thread.join();
    }

    // Answers left open are finished before the server stops.
    void track(OpenAnswer& answer) { _openAnswers.push_back(&answer); }

    int port() const { return _port; }
    std::string url(const std::string& path) const { return "http://" + _host + ":" + std::to_string(_port) + path; }

private:
    httplib::Server _server;
    std::thread _thread;
    std::vector<OpenAnswer*> _openAnswers;
    std::string _host = "127.0.0.1";
    int _port = 0;
};

}  // namespace nettest
