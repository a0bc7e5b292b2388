/*
 * Turns each message into one redacted line and hands it to a process-wide spdlog logger. The
 * methods that produce output meet in write(), which strips the addresses, takes the current
 * logger from the backend under its lock and logs after releasing that lock. Changes to the sinks
 * or to the console switch are made under the same lock and end in rebuild(), which swaps in a new
 * logger. Lines sent to spdlog's default logger can be routed into the same path through a
 * forwarding sink.
 */
#include "Orvix/Logging/Logger.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/syslog_sink.h>

#include "Orvix/Preferences/UserPreferences.h"
#include "Zentile/Session/ZTSessionAddress.h"

namespace orvix {

using namespace zentile;

namespace {

std::unique_ptr<spdlog::formatter> bareLine() { return std::make_unique<spdlog::pattern_formatter>("%v"); }

// Synchronous on purpose: a line is written before the call returns, and there is no logging thread to stop at
// exit. Rebuilt whenever the sinks change, so writers never see a sink list being edited.
struct Backend {
    // Guards the sink list, the console switch and the current logger. It is held to change them
    // or to copy the logger pointer, not while a line is written.
    std::mutex lock;
    std::shared_ptr<spdlog::sinks::sink> systemLog;
    std::shared_ptr<spdlog::sinks::sink> console;
    bool consoleEnabled = true;
    std::vector<std::shared_ptr<spdlog::sinks::sink>> extra;
    std::shared_ptr<spdlog::logger> current;

    Backend() {
        systemLog = std::make_shared<spdlog::sinks::syslog_sink_mt>("Orvix", LOG_PID, LOG_USER, true);
        systemLog->set_formatter(bareLine());
        console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        console->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%d %H:%M:%S.%e %v"));
        rebuild();
    }

    // Under the lock.
    void rebuild() {
        std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks{systemLog};
        if (consoleEnabled) sinks.push_back(console);
        sinks.insert(sinks.end(), extra.begin(), extra.end());
        auto logger = std::make_shared<spdlog::logger>("Orvix", sinks.begin(), sinks.end());
        // The logger itself filters nothing, because levels are dropped earlier, in Logger's own
        // methods. Flushing from trace upwards means a flush after each line.
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
        current = std::move(logger);
    }

    // Returns a counted copy, so a writer can finish on the old logger while rebuild() replaces
    // it.
    std::shared_ptr<spdlog::logger> logger() {
        std::lock_guard<std::mutex> guard(lock);
        return current;
    }
};

Backend& backend() {
    static auto* b = new Backend;  // never destroyed: lines may still come while the process exits
    return *b;
}

// The cast matters: passing a negative char to isalnum is undefined, and bytes of UTF-8 text can
// be negative.
bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Other punctuation, such as a comma or a closing bracket, counts as part of the address.
bool endsAddress(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>';
}

}  // namespace

void Logger::logTrace(const std::optional<std::string>&) {}
void Logger::logDebug(const std::optional<std::string>&) {}
void Logger::logInfo(const std::optional<std::string>& message) { write(spdlog::level::info, "INFO", message); }
void Logger::logWarning(const std::optional<std::string>& message) { write(spdlog::level::warn, "WARNING", message); }
void Logger::logError(const std::optional<std::string>& message) { write(spdlog::level::err, "ERROR", message); }

void Logger::logVerbose(const std::string& level, const std::optional<std::string>& message) {
    if (UserPreferences::isLoggingEnabled()) write(spdlog::level::info, level, message);
}

// The level is only the word at the start of the line: "ERROR" passed here still reaches the sinks
// with info severity.
void Logger::Log(const std::string& level, const std::optional<std::string>& message) {
    write(spdlog::level::info, level, message);
}

void Logger::write(int level, const std::string& word, const std::optional<std::string>& message) {
    // An absent message still gives a line, made of the level word and the blank.
    std::string line = word + " " + redactedMessage(message.value_or(""));
    backend().logger()->log(spdlog::source_loc{}, static_cast<spdlog::level::level_enum>(level),
                            spdlog::string_view_t(line));
}

std::string Logger::redactedMessage(const std::string& message) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = message.find("://"); at != std::string::npos; at = message.find("://", at + 3)) {
        std::size_t start = at;
        while (start > copied && isSchemeCharacter(message[start - 1])) --start;
        // The skipped text is not lost: "copied" stays put, so the next append carries it over
        // unchanged.
        if (start == at) continue;  // no scheme before "://"
        std::size_t end = at + 3;
        while (end < message.size() && !endsAddress(message[end])) ++end;
        std::string address = ZTSessionAddress::withoutQuery(message.substr(start, end - start));
        if (auto fragment = address.find('#'); fragment != std::string::npos) address.resize(fragment);
        out.append(message, copied, start - copied).append(address);
        copied = end;
        // The loop step adds 3, so the search resumes exactly at the end of this address. A second
        // "://" inside its query is therefore not taken for a new address.
        at = end > 3 ? end - 3 : 0;
    }
    out.append(message, copied, std::string::npos);
    return out;
}

void Logger::addSink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    if (!sink) return;
    // The formatter is set before the sink joins the list, so no line reaches it through this
    // logger in another format. A sink added twice receives each line twice.
    sink->set_formatter(bareLine());
    auto& b = backend();
    std::lock_guard<std::mutex> guard(b.lock);
    b.extra.push_back(sink);
    b.rebuild();
}

void Logger::removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    auto& b = backend();
    std::lock_guard<std::mutex> guard(b.lock);
    // Erases all entries of this sink. A writer that fetched the logger just before may still
    // deliver one last line to it.
    std::erase(b.extra, sink);
    b.rebuild();
}

namespace {

// Passes spdlog lines on to Logger by severity, with critical ones written as errors. The
// backend's logger is a separate object from the default logger, so a forwarded line does not come
// back here.
class ForwardingSink : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        // The payload is a view without a terminating zero, so the string is built from its
        // length.
        const std::string text(message.payload.data(), message.payload.size());
        if (message.level >= spdlog::level::err) Logger::logError(text);
        else if (message.level == spdlog::level::warn) Logger::logWarning(text);
        else if (message.level == spdlog::level::info) Logger::logInfo(text);
    }
    void flush_() override {}
};

}  // namespace

void Logger::takeOverDefaultLogger() {
    // The name "platform" does not appear in the output, since the sink forwards the bare payload.
    // These lines also pass through write() and have their addresses redacted.
    auto logger = std::make_shared<spdlog::logger>("platform", std::make_shared<ForwardingSink>());
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(std::move(logger));
}

void Logger::setConsoleEnabled(bool enabled) {
    auto& b = backend();
    std::lock_guard<std::mutex> guard(b.lock);
    b.consoleEnabled = enabled;
    b.rebuild();
}

}  // namespace orvix
