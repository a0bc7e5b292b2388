// Whatever shape of markup makes the layout's work explode (tables nested in tables, selectors that backtrack,
// pseudo-classes nested in one another, floats against floats, long numbered lists, and shapes of our own), a page
// costs the main thread about half a second and the process no more than its budget of memory, or it is refused; a
// sound page of the same size still shows. The bounds scale with the build's slowdown.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <fstream>
#include <optional>
#include <string>

#include "platform/graphics/BitmapContext.h"
#include "platform/html/HTMLDocument.h"
#include "platform/html/HelperProcessBudget.h"
#include "support/PeakResident.h"

namespace {

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

using testsupport::peakResidentBytes;
using testsupport::resetPeakResident;

struct Cost {
    bool shown = false;
    std::string error;
    double seconds = 0;
    std::size_t grown = 0;
};

// Builds, lays out and draws the page's first screen as the web view does, on this thread.
Cost costOf(const std::string& html) {
    Cost cost;
    const bool resettable = resetPeakResident();
    const auto before = peakResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    {
        auto document = ui::HTMLDocument::create(html, std::nullopt, &cost.error, {375, 600});
        if (document) {
            document->layout(375, 600);
            auto bitmap = ui::BitmapContext::create({375, 600});
            document->draw(*bitmap, {0, 0, 375, 600});
            cost.shown = document->refusal().empty() && document->contentSize().height > 0;
            if (!document->refusal().empty()) cost.error = document->refusal();
        }
    }
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = peakResidentBytes();
    if (resettable && before && after && *after > *before) cost.grown = *after - *before;
    return cost;
}

// About half a second of the main thread: the helper's budget, the layout here of a page within it, and room for a
// loaded machine.
const double kMainThreadBound = 2 * ui::HTMLDocument::kLayoutSeconds + 0.5 * ui::kBuildSlowdown;

struct Shape {
    const char* what;
    std::string page;   // past what the layout can do in its budget
    std::string sound;  // of about the same size, which shows
};

TEST(HTMLPageBudget, NoShapeOfMarkupHoldsTheMainThreadOrGrowsTheProcessPastTheBudget) {
    if (!ui::kHelperProcesses) GTEST_SKIP() << "no helper processes under the thread sanitizer";
    const std::string cell = "<div style='display:table-cell'>";
    const std::string selector = "p" + repeated(" div", 11);
    const Shape shapes[] = {
        {"twenty one-cell HTML tables, each in the cell of the one before", repeated("<table><tr><td>", 20) + "x",
         repeated("<table><tr><td>x</table>", 20)},
        {"twenty CSS table cells, each in the one before", repeated(cell, 20) + "x",
         repeated(cell + "x</div>", 20)},
        {"twenty inline tables, each in the cell of the one before",
         repeated("<div style='display:inline-table'>" + cell, 20) + "x",
         repeated("<div style='display:inline-table'>" + cell + "x</div></div>", 20)},
        {"a twelve-part descendant selector over sixty nested elements",
         "<style>" + selector + " { color: red }</style><p>" + repeated("<div>", 60) + "x",
         "<style>" + selector + " { color: red }</style><p>" + repeated("<div>x</div>", 60)},
        {"one selector of 10 800 nested negations",
         "<style>a" + repeated(":not(", 10800) + "b" + repeated(")", 10800) + " { color: red }</style><a>x</a>",
         "<style>" + repeated(".n:not(.x) { color: red }\n", 1500) + "</style><a class=n>x</a>"},
        {"18 000 floats", "<style>i { float: left; width: 2px; height: 2px }</style>" + repeated("<i></i>", 18000),
         "<style>i { width: 2px; height: 2px }</style>" + repeated("<i></i>", 18000)},
        {"an ordered list of 18 000 items", "<ol>" + repeated("<li></li>", 18000) + "</ol>",
         "<ul>" + repeated("<li></li>", 18000) + "</ul>"},
        // Shapes of our own.
        {"floats that shrink to fit, each in the one before", repeated("<div style='float:left'>", 200) + "x",
         repeated("<div style='float:left'>x</div>", 200)},
        {"tables nested in the cells of wide tables",
         repeated("<table><tr><td>a<td>b<td>", 12) + "x", repeated("<table><tr><td>a<td>b<td>x</table>", 12)},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const Cost page = costOf(shape.page);
        std::printf("[ cost     ] %s: %s in %.2f s, +%zu MiB\n", shape.what, page.shown ? "shown" : page.error.c_str(),
                    page.seconds, page.grown >> 20);
        EXPECT_LT(page.seconds, kMainThreadBound);
        EXPECT_LT(page.grown, ui::HTMLDocument::kLayoutBytes);
        if (!page.shown) {
            EXPECT_EQ(page.error, ui::HTMLDocument::kOverBudget);
        }
        // The helper's copy is also held to the clock: on a machine busy with other work a sound page near the
        // budget may be cut short, and is tried again, as a reader would open it again.
        Cost sound = costOf(shape.sound);
        for (int retry = 0; retry < 2 && !sound.shown; ++retry) sound = costOf(shape.sound);
        std::printf("[ cost     ]   its sound page: %s in %.2f s, +%zu MiB\n", sound.shown ? "shown" : sound.error.c_str(),
                    sound.seconds, sound.grown >> 20);
        EXPECT_TRUE(sound.shown) << sound.error;
        EXPECT_LT(sound.seconds, kMainThreadBound);
    }
}

// Pages the process never had (the copy's heap may reuse what the process freed, which is resident already).
void touchedFreshBytes(std::size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    auto* pages = static_cast<volatile char*>(block);
    for (std::size_t i = 0; i < bytes; i += 4096) pages[i] = 1;
}

// What the helper measures: a page past the budget is stopped once it passes it, a page within it is measured whole.
TEST(HTMLPageBudget, TheHelperStopsWorkPastItsBudgetAndMeasuresWorkWithinIt) {
    if (!ui::kHelperProcesses) GTEST_SKIP() << "no helper processes under the thread sanitizer";
    // Seconds enough for a loaded machine; the work that spins passes them anyway.
    const ui::HelperBudget budget{0.5 * ui::kBuildSlowdown, 64 * 1024 * 1024};
    const auto spin = ui::runInHelperProcess(
        [] {
            volatile unsigned long turns = 0;
            for (;;) turns = turns + 1;
            return true;
        },
        budget);
    EXPECT_EQ(spin.verdict, ui::HelperOutcome::TooSlow);
    const auto grow = ui::runInHelperProcess(
        [] {
            for (;;) {
                touchedFreshBytes(1 << 20);
            }
            return true;
        },
        budget);
    EXPECT_EQ(grow.verdict, ui::HelperOutcome::TooLarge);
    EXPECT_EQ(ui::runInHelperProcess([] { return false; }, budget).verdict, ui::HelperOutcome::Failed);
    EXPECT_EQ(ui::runInHelperProcess([]() -> bool { throw std::runtime_error("no"); }, budget).verdict,
              ui::HelperOutcome::Failed);
    const auto small = ui::runInHelperProcess(
        [] {
            touchedFreshBytes(8 << 20);
            return true;
        },
        budget);
    EXPECT_EQ(small.verdict, ui::HelperOutcome::Finished);
    EXPECT_GE(small.bytes, std::size_t{8} << 20);
    EXPECT_LT(small.bytes, budget.bytes);
}

}  // namespace
