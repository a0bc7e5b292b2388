#include "Zentile/Log/ZTLog.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <spdlog/async_logger.h>
#include <spdlog/details/os.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/syslog_sink.h>

#include "Zentile/Log/ZTDefaultLogFormatter.h"
#include "Zentile/Log/ZTLogMessage.h"
#include "platform/base/Clock.h"
#include "platform/base/Thread.h"

namespace zentile {

std::atomic<std::int32_t> ZTLog::s_logLevel{ZTLogLevelDefault};

namespace {

// Logger names carry the flag ("Zentile.4"), so that a sink can tell the flag of a line queued long ago.
constexpr std::string_view kLoggerPrefix = "Zentile.";
constexpr std::int32_t kFlags[] = {ZTLogFlagError,   ZTLogFlagWarning,  ZTLogFlagInfo,
                                   ZTLogFlagVerbose, ZTLogFlagAppState, ZTLogFlagNetwork};
constexpr std::size_t kQueueLength = 8192;

spdlog::level::level_enum spdlogLevel(std::int32_t flag) {
    switch (flag) {
        case ZTLogFlagError: return spdlog::level::err;
        case ZTLogFlagWarning: return spdlog::level::warn;
        case ZTLogFlagInfo: return spdlog::level::info;
        default: return spdlog::level::debug;
    }
}

// The platform's name of the thread, or its number when it has none.
std::string currentThreadName() {
    std::string name = base::currentThreadName();
    if (name.empty()) name = std::to_string(spdlog::details::os::thread_id());
    return name;
}

// The name each thread had when it last logged, by spdlog's thread id, for lines formatted on another thread.
class ThreadNames {
public:
    void noteCurrentThread() {
        thread_local std::string noted;
        thread_local bool hasNoted = false;
        std::string name = currentThreadName();
        if (hasNoted && name == noted) return;
        std::lock_guard<std::mutex> guard(_lock);
        _names[spdlog::details::os::thread_id()] = name;
        noted = name;
        hasNoted = true;
    }
    std::string nameOf(std::size_t threadId) {
        std::lock_guard<std::mutex> guard(_lock);
        auto it = _names.find(threadId);
        return it == _names.end() ? std::to_string(threadId) : it->second;
    }

private:
    std::mutex _lock;
    std::unordered_map<std::size_t, std::string> _names;
};

ThreadNames& threadNames() {
    static auto* names = new ThreadNames;  // lines may be formatted during exit
    return *names;
}

std::int32_t flagOfLogger(std::string_view loggerName) {
    if (loggerName.substr(0, kLoggerPrefix.size()) != kLoggerPrefix) return 0;
    auto digits = loggerName.substr(kLoggerPrefix.size());
    std::int32_t flag = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), flag);
    return flag;
}

class ThreadNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string name = threadNames().nameOf(msg.thread_id);
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<ThreadNameFlag>(); }
};

class TagFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string tag = ZTDefaultLogFormatter::tagForFlag(
            flagOfLogger(std::string_view(msg.logger_name.data(), msg.logger_name.size())));
        dest.append(tag.data(), tag.data() + tag.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<TagFlag>(); }
};

// One generation of loggers over the sinks installed at the time. A generation is immutable; installing or
// removing a sink makes a new one. A writer keeps the generation (and so its queue) alive while it logs.
struct LoggerSet {
    std::shared_ptr<spdlog::details::thread_pool> pool;  // null when delivery is synchronous
    std::map<std::int32_t, std::shared_ptr<spdlog::logger>> byFlag;

    spdlog::logger* loggerFor(std::int32_t flag) {
        auto it = byFlag.find(flag);
        if (it == byFlag.end()) it = byFlag.find(0);
        return it->second.get();
    }

    ~LoggerSet() {
        // The logging thread first: it writes what is queued and is joined, so no line is still being formatted
        // when the loggers (and the sinks only they hold) go.
        pool.reset();
        byFlag.clear();
    }
};

struct Backend {
    std::mutex lock;
    std::shared_ptr<LoggerSet> current;
    std::shared_ptr<spdlog::sinks::sink> console;
    std::shared_ptr<spdlog::sinks::sink> systemLog;
    bool traceInstalled = false;
    ZTLog::TraceSinkMaker traceSink = nullptr;
    bool initialized = false;
    int users = 0;
    bool asynchronous = true;
    std::atomic<bool> shutDown{false};
    bool exitHookInstalled = false;

    // Under the lock. Returns the old generation so that the caller drops it outside the lock.
    std::shared_ptr<LoggerSet> rebuild() {
        std::vector<spdlog::sink_ptr> sinks;
        if (console) sinks.push_back(console);
        if (systemLog) sinks.push_back(systemLog);
        if (traceInstalled && traceSink) sinks.push_back(traceSink());
        auto old = std::move(current);
        if (sinks.empty() || shutDown) return old;

        auto set = std::make_shared<LoggerSet>();
        if (asynchronous) set->pool = std::make_shared<spdlog::details::thread_pool>(
                kQueueLength, 1, [] { base::setCurrentThreadName("Zentile.log"); });
        std::vector<std::int32_t> flags(std::begin(kFlags), std::end(kFlags));
        flags.push_back(0);  // any other flag value
        for (std::int32_t flag : flags) {
            std::string name = std::string(kLoggerPrefix) + std::to_string(flag);
            std::shared_ptr<spdlog::logger> logger;
            if (set->pool && flag != ZTLogFlagError)
                logger = std::make_shared<spdlog::async_logger>(name, sinks.begin(), sinks.end(), set->pool,
                                                                spdlog::async_overflow_policy::block);
            else
                logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
            logger->set_level(spdlog::level::trace);
            logger->flush_on(spdlog::level::err);
            set->byFlag[flag] = std::move(logger);
        }
        current = std::move(set);
        return old;
    }

    // Under the lock. True when the sinks were added (they are added once until the last framework goes).
    bool addConsoleAndSystemLog() {
        if (console || shutDown) return false;
        console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        console->set_formatter(ZTLogPatternFormatter("%Y-%m-%d %H:%M:%S.%e %5T [%N] %v"));
        systemLog = std::make_shared<spdlog::sinks::syslog_sink_mt>("Zentile", LOG_PID, LOG_USER, true);
        systemLog->set_formatter(ZTLogPatternFormatter("%T [%N] %v", ""));
        installExitHook();
        return true;
    }

    void installExitHook() {
        if (exitHookInstalled) return;
        exitHookInstalled = true;
        // Before static destruction: the logging thread must not outlive what its sinks use.
        std::atexit([] { ZTLog::shutdown(); });
    }
};

Backend& backend() {
    static auto* b = new Backend;  // never destroyed: lines may still come during exit, and are dropped
    return *b;
}

}  // namespace

std::unique_ptr<spdlog::formatter> ZTLogPatternFormatter(const std::string& pattern, const std::string& eol) {
    spdlog::pattern_formatter::custom_flags flags;
    flags['N'] = std::make_unique<ThreadNameFlag>();
    flags['T'] = std::make_unique<TagFlag>();
    return std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, eol,
                                                       std::move(flags));
}

ZTLogMessage ZTLogMessage::fromSpdlog(const spdlog::details::log_msg& msg) {
    ZTLogMessage record;
    record.message.assign(msg.payload.data(), msg.payload.size());
    record.flag = flagOfLogger(std::string_view(msg.logger_name.data(), msg.logger_name.size()));
    record.timestamp.timeIntervalSince1970 = std::chrono::duration<double>(msg.time.time_since_epoch()).count();
    record.threadName = threadNames().nameOf(msg.thread_id);
    return record;
}

void ZTLog::initializeLogging() {
    auto& b = backend();
    std::shared_ptr<LoggerSet> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        b.initialized = true;
        if (b.addConsoleAndSystemLog()) old = b.rebuild();
    }
}

bool ZTLog::isLoggingInitialized() {
    auto& b = backend();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.initialized;
}

void ZTLog::setLogLevel(std::int32_t mask) {
    if (!isLoggingInitialized()) initializeLogging();
    s_logLevel.store(mask, std::memory_order_relaxed);
}

void ZTLog::acquireLogging() {
    auto& b = backend();
    std::shared_ptr<LoggerSet> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.users++ > 0) return;  // the loggers are added once, however many frameworks there are
        b.initialized = true;
        b.addConsoleAndSystemLog();
        b.traceInstalled = true;
        old = b.rebuild();
    }
}

void ZTLog::releaseLogging() {
    auto& b = backend();
    std::shared_ptr<LoggerSet> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.users == 0 || --b.users > 0) return;
        // The last framework is gone: every sink goes, so a later framework starts from a clean set.
        b.traceInstalled = false;
        b.console.reset();
        b.systemLog.reset();
        old = b.rebuild();
    }
}

void ZTLog::setTraceSinkMaker(TraceSinkMaker maker) {
    auto& b = backend();
    std::shared_ptr<LoggerSet> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        b.traceSink = maker;
        if (b.traceInstalled) old = b.rebuild();
    }
}

int ZTLog::loggingUsers() {
    auto& b = backend();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.users;
}

void ZTLog::setAsynchronousDelivery(bool asynchronous) {
    auto& b = backend();
    std::shared_ptr<LoggerSet> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.asynchronous == asynchronous) return;
        b.asynchronous = asynchronous;
        old = b.rebuild();
    }
}

bool ZTLog::asynchronousDelivery() {
    auto& b = backend();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.asynchronous;
}

void ZTLog::flush() {
    auto& b = backend();
    std::shared_ptr<LoggerSet> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (!b.current || !b.current->pool) return;
        old = b.rebuild();  // the old generation's queue is drained when it is dropped below
    }
}

void ZTLog::shutdown() {
    auto& b = backend();
    std::shared_ptr<LoggerSet> old;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.shutDown) return;
        b.shutDown = true;
        old = std::move(b.current);
        b.console.reset();
        b.systemLog.reset();
        b.traceInstalled = false;
    }
    // Drains the queue and joins the logging thread. spdlog's registry is left alone: our loggers are not in it,
    // and dropping it would take away the default logger that the platform layer logs through.
    old.reset();
}

void ZTLog::write(std::int32_t flag, const char* file, const char* prettyFunction, int line, std::string_view message) {
    auto& b = backend();
    if (b.shutDown.load()) return;
    std::shared_ptr<LoggerSet> set;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        set = b.current;
    }
    if (!set) return;
    threadNames().noteCurrentThread();
    spdlog::source_loc where{file, line, methodName(prettyFunction)};
    // The installed clock's time, so that lines logged under a virtual clock carry its time.
    // Rounded to microseconds: a double of today's seconds is only that precise.
    auto when = std::chrono::system_clock::time_point(std::chrono::round<std::chrono::microseconds>(
        std::chrono::duration<double>(base::wallNow().timeIntervalSince1970)));
    set->loggerFor(flag)->log(when, where, spdlogLevel(flag), message);
}

namespace {

// Position of the last "::" outside template brackets, or npos.
std::size_t lastScopeSeparator(std::string_view s) {
    int angle = 0;
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '<') ++angle;
        else if (s[i] == '>') --angle;
        else if (angle == 0 && s[i] == ':' && s[i + 1] == ':') at = i++;
    }
    return at;
}

std::string convertMethodName(std::string_view pf) {
    const bool isStatic = pf.substr(0, 7) == "static ";
    if (auto with = pf.find(" [with "); with != std::string_view::npos) pf = pf.substr(0, with);
    if (auto lambda = pf.find("::<lambda"); lambda != std::string_view::npos) pf = pf.substr(0, lambda);
    auto close = pf.rfind(')');
    if (close == std::string_view::npos) return std::string(pf);
    std::size_t open = std::string_view::npos;
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (pf[i] == ')') ++depth;
        else if (pf[i] == '(' && --depth == 0) {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return std::string(pf);
    std::string_view name = pf.substr(0, open);
    int angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++angle;
        else if (name[i] == '>') --angle;
        else if (name[i] == ' ' && angle == 0) start = i + 1;
    }
    name = name.substr(start);
    // The framework's and the application's namespaces are no part of a method's name in the log.
    for (std::string_view layer : {std::string_view("zentile::"), std::string_view("orvix::")}) {
        if (name.substr(0, layer.size()) == layer) name.remove_prefix(layer.size());
    }
    auto sep = lastScopeSeparator(name);
    if (sep == std::string_view::npos) return std::string(name);
    std::string_view scope = name.substr(0, sep);
    std::string_view method = name.substr(sep + 2);
    if (auto outer = lastScopeSeparator(scope); outer != std::string_view::npos) scope = scope.substr(outer + 2);
    std::string out = isStatic ? "+[" : "-[";
    out.append(scope).append(" ").append(method).append("]");
    return out;
}

}  // namespace

const char* ZTLog::methodName(const char* prettyFunction) {
    static std::mutex lock;
    static auto* names = new std::unordered_map<const char*, std::string>;  // referenced by queued lines
    std::lock_guard<std::mutex> guard(lock);
    auto it = names->find(prettyFunction);
    if (it == names->end()) it = names->emplace(prettyFunction, convertMethodName(prettyFunction)).first;
    return it->second.c_str();
}

}  // namespace zentile
