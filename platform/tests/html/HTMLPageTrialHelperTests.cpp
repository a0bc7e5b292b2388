// The page helper is a program of its own: a thread of this process that draws text while pages open costs no page
// its verdict, and what goes wrong with the helper (killed, slow to start, missing) is never a sound page's refusal;
// the page shows, and the helper judges the pages after it again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/LoadableModule.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/html/HTMLDocument.h"
#include "platform/html/HelperProcessBudget.h"

namespace {

// A short report: a heading and twelve short paragraphs, of its own bytes each time (verdicts of pages already
// tried are kept).
std::string shortReport() {
    static int count = 0;
    std::string html = "<h1>CT HEAD " + std::to_string(++count) + "</h1>";
    for (int i = 0; i < 12; ++i) html += "<p>Paragraph " + std::to_string(i) + ": no acute abnormality.</p>";
    return html;
}

// The selector that backtracks past any budget.
std::string hostilePage() {
    static int count = 0;
    std::string selector = "p";
    for (int i = 0; i < 11; ++i) selector += " div";
    std::string html = "<style>" + selector + " { color: red }</style><p>";
    for (int i = 0; i < 60; ++i) html += "<div>";
    return html + "x<!-- " + std::to_string(++count) + " -->";
}

struct Opened {
    bool shown = false;
    bool judged = false;
    std::string error;
};

Opened open(const std::string& html) {
    Opened opened;
    auto document = ui::HTMLDocument::create(html, std::nullopt, &opened.error, {375, 600});
    if (!document) return opened;
    document->layout(375, 600);
    auto bitmap = ui::BitmapContext::create({375, 600});
    document->draw(*bitmap, {0, 0, 375, 600});
    opened.shown = document->refusal().empty() && document->contentSize().height > 0;
    opened.judged = document->measuredCost().judged;
    if (!document->refusal().empty()) opened.error = document->refusal();
    return opened;
}

class HTMLPageTrialHelper : public ::testing::Test {
protected:
    void TearDown() override {
        ui::setPageTrialHandedOver({});
        ui::setPageTrialProgram("");
    }
};

// The text library's locks are this process's; a thread that holds them now and then while pages open costs none
// of the pages anything.
TEST_F(HTMLPageTrialHelper, AThreadDrawingTextWhilePagesOpenCostsNoPageItsVerdict) {
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::thread drawing([&] {
        auto bitmap = ui::BitmapContext::create({320, 120});
        while (!stop.load()) {
            ui::TextLayout text("No camera " + std::to_string(drawn.load()), ui::Font::fontWithName("brand", 24));
            text.draw(*bitmap, {10, 40}, ui::Color::whiteColor());
            ++drawn;
        }
    });
    int refused = 0;
    for (int i = 0; i < 60; ++i) {
        const Opened opened = open(shortReport());
        EXPECT_TRUE(opened.shown) << "page " << i << ": " << opened.error;
        EXPECT_TRUE(opened.judged) << "page " << i;
        if (!opened.shown) ++refused;
    }
    stop = true;
    drawing.join();
    EXPECT_EQ(refused, 0);
    EXPECT_GT(drawn.load(), 0);
}

// Killed while it has the page, the helper is started again and the page tried there: it shows, and the helper
// that follows judges the pages after it (one past its budget is stopped again).
TEST_F(HTMLPageTrialHelper, AHelperKilledWithThePageStillShowsItAndJudgesThePagesAfter) {
    int killed = 0;
    ui::setPageTrialHandedOver([&](int pid) {
        if (killed == 0) {
            killed = pid;
            ::kill(pid, SIGKILL);
        }
    });
    const Opened page = open(shortReport());
    EXPECT_NE(killed, 0);
    EXPECT_TRUE(page.shown) << page.error;
    EXPECT_TRUE(page.judged);
    EXPECT_NE(ui::pageTrialHelperProcess(), killed);
    ui::setPageTrialHandedOver({});

    // The helper that follows holds pages to their budget (a small one here, which the page passes soon).
    ui::PageTrial hostile;
    hostile.markup = hostilePage();
    hostile.width = 375;
    hostile.height = 600;
    const auto judged = ui::tryPageInHelper(hostile, {0.2 * ui::kBuildSlowdown, 256u * 1024 * 1024});
    EXPECT_EQ(judged.verdict, ui::HelperOutcome::TooSlow) << judged.why;

    // Killed while it waits between pages: the next page is judged by a new one.
    const Opened before = open(shortReport());
    ASSERT_TRUE(before.judged);
    const int waiting = ui::pageTrialHelperProcess();
    ASSERT_GT(waiting, 0);
    ::kill(waiting, SIGKILL);
    const Opened after = open(shortReport());
    EXPECT_TRUE(after.shown) << after.error;
    EXPECT_TRUE(after.judged);
    EXPECT_NE(ui::pageTrialHelperProcess(), waiting);
}

// Its start (libraries, fonts; here a program in front of it that spends more processor time than a page's budget
// before it starts the helper) is not the page's cost.
TEST_F(HTMLPageTrialHelper, AHelperSlowToStartRefusesNoPage) {
    const auto folder = std::filesystem::temp_directory_path() / ("slow-helper-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto wrapper = folder / "slow-page-trial";
    const double budget = 0.3 * ui::kBuildSlowdown;
    {
        std::ofstream script(wrapper);
        script << "#!/bin/bash\n"
               << "end=$(( ${EPOCHREALTIME/./} + " << static_cast<long>(2 * budget * 1e6) << " ))\n"
               << "while (( ${EPOCHREALTIME/./} < end )); do :; done\n"
               << "exec '" << base::pathBesidePlatform("platform-page-trial") << "' \"$@\"\n";
    }
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    ui::setPageTrialProgram(wrapper.string());
    ui::PageTrial page;
    page.markup = shortReport();
    page.width = 375;
    page.height = 600;
    const auto outcome = ui::tryPageInHelper(page, {budget, 256u * 1024 * 1024 * ui::kBuildMemoryOverhead});
    EXPECT_EQ(outcome.verdict, ui::HelperOutcome::Finished) << outcome.why;
    EXPECT_LT(outcome.seconds, budget);
    std::filesystem::remove_all(folder);
}

// A helper that cannot be started judges nothing: the page shows, under the bounds of its shape alone.
TEST_F(HTMLPageTrialHelper, AMissingHelperRefusesNoPage) {
    ui::setPageTrialProgram("/nonexistent/platform-page-trial");
    const Opened page = open(shortReport());
    EXPECT_TRUE(page.shown) << page.error;
    EXPECT_FALSE(page.judged);
    // The bounds of its shape still hold.
    std::string deep;
    for (int i = 0; i < 2 * ui::HTMLDocument::kMaximumScannedDepth; ++i) deep += "<div>";
    std::string error;
    EXPECT_FALSE(ui::HTMLDocument::create(deep, std::nullopt, &error));
    EXPECT_EQ(error, "The page nests its elements too deeply to lay out.");
    ui::setPageTrialProgram("");
    EXPECT_TRUE(open(shortReport()).judged);
}

}  // namespace
