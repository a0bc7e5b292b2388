// Opening URLs through the application object's opener, and the desktop opener's way of handing a URL to its
// program. The desktop's own xdg-open never runs here: a stand-in program records the arguments it was given, or
// prints them and fails as xdg-open does where nothing takes the address.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "ui/UiTestSupport.h"
#include "platform/base/RunLoop.h"
#include "support/ScopedDefaultLogger.h"
#include "support/TemporaryDirectory.h"
#include "support/TerminalCapture.h"
#include "platform/ui/Application.h"
#include "platform/desktop/DesktopURLOpener.h"

namespace {

using namespace ui;

class URLOpening : public uitest::ToolkitTest {};

TEST_F(URLOpening, TheOpenerGetsWhatCanBeOpenedAndDecidesTheAnswer) {
    auto app = Application::create();
    std::vector<std::string> handed;
    bool opens = true;
    app->setURLOpener([&](const std::string& url) {
        handed.push_back(url);
        return opens;
    });
    std::vector<bool> answers;
    app->openURL("https://example.org/return", [&](bool ok) { answers.push_back(ok); });
    app->openURL("tel:123", [&](bool ok) { answers.push_back(ok); });
    opens = false;
    app->openURL("http://example.org/", [&](bool ok) { answers.push_back(ok); });
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return answers.size() == 3; }, 10));
    EXPECT_EQ(handed, (std::vector<std::string>{"https://example.org/return", "http://example.org/"}));
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
    // Handed on, an address is kept by nothing here: it may carry patient details.
    EXPECT_TRUE(app->openedURLs().empty());
}

TEST_F(URLOpening, TheDesktopOpenerPassesTheAddressAsOneArgumentAndNeverThroughAShell) {
    testsupport::TemporaryDirectory directory;
    const std::string record = directory.file("arguments");
    const std::string program = directory.file("opener");
    directory.write("opener", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record + ".part\n"
                              "mv " + record + ".part " + record + "\n");
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);

    const std::string url = "https://example.org/a b;touch " + directory.file("pwned") + "?q=$(id)&r=`id`";
    ASSERT_TRUE(DesktopURLOpener::openWithProgram(program, url));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return std::ifstream(record).good(); }, 20));
    std::stringstream written;
    written << std::ifstream(record).rdbuf();
    EXPECT_EQ(written.str(), url + "\n");
    EXPECT_FALSE(std::ifstream(directory.file("pwned")).good());
}

// An opener that exits failing found nothing to open the address with: the application hears it later, on the main
// loop, after the start's own answer; one that exits succeeding has the address. Either way the outcome is told once.
TEST_F(URLOpening, WhatTheOpenersProgramDidIsReportedLaterAndOnce) {
    struct Case {
        const char* program;
        bool opened;
    };
    for (const Case& c : {Case{"/bin/false", false}, Case{"/bin/true", true}}) {
        SCOPED_TRACE(c.program);
        auto app = Application::create();
        app->setReportingURLOpener([&](const std::string& url, std::function<void(bool)> settled) {
            return DesktopURLOpener::openWithProgram(c.program, url, std::move(settled));
        });
        std::optional<bool> started;
        bool failedLater = false;
        app->openURL("https://example.org/", [&](bool ok) { started = ok; }, [&] { failedLater = true; });
        std::vector<bool> outcomes;
        app->openURLWithOutcome("https://example.org/", [&](bool opened) { outcomes.push_back(opened); });
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return started.has_value() && !outcomes.empty(); }, 20));
        EXPECT_TRUE(*started) << "the program started";
        EXPECT_EQ(outcomes, std::vector<bool>{c.opened});
        if (!c.opened) {
            EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return failedLater; }, 20));
        }
        // Nothing more comes: the first word counts.
        base::RunLoop::main().runUntil([] { return false; }, 0.2);
        EXPECT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(failedLater, !c.opened);
    }
    // A program that does not start is the outcome at once, and without an opener the address counts as opened.
    auto app = Application::create();
    std::vector<bool> outcomes;
    app->openURLWithOutcome("https://example.org/", [&](bool opened) { outcomes.push_back(opened); });
    app->setReportingURLOpener([](const std::string& url, std::function<void(bool)> settled) {
        return DesktopURLOpener::openWithProgram("/nonexistent/opener", url, std::move(settled));
    });
    app->openURLWithOutcome("https://example.org/", [&](bool opened) { outcomes.push_back(opened); });
    app->openURLWithOutcome("tel:123", [&](bool opened) { outcomes.push_back(opened); });
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return outcomes.size() == 3; }, 20));
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false, false}));
}

// The address may carry a secret in its query (a share link's token in a mail's body): what the opener's program
// prints reaches neither the terminal the program runs from nor the log with it.
TEST_F(URLOpening, WhatTheProgramPrintsGoesToTheLogWithoutTheQueryAndNeverToTheTerminal) {
    testsupport::TemporaryDirectory directory;
    directory.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\"\n"
                                "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                "(echo \"$1\" > /dev/tty) 2>/dev/null\nexit 3\n");
    ASSERT_EQ(::chmod(directory.file("xdg-open").c_str(), 0700), 0);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    ASSERT_EQ(::setenv("PATH", (directory.path() + ":" + savedPath).c_str(), 1), 0);
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    testsupport::ScopedDefaultLogger logger(std::make_shared<spdlog::logger>("capture", sink));

    testsupport::TerminalCapture terminal(directory.file("terminal"));
    const std::string secret = "Tk7Secret42";
    const std::string url = "mailto:?subject=Join&body=Open%20https%3A%2F%2Fh%2Fzentile%2Fshare%2F" + secret;
    auto app = Application::create();
    app->setReportingURLOpener([](const std::string& address, std::function<void(bool)> settled) {
        return DesktopURLOpener::open(address, std::move(settled));
    });
    std::optional<bool> outcome;
    app->openURLWithOutcome(url, [&](bool opened) { outcome = opened; });
    auto logged = [&] {
        for (const auto& line : sink->last_formatted())
            if (line.find("no method available") != std::string::npos) return true;
        return false;
    };
    const bool answered = base::RunLoop::main().runUntil([&] { return outcome.has_value(); }, 20);
    const bool saidIt = base::RunLoop::main().runUntil(logged, 20);
    terminal.end();
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(terminal.text().find(secret), std::string::npos) << terminal.text();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(*outcome) << "xdg-open's failure is the outcome";
    EXPECT_TRUE(saidIt) << "what xdg-open printed is in the log";

    const auto lines = sink->last_formatted();
    for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    const auto said = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said("The desktop's opener says: xdg-open: no method available for opening 'mailto:'"));
    EXPECT_TRUE(said("The desktop's opener says: mailto:"));
}

TEST(DesktopOpenerLines, TheAddressIsCutBeforeItsQueryAsGivenAndDecoded) {
    const std::string url = "mailto:a@b?subject=Hi&body=https%3A%2F%2Fh%2Fs%3Ft%3DX";
    const std::pair<std::string, std::string> cases[] = {
        {"cannot open '" + url + "'", "cannot open 'mailto:a@b'"},
        {url + " and " + url, "mailto:a@b and mailto:a@b"},
        {"opening mailto:a@b?subject=Hi&body=https://h/s?t=X now", "opening mailto:a@b now"},
        {"no address here", "no address here"},
        {"https://example.org/?q=1#f", "https://example.org/?q=1#f"},
    };
    for (const auto& [line, logged] : cases) EXPECT_EQ(DesktopURLOpener::loggedLine(line, url), logged) << line;
}

TEST_F(URLOpening, TheDesktopOpenerRefusesOptionsControlCharactersAndMissingPrograms) {
    const std::vector<std::string> refused{"", "--help", "-x", "https://example.org/\nsecond line", "http://a/\x7f"};
    for (const auto& url : refused)
        EXPECT_FALSE(DesktopURLOpener::openWithProgram("/bin/true", url)) << url;
    EXPECT_FALSE(DesktopURLOpener::openWithProgram("/nonexistent/opener", "https://example.org/"));
}

}  // namespace
