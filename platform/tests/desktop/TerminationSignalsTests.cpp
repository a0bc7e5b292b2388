// What the signal thread makes of a run of termination signals: the first asks for the orderly end; a desktop
// session's SIGTERM and SIGHUP together, or any later signal within the grace period, leave it its time and end the
// process only at the period's end; SIGINT again after SIGINT alone, or a signal after the period, ends it at once.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/desktop/TerminationSignals.h"

namespace {

using ui::TerminationSignalPolicy;
using Action = TerminationSignalPolicy::Action;
using std::chrono::milliseconds;

TEST(TerminationSignalPolicy, ALaterSignalCutsTheOrderlyEndShortOnlyWhenMeantTo) {
    struct Signal {
        int number;
        milliseconds after;  // since the first
        Action action;
    };
    struct Case {
        const char* name;
        std::vector<Signal> signals;
        // Where the process is ended if it has not ended by itself, after the first signal; none when it is not.
        std::optional<milliseconds> deadline;
    };
    const milliseconds grace = TerminationSignalPolicy::kGracePeriod;
    const std::vector<Case> cases = {
        {"one signal", {{SIGTERM, milliseconds(0), Action::EndInOrder}}, std::nullopt},
        {"a desktop session's SIGTERM and SIGHUP at once",
         {{SIGTERM, milliseconds(0), Action::EndInOrder}, {SIGHUP, milliseconds(0), Action::Wait}}, grace},
        {"SIGHUP first, then SIGTERM",
         {{SIGHUP, milliseconds(0), Action::EndInOrder}, {SIGTERM, milliseconds(1), Action::Wait}}, grace},
        {"SIGTERM twice in a few seconds",
         {{SIGTERM, milliseconds(0), Action::EndInOrder}, {SIGTERM, milliseconds(3000), Action::Wait}}, grace},
        {"SIGINT and then the terminal closing",
         {{SIGINT, milliseconds(0), Action::EndInOrder}, {SIGHUP, milliseconds(5), Action::Wait},
          {SIGINT, milliseconds(10), Action::Wait}},
         grace},
        {"SIGINT again from the keyboard",
         {{SIGINT, milliseconds(0), Action::EndInOrder}, {SIGINT, milliseconds(400), Action::ExitNow}}, std::nullopt},
        {"SIGTERM after the grace period, for a loop that no longer turns",
         {{SIGTERM, milliseconds(0), Action::EndInOrder}, {SIGTERM, grace, Action::ExitNow}}, std::nullopt},
        {"a third signal after the period that a second one began",
         {{SIGTERM, milliseconds(0), Action::EndInOrder}, {SIGHUP, milliseconds(1), Action::Wait},
          {SIGTERM, grace + milliseconds(1), Action::ExitNow}},
         grace},
    };
    const auto start = TerminationSignalPolicy::Clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminationSignalPolicy policy;
        for (const auto& signal : c.signals) {
            EXPECT_EQ(policy.take(signal.number, start + signal.after), signal.action) << signal.number;
            EXPECT_EQ(policy.exitStatus(), 128 + signal.number);
        }
        EXPECT_EQ(policy.deadline(), c.deadline ? std::optional(start + *c.deadline) : std::nullopt);
    }
}

}  // namespace
