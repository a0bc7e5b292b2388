#pragma once
// Pages tried first in a helper program of our own (platform-page-trial, beside the platform library), under a
// budget of processor time and memory: what no bound of a page's shape can promise (a library's layout whose cost
// grows exponentially with some shape of its input) is measured where it can be stopped.
//
// The helper is started once (posix_spawn, then exec) and kept; it is started again when it ends or is ended. It
// shares nothing with this process but one socket (descriptor 3 in it; its input and output are /dev/null, its error
// output is this process's): no lock, no thread, no other descriptor of this process reaches it. It is given
// everything the layout depends on (the page's text with its style sheets, its address, the size it is laid out at,
// the sizes of the pictures it has; the fonts are the library's own, read from the same fontconfig configuration),
// builds, lays out and draws the page's first screen with the same code as this process, and answers what that cost.
//
// The helper is ended (SIGKILL) as soon as its processor time on the page or its growth of resident memory passes the
// budget: the page's verdict. Processor time, not the clock: a machine busy with other work makes the helper wait for
// a processor, it does not make the page cost more. The helper's own start (its libraries, the fonts) is not counted.
//
// What goes wrong with the helper itself (it cannot be started, it is slow to start, it is killed by someone else, it
// gets no processor time, it takes past kClockBudgets times the budget on the clock while inside its processor time)
// is never the page's verdict: the helper is started again and the page tried once more (a helper slow on a busy
// machine is not waited for a second time); past that the answer is Unjudged, and the caller lays the page out under
// the bounds of its shape alone. Judged verdicts are kept for a few recent pages (the same bytes at the same
// size are not tried twice). Any thread; one page is tried at a time, a second caller waits for the first.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// How much slower this build runs than a release build: the sanitizers watch every access.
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
// zones and keeps freed blocks in quarantine for a while; the thread sanitizer keeps shadow memory of four times
// the memory the work touches, and more of its own.
#if defined(ZT_HELPER_THREAD_SANITIZER)
inline constexpr double kBuildSlowdown = 16;
inline constexpr std::size_t kBuildMemoryOverhead = 6;
#elif defined(ZT_HELPER_ADDRESS_SANITIZER)
inline constexpr double kBuildSlowdown = 8;
inline constexpr std::size_t kBuildMemoryOverhead = 3;
#else
inline constexpr double kBuildSlowdown = 1;
inline constexpr std::size_t kBuildMemoryOverhead = 1;
#endif

struct HelperBudget {
    double seconds;     // processor time of the helper on the page
    std::size_t bytes;  // growth of its resident memory
};

// Everything the page's layout depends on.
struct PageTrial {
    struct Picture {
        std::string url;  // absolute
        int width = 0;
        int height = 0;
    };
    std::string markup;
    std::optional<std::string> baseURL;
    int width = 0;   // pixels
    int height = 0;  // of the viewport
    std::vector<Picture> pictures;
};

struct HelperOutcome {
    enum Verdict { Finished, Failed, TooSlow, TooLarge, Unjudged };
    Verdict verdict = Unjudged;
    double seconds = 0;     // processor time the helper took
    std::size_t bytes = 0;  // what its resident memory grew by, at most
    std::string why;        // Failed: the helper's reason; Unjudged: what went wrong with the helper
};

// What the helper may take on the clock for a page (this many times its budget of processor time, and a second),
// past which its slowness is the program's problem; how long it may get no processor time at all before it counts as
// stuck; and what its start may take.
inline constexpr double kClockBudgets = 16;
inline constexpr double kStuckSeconds = 3;
inline constexpr double kStartSeconds = 10 * kBuildSlowdown;

// Tries the page in the helper within the budget. Finished when it was built, laid out and drawn in time; Failed when
// it could not be (the helper says why, or crashed on it); TooSlow or TooLarge past the budget; Unjudged when the
// helper could not judge it (why says what happened). `meanwhile` runs on the calling thread once the page is on its
// way to the helper, and before its answer is awaited.
HelperOutcome tryPageInHelper(const PageTrial& page, HelperBudget budget, const std::function<void()>& meanwhile = {});

// For tests: the program used as the helper (empty: platform-page-trial beside the platform library; the helper
// running now is ended), and a call made on the trying thread with the helper's process id each time a page has been
// handed to it.
void setPageTrialProgram(const std::string& path);
void setPageTrialHandedOver(std::function<void(int pid)> handedOver);
// The helper's process id, 0 while none runs.
int pageTrialHelperProcess();

// The helper's side (platform/pagetrial): the page's bytes on the wire and back.
std::string encodePageTrial(const PageTrial& page);
std::optional<PageTrial> decodePageTrial(const std::string& bytes);

}  // namespace ui
