// The tests' guard of spdlog's default logger (tests/support), which the platform's logging goes through: a test
// that stops at a failed assertion while its capture is the default leaves the logger it found for the tests after.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/null_sink.h>

#include "support/ScopedDefaultLogger.h"

namespace {

std::shared_ptr<spdlog::logger> capture;
std::shared_ptr<spdlog::logger> defaultInside;

// Test bodies that put a capture in place, through the guard or through the code under test, and stop at a fatal
// assertion as a failing test does.
void captureThenFail() {
    testsupport::ScopedDefaultLogger guard(capture);
    defaultInside = spdlog::default_logger();
    ASSERT_TRUE(false) << "stopped inside the guard";
}

void replaceThenFail() {
    testsupport::ScopedDefaultLogger guard;
    spdlog::set_default_logger(capture);
    defaultInside = spdlog::default_logger();
    ASSERT_TRUE(false) << "stopped inside the guard";
}

TEST(ScopedDefaultLogger, AFailedAssertionInItsScopeLeavesTheDefaultLoggerRestored) {
    const auto before = spdlog::default_logger();
    capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::null_sink_st>());

    defaultInside = nullptr;
    EXPECT_FATAL_FAILURE(captureThenFail(), "stopped inside the guard");
    EXPECT_EQ(defaultInside, capture) << "the capture was the default inside the guard";
    EXPECT_EQ(spdlog::default_logger(), before);

    defaultInside = nullptr;
    EXPECT_FATAL_FAILURE(replaceThenFail(), "stopped inside the guard");
    EXPECT_EQ(defaultInside, capture);
    EXPECT_EQ(spdlog::default_logger(), before);

    // Put back early, the guard leaves a later default alone when it goes.
    {
        testsupport::ScopedDefaultLogger guard(capture);
        guard.restore();
        EXPECT_EQ(spdlog::default_logger(), before);
        spdlog::set_default_logger(capture);
    }
    EXPECT_EQ(spdlog::default_logger(), capture);
    spdlog::set_default_logger(before);
    capture.reset();
}

}  // namespace
