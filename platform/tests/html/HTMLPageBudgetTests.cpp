// Whatever shape of markup makes the layout's work explode (tables nested in tables, selectors that backtrack,
// pseudo-classes nested in one another, floats against floats, long numbered lists, and shapes of our own), a page
// costs the main thread about its budget and the process no more than its budget of memory, or it is refused; a
// sound page of the same size still shows, on its first try, also while every core is busy. The bounds scale with
// the build's slowdown.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
    bool judged = false;
    std::string error;
    double seconds = 0;        // this thread's processor time and the helper's: what the page cost
    double clock = 0;          // on the clock, which a busy machine stretches
    double helperSeconds = 0;  // the helper's processor time
    std::size_t grown = 0;
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Builds, lays out and draws the page's first screen as the web view does, on this thread.
Cost costOf(const std::string& html) {
    Cost cost;
    const bool resettable = resetPeakResident();
    const auto before = peakResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    const double startSeconds = threadSeconds();
    {
        auto document = ui::HTMLDocument::create(html, std::nullopt, &cost.error, {375, 600});
        if (document) {
            document->layout(375, 600);
            auto bitmap = ui::BitmapContext::create({375, 600});
            document->draw(*bitmap, {0, 0, 375, 600});
            cost.shown = document->refusal().empty() && document->contentSize().height > 0;
            cost.judged = document->measuredCost().judged;
            cost.helperSeconds = document->measuredCost().seconds;
            if (!document->refusal().empty()) cost.error = document->refusal();
        }
    }
    cost.seconds = threadSeconds() - startSeconds + cost.helperSeconds;
    cost.clock = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = peakResidentBytes();
    if (resettable && before && after && *after > *before) cost.grown = *after - *before;
    return cost;
}

// About twice the budget: the helper's budget, the layout here of a page within it, and room for the drawing. In
// processor time, this thread's and the helper's: a busy machine makes the main thread wait longer for the helper, it
// does not make the page cost more.
const double kMainThreadBound = 2 * ui::HTMLDocument::kLayoutSeconds + 0.5 * ui::kBuildSlowdown;
// On the clock, for a page refused: the helper's wait, which gives a machine busy with other work room for many times
// the helper's budget before the page is no longer the helper's to judge. (A page shown is laid out here too, which a
// busy machine stretches without bound; it is held to its processor time.)
const double kClockBound = (ui::kClockBudgets + 1) * ui::HTMLDocument::kLayoutSeconds + 1;

struct Shape {
    const char* name;  // of the test case
    const char* what;
    std::string page;   // past what the layout can do in its budget
    std::string sound;  // of about the same size, which shows
};

std::vector<Shape> shapes() {
    const std::string cell = "<div style='display:table-cell'>";
    const std::string selector = "p" + repeated(" div", 11);
    return {
        {"TwentyNestedTables", "twenty one-cell HTML tables, each in the cell of the one before",
         repeated("<table><tr><td>", 20) + "x", repeated("<table><tr><td>x</table>", 20)},
        {"TwentyNestedCSSCells", "twenty CSS table cells, each in the one before", repeated(cell, 20) + "x",
         repeated(cell + "x</div>", 20)},
        {"TwentyNestedInlineTables", "twenty inline tables, each in the cell of the one before",
         repeated("<div style='display:inline-table'>" + cell, 20) + "x",
         repeated("<div style='display:inline-table'>" + cell + "x</div></div>", 20)},
        {"BacktrackingSelector", "a twelve-part descendant selector over sixty nested elements",
         "<style>" + selector + " { color: red }</style><p>" + repeated("<div>", 60) + "x",
         "<style>" + selector + " { color: red }</style><p>" + repeated("<div>x</div>", 60)},
        {"NestedNegations", "one selector of 10 800 nested negations",
         "<style>a" + repeated(":not(", 10800) + "b" + repeated(")", 10800) + " { color: red }</style><a>x</a>",
         "<style>" + repeated(".n:not(.x) { color: red }\n", 1500) + "</style><a class=n>x</a>"},
        {"Floats", "18 000 floats",
         "<style>i { float: left; width: 2px; height: 2px }</style>" + repeated("<i></i>", 18000),
         "<style>i { width: 2px; height: 2px }</style>" + repeated("<i></i>", 18000)},
        {"OrderedList", "an ordered list of 18 000 items", "<ol>" + repeated("<li></li>", 18000) + "</ol>",
         "<ul>" + repeated("<li></li>", 18000) + "</ul>"},
        // Shapes of our own.
        {"ShrinkingFloats", "floats that shrink to fit, each in the one before",
         repeated("<div style='float:left'>", 200) + "x", repeated("<div style='float:left'>x</div>", 200)},
        {"TablesInWideTables", "tables nested in the cells of wide tables",
         repeated("<table><tr><td>a<td>b<td>", 12) + "x", repeated("<table><tr><td>a<td>b<td>x</table>", 12)},
    };
}

// A page of its own bytes: the verdicts of pages already tried are kept, and each case here is to be tried afresh.
std::string fresh(const std::string& page, const char* why) {
    static int count = 0;
    return page + "<!-- " + why + " " + std::to_string(++count) + " -->";
}

// One case a shape, each within a test's time of its own: a sanitized build spends its whole budget on every page
// refused.
class HTMLPageBudgetShape : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HTMLPageBudgetShape, HoldsNeitherTheMainThreadNorTheProcessPastTheBudget) {
    const Shape shape = shapes().at(GetParam());
    SCOPED_TRACE(shape.what);
    const Cost page = costOf(fresh(shape.page, "hostile"));
    std::printf("[ cost     ] %s: %s in %.2f s (%.2f s on the clock), +%zu MiB\n", shape.what,
                page.shown ? "shown" : page.error.c_str(), page.seconds, page.clock, page.grown >> 20);
    EXPECT_LT(page.seconds, kMainThreadBound);
    EXPECT_LT(page.grown, ui::HTMLDocument::kLayoutBytes);
    if (!page.shown) {
        EXPECT_EQ(page.error, ui::HTMLDocument::kOverBudget);
        EXPECT_LT(page.clock, kClockBound);
    }
    // Once: a sound page is never refused, nor cut short by a machine busy with other work.
    const Cost sound = costOf(fresh(shape.sound, "sound"));
    std::printf("[ cost     ]   its sound page: %s in %.2f s (%.3f s in the helper, %.1fx inside its budget), "
                "+%zu MiB\n",
                sound.shown ? "shown" : sound.error.c_str(), sound.seconds, sound.helperSeconds,
                sound.helperSeconds > 0 ? ui::HTMLDocument::kLayoutSeconds / sound.helperSeconds : 0.0,
                sound.grown >> 20);
    EXPECT_TRUE(sound.shown) << sound.error;
    EXPECT_TRUE(sound.judged);
    EXPECT_LT(sound.seconds, kMainThreadBound);
}

INSTANTIATE_TEST_SUITE_P(Shapes, HTMLPageBudgetShape, ::testing::Range<std::size_t>(0, shapes().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(shapes().at(info.param).name);
                         });

// Every core busy with threads of this test, for as long as it lives.
class LoadOfEveryCore {
public:
    LoadOfEveryCore() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            _threads.emplace_back([this] {
                volatile unsigned long turns = 0;
                while (!_stop.load(std::memory_order_relaxed)) turns = turns + 1;
            });
    }
    ~LoadOfEveryCore() {
        _stop = true;
        for (auto& thread : _threads) thread.join();
    }

private:
    std::atomic<bool> _stop{false};
    std::vector<std::thread> _threads;
};

// The budget is the helper's processor time, which a busy machine does not stretch as it stretches the clock: every
// sound page is judged and shown on its first try while each core has a thread that spins.
TEST(HTMLPageBudget, SoundPagesShowOnTheirFirstTryWhileEveryCoreIsBusy) {
    LoadOfEveryCore load;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.what);
        const Cost sound = costOf(fresh(shape.sound, "sound under load"));
        std::printf("[ cost     ] under load, the sound page of %s: %s in %.2f s (%.3f s in the helper)\n", shape.what,
                    sound.shown ? "shown" : sound.error.c_str(), sound.seconds, sound.helperSeconds);
        EXPECT_TRUE(sound.shown) << sound.error;
        EXPECT_TRUE(sound.judged);
    }
}

// What the helper measures: a page past the budget is stopped once it passes it, a page within it is measured whole,
// and a page the layout may not take is refused with its reason.
TEST(HTMLPageBudget, TheHelperStopsAPagePastItsBudgetAndMeasuresAPageWithinIt) {
    const std::size_t generous = 256u * 1024 * 1024 * ui::kBuildMemoryOverhead;
    ui::PageTrial page;
    page.width = 375;
    page.height = 600;
    const auto& shapesOf = shapes();

    page.markup = shapesOf[3].page;
    const ui::HelperBudget briefly{0.2 * ui::kBuildSlowdown, generous};
    const auto slow = ui::tryPageInHelper(page, briefly);
    EXPECT_EQ(slow.verdict, ui::HelperOutcome::TooSlow) << slow.why;
    EXPECT_GE(slow.seconds, briefly.seconds);

    page.markup = shapesOf[6].sound;
    const ui::HelperBudget little{10 * ui::kBuildSlowdown, 4u * 1024 * 1024};
    const auto large = ui::tryPageInHelper(page, little);
    EXPECT_EQ(large.verdict, ui::HelperOutcome::TooLarge) << large.why;
    EXPECT_GT(large.bytes, little.bytes);

    page.markup = repeated("<div>", 2 * ui::HTMLDocument::kMaximumScannedDepth) + "x";
    const auto deep = ui::tryPageInHelper(page, {10 * ui::kBuildSlowdown, generous});
    EXPECT_EQ(deep.verdict, ui::HelperOutcome::Failed);
    EXPECT_EQ(deep.why, "The page nests its elements too deeply to lay out.");

    page.markup = "<h1>Report</h1>" + repeated("<p>The structures of this region are of normal size.</p>", 200);
    const ui::HelperBudget budget{ui::HTMLDocument::kLayoutSeconds, generous};
    int handedOver = 0;
    ui::setPageTrialHandedOver([&](int) { ++handedOver; });
    const auto sound = ui::tryPageInHelper(page, budget);
    EXPECT_EQ(sound.verdict, ui::HelperOutcome::Finished) << sound.why;
    EXPECT_GT(sound.seconds, 0);
    EXPECT_LT(sound.seconds, budget.seconds);
    EXPECT_GT(sound.bytes, 0u);
    EXPECT_LT(sound.bytes, generous);
    // The same bytes at the same size are judged once; at another size, again.
    const auto again = ui::tryPageInHelper(page, budget);
    EXPECT_EQ(again.verdict, ui::HelperOutcome::Finished);
    EXPECT_EQ(again.seconds, sound.seconds);
    EXPECT_EQ(handedOver, 1);
    page.width = 320;
    EXPECT_EQ(ui::tryPageInHelper(page, budget).verdict, ui::HelperOutcome::Finished);
    EXPECT_EQ(handedOver, 2);
    ui::setPageTrialHandedOver({});
}

}  // namespace
