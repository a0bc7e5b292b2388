#pragma once
// The application's logger: one line per message, the level word, a blank and the message, written to the system
// log and the console before the call returns. Information, warning and error lines are always written; verbose
// lines only while the user preference "logging_preference" is on (read at each call); debug and trace messages
// are dropped.
//
// A message is written as literal text, never as a format. Addresses in it lose their query and fragment, so a
// launch or search address never carries patient data or a token into the log; callers never pass passwords,
// cookies or tokens themselves. Callable from any thread; lines from one thread keep their order.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace spdlog::sinks {
class sink;
}

namespace orvix {

class Logger : public base::Object {
public:
    static void logTrace(const std::optional<std::string>& message);
    static void logDebug(const std::optional<std::string>& message);
    static void logInfo(const std::optional<std::string>& message);
    static void logWarning(const std::optional<std::string>& message);
    static void logError(const std::optional<std::string>& message);
    // The caller's level word ("WARN", "INFO", "ERROR"), written only while logging is on in the settings.
    static void logVerbose(const std::string& level, const std::optional<std::string>& message);
    static void Log(const std::string& level, const std::optional<std::string>& message);

    // More destinations (tests read the lines through one). Each receives the bare line and a line break, without
    // a time stamp.
    static void addSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
    static void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
    // The console copy of each line (on by default; the system log always gets the line).
    static void setConsoleEnabled(bool enabled);
    // From now on spdlog's default logger (the lines of the platform and the framework) writes through this
    // logger: one format on one stream for the whole program. Its information, warning and error lines keep their
    // level; debug and trace lines are dropped, as this logger's are.
    static void takeOverDefaultLogger();

    // The message as it is written: every address ("scheme://...") cut before its "?" or "#".
    static std::string redactedMessage(const std::string& message);

private:
    Logger() = default;
    static void write(int level, const std::string& word, const std::optional<std::string>& message);
};

}  // namespace orvix
