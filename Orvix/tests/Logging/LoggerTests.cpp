/*
 * Captures the lines the logger writes and compares them with the exact text expected. The cases
 * cover direct calls, lines that arrive through spdlog's default logger, the preference that
 * switches verbose lines, the removal of address queries, and writing from several threads. Each
 * check creates its capture before the calls it measures. The logging preference lives in the
 * standard user defaults, so tests that depend on it set it themselves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <spdlog/spdlog.h>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDefaultLogger.h"

using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;

class LoggerTest : public ::testing::Test {
protected:
    // An absent preference is a case of its own: nullopt removes the key instead of storing false,
    // which lets a test check the behaviour before the user has ever chosen.
    void setLogging(std::optional<bool> on) {
        auto defaults = base::UserDefaults::standardUserDefaults();
        if (on) defaults->setBool(*on, UserDefaultLogging);
        else defaults->removeObjectForKey(UserDefaultLogging);
    }

    ScopedAppBundle bundle;
};

TEST_F(LoggerTest, EachOperationWritesItsWordABlankAndTheMessageLiterally) {
    struct Case {
        std::string name;
        std::function<void()> call;
        std::vector<std::string> lines;
    };
    // The word and the blank are written even when one side is empty: an empty level leaves a
    // leading blank, and an absent message leaves a trailing one. Percent signs and braces must
    // come out unchanged, so a message may never be used as a format string.
    const Case cases[] = {
        {"info", [] { Logger::logInfo("Reading repository preferences file"); },
         {"INFO Reading repository preferences file"}},
        {"warning", [] { Logger::logWarning("low memory"); }, {"WARNING low memory"}},
        {"error", [] { Logger::logError("configuration.plist not found"); }, {"ERROR configuration.plist not found"}},
        {"free level word", [] { Logger::Log("WARN", "stalled"); }, {"WARN stalled"}},
        {"empty level word", [] { Logger::Log("", "bare"); }, {" bare"}},
        {"absent message", [] { Logger::logInfo(std::nullopt); }, {"INFO "}},
        {"format characters", [] { Logger::logInfo("100% done: %d %@ %s {} {:x}"); },
         {"INFO 100% done: %d %@ %s {} {:x}"}},
        {"debug and trace", [] {
             Logger::logDebug("debug");
             Logger::logTrace("trace");
         }, {}},
    };
    // The table runs with the preference off and on, and the expected lines are the same. Plain
    // levels do not depend on it, and debug and trace stay silent even when it is on.
    for (bool logging : {false, true}) {
        setLogging(logging);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (logging ? " with logging on" : ""));
            LogCapture log;
            c.call();
            EXPECT_EQ(log.lines(), c.lines);
        }
    }
}

// The platform's and the framework's lines (spdlog's default logger) come out in the program's own format and
// stream once it takes them over; literal text, addresses without their query.
TEST_F(LoggerTest, TheDefaultLoggersLinesComeThroughInTheSameFormat) {
    // spdlog's default logger is shared by the whole process, so the earlier one is kept here and
    // put back before the comparison.
    testsupport::ScopedDefaultLogger previous;
    Logger::takeOverDefaultLogger();
    LogCapture log;
    spdlog::info("The main window was closed: the application terminates");
    spdlog::warn("A frame could not be shown: {}", "no texture");
    spdlog::error("A window for {} cannot be opened", "http://h/x?PatientID=P1");
    // Critical has no word of its own and comes out as ERROR. With the debug line dropped, six
    // calls give five lines.
    spdlog::critical("gone");
    spdlog::debug("not shown");
    // The braces arrive inside an argument, after spdlog has done its formatting. Formatting the
    // finished text a second time would treat them as a placeholder.
    spdlog::info("{}", "100% {} done");
    previous.restore();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO The main window was closed: the application terminates",
                                                     "WARNING A frame could not be shown: no texture",
                                                     "ERROR A window for http://h/x cannot be opened", "ERROR gone",
                                                     "INFO 100% {} done"}));
}

TEST_F(LoggerTest, VerboseLinesFollowThePreferenceAtEachCall) {
    struct Case {
        std::optional<bool> preference;
        bool written;
    };
    // The sequence matters: false after true shows that switching the preference off works at the
    // next call, so its value must not be cached. An absent preference counts as off.
    for (const Case& c : {Case{std::nullopt, false}, Case{false, false}, Case{true, true}, Case{false, false}}) {
        setLogging(c.preference);
        LogCapture log;
        Logger::logVerbose("WARN", "slow answer");
        EXPECT_EQ(log.contains("WARN slow answer"), c.written) << c.preference.value_or(false);
        EXPECT_EQ(log.lines().size(), c.written ? 1u : 0u);
    }
}

TEST_F(LoggerTest, AddressesLoseTheirQueryAndFragment) {
    struct Case {
        std::string message;
        std::string written;
    };
    // The cut runs from the first question mark or hash to the next blank or quote. It therefore
    // takes the semicolon after XYZ and the full stop after abc with it, and a nested address
    // disappears with the query that holds it. Text without a scheme before the colon is left
    // alone, question marks included.
    const Case cases[] = {
        {"Launched with orvix://server:8080/zentile/app?PatientName=Doe%5EJane&StudyInstanceUID=1.2.3",
         "Launched with orvix://server:8080/zentile/app"},
        {"OAuth return orvixs://host/cb?code=SECRET&state=XYZ; retrying", "OAuth return orvixs://host/cb retrying"},
        {"two: http://a/x?q=1 and https://b/y#token=abc.", "two: http://a/x and https://b/y"},
        {"quoted \"https://h/p?t=1\" stays quoted", "quoted \"https://h/p\" stays quoted"},
        {"nested http://a/?next=http://b/?secret=1 end", "nested http://a/ end"},
        {"plain https://host/path stays", "plain https://host/path stays"},
        {"no scheme ://host?x=1 and a=b?c", "no scheme ://host?x=1 and a=b?c"},
        {"", ""},
    };
    // Checks the redaction by itself and again through a logged line, so a logging path that
    // skipped it would fail here.
    for (const auto& c : cases) {
        EXPECT_EQ(Logger::redactedMessage(c.message), c.written) << c.message;
        LogCapture log;
        Logger::logError(c.message);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR " + c.written});
    }
}

TEST_F(LoggerTest, LinesFromManyThreadsAreWholeAndKeepEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) Logger::logInfo("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& thread : threads) thread.join();

    auto lines = log.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // Holds, for each thread, the index its next line must carry. Threads may interleave freely,
    // but a lost, repeated or reordered line breaks that thread's count from 0.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        int thread = -1, index = -1;
        // Both numbers must be readable, and the thread number is range-checked before it is used
        // as an index into next.
        ASSERT_EQ(std::sscanf(line.c_str(), "INFO thread %d line %d", &thread, &index), 2) << line;
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        EXPECT_EQ(index, next[thread]++);
    }
}

}  // namespace
