/*
 * Turns a log record into one line of text and lets spdlog sinks use that layout through a small
 * adapter. Each adapter raises the shared formatter's logger count while it lives. That count
 * decides how dates are formatted: with one date formatter kept in the object or, above one, with
 * one per thread.
 */
#include "Zentile/Log/ZTDefaultLogFormatter.h"

#include <cstdio>
#include <mutex>

#include <spdlog/formatter.h>

#include "platform/base/DateFormatter.h"
#include "platform/base/Thread.h"

namespace zentile {

std::shared_ptr<ZTDefaultLogFormatter> ZTDefaultLogFormatter::create() {
    return std::shared_ptr<ZTDefaultLogFormatter>(new ZTDefaultLogFormatter);
}

// Matches the whole value, so a combination of bits such as 3 gets the empty tag.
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

constexpr const char* kDatePattern = "yyyy-MM-dd HH:mm:ss,SSS";
constexpr const char* kThreadFormatterKey = "ZTDefaultLogFormatter_NSDateFormatter";

std::shared_ptr<base::DateFormatter> makeDateFormatter() {
    auto formatter = base::DateFormatter::create(kDatePattern, base::TimeZone::local());
    return formatter;
}

}  // namespace

std::string ZTDefaultLogFormatter::stringFromDate(const base::Date& date) {
    if (_loggerCount.load() > 1) {
        // Several sinks format on their own threads: each thread keeps a formatter of its own.
        base::Dictionary& threadDictionary = base::currentThreadDictionary();
        // Nothing is stored on a thread's first call. The key is the same for every
        // ZTDefaultLogFormatter, so they share one date formatter per thread.
        auto formatter = threadDictionary[kThreadFormatterKey].objectAs<base::DateFormatter>();
        if (!formatter) {
            formatter = makeDateFormatter();
            threadDictionary.set(kThreadFormatterKey, base::Value(formatter));
        }
        return formatter->stringFromDate(date);
    }
    std::shared_ptr<base::DateFormatter> formatter;
    {
        // The lock covers creation and copying the pointer; formatting runs after it is released.
        std::lock_guard<std::mutex> guard(_dateFormatterLock);
        if (!_dateFormatter) _dateFormatter = makeDateFormatter();
        formatter = _dateFormatter;
    }
    return formatter->stringFromDate(date);
}

std::string ZTDefaultLogFormatter::formatLogMessage(const ZTLogMessage& message) {
    char tag[16];
    // Three is a minimum width: an unknown flag gives three spaces, while "INFO" keeps its four
    // characters.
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
    // The body runs before _owner is released, so the formatter still exists when its count goes
    // down.
    ~Adapter() override { _owner->willRemoveFromLogger(); }

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        std::string line = _owner->formatLogMessage(ZTLogMessage::fromSpdlog(msg));
        dest.append(line.data(), line.data() + line.size());
    }
    // A clone passes through the constructor and so counts as one more logger: an adapter and its
    // clone make two, which switches dates to per-thread formatters.
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<Adapter>(_owner); }

private:
    std::shared_ptr<ZTDefaultLogFormatter> _owner;
};

}  // namespace

std::unique_ptr<spdlog::formatter> ZTDefaultLogFormatter::spdlogFormatter() {
    // shared_from_this needs an object already held by a shared_ptr, as create() returns it.
    return std::make_unique<Adapter>(std::static_pointer_cast<ZTDefaultLogFormatter>(shared_from_this()));
}

}  // namespace zentile
