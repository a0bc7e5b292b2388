// Typing into the window's fields on a desktop whose IBus input method has an engine that composes (m17n's Latin
// postfix one: it holds a letter until the next key shows whether a mark follows, takes '!' and '?' the same way, and
// passes spaces and most punctuation on): what is typed arrives whole and in order, and Return and Tab act after the
// letter the engine still held. The daemon runs on the test program's X server with a session bus of its own, as a
// GNOME or Xfce desktop starts it, and the keys come through XTest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WindowOnXvfb.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

constexpr const char* kEngine = "m17n:t:latn-post";

// A session bus and an IBus daemon on it for the X server, in a home of their own (its address file, caches and
// settings), for the test program's life: the desktop library keeps its connection to the first daemon it found.
// The daemons write to a file of their own (never the test's output, which whoever reads the test's result waits
// on), and when the tests are done every process of the desktop is ended (killed after a bound) and none may be
// left.
class InputMethodDesktop {
public:
    static InputMethodDesktop* shared(const std::string& display, std::string& reason) {
        static std::string why;
        static const bool made = [&] {
            instance().reset(new InputMethodDesktop);
            if (!instance()->start(display, why)) instance().reset();
            return true;
        }();
        (void)made;
        reason = why;
        return instance().get();
    }
    // The desktop started by shared(), when one was.
    static InputMethodDesktop* running() { return instance().get(); }
    ~InputMethodDesktop() {
        stop();
        std::error_code ignored;
        fs::remove_all(_home, ignored);
    }

    // Ends the session bus's process group and every other process of this desktop: SIGTERM, and SIGKILL for what
    // is still there after a bound. What was left even so (their process ids), or nothing.
    std::vector<pid_t> stop() {
        if (_group <= 0) return {};
        // The daemon leaves the group for one of its own; the group's end would end it only by and by.
        for (const pid_t pid : remaining()) kill(pid, SIGTERM);
        kill(-_group, SIGTERM);
        const bool gone = desktoptest::eventually([&] { return remaining().empty(); }, 10);
        if (!gone) {
            for (const pid_t pid : remaining()) kill(pid, SIGKILL);
            kill(-_group, SIGKILL);
            desktoptest::eventually([&] { return remaining().empty(); }, 10);
        }
        const auto left = remaining();
        if (!_groupReaped) waitpid(_group, nullptr, left.empty() ? 0 : WNOHANG);
        _group = -1;
        return left;
    }
    // The output of the desktop's processes.
    std::string log() const { return desktoptest::readText(_log); }

    // The desktop's processes that hold this process's output (a pipe or a file) open: whoever reads the test's
    // output waits for them.
    std::vector<pid_t> holdingOurOutput() {
        std::vector<std::pair<dev_t, ino_t>> ours;
        for (const int descriptor : {1, 2}) {
            struct stat file {};
            if (fstat(descriptor, &file) == 0 && (S_ISFIFO(file.st_mode) || S_ISREG(file.st_mode)))
                ours.emplace_back(file.st_dev, file.st_ino);
        }
        std::vector<pid_t> holding;
        for (const pid_t pid : remaining()) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
                struct stat file {};
                if (stat(entry.path().c_str(), &file) != 0) continue;
                if (std::find(ours.begin(), ours.end(), std::pair(file.st_dev, file.st_ino)) != ours.end()) {
                    holding.push_back(pid);
                    break;
                }
            }
        }
        return holding;
    }

    const std::string& configHome() const { return _config; }
    const std::string& busAddress() const { return _bus; }

private:
    bool start(const std::string& display, std::string& reason) {
        char pattern[] = "/tmp/orvix-ibus-XXXXXX";
        if (!mkdtemp(pattern)) {
            reason = "no temporary directory";
            return false;
        }
        _home = pattern;
        _config = _home + "/config";
        _log = _home + "/desktop.log";
        const std::string busFile = _home + "/session-bus";
        _environment = {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                        "HOME=" + _home, "XDG_CONFIG_HOME=" + _config, "XDG_CACHE_HOME=" + _home + "/cache",
                        "DISPLAY=" + display, "LANG=C.UTF-8"};
        for (const char* program : {"dbus-run-session", "ibus-daemon", "ibus"}) {
            if (!installed(program)) {
                reason = std::string(program) + " is not installed (scripts/install-deps installs it)";
                return false;
            }
        }
        // The daemon, and the session bus's address where the test process can read it, in a process group that
        // ends with the object.
        _group = run({"/bin/sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\" > '" + busFile +
                                          "' && exec ibus-daemon --panel=disable --config=disable",
                      }, true);
        if (_group <= 0) {
            reason = "the session bus did not start";
            return false;
        }
        const fs::path addresses = fs::path(_config) / "ibus" / "bus";
        const bool up = desktoptest::eventually([&] {
            std::error_code error;
            return fs::exists(addresses, error) && !fs::is_empty(addresses, error) &&
                   !desktoptest::readText(busFile).empty();
        });
        if (!up) {
            reason = "ibus-daemon did not come up";
            return false;
        }
        _bus = desktoptest::readText(busFile);
        while (!_bus.empty() && _bus.back() == '\n') _bus.pop_back();
        // The engine answers once the daemon has read its components; it is the one of every input context.
        const std::string engineFile = _home + "/engine";
        const bool chosen = desktoptest::eventually(
            [&] {
                const pid_t pid = run({"/bin/sh", "-c",
                                       std::string("ibus engine ") + kEngine + " >/dev/null 2>&1; ibus engine > '" +
                                           engineFile + "' 2>/dev/null"},
                                      false);
                int status = 0;
                if (pid > 0) waitpid(pid, &status, 0);
                return desktoptest::readText(engineFile).rfind(kEngine, 0) == 0;
            },
            20);
        if (!chosen) {
            reason = std::string("the IBus engine ") + kEngine + " is not installed (scripts/install-deps installs ibus-m17n)";
            return false;
        }
        return true;
    }

    bool installed(const std::string& program) {
        int status = -1;
        const pid_t pid = run({"/bin/sh", "-c", "command -v " + program + " >/dev/null"}, false);
        if (pid > 0) waitpid(pid, &status, 0);
        return status == 0;
    }

    // The command with the desktop's environment (under a session bus of its own with the bus).
    pid_t run(std::vector<std::string> command, bool withBus) {
        if (withBus) command.insert(command.begin(), {"dbus-run-session", "--"});
        std::vector<char*> argv, envp;
        for (auto& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : _environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // Only calls that are safe between fork and exec in a process with threads.
            setpgid(0, 0);
            const int input = open("/dev/null", O_RDONLY);
            const int output = open(_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (input < 0 || output < 0) _exit(126);
            dup2(input, 0);
            dup2(output, 1);
            dup2(output, 2);
            close_range(3, ~0u, 0);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }

    static std::unique_ptr<InputMethodDesktop>& instance() {
        static std::unique_ptr<InputMethodDesktop> desktop;
        return desktop;
    }

    // The processes of the desktop still running (zombies hold nothing and are not counted): those of the session
    // bus's process group, and any that left it, known by this desktop's settings folder in their environment.
    std::vector<pid_t> remaining() {
        if (!_groupReaped && waitpid(_group, nullptr, WNOHANG) == _group) _groupReaped = true;
        std::vector<pid_t> found;
        const std::string marker = "XDG_CONFIG_HOME=" + _config;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t pid = std::stoi(name);
            if (pid == getpid()) continue;  // the test itself takes the desktop's settings for its window
            // "pid (name) state ppid pgrp ...": the name may hold anything, so the fields are read after its ')'.
            const std::string stat = desktoptest::readText("/proc/" + name + "/stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int parent = 0, group = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &group) != 3 || state == 'Z')
                continue;
            const std::string environment = desktoptest::readText("/proc/" + name + "/environ");
            if (group == _group || environment.find(std::string(marker) + '\0') != std::string::npos ||
                environment.ends_with(marker))
                found.push_back(pid);
        }
        return found;
    }

    std::string _home, _config, _bus, _log;
    std::vector<std::string> _environment;
    pid_t _group = -1;
    bool _groupReaped = false;
};

// After the last test: the desktop's processes all end, and none holds on.
class InputMethodDesktopEnding : public ::testing::Environment {
public:
    void TearDown() override {
        auto* desktop = InputMethodDesktop::running();
        if (!desktop) return;
        auto listed = [](const std::vector<pid_t>& pids) {
            std::string list;
            for (const pid_t pid : pids) list += " " + std::to_string(pid);
            return list;
        };
        const auto holding = desktop->holdingOurOutput();
        EXPECT_TRUE(holding.empty()) << "processes of the input method's desktop hold the test's output:"
                                     << listed(holding);
        const auto left = desktop->stop();
        EXPECT_TRUE(left.empty()) << "processes of the input method's desktop outlived it:" << listed(left) << "\n"
                                  << desktop->log();
    }
};
[[maybe_unused]] const auto* const kDesktopEnding = ::testing::AddGlobalTestEnvironment(new InputMethodDesktopEnding);

class Returns : public base::Object, public TextFieldDelegate {
public:
    explicit Returns(std::shared_ptr<TextField> field) : _field(std::move(field)) {}
    bool textFieldShouldReturn(TextField&) override {
        // What the field held when Return acted.
        returned.push_back(_field->text());
        return true;
    }
    std::vector<std::string> returned;

private:
    std::shared_ptr<TextField> _field;
};

class TypingThroughIBusOnXvfbTest : public orvixtest::WindowOnXvfbTest {
protected:
    void SetUp() override {
        WindowOnXvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string reason;
        desktop = InputMethodDesktop::shared(xserver()->name(), reason);
        if (!desktop) GTEST_SKIP() << reason;
        // The environment a desktop session gives its programs: SDL's own IBus client finds the daemon too.
        setenv("XMODIFIERS", "@im=ibus", 1);
        setenv("GTK_IM_MODULE", "ibus", 1);
        setenv("QT_IM_MODULE", "ibus", 1);
        setenv("XDG_CONFIG_HOME", desktop->configHome().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", desktop->busAddress().c_str(), 1);
        unsetenv("SDL_IM_MODULE");
        unsetenv("IBUS_ADDRESS");

        window = Window::create();
        first = TextField::create({20, 20, 320, 36});
        second = TextField::create({20, 80, 320, 36});
        window->addSubview(first);
        window->addSubview(second);
        returns = std::make_shared<Returns>(first);
        first->setDelegate(returns);
        window->makeKeyAndVisible();
        open();
        if (HasFatalFailure()) return;
        hands->focus(reader->findWindow(kTitle)->id);
        const auto [x, y] = centreOnScreen(first);
        hands->click(x, y);
        ASSERT_TRUE(pump([&] { return first->isFirstResponder(); }));
    }
    void TearDown() override {
        WindowOnXvfbTest::TearDown();
        if (window) window->setHidden(true);
        Window::setKeyWindow(nullptr);
        for (const char* name : {"XMODIFIERS", "GTK_IM_MODULE", "QT_IM_MODULE", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"})
            unsetenv(name);
    }

    InputMethodDesktop* desktop = nullptr;
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> first, second;
    std::shared_ptr<Returns> returns;
};

// Letters the engine holds, spaces (one and two) and punctuation it passes on, and '!' and '?' that it takes and
// commits itself (Shift held, no text of their own from the window system), typed without pause: the field holds
// them as typed when Return acts.
TEST_F(TypingThroughIBusOnXvfbTest, SpacesAndShiftedPunctuationArriveInOrderBeforeReturnActs) {
    const std::string sentence = "No acute cardiopulmonary abnormality!  Doe* (2 x 3 cm) ok? #1 & 50% +lung";
    hands->type(sentence + "\n");
    ASSERT_TRUE(pump([&] { return !returns->returned.empty(); })) << first->text();
    EXPECT_EQ(returns->returned.front(), sentence);
    EXPECT_EQ(first->text(), sentence) << "a letter came after Return or twice";
}

// Tab moves on after the letter the engine held has reached the field it was typed in.
TEST_F(TypingThroughIBusOnXvfbTest, TabMovesOnAfterTheHeldLetterReachesItsField) {
    hands->type("lung");
    hands->key("Tab");
    hands->type("base");
    ASSERT_TRUE(pump([&] { return second->isFirstResponder() && second->text().size() >= 3; }));
    hands->key("Return");
    // The last letter is held until a key shows no mark follows; Return's commit brings it.
    ASSERT_TRUE(pump([&] { return second->text() == "base"; })) << second->text();
    EXPECT_EQ(first->text(), "lung");
}

}  // namespace
