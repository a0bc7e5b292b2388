/*
 * Records the application logger's lines in a ring buffer attached from construction to
 * destruction. It holds 1024 entries, so the oldest drop out when more arrive.
 */
#include "support/LogCapture.h"

#include <algorithm>

#include "Orvix/Logging/Logger.h"

using namespace orvix;

namespace orvixtest {

LogCapture::LogCapture() : _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024)) { Logger::addSink(_sink); }

LogCapture::~LogCapture() { Logger::removeSink(_sink); }

std::vector<std::string> LogCapture::lines() const {
    auto lines = _sink->last_formatted();
    // The formatted text can end in a line break, which is removed so that tests compare bare
    // messages.
    for (auto& line : lines)
        if (!line.empty() && line.back() == '\n') line.pop_back();
    return lines;
}

bool LogCapture::contains(const std::string& line) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

std::vector<std::string> LogCapture::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (auto& line : lines())
        if (line.rfind(prefix, 0) == 0) found.push_back(std::move(line));
    return found;
}

}  // namespace orvixtest
