#pragma once
// The framework's one logging switch: a process-wide level mask whose bits enable six kinds of line.
//
// Every log call names exactly one flag and goes through the ZTLog* macros below: when the flag's bit is clear the
// call costs one read of the mask and builds no text. Lines that pass go to spdlog: error lines are written before
// the call returns, all others are queued to one logging thread (unless asynchronous delivery is off, as tests
// set it). The mask may be changed from any thread and applies to all threads at once.
//
// Sinks: initializeLogging adds the system log and the console once per process; every framework object takes
// the loggers with acquireLogging (adding the trace logger on the first) and gives them back with releaseLogging
// (removing every sink when the last framework goes). Lines written while no sink is installed go nowhere.
// At process exit (or on shutdown()) queued lines are written and logging stops for good.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/base/Object.h"

namespace spdlog::sinks {
class sink;
}

namespace zentile {

enum ZTLogFlag : std::int32_t {
    ZTLogFlagError = 1,
    ZTLogFlagWarning = 2,
    ZTLogFlagInfo = 4,
    ZTLogFlagVerbose = 8,
    ZTLogFlagAppState = 16,
    ZTLogFlagNetwork = 32,
};

// Error, warning and info.
inline constexpr std::int32_t ZTLogLevelDefault = 7;
inline constexpr std::int32_t ZTLogLevelAll = 63;

class ZTLog : public base::Object {
public:
    static void initializeLogging();
    static bool isLoggingInitialized();
    static std::int32_t logLevel() { return s_logLevel.load(std::memory_order_relaxed); }
    // Initialises logging first when that has not happened yet.
    static void setLogLevel(std::int32_t mask);
    static bool isFlagEnabled(std::int32_t flag) { return (logLevel() & flag) != 0; }

    // Reference-counted by the framework objects; see the header comment.
    static void acquireLogging();
    static void releaseLogging();
    static int loggingUsers();

    // The trace logger announces its lines through the framework's events, which log their own failures, so it
    // sits above the log: the framework's composition (Framework/ZTComposition.h) names the maker of its sink here,
    // and the sink is installed beside the console while logging is held.
    using TraceSinkMaker = std::shared_ptr<spdlog::sinks::sink> (*)();
    static void setTraceSinkMaker(TraceSinkMaker maker);

    // On by default. Tests turn it off so that every line is written before the call returns.
    static void setAsynchronousDelivery(bool asynchronous);
    static bool asynchronousDelivery();
    // Waits until every queued line has been handed to the sinks.
    static void flush();
    // Writes what is queued and stops logging for the rest of the process (also run at exit).
    static void shutdown();

    // The macros' entry: hands one line to spdlog (the flag is not tested again here).
    static void write(std::int32_t flag, const char* file, const char* prettyFunction, int line, std::string_view message);

    // "-[Class operation]" for a member, "+[Class operation]" for a static member, the bare name otherwise, from the
    // compiler's __PRETTY_FUNCTION__. Interned: the text lives for the process.
    static const char* methodName(const char* prettyFunction);

private:
    ZTLog() = default;
    static std::atomic<std::int32_t> s_logLevel;
};

#define ZT_LOG_WITH_FLAG(flag, ...)                                                                               \
    do {                                                                                                          \
        if (::zentile::ZTLog::isFlagEnabled(flag))                                                                \
            ::zentile::ZTLog::write((flag), __FILE__, __PRETTY_FUNCTION__, __LINE__, ::fmt::format(__VA_ARGS__)); \
    } while (0)

// fmt-style formats: ZTLogInfo("connected to {}", address).
#define ZTLogError(...) ZT_LOG_WITH_FLAG(::zentile::ZTLogFlagError, __VA_ARGS__)
#define ZTLogWarn(...) ZT_LOG_WITH_FLAG(::zentile::ZTLogFlagWarning, __VA_ARGS__)
#define ZTLogInfo(...) ZT_LOG_WITH_FLAG(::zentile::ZTLogFlagInfo, __VA_ARGS__)
#define ZTLogVerbose(...) ZT_LOG_WITH_FLAG(::zentile::ZTLogFlagVerbose, __VA_ARGS__)
#define ZTLogAppState(...) ZT_LOG_WITH_FLAG(::zentile::ZTLogFlagAppState, __VA_ARGS__)
#define ZTLogNetwork(...) ZT_LOG_WITH_FLAG(::zentile::ZTLogFlagNetwork, __VA_ARGS__)

}  // namespace zentile
