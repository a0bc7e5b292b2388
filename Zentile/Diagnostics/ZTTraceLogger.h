#pragma once
// The framework's in-memory logger: keeps the last 200 lines that passed the level mask.
//
// One instance per process, never destroyed. Lines arrive on the logging thread (and on the calling thread for
// error lines); each retained line is also announced on the main thread through messageLogged, with the line's text
// as the argument, in a later pass of the main loop. A subscriber that raises is logged and contained; that error
// line is kept but not announced, so a subscriber that always raises cannot keep the loop busy. getMessages hands
// out a snapshot, so it may be read from any thread.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Events/ZTEventPublisher.h"
#include "platform/base/Object.h"

namespace spdlog {
class formatter;
namespace details {
struct log_msg;
}
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace zentile {

class ZTTraceLogger : public base::Object {
public:
    static constexpr std::size_t kMaximumMessages = 200;

    static std::shared_ptr<ZTTraceLogger> sharedInstance();
    // There is only the shared instance: this always yields none.
    static std::shared_ptr<ZTTraceLogger> create();

    // One record from spdlog: formatted by the logger's formatter when it has one, else its bare text.
    void logMessage(const spdlog::details::log_msg& message);
    // Retains one line; an absent line is dropped.
    void logLine(std::optional<std::string> line);

    std::string loggerName() const { return "Zentile.ZTTraceLogger"; }
    std::vector<std::string> getMessages() const;
    // Fired on the main thread once per retained line, with the line (a text Value).
    const std::shared_ptr<ZTEventPublisher>& messageLogged() const { return _messageLogged; }

    // The time and the logging thread's name before each line (the trace layout); nullptr for bare text.
    void setLogFormatter(std::unique_ptr<spdlog::formatter> formatter);

    // The sink that ZTLog installs to feed this logger.
    std::shared_ptr<spdlog::sinks::sink> sink();

    ~ZTTraceLogger() override;

private:
    ZTTraceLogger();

    std::shared_ptr<ZTEventPublisher> _messageLogged;
    std::deque<std::string> _messages;
    mutable std::mutex _lock;
    std::unique_ptr<spdlog::formatter> _logFormatter;
    std::shared_ptr<spdlog::sinks::sink> _sink;
};

}  // namespace zentile
