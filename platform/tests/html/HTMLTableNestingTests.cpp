// Tables nested in tables (HTML ones, CSS ones from style attributes and style sheets, the anonymous ones litehtml
// makes around cells that stand outside a row, inline ones) are laid out as tables up to the bound, and as plain
// blocks past it: a page of twenty levels, which litehtml would take minutes over, shows quickly and whole.
#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/html/HTMLDocument.h"
#include "platform/html/HTMLMarkupShape.h"
#include "platform/html/HelperProcessBudget.h"

namespace {

std::string link(const std::string& name) { return "<a href='/" + name + "'>" + name + "</a>"; }

struct Kind {
    const char* what;
    std::string sheet;
    std::string table, row, cell, end;  // around a level's cells: table and row may be empty
    std::string endCell;
};

const Kind kKinds[] = {
    {"HTML tables", "", "<table>", "<tr>", "<td>", "</table>", "</td>"},
    {"cells from style attributes, in anonymous tables", "", "", "", "<div style='display:table-cell'>", "", "</div>"},
    {"cells from a style sheet, in anonymous tables", "<style>.c { display: table-cell }</style>", "", "",
     "<div class=c>", "", "</div>"},
    {"tables, rows and cells from a style sheet",
     "<style>.t { display: table } .r { display: table-row } .c { display: table-cell }</style>", "<div class=t>",
     "<div class=r>", "<div class=c>", "</div></div>", "</div>"},
    {"inline tables", "", "<div style='display:inline-table'>", "", "<div style='display:table-cell'>", "</div>",
     "</div>"},
    // Rows and their group implied by the parser, which the markup does not name; cells styled already, by an
    // attribute of each way of quoting and an important rule.
    {"HTML tables of cells alone", "", "<table>", "", "<td style=\"color: &quot;x&quot;\">", "</table>", ""},
    // What the sheets of real pages hold: hidden elements, tables of pseudo-elements that clear floats, rules for
    // print. None makes more of a level than the tables themselves.
    {"HTML tables under an ordinary sheet",
     "<style>[hidden] { display: none } .cf:before, .cf:after { display: table; content: ' ' }"
     " @media print { td { display: block } }</style>",
     "<table class=cf>", "<tr>", "<td>", "</table>", ""},
    {"cells styled by attributes and an important rule", "<style>.c { display: table-cell !important }</style>", "",
     "", "<div class=c style=color:#333>", "", "</div>"},
};

// Each level holds a cell of its own (with a link a<level>, when there are two) and a cell b<level> that holds the
// next level.
std::string nested(const Kind& kind, int levels, bool twoCells) {
    std::string inner;
    for (int level = levels; level >= 1; --level) {
        const std::string n = std::to_string(level);
        inner = kind.table + kind.row + (twoCells ? kind.cell + link("a" + n) + kind.endCell : std::string()) +
                kind.cell + link("b" + n) + inner + kind.endCell + kind.end;
    }
    return kind.sheet + inner;
}

// The top left of every link on the page, as hit at a grid of points.
std::map<std::string, ui::Point> linksOf(ui::HTMLDocument& document, double width, double height) {
    std::map<std::string, ui::Point> links;
    for (double y = 0; y < height; y += 3)
        for (double x = 0; x < width; x += 3)
            if (auto href = document.linkAt({x, y}); href && !links.count(*href)) links[*href] = {x, y};
    return links;
}

struct Shown {
    std::string error;
    double seconds = 0;  // processor time of this thread, the helper's try included (waiting for it is not)
    double helperSeconds = 0;
    std::map<std::string, ui::Point> links;
};

// Processor time rather than the clock: a busy machine slows a page, it does not make it cost more.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Shown show(const std::string& html) {
    Shown shown;
    const double start = threadSeconds();
    auto document = ui::HTMLDocument::create(html, std::nullopt, &shown.error, {375, 600});
    if (!document) return shown;
    const double height = document->layout(375, 600);
    shown.helperSeconds = document->measuredCost().seconds;
    shown.seconds = threadSeconds() - start + shown.helperSeconds;
    if (!document->refusal().empty()) shown.error = document->refusal();
    shown.links = linksOf(*document, 375, height);
    return shown;
}

TEST(HTMLTableNesting, TwentyNestedTablesOfEveryKindShowQuicklyAndWhole) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const Shown shown = show(nested(kind, 20, false));
        std::printf("[ nesting  ] %s: %s in %.3f s (%.3f s of it in the helper)\n", kind.what,
                    shown.error.empty() ? "shown" : shown.error.c_str(), shown.seconds, shown.helperSeconds);
        // Quickly: within the page budget, which refuses a page that costs more (litehtml's minutes over twenty
        // levels); the figures above vary with the machine's load, so they are shown, not held to a bound.
        EXPECT_EQ(shown.error, "");
        if (!shown.error.empty()) continue;
        for (int level = 1; level <= 20; ++level) EXPECT_TRUE(shown.links.count("/b" + std::to_string(level))) << level;
    }
}

// Up to the bound, a level's two cells stand side by side, as a table lays them out; past it they stand one below the
// other, as blocks.
TEST(HTMLTableNesting, TablesWithinTheBoundAreLaidOutAsTablesAndDeeperOnesAsBlocks) {
    const int bound = ui::markup::kMaximumTableNesting;
    for (const Kind& kind : kKinds)
        for (const int levels : {bound, bound + 3}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(levels) + " levels");
            const Shown shown = show(nested(kind, levels, true));
            ASSERT_EQ(shown.error, "");
            for (int level = 1; level <= levels; ++level) {
                SCOPED_TRACE("level " + std::to_string(level));
                const std::string n = std::to_string(level);
                ASSERT_TRUE(shown.links.count("/a" + n) && shown.links.count("/b" + n));
                const ui::Point a = shown.links.at("/a" + n), b = shown.links.at("/b" + n);
                // Two letters or more to the right; as blocks, at about the same left.
                if (level <= bound) {
                    EXPECT_GT(b.x, a.x + 10) << "side by side";
                } else {
                    EXPECT_GT(b.y, a.y + 4) << "one below the other";
                    EXPECT_LT(std::abs(b.x - a.x), 10) << "one below the other";
                }
            }
        }
}

// The formatting elements the parser reopens in each paragraph share the tag of the first of each: the style given
// there makes blocks of them all.
TEST(HTMLTableNesting, ReopenedFormattingElementsPastTheBoundAreBlocksToo) {
    std::string html = "<style>b { display: table }</style>";
    for (int i = 0; i < 20; ++i) html += "<p><b id=" + std::to_string(i) + " style='color:#333'>" + link(std::to_string(i)) + "</p>";
    const Shown shown = show(html);
    std::printf("[ nesting  ] reopened: %s in %.3f s (%.3f s of it in the helper)\n",
                shown.error.empty() ? "shown" : shown.error.c_str(), shown.seconds, shown.helperSeconds);
    ASSERT_EQ(shown.error, "");
    EXPECT_LT(shown.helperSeconds, ui::HTMLDocument::kLayoutSeconds / 2);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(shown.links.count("/" + std::to_string(i))) << i;
}

}  // namespace
