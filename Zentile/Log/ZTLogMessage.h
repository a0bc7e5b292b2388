#pragma once
// One line as the framework's formatters and the trace logger see it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace spdlog::details {
struct log_msg;
}

namespace zentile {

struct ZTLogMessage {
    std::string message;
    std::int32_t flag = 0;
    base::Date timestamp;
    std::string threadName;

    // Rebuilds the record from what spdlog hands a sink: the flag travels in the logger's name and the thread's
    // name is the one it had when it logged.
    static ZTLogMessage fromSpdlog(const spdlog::details::log_msg& msg);
};

}  // namespace zentile

namespace spdlog {
class formatter;
}

namespace zentile {

// A spdlog pattern formatter that also knows "%N" (the logging thread's name) and "%T" (the line's level tag).
std::unique_ptr<spdlog::formatter> ZTLogPatternFormatter(const std::string& pattern, const std::string& eol = "\n");

}  // namespace zentile
