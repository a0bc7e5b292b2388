/*
 * Turns log messages into lines of local time, level tag, thread name and text, and lends that
 * formatting to spdlog. spdlogFormatter hands out an adapter that converts an spdlog message, lets
 * the shared formatter build the line and copies it into spdlog's buffer. An adapter keeps the
 * formatter alive and counts as one logger from its construction to its destruction.
 */
#include "Diagnostics/ZTDefaultLogFormatter.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <spdlog/formatter.h>

std::shared_ptr<ZTDefaultLogFormatter> ZTDefaultLogFormatter::create() {
    return std::shared_ptr<ZTDefaultLogFormatter>(new ZTDefaultLogFormatter);
}

std::string ZTDefaultLogFormatter::tagForFlag(std::int32_t flag) {
    switch (flag) {
        case 1: return "ERROR";
        case 2: return "WARN";
        case 4: return "INFO";
        case 8: return "VERB";
        case 16: return "APPST";
        case 32: return "NETWK";
        default: return "";
    }
}

namespace {

std::string formatLocalDate(const base::Date& date) {
    // floor rather than truncation keeps the fraction positive before 1970: -0.25 becomes second
    // -1 and 750 ms.
    double seconds = std::floor(date.timeIntervalSince1970);
    int millis = static_cast<int>(std::lround((date.timeIntervalSince1970 - seconds) * 1000.0));
    // Rounding can reach a full second: 12.9996 gives 1000 ms, carried here to second 13 and 000.
    if (millis == 1000) seconds += 1, millis = 0;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d,%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return buffer;
}

}  // namespace

std::string ZTDefaultLogFormatter::stringFromDate(const base::Date& date) { return formatLocalDate(date); }

std::string ZTDefaultLogFormatter::formatLogMessage(const ZTLogMessage& message) {
    char tag[16];
    // The width of 3 matters just for the empty tag of an unknown flag, which becomes three
    // blanks.
    std::snprintf(tag, sizeof tag, "%3s", tagForFlag(message.flag).c_str());
    std::string line = stringFromDate(message.timestamp);
    line.append(" ").append(tag).append(" ").append(message.threadName).append(" ").append(message.message);
    line.push_back('\n');
    return line;
}

void ZTDefaultLogFormatter::didAddToLogger() { _loggerCount.fetch_add(1); }

void ZTDefaultLogFormatter::willRemoveFromLogger() { _loggerCount.fetch_sub(1); }

namespace {

class Adapter final : public spdlog::formatter {
public:
    explicit Adapter(std::shared_ptr<ZTDefaultLogFormatter> owner) : _owner(std::move(owner)) {
        _owner->didAddToLogger();
    }
    ~Adapter() override { _owner->willRemoveFromLogger(); }

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        std::string line = _owner->formatLogMessage(ZTLogMessage::fromSpdlog(msg));
        dest.append(line.data(), line.data() + line.size());
    }
    // A clone shares the formatter and passes through the constructor, so it is counted as a
    // logger of its own.
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<Adapter>(_owner); }

private:
    std::shared_ptr<ZTDefaultLogFormatter> _owner;
};

}  // namespace

std::unique_ptr<spdlog::formatter> ZTDefaultLogFormatter::spdlogFormatter() {
    return std::make_unique<Adapter>(std::static_pointer_cast<ZTDefaultLogFormatter>(shared_from_this()));
}
