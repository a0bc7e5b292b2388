#pragma once
// Work tried first in a copy of this process (fork), under a budget of processor time and memory: what no bound of
// its input can promise (a library's layout whose cost grows exponentially with some shape of its input) is measured
// where it can be stopped. The copy runs the work on the state the process has at the fork, reports whether it
// finished, and ends; the process itself is never touched. The copy is ended (SIGKILL) as soon as its processor
// time or its growth of resident memory passes the budget, or it gets no processor time for half a second (it is
// stuck), or its time on the clock passes four times the budget's seconds whatever it does (the caller waits for
// it): it uses one thread, so its processor time is the work's.
//
// Main thread only, or any one thread that holds no lock the work takes: the copy has only the calling thread, and
// a lock another thread held at the fork stays held in it (it is then ended as stuck, and the work is tried once
// more in a new copy; stuck again, it counts as too slow).
#include <cstddef>
#include <functional>

namespace ui {

// How much slower this build runs than a release build: the sanitizers watch every access. Under the thread
// sanitizer no copy of the process is made: it ends a copy that starts a thread, and the text library starts one to
// sort the fonts of each new face (see runInHelperProcess).
#if defined(__SANITIZE_THREAD__)
#define ZT_HELPER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZT_HELPER_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZT_HELPER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_HELPER_ADDRESS_SANITIZER 1
#endif
#endif
// How much more memory this build takes for the same work: the address sanitizer surrounds every block with guard
// zones and keeps freed blocks in quarantine for a while.
#if defined(ZT_HELPER_THREAD_SANITIZER)
inline constexpr double kBuildSlowdown = 16;
inline constexpr std::size_t kBuildMemoryOverhead = 1;
inline constexpr bool kHelperProcesses = false;
#elif defined(ZT_HELPER_ADDRESS_SANITIZER)
inline constexpr double kBuildSlowdown = 8;
inline constexpr std::size_t kBuildMemoryOverhead = 3;
inline constexpr bool kHelperProcesses = true;
#else
inline constexpr double kBuildSlowdown = 1;
inline constexpr std::size_t kBuildMemoryOverhead = 1;
inline constexpr bool kHelperProcesses = true;
#endif

struct HelperBudget {
    double seconds;     // processor time of the copy
    std::size_t bytes;  // growth of its resident memory
};

struct HelperOutcome {
    enum Verdict { Finished, Failed, TooSlow, TooLarge };
    Verdict verdict = Failed;
    double seconds = 0;     // processor time the copy took
    std::size_t bytes = 0;  // what its resident memory grew by, at most
};

// Runs `work` in a copy of the process within the budget. Finished when it returned true in time; Failed when it
// returned false, threw, crashed or the copy could not be made. Without helper processes (kHelperProcesses false)
// nothing runs and the answer is Finished at no cost: the work is not tried.
HelperOutcome runInHelperProcess(const std::function<bool()>& work, HelperBudget budget);

}  // namespace ui
