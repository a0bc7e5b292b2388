// Opening URLs through the application object's opener, and the desktop opener's way of handing a URL to its
// program. The desktop's own xdg-open never runs here: a stand-in program records the arguments it was given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "ui/UiTestSupport.h"
#include "platform/base/RunLoop.h"
#include "support/TemporaryDirectory.h"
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
// loop, after the start's own answer.
TEST_F(URLOpening, AnOpenerThatFailsAfterItsStartIsReportedLater) {
    auto app = Application::create();
    app->setReportingURLOpener([](const std::string& url, std::function<void()> failed) {
        return DesktopURLOpener::openWithProgram("/bin/false", url, std::move(failed));
    });
    std::optional<bool> started;
    bool failedLater = false;
    app->openURL("https://example.org/", [&](bool ok) { started = ok; }, [&] { failedLater = true; });
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return started.has_value(); }, 10));
    EXPECT_TRUE(*started) << "the program started";
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return failedLater; }, 20));
}

TEST_F(URLOpening, TheDesktopOpenerRefusesOptionsControlCharactersAndMissingPrograms) {
    const std::vector<std::string> refused{"", "--help", "-x", "https://example.org/\nsecond line", "http://a/\x7f"};
    for (const auto& url : refused)
        EXPECT_FALSE(DesktopURLOpener::openWithProgram("/bin/true", url)) << url;
    EXPECT_FALSE(DesktopURLOpener::openWithProgram("/nonexistent/opener", "https://example.org/"));
}

}  // namespace
