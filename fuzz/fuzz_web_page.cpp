// Bytes of a web page's answer: the first byte picks HTML, PDF or plain text; the page shows them or its failure
// page, lays them out at two widths, draws what is visible and finds the link a tap would follow. The page has no
// address, so it fetches no pictures, and no link is loaded: nothing leaves the process. A page that costs this
// thread more processor time than the page budget allows (its own layout at each of the two widths) is a finding;
// scripts/fuzz runs the target with its timeout and memory limit near that budget.
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/base/Data.h"
#include "platform/html/HTMLDocument.h"
#include "platform/ui/WebView.h"

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* kTypes[] = {"text/html; charset=utf-8", "application/pdf", "text/plain"};
    // Kept for the process's life and never destroyed: destroyed at exit, its last document would be freed after
    // poppler's own state (made with the first PDF, so torn down before a static made earlier), inside poppler.
    static auto& web = *new std::shared_ptr<ui::WebView>(ui::WebView::create({0, 0, 375, 600}));
    const double start = threadSeconds();
    web->setFrame({0, 0, 375, 600});
    web->showData(base::Data(data + 1, size - 1), kTypes[data[0] % 3]);
    web->layoutIfNeeded();
    volatile auto length = web->displayedText().size();
    (void)length;
    if (data[0] % 3 == 0) {
        (void)web->snapshotImage(1);
        web->setFrame({0, 0, 200, 300});
        web->layoutIfNeeded();
        web->setContentOffset({0, web->contentSize().height / 2});
        (void)web->snapshotImage(1);
        if (auto document = web->htmlDocument()) {
            volatile auto link = document->linkAt({20, 20}).has_value();
            (void)link;
        }
        // Two layouts, each tried in the helper first and then made here, and two drawings; a second of room for the
        // drawing. This thread's processor time: waiting for the helper is bounded by the helper's own clock, and a
        // busy machine stretches the clock, not the work.
        const double bound = 2 * (2.5 * ui::HTMLDocument::kLayoutSeconds) + 1;
        const double seconds = threadSeconds() - start;
        if (seconds > bound) {
            std::fprintf(stderr, "a page held the main thread for %.2f s, past the page budget of %.2f s\n", seconds, bound);
            std::abort();
        }
    }
    return 0;
}
