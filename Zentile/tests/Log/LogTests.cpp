/*
 * Follows a log line from the flag mask through the formatters to the lines the trace logger
 * retains and announces, and checks how method and class names are turned into text. Mask,
 * delivery mode, user count and trace logger are shared by the whole process, so the LogTest
 * fixture resets the first three around each test and the tests search the retained lines for
 * wording of their own. A test that reads lines back first calls acquireLogging, and with
 * asynchronous delivery it also flushes. Behaviour at process exit is checked in child processes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "Zentile/Log/ZTDefaultLogFormatter.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Log/ZTScopedLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/Thread.h"

using namespace zentile;

namespace {

// Holds the process at UTC while it lives, so that expected dates do not depend on the machine.
// The environment is shared by all threads, so create it before starting any that read the time
// zone.
class UtcZone {
public:
    UtcZone() {
        const char* tz = std::getenv("TZ");
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        if (tz) _saved = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; localtime_r, for one, is not required to do so by
        // itself.
        tzset();
    }
    ~UtcZone() {
        if (_saved) setenv("TZ", _saved->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty means TZ was not set at all, which the destructor restores with unsetenv; a TZ set to
    // an empty text is kept as a value.
    std::optional<std::string> _saved;
};

// Every test starts from the default mask, synchronous delivery and no framework holding the loggers.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        ZTLog::setLogLevel(ZTLogLevelDefault);
    }
    // Releases as often as needed, because a test cut short by a failed ASSERT can leave one or
    // more users behind.
    void TearDown() override {
        while (ZTLog::loggingUsers() > 0) ZTLog::releaseLogging();
        ZTLog::setAsynchronousDelivery(false);
        ZTLog::setLogLevel(ZTLogLevelDefault);
    }

    // Returns copies in retention order, so the result stays as it is while more is logged. It
    // matches substrings anywhere in a line, so tests that count lines need a needle no other line
    // contains.
    static std::vector<std::string> traceLinesContaining(const std::string& needle) {
        std::vector<std::string> found;
        for (const auto& line : ZTTraceLogger::sharedInstance()->getMessages())
            if (line.find(needle) != std::string::npos) found.push_back(line);
        return found;
    }
};

TEST_F(LogTest, MaskDecidesWhichFlagsAreWrittenAndDisabledCallsBuildNoText) {
    struct Case {
        std::int32_t mask;
        std::vector<std::int32_t> enabled;
    };
    // The last mask, 8 | 32 = 40, leaves out 16 between two enabled flags: flags are tested bit by
    // bit and not as a threshold of severity.
    const Case cases[] = {
        {ZTLogLevelDefault, {1, 2, 4}},
        {0, {}},
        {ZTLogLevelAll, {1, 2, 4, 8, 16, 32}},
        {8 | 32, {8, 32}},
    };
    for (const auto& c : cases) {
        ZTLog::setLogLevel(c.mask);
        EXPECT_EQ(ZTLog::logLevel(), c.mask);
        for (std::int32_t flag : {1, 2, 4, 8, 16, 32}) {
            bool want = std::find(c.enabled.begin(), c.enabled.end(), flag) != c.enabled.end();
            EXPECT_EQ(ZTLog::isFlagEnabled(flag), want) << "mask " << c.mask << " flag " << flag;
        }
    }

    ZTLog::setLogLevel(ZTLogLevelDefault);
    int built = 0;
    // Counts how often the argument is evaluated. The count stays at 0 only if the flag is tested
    // before the arguments are built, so a log call must not carry side effects the program relies
    // on.
    auto expensive = [&] {
        ++built;
        return std::string("text");
    };
    ZTLogVerbose("{}", expensive());
    ZTLogAppState("{}", expensive());
    ZTLogNetwork("{}", expensive());
    EXPECT_EQ(built, 0);
    ZTLogInfo("{}", expensive());
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(ZTLog::isLoggingInitialized());
}

TEST_F(LogTest, ScopesSetOneFlagAndRestoreInReverseOrder) {
    {
        // A scope replaces the whole mask instead of adding to it, which is why errors are off
        // while only warnings are on.
        auto warnOnly = ZTScopedLog::flagWarn();
        EXPECT_EQ(ZTLog::logLevel(), ZTLogFlagWarning);
        EXPECT_FALSE(ZTLog::isFlagEnabled(ZTLogFlagError));
        {
            auto network = ZTScopedLog::flagNetwork();
            EXPECT_EQ(ZTLog::logLevel(), ZTLogFlagNetwork);
            // Locals are destroyed in reverse order: this scope puts the network mask back first,
            // then the network scope puts the warning mask back. Ending them in another order
            // would leave a stale mask behind.
            auto custom = ZTScopedLog::create(ZTLogLevelAll);
            EXPECT_EQ(ZTLog::logLevel(), ZTLogLevelAll);
        }
        EXPECT_EQ(ZTLog::logLevel(), ZTLogFlagWarning);
    }
    EXPECT_EQ(ZTLog::logLevel(), ZTLogLevelDefault);

    const std::pair<std::shared_ptr<ZTScopedLog> (*)(), std::int32_t> factories[] = {
        {&ZTScopedLog::flagError, 1},   {&ZTScopedLog::flagWarn, 2},     {&ZTScopedLog::flagInfo, 4},
        {&ZTScopedLog::flagVerbose, 8}, {&ZTScopedLog::flagAppState, 16}, {&ZTScopedLog::flagNetwork, 32},
    };
    for (auto [factory, mask] : factories) {
        // The scope ends with each pass, so every factory starts from the default mask again, and
        // the check after the loop would show one that failed to restore it.
        auto scope = factory();
        EXPECT_EQ(ZTLog::logLevel(), mask);
    }
    EXPECT_EQ(ZTLog::logLevel(), ZTLogLevelDefault);

    try {
        ZTScopedLog::create();
        FAIL() << "plain creation must be refused";
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), base::NSInternalInconsistencyException);
        EXPECT_EQ(e.reason(), "-[ZTScopedLog init] not supported");
    }
}

TEST_F(LogTest, DefaultFormatterLayout) {
    UtcZone utc;
    auto formatter = ZTDefaultLogFormatter::create();
    // 2021-03-04 05:06:07.089 UTC
    const base::Date date{1614834367.089};
    EXPECT_EQ(formatter->stringFromDate(date), "2021-03-04 05:06:07,089");

    struct Case {
        std::int32_t flag;
        const char* tag;  // as it stands in the line: right-aligned in three columns
    };
    // The last three flags name no single known level; 3 is error and warning combined. They give
    // three blanks, so with the separators five spaces stand between the time and the thread name.
    const Case cases[] = {{1, "ERROR"}, {2, "WARN"}, {4, "INFO"}, {8, "VERB"}, {16, "APPST"},
                          {32, "NETWK"}, {0, "   "}, {3, "   "}, {64, "   "}};
    for (const auto& c : cases) {
        ZTLogMessage message{"hello", c.flag, date, "worker"};
        EXPECT_EQ(formatter->formatLogMessage(message),
                  std::string("2021-03-04 05:06:07,089 ") + c.tag + " worker hello\n")
            << c.flag;
    }
}

TEST_F(LogTest, DefaultFormatterServesSpdlogSinksAndCountsThem) {
    auto formatter = ZTDefaultLogFormatter::create();
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(out);
    // The sink owns the formatter it is given, so this use counts for as long as the sink keeps
    // it.
    sink->set_formatter(formatter->spdlogFormatter());
    EXPECT_EQ(formatter->loggerCount(), 1);
    auto second = formatter->spdlogFormatter();  // a second user: dates are then formatted per thread
    EXPECT_EQ(formatter->loggerCount(), 2);
    // With two users every thread formats dates with a formatter of its own, kept in its thread dictionary.
    std::string fromWorker;
    bool workerKeptItsOwn = false;
    // The dictionary belongs to the running thread, so it has to be inspected inside the worker.
    // The join comes before the results are read, so the two threads never touch them at once.
    std::thread([&] {
        fromWorker = formatter->stringFromDate(base::Date{0});
        workerKeptItsOwn = base::currentThreadDictionary().contains("ZTDefaultLogFormatter_NSDateFormatter");
    }).join();
    EXPECT_TRUE(workerKeptItsOwn);
    EXPECT_EQ(fromWorker, formatter->stringFromDate(base::Date{0}));
    // Destroying a spdlog formatter ends its use, which brings the count from 2 back to 1.
    second.reset();
    EXPECT_EQ(formatter->loggerCount(), 1);
    // A logger named the way ZTLog names its loggers, so the flag travels to the formatter.
    spdlog::logger logger("Zentile.16", sink);
    // The call uses spdlog's info level, yet the line must show APPST: the tag comes from the 16
    // in the logger's name.
    logger.info("state changed");
    std::string line = out.str();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_NE(line.find(" APPST "), std::string::npos) << line;
    EXPECT_NE(line.find("state changed\n"), std::string::npos) << line;
    // "yyyy-MM-dd HH:mm:ss,SSS" first
    ASSERT_GE(line.size(), 24u);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[19], ',');
    EXPECT_EQ(line[23], ' ');
}

TEST_F(LogTest, TraceLoggerKeepsTheLast200Lines) {
    auto trace = ZTTraceLogger::sharedInstance();
    EXPECT_EQ(trace->loggerName(), "Zentile.ZTTraceLogger");
    // Plain creation gives null instead of a second instance, so sharedInstance is the way to
    // reach the retained lines.
    EXPECT_EQ(ZTTraceLogger::create(), nullptr);
    EXPECT_EQ(ZTTraceLogger::sharedInstance(), trace);

    ZTLog::acquireLogging();
    for (int i = 1; i <= 201; ++i) ZTLogInfo("retention line {}", i);
    auto lines = traceLinesContaining("retention line ");
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_NE(lines.front().find("retention line 2"), std::string::npos);
    EXPECT_NE(lines.back().find("retention line 201"), std::string::npos);
    EXPECT_EQ(trace->getMessages().size(), 200u);

    trace->logLine(std::nullopt);  // an absent line is not retained
    EXPECT_NE(trace->getMessages().back().find("retention line 201"), std::string::npos);
}

TEST_F(LogTest, TraceLinesCarryTheTimeAndTheLoggingThread) {
    ZTLog::acquireLogging();
    std::thread([] {
        // The name must be set before logging, since it becomes part of the line. Delivery is
        // synchronous here, so the line is retained before the thread ends.
        base::setCurrentThreadName("tracer-thread");
        ZTLogWarn("from a named thread");
    }).join();
    auto lines = traceLinesContaining("from a named thread");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[tracer-thread] from a named thread"), std::string::npos) << lines[0];
    // The last letter of "thread" must end the line, unlike the default formatter's output, which
    // ends in a line feed.
    EXPECT_EQ(lines[0].back(), 'd') << "trace lines carry no line feed";
}

// Records the announced lines and where they arrived. onMain turns false at the first call off the
// main thread and stays so, which means one wrong delivery is enough to fail the test.
class LineWatcher : public base::Object {
public:
    static std::shared_ptr<LineWatcher> create() { return std::shared_ptr<LineWatcher>(new LineWatcher); }
    void onLine(const base::Value& line) {
        lines.push_back(line.textValue());
        onMain = onMain && base::isMainThread();
    }
    std::vector<std::string> lines;
    bool onMain = true;

private:
    LineWatcher() = default;
};

TEST_F(LogTest, EachRetainedLineIsAnnouncedOnTheMainThread) {
    ZTLog::acquireLogging();
    auto watcher = LineWatcher::create();
    auto trace = ZTTraceLogger::sharedInstance();
    trace->messageLogged()->addSubscriber(watcher, base::Selector(&LineWatcher::onLine));
    std::thread([] { ZTLogWarn("announced from a worker"); }).join();
    EXPECT_TRUE(watcher->lines.empty()) << "announced in a later pass of the main loop";
    // Announcements are queued for the main loop, so the test has to run it. It stops at the first
    // line, or fails after 10 seconds.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !watcher->lines.empty(); }, 10.0));
    EXPECT_NE(watcher->lines[0].find("announced from a worker"), std::string::npos);
    EXPECT_TRUE(watcher->onMain);
    // The trace logger outlives the test, so the subscription is removed here and not left for
    // later tests.
    trace->messageLogged()->removeSubscribersForTarget(watcher.get());
}

class FailingWatcher : public base::Object {
public:
    static std::shared_ptr<FailingWatcher> create() { return std::shared_ptr<FailingWatcher>(new FailingWatcher); }
    void onLine(const base::Value&) {
        // Counted before the throw, so that a call that fails is counted too.
        ++calls;
        throw std::runtime_error("watcher failure");
    }
    int calls = 0;

private:
    FailingWatcher() = default;
};

TEST_F(LogTest, ASubscriberThatRaisesIsLoggedOnceAndNotToldOfItsOwnFailure) {
    ZTLog::acquireLogging();
    auto failing = FailingWatcher::create();
    auto watcher = LineWatcher::create();
    auto trace = ZTTraceLogger::sharedInstance();
    // The failure is itself logged and retained. Were that line announced as well, this watcher
    // would throw again, and each failure would produce the next without end.
    trace->messageLogged()->addSubscriber(failing, base::Selector(&FailingWatcher::onLine));
    trace->messageLogged()->addSubscriber(watcher, base::Selector(&LineWatcher::onLine));
    ZTLogInfo("a line for failing watchers");
    // Several passes of the main loop: a failure that was announced again would call the watchers on each.
    for (int pass = 0; pass < 5; ++pass) base::RunLoop::main().runOnce();
    EXPECT_EQ(failing->calls, 1);
    ASSERT_EQ(watcher->lines.size(), 1u) << "the other subscriber hears of the line, and only of it";
    EXPECT_NE(watcher->lines[0].find("a line for failing watchers"), std::string::npos);
    EXPECT_EQ(traceLinesContaining("watcher failure").size(), 1u) << "the failure is logged once";
    trace->messageLogged()->removeSubscribersForTarget(failing.get());
    trace->messageLogged()->removeSubscribersForTarget(watcher.get());
}

TEST_F(LogTest, LinesCarryTheInstalledClocksTime) {
    UtcZone utc;
    auto clock = base::VirtualClock::create();
    clock->setNow(base::Date{1614834367.089});
    base::Clock::install(clock);
    ZTLog::acquireLogging();
    ZTLogInfo("under a virtual clock");
    // The clock is taken off before the first assertion, so a failed ASSERT cannot leave later
    // tests on virtual time.
    base::Clock::install(nullptr);
    auto lines = traceLinesContaining("under a virtual clock");
    ASSERT_EQ(lines.size(), 1u);
    // The trace logger puts a colon before the milliseconds, where the default formatter puts a
    // comma.
    EXPECT_EQ(lines[0].rfind("2021-03-04 05:06:07:089 [main] ", 0), 0u) << lines[0];
}

TEST_F(LogTest, SecondFrameworkAddsNoSecondSetOfLoggersAndReleasingOneKeepsTheOther) {
    ZTLog::acquireLogging();
    ZTLog::acquireLogging();  // a second framework
    EXPECT_EQ(ZTLog::loggingUsers(), 2);
    ZTLogInfo("one line, two frameworks");
    // A second set of loggers would have retained this line twice.
    EXPECT_EQ(traceLinesContaining("one line, two frameworks").size(), 1u);

    ZTLog::releaseLogging();  // the first framework goes
    ZTLogInfo("after one release");
    EXPECT_EQ(traceLinesContaining("after one release").size(), 1u);

    ZTLog::releaseLogging();  // the last one goes
    EXPECT_EQ(ZTLog::loggingUsers(), 0);
    ZTLogInfo("after the last release");
    EXPECT_TRUE(traceLinesContaining("after the last release").empty());

    // The count stops at 0. Were it to fall to -1, the next acquire would only bring it back to 0
    // and the later framework would have no logging.
    ZTLog::releaseLogging();  // unbalanced: ignored
    EXPECT_EQ(ZTLog::loggingUsers(), 0);
    ZTLog::acquireLogging();  // a later framework starts logging again, once
    ZTLogInfo("a later framework");
    EXPECT_EQ(traceLinesContaining("a later framework").size(), 1u);
}

TEST_F(LogTest, ErrorLinesAreWrittenBeforeTheCallReturnsOthersAreQueued) {
    ZTLog::setAsynchronousDelivery(true);
    ZTLog::acquireLogging();
    ZTLogError("synchronous error line");
    // There is no flush before this check, so it holds only if the error call itself waits until
    // the line is written.
    EXPECT_EQ(traceLinesContaining("synchronous error line").size(), 1u);
    for (int i = 0; i < 50; ++i) ZTLogInfo("queued info line {}", i);
    // Waits for the queued lines; without it the count below would depend on how far the logging
    // thread had got. All 50 fit within the 200 that are retained.
    ZTLog::flush();
    EXPECT_EQ(traceLinesContaining("queued info line").size(), 50u);
    ZTLog::releaseLogging();  // drains and stops the logging thread
    ZTLog::setAsynchronousDelivery(false);
}

}  // namespace

namespace zentile {
namespace {

// A class of the framework's namespace, as its classes are, for the names they give as text.
class ZTNamedProbe : public base::Object {
public:
    // __PRETTY_FUNCTION__ has to stand in the method itself, as it names the function that
    // encloses it. GCC starts the text of a static member with "static", which turns into the plus
    // sign; the const member below gets a minus.
    static const char* loggedName() { return ZTLog::methodName(__PRETTY_FUNCTION__); }
    const char* loggedMemberName() const { return ZTLog::methodName(__PRETTY_FUNCTION__); }
    void act() {}
};

template <class T>
class ZTHolderProbe : public base::Object {};

}  // namespace
}  // namespace zentile

namespace {

// Names in logs, descriptions and selectors read as they did before the framework had a namespace.
TEST(ZTTypeNamesAsText, LeaveTheLayersNamespacesOut) {
    EXPECT_STREQ(ZTNamedProbe::loggedName(), "+[ZTNamedProbe loggedName]");
    auto probe = std::make_shared<ZTNamedProbe>();
    EXPECT_STREQ(probe->loggedMemberName(), "-[ZTNamedProbe loggedMemberName]");
    EXPECT_EQ(probe->className(), "ZTNamedProbe");
    EXPECT_EQ(probe->description().rfind("<ZTNamedProbe: 0x", 0), 0u) << probe->description();
    // The namespace also goes from template arguments, even inside std::shared_ptr in the next
    // case, while std:: stays.
    EXPECT_EQ(ZTHolderProbe<ZTGuid>().className(), "ZTHolderProbe<ZTGuid>");
    EXPECT_EQ(ZTHolderProbe<std::shared_ptr<ZTGuid>>().className(), "ZTHolderProbe<std::shared_ptr<ZTGuid> >");
    EXPECT_EQ(base::Selector(&ZTNamedProbe::act, "act").name(), "ZTNamedProbe::act");
}

TEST(ZTLogMethodName, ConvertsCompilerNamesToMethodForm) {
    struct Case {
        const char* pretty;
        const char* method;
    };
    // Return type, parameters, const, lambda suffix and the "[with ...]" part are dropped, and a
    // function outside a class keeps its bare name. The ZTTable case has a comma and space in its
    // return type and brackets within its parameters, so splitting at the first space or the last
    // bracket would go wrong.
    static const Case cases[] = {
        {"void ZTProfilerManager::startUpdating()", "-[ZTProfilerManager startUpdating]"},
        {"static std::shared_ptr<ZTGuid> ZTGuid::guidWithString(const std::string&)", "+[ZTGuid guidWithString]"},
        {"const std::string& ZTWebClient::sessionId() const", "-[ZTWebClient sessionId]"},
        {"void ZTView::update()::<lambda()>", "-[ZTView update]"},
        {"void ns::ZTBox<T>::put(int) [with T = int]", "-[ZTBox<T> put]"},
        {"std::map<int, int> ZTTable::rows(std::function<void(int)>)", "-[ZTTable rows]"},
        {"int helper(int)", "helper"},
        {"ZTThing::ZTThing()", "-[ZTThing ZTThing]"},
        // The layers' namespaces are no part of the name in the log.
        {"void zentile::ZTProfilerManager::startUpdating()", "-[ZTProfilerManager startUpdating]"},
        {"static std::shared_ptr<zentile::ZTGuid> zentile::ZTGuid::guidWithString(const std::string&)",
         "+[ZTGuid guidWithString]"},
        {"void orvix::OrvixAppController::start()::<lambda()>", "-[OrvixAppController start]"},
        {"int zentile::helper(int)", "helper"},
        {"void zentile::{anonymous}::drain()", "-[{anonymous} drain]"},
    };
    for (const auto& c : cases) EXPECT_STREQ(ZTLog::methodName(c.pretty), c.method) << c.pretty;
    // EXPECT_EQ on two const char* compares addresses, not text: converting the same name twice
    // must give the same pointer.
    EXPECT_EQ(ZTLog::methodName(cases[0].pretty), ZTLog::methodName(cases[0].pretty)) << "interned";
}

}  // namespace

namespace {

TEST(ZTLogDeathTest, QueuedLinesAreWrittenAtExitAndLinesAfterShutdownAreDropped) {
    // This style runs the test binary anew for each child instead of continuing from a bare fork,
    // which matters once the parent may have threads. What the statements below do to the logging
    // state stays in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process exits with lines still queued: the exit hook writes them (the console sink shows them on
    // stderr) and stops the logging thread before static destruction.
    EXPECT_EXIT(
        {
            ZTLog::setAsynchronousDelivery(true);
            ZTLog::acquireLogging();
            for (int i = 0; i < 100; ++i) ZTLogWarn("queued at exit {}", i);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "queued at exit 99");
    // The child's memory is out of the parent's reach, so the result travels in the exit code: 0
    // only if nothing was retained. Neither an error line, otherwise written at once, nor another
    // acquireLogging may bring logging back after shutdown.
    EXPECT_EXIT(
        {
            ZTLog::acquireLogging();
            ZTLog::shutdown();
            ZTLogError("after the end");
            ZTLog::acquireLogging();
            ZTLogError("after the end, again");
            std::exit(ZTTraceLogger::sharedInstance()->getMessages().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
