#include "Zentile/Diagnostics/ZTTraceLogger.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>

#include "Zentile/Events/ZTMainThreadCall.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Log/ZTLogMessage.h"

namespace zentile {

namespace {

// Set on the main thread while the subscribers of messageLogged hear of a line. A subscriber that raises has its
// error logged there (error lines are written before the call returns); that line is kept but not announced again,
// or a subscriber that always raises would announce its own failure for ever.
thread_local bool t_announcingLine = false;

struct AnnouncingLine {
    AnnouncingLine() { t_announcingLine = true; }
    ~AnnouncingLine() { t_announcingLine = false; }
};

class TraceSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    explicit TraceSink(ZTTraceLogger* owner) : _owner(owner) {}

protected:
    // The logger keeps its own lock, so the sink needs none.
    void sink_it_(const spdlog::details::log_msg& msg) override { _owner->logMessage(msg); }
    void flush_() override {}

private:
    ZTTraceLogger* _owner;  // the shared instance, which lives for the process
};

}  // namespace

ZTTraceLogger::ZTTraceLogger() : _messageLogged(ZTEventPublisher::eventPublisher()) {}
ZTTraceLogger::~ZTTraceLogger() = default;

std::shared_ptr<ZTTraceLogger> ZTTraceLogger::sharedInstance() {
    static auto* shared = [] {
        auto* holder = new std::shared_ptr<ZTTraceLogger>(new ZTTraceLogger);
        (*holder)->_logFormatter = ZTLogPatternFormatter("%Y-%m-%d %H:%M:%S:%e [%N] %v", "");
        return holder;
    }();
    return *shared;
}

std::shared_ptr<ZTTraceLogger> ZTTraceLogger::create() {
    sharedInstance();
    return nullptr;
}

void ZTTraceLogger::logMessage(const spdlog::details::log_msg& message) {
    std::optional<std::string> line;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_logFormatter) {
            spdlog::memory_buf_t formatted;
            _logFormatter->format(message, formatted);
            line = std::string(formatted.data(), formatted.size());
        } else {
            line = std::string(message.payload.data(), message.payload.size());
        }
    }
    logLine(std::move(line));
}

void ZTTraceLogger::logLine(std::optional<std::string> line) {
    if (!line) return;
    {
        std::lock_guard<std::mutex> guard(_lock);
        _messages.push_back(*line);
        while (_messages.size() > kMaximumMessages) _messages.pop_front();
    }
    if (t_announcingLine || _messageLogged->count() == 0) return;
    // One main-loop call per line; each subscriber is contained, so one that raises costs the others nothing.
    std::weak_ptr<ZTEventPublisher> publisher = _messageLogged;
    ZTPostToMainThread(
        [publisher, text = std::move(*line)] {
            auto messageLogged = publisher.lock();
            if (!messageLogged) return;
            AnnouncingLine announcing;
            messageLogged->fireEventContained(base::Value(text));
        },
        "The trace logger's announcement");
}

std::vector<std::string> ZTTraceLogger::getMessages() const {
    std::lock_guard<std::mutex> guard(_lock);
    return {_messages.begin(), _messages.end()};
}

void ZTTraceLogger::setLogFormatter(std::unique_ptr<spdlog::formatter> formatter) {
    std::lock_guard<std::mutex> guard(_lock);
    _logFormatter = std::move(formatter);
}

std::shared_ptr<spdlog::sinks::sink> ZTTraceLogger::sink() {
    std::lock_guard<std::mutex> guard(_lock);
    if (!_sink) _sink = std::make_shared<TraceSink>(this);
    return _sink;
}

}  // namespace zentile
