#pragma once
// The framework's line layout: "<date> <tag> <thread> <message>\n", the date as "yyyy-MM-dd HH:mm:ss,SSS" in the
// device's time zone and the tag right-aligned in three columns. Offered to whoever installs it on a logger (a
// spdlog sink); the framework installs it nowhere itself.
//
// One formatter may serve several sinks, each writing on its own thread: while more than one uses it, every thread
// formats dates with a formatter of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Zentile/Log/ZTLogMessage.h"
#include "platform/base/Object.h"

namespace base {
class DateFormatter;
}
namespace spdlog {
class formatter;
}

namespace zentile {

class ZTDefaultLogFormatter : public base::Object {
public:
    static std::shared_ptr<ZTDefaultLogFormatter> create();

    std::string formatLogMessage(const ZTLogMessage& message);
    std::string stringFromDate(const base::Date& date);
    void didAddToLogger();
    void willRemoveFromLogger();
    std::int32_t loggerCount() const { return _loggerCount.load(); }

    // "ERROR", "WARN", "INFO", "VERB", "APPST", "NETWK"; "" for any other flag.
    static std::string tagForFlag(std::int32_t flag);

    // A spdlog formatter writing this layout; it counts as one logger of this formatter for as long as it lives.
    std::unique_ptr<spdlog::formatter> spdlogFormatter();

private:
    ZTDefaultLogFormatter() = default;

    std::atomic<std::int32_t> _loggerCount{0};
    std::shared_ptr<base::DateFormatter> _dateFormatter;
    std::mutex _dateFormatterLock;
};

}  // namespace zentile
