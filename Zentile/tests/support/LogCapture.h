#pragma once
// The framework's log lines from the capture's start on, read from the trace logger: the capture turns the given
// flags on with synchronous delivery, and gives the level, the delivery and its use of logging back when it goes,
// also when a test stops at a failed assertion. The trace logger keeps lines across tests (and across repeats of
// one test), so a capture starts with a mark line of its own and reads only what follows the mark.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"

class LogCapture {
public:
    explicit LogCapture(std::int32_t flags = zentile::ZTLogLevelAll)
        : _level(zentile::ZTLog::logLevel()), _asynchronous(zentile::ZTLog::asynchronousDelivery()) {
        static std::atomic<int> captures{0};
        _mark = "Log capture " + std::to_string(++captures) + " starts";
        zentile::ZTLog::setAsynchronousDelivery(false);
        zentile::ZTLog::setLogLevel(flags | zentile::ZTLogFlagError);
        zentile::ZTLog::acquireLogging();
        ZTLogError("{}", _mark);
    }
    ~LogCapture() {
        zentile::ZTLog::releaseLogging();
        zentile::ZTLog::setLogLevel(_level);
        zentile::ZTLog::setAsynchronousDelivery(_asynchronous);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines logged since the mark (all that the trace logger keeps if the mark went out of its 200 lines).
    std::vector<std::string> lines() const {
        std::vector<std::string> all = zentile::ZTTraceLogger::sharedInstance()->getMessages(), since;
        for (const auto& line : all) {
            if (line.find(_mark) != std::string::npos)
                since.clear();
            else
                since.push_back(line);
        }
        return since;
    }

private:
    std::int32_t _level;
    bool _asynchronous;
    std::string _mark;
};
