#pragma once
// spdlog's default logger for the guard's life: the one it found is put back when the guard goes, also when a failed
// assertion ends the test early, so a capture never outlives its test and swallows the lines of the tests after it.
#include <memory>
#include <utility>

#include <spdlog/spdlog.h>

namespace testsupport {

class ScopedDefaultLogger {
public:
    // Only keeps the present default logger, for code under test that replaces it.
    ScopedDefaultLogger() : _saved(spdlog::default_logger()) {}
    explicit ScopedDefaultLogger(std::shared_ptr<spdlog::logger> logger) : ScopedDefaultLogger() {
        spdlog::set_default_logger(std::move(logger));
    }
    ~ScopedDefaultLogger() { restore(); }
    ScopedDefaultLogger(const ScopedDefaultLogger&) = delete;
    ScopedDefaultLogger& operator=(const ScopedDefaultLogger&) = delete;

    // Puts the kept logger back before the guard goes (once; the guard then does nothing more).
    void restore() {
        if (_saved) spdlog::set_default_logger(std::exchange(_saved, nullptr));
    }

private:
    std::shared_ptr<spdlog::logger> _saved;
};

}  // namespace testsupport
