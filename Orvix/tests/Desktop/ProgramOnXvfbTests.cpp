// The program orvix on an X server of the test's own (Xvfb), driven from outside as a person would drive it:
// its window opens as a tablet's where the desktop has room for one (a phone's with --phone or on a smaller
// desktop) and shows, pixel for pixel, what the same program draws headless; idle it costs no CPU; a
// click on the server picks it, typed text reaches the login's fields, Return signs in against the reference
// server, and SIGTERM ends it cleanly; typing goes to the login's first field without a click, Tab moves on; a
// login the server fails shows its alert in the window; a server that never answers shows its row connecting
// until Escape (its "Cancel") ends the attempt; a report being written is kept as a draft when SIGHUP comes or the
// X server goes away. Clicks and keys go through the X server (XTest), so they reach the program through SDL's own
// event queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ReferenceServerProcess.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "VirtualDisplay.h"
#include "platform/base/Data.h"
#include "platform/base/Files.h"
#include "support/ReferenceServer.h"
#include "support/TemporaryDirectory.h"
#include "platform/graphics/Image.h"

using namespace orvix;

extern char** environ;

namespace {

using desktoptest::Hands;
using desktoptest::VirtualDisplay;
using desktoptest::XDisplayReader;
using desktoptest::XWindowInfo;

constexpr double kBound = 60;  // seconds: a sanitized program on a loaded machine takes a while to start
const char* const kTitle = "Orvix";
const char* const kUser = "reader";
const char* const kPassword = "open2sesame";
// The main screen of the program on a desktop with room for a tablet's (the test's X server): 1024 x 768 points
// at one pixel a point; a phone's 375 x 667 on a smaller desktop or with --phone.
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kPhoneWidth = 375, kPhoneHeight = 667;
// The centre of the server's row on the tablet's server selection.
constexpr int kServerRowY = 239;

bool eventually(const std::function<bool()>& condition, double seconds = kBound) {
    return desktoptest::eventually(condition, seconds);
}
using desktoptest::readText;

// The program as a child process with its output in a file; SIGTERM (then SIGKILL) when the object goes.
class Program {
public:
    Program(std::vector<std::string> arguments, std::vector<std::string> environment, std::string logPath)
        : _logPath(std::move(logPath)) {
        std::vector<char*> argv;
        arguments.insert(arguments.begin(), ORVIX_PROGRAM);
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "XDG_DATA_HOME")
                environment.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, _logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { terminate(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return _pid; }
    std::string log() const { return readText(_logPath); }
    bool logs(const std::string& text) const { return log().find(text) != std::string::npos; }
    // CPU seconds (user and system) the process has used so far.
    double cpuSeconds() const {
        std::istringstream stat(readText("/proc/" + std::to_string(_pid) + "/stat"));
        std::string field;
        // The name in parentheses holds no blanks here; utime and stime are fields 14 and 15.
        double ticks = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i)
            if (i >= 14) ticks += std::stod(field);
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // The exit status once the process has ended by itself, within the bound (-1 when it did not, or not by
    // exiting).
    int waitForExit(double seconds = kBound) {
        int status = 0;
        if (_pid <= 0 || !eventually([&] { return waitpid(_pid, &status, WNOHANG) == _pid; }, seconds)) return -1;
        _pid = -1;
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return _status;
    }
    // SIGTERM and the exit status (-1 when it had to be killed).
    int terminate() {
        if (_pid <= 0) return _status;
        kill(_pid, SIGTERM);
        int status = 0;
        bool ended = eventually([&] { return waitpid(_pid, &status, WNOHANG) == _pid; }, 30);
        if (!ended) {
            kill(_pid, SIGKILL);
            waitpid(_pid, &status, 0);
        }
        _pid = -1;
        _status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return _status;
    }

private:
    std::string _logPath;
    pid_t _pid = -1;
    int _status = -1;
};

class ProgramOnXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string reason;
        xserver = VirtualDisplay::start(1280, 1024, reason).release();
        if (!xserver) skipReason = new std::string(reason);
    }
    static void TearDownTestSuite() {
        delete xserver;
        xserver = nullptr;
    }

    void SetUp() override {
        if (!xserver) GTEST_SKIP() << *skipReason;
        refserver::ReferenceServerProcess::Options options;
        options.binary = zentile::test::ReferenceServer::binaryPath();
        options.user = kUser;
        options.password = kPassword;
        options.extraArguments = serverArguments();
        server = std::make_unique<refserver::ReferenceServerProcess>(std::move(options));
        // The program's data directory ($XDG_DATA_HOME/orvix) with one server entry, the default.
        base::setUserDataDirectory(home.path() + "/orvix");
        auto entry = ServerEntry::create();
        entry->setServerName("Reference server");
        entry->setServerAddress("127.0.0.1:" + std::to_string(server->port()));
        ServerEntryList::create()->addServerEntry(entry);
        base::setUserDataDirectory("");
        reader = std::make_unique<XDisplayReader>(xserver->name());
        ASSERT_TRUE(reader->isOpen());
    }

    // The reference server's own options.
    virtual std::vector<std::string> serverArguments() const { return {}; }

    // orvix on the X server, prompted for a server (so it stays on the server selection), its window shown.
    std::unique_ptr<Program> openWindow(std::vector<std::string> options = {}) {
        std::vector<std::string> arguments{"--set", "prompt_for_server_preference=YES", "--set", "logging_preference=YES"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto program = std::make_unique<Program>(
            std::move(arguments),
            std::vector<std::string>{"DISPLAY=" + xserver->name(), "XDG_DATA_HOME=" + home.path()},
            home.file("window.log"));
        EXPECT_GT(program->pid(), 0);
        const bool shown = eventually([&] {
            window = reader->findWindow(kTitle);
            return window && window->viewable && program->logs("Showing startup screen...");
        });
        EXPECT_TRUE(shown) << program->log();
        if (!shown) return nullptr;
        return program;
    }
    // Changes an answer of the reference server (its /_control/application).
    bool control(const std::string& query) {
        httplib::Client client("127.0.0.1", server->port());
        auto answer = client.Post(("/_control/application?" + query).c_str(), "", "text/xml");
        return answer && answer->status == 200;
    }
    // The window shows the server selection's first frame (the backend's black gives way to the screens); its
    // pixels.
    std::vector<std::uint32_t> selectionShown() {
        std::vector<std::uint32_t> selection;
        EXPECT_TRUE(eventually([&] {
            selection = windowPixels();
            return !selection.empty() && selection[kWidth * kHeight / 2] != 0;
        }));
        return selection;
    }
    // The server's row lies in the middle of the tablet's server selection, under its bar and section header.
    void clickServerRow(Hands& hands) { hands.click(window->x + kWidth / 2, window->y + kServerRowY); }
    // What the window shows now: 0xRRGGBB, rows from the top.
    std::vector<std::uint32_t> windowPixels() { return reader->capture(window->x, window->y, kWidth, kHeight); }
    // What the window shows, as a PNG file for a person to look at ($ZT_SCREENSHOT_DIR, else the temporary
    // directory).
    void writeWindowPicture(const std::string& name) {
        const auto pixels = reader->capture(window->x, window->y, window->width, window->height);
        if (pixels.empty()) return;
        auto bytes = std::make_unique<std::uint8_t[]>(pixels.size() * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t argb = 0xFF000000u | pixels[i];
            std::memcpy(bytes.get() + 4 * i, &argb, 4);
        }
        auto image = ui::Image::create(window->width, window->height, std::size_t(window->width) * 4, std::move(bytes));
        const char* dir = std::getenv("ZT_SCREENSHOT_DIR");
        const auto path = (dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) / (name + ".png");
        if (image && image->writePNG(path.string())) std::printf("screenshot: %s\n", path.c_str());
    }
    // What the same program draws headless (where it opens a phone's screen unless told), from its --screenshot.
    std::vector<std::uint32_t> headlessPixels() {
        const std::string shot = home.file("headless.png");
        Program headless({"--headless", "--tablet", "--screenshot", shot, "--set", "prompt_for_server_preference=YES"},
                         {"XDG_DATA_HOME=" + home.path()}, home.file("headless.log"));
        EXPECT_TRUE(eventually([&] { return std::ifstream(shot).peek() != EOF; })) << headless.log();
        EXPECT_EQ(headless.terminate(), 0) << headless.log();
        auto data = base::readFile(shot);
        auto image = data ? ui::Image::imageWithData(*data) : nullptr;
        std::vector<std::uint32_t> pixels;
        if (!image || image->width() != kWidth || image->height() != kHeight) {
            ADD_FAILURE() << "the headless picture";
            return pixels;
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(image->pixelAt(x, y) & 0xFFFFFFu);
        return pixels;
    }

    static VirtualDisplay* xserver;
    static std::string* skipReason;
    testsupport::TemporaryDirectory home;
    std::unique_ptr<refserver::ReferenceServerProcess> server;
    std::unique_ptr<XDisplayReader> reader;
    std::optional<XWindowInfo> window;
};

VirtualDisplay* ProgramOnXvfbTest::xserver = nullptr;
std::string* ProgramOnXvfbTest::skipReason = nullptr;

TEST_F(ProgramOnXvfbTest, TheWindowShowsWhatTheHeadlessProgramDrawsAndIdlesWithoutCPU) {
    const auto expected = headlessPixels();
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kWidth * kHeight));
    auto program = openWindow();
    ASSERT_TRUE(program);
    EXPECT_EQ(window->width, kWidth);
    EXPECT_EQ(window->height, kHeight);
    EXPECT_TRUE(eventually([&] { return windowPixels() == expected; }))
        << "the window does not show the headless picture of the server selection";

    // Nothing happens on the screen: under 1 % of a core over 5 s.
    const double before = program->cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    eventually([] { return false; }, 5);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = program->cpuSeconds() - before;
    EXPECT_LT(used, 0.01 * seconds) << used << " s of CPU in " << seconds << " s";
    EXPECT_EQ(program->terminate(), 0) << program->log();
}

TEST_F(ProgramOnXvfbTest, APersonClicksTheServerTypesTheCredentialsAndIsSignedIn) {
    Hands hands(xserver->name());
    ASSERT_TRUE(hands.ready()) << "the X server has no XTest";
    auto program = openWindow();
    ASSERT_TRUE(program);
    // The first frame drawn (the backend's black gives way to the screens), so the window takes input.
    std::vector<std::uint32_t> selection;
    ASSERT_TRUE(eventually([&] {
        selection = windowPixels();
        return !selection.empty() && selection[kWidth * kHeight / 2] != 0;
    }));

    clickServerRow(hands);
    ASSERT_TRUE(eventually([&] { return program->logs("INFO Authentication Required"); })) << program->log();
    // The login screen: the user name field's centre lies 364 points from the top (white once the login shows);
    // Return goes on to the password field, and Return there signs in.
    constexpr int kUserFieldY = 364;
    ASSERT_TRUE(eventually([&] {
        const auto shown = windowPixels();
        return shown.size() == std::size_t(kWidth) * kHeight && shown[kUserFieldY * kWidth + kWidth / 2] == 0xFFFFFFu;
    }));
    writeWindowPicture("orvix-desktop-login");
    hands.click(window->x + kWidth / 2, window->y + kUserFieldY);
    hands.type(std::string(kUser) + "\n" + kPassword + "\n");
    ASSERT_TRUE(eventually([&] { return program->logs("INFO Load Studybrowser did finish: setting idleTimeout to server value"); })) << program->log();
    EXPECT_TRUE(program->logs("authenticateSessionWithUserName: reader,")) << "the typed user name reached the field";

    EXPECT_EQ(program->terminate(), 0);
    EXPECT_EQ(program->log().find(kPassword), std::string::npos) << "the password reached the log";
}

TEST_F(ProgramOnXvfbTest, AnExternalDisplayMirrorsTheWindowInASecondOne) {
    auto program = openWindow({"--external-display", "320x180"});
    ASSERT_TRUE(program);
    std::optional<XWindowInfo> external;
    ASSERT_TRUE(eventually([&] {
        external = reader->findWindow(std::string(kTitle) + " (external display)");
        return external && external->viewable;
    })) << program->log();
    EXPECT_EQ(external->width, 320);
    EXPECT_EQ(external->height, 180);
    // The phone's screen scaled to the display's height and centred: the application's background in the middle,
    // black at the sides.
    // Both windows are read afresh at every try: the external one may still be moving to its place beside the main
    // one, and either may be between two frames.
    std::uint32_t middle = 0;
    EXPECT_TRUE(eventually([&] {
        const auto shown = windowPixels();
        if (shown.size() != std::size_t(kWidth) * kHeight) return false;
        middle = shown[kWidth * kHeight / 2];
        auto placed = reader->findWindow(std::string(kTitle) + " (external display)");
        if (middle == 0 || !placed || !placed->viewable) return false;
        auto pixels = reader->capture(placed->x, placed->y, 320, 180);
        return pixels.size() == 320u * 180u && pixels[90 * 320 + 160] == middle && pixels[90 * 320 + 5] == 0;
    })) << "middle pixel " << middle << "\n" << program->log();
    EXPECT_EQ(program->terminate(), 0);
}

// An external display too large to go beside the tablet's window on this desktop (1280 x 1024, no window manager)
// goes inside the desktop where it covers the least of the main window and none of its bar (the menu button, the
// sheets' titles); a click into the main window gives it the keyboard back, so Control-Q ends the program.
TEST_F(ProgramOnXvfbTest, AnExternalDisplayKeepsOffTheMainWindowsBarAndAClickGivesTheMainWindowTheKeyboard) {
    Hands hands(xserver->name());
    ASSERT_TRUE(hands.ready());
    auto program = openWindow({"--external-display", "640x360"});
    ASSERT_TRUE(program);
    const std::string title = std::string(kTitle) + " (external display)";
    std::optional<XWindowInfo> external;
    ASSERT_TRUE(eventually([&] {
        external = reader->findWindow(title);
        return external && external->viewable;
    })) << program->log();
    // The place it was given when it opened.
    ASSERT_TRUE(eventually([&] {
        const auto now = reader->findWindow(title);
        const bool settled = now && now->x == external->x && now->y == external->y;
        external = now;
        return settled && program->logs("The first frame is on the desktop");
    }));
    selectionShown();
    writeWindowPicture("orvix-desktop-external-display");
    EXPECT_GE(external->x, 0);
    EXPECT_GE(external->y, 0);
    EXPECT_LE(external->x + external->width, 1280);
    EXPECT_LE(external->y + external->height, 1024);
    const bool overBar = external->x < window->x + window->width && window->x < external->x + external->width &&
                         external->y < window->y + 44 && window->y < external->y + external->height;
    EXPECT_FALSE(overBar) << "the external window at " << external->x << "," << external->y << " covers the bar";

    // The left of the server selection holds nothing to press.
    hands.click(window->x + 100, window->y + 400);
    EXPECT_TRUE(eventually([&] { return reader->focusedWindow() == window->id; }, 10))
        << "the keyboard stays with window " << reader->focusedWindow();
    hands.key("q", true);
    EXPECT_EQ(program->waitForExit(), 0) << "Control-Q did not end the program\n" << program->log();
}

// The window is a tablet's where the desktop has room for one (the test's X server), a phone's with --phone or
// on a desktop too small for a tablet's window.
TEST_F(ProgramOnXvfbTest, TheWindowIsATabletsWhereTheDesktopHasRoomElseAPhones) {
    auto tablet = openWindow();
    ASSERT_TRUE(tablet);
    EXPECT_EQ(window->width, kWidth);
    EXPECT_EQ(window->height, kHeight);
    EXPECT_TRUE(tablet->logs("INFO Opening a tablet's window"));
    selectionShown();
    writeWindowPicture("orvix-desktop-server-selection");
    EXPECT_EQ(tablet->terminate(), 0);

    auto phone = openWindow({"--phone"});
    ASSERT_TRUE(phone);
    EXPECT_EQ(window->width, kPhoneWidth);
    EXPECT_EQ(window->height, kPhoneHeight);
    EXPECT_EQ(phone->terminate(), 0);

    std::string reason;
    auto small = VirtualDisplay::start(1000, 740, reason);
    ASSERT_TRUE(small) << reason;
    XDisplayReader smallReader(small->name());
    ASSERT_TRUE(smallReader.isOpen());
    Program onSmall({"--set", "prompt_for_server_preference=YES"},
                    {"DISPLAY=" + small->name(), "XDG_DATA_HOME=" + home.path()}, home.file("small.log"));
    std::optional<XWindowInfo> shown;
    ASSERT_TRUE(eventually([&] {
        shown = smallReader.findWindow(kTitle);
        return shown && shown->viewable;
    })) << onSmall.log();
    EXPECT_EQ(shown->width, kPhoneWidth);
    EXPECT_EQ(shown->height, kPhoneHeight);
    EXPECT_TRUE(onSmall.logs("INFO Opening a phone's window"));
    EXPECT_EQ(onSmall.terminate(), 0);
}

// Control-R turns the tablet a quarter on a desktop that is less high than the portrait window (800 pixels, no window
// manager): the window becomes as wide as the portrait screen and as high as the desktop, stays on it, and the
// screens are laid out at that size (the bar 44 pixels high, its line under it), not the portrait frame squeezed in.
TEST_F(ProgramOnXvfbTest, ControlRTurnsTheTabletsWindowIntoTheDesktopAndLaysItOutAtItsNewSize) {
    std::string reason;
    auto low = VirtualDisplay::start(1280, 800, reason);
    ASSERT_TRUE(low) << reason;
    XDisplayReader lowReader(low->name());
    Hands hands(low->name());
    ASSERT_TRUE(lowReader.isOpen() && hands.ready());
    Program program({"--set", "prompt_for_server_preference=YES"},
                    {"DISPLAY=" + low->name(), "XDG_DATA_HOME=" + home.path()}, home.file("turn.log"));
    std::optional<XWindowInfo> shown;
    ASSERT_TRUE(eventually([&] {
        shown = lowReader.findWindow(kTitle);
        return shown && shown->viewable && program.logs("The first frame is on the desktop");
    })) << program.log();
    ASSERT_EQ(shown->width, kWidth);
    ASSERT_EQ(shown->height, kHeight);
    hands.focus(shown->id);
    hands.key("r", true);
    EXPECT_TRUE(eventually([&] {
        shown = lowReader.findWindow(kTitle);
        return shown && shown->width == kHeight && shown->height == 800;
    })) << "the window is " << shown->width << " x " << shown->height;
    EXPECT_GE(shown->x, 0);
    EXPECT_GE(shown->y, 0);
    EXPECT_LE(shown->x + shown->width, 1280);
    EXPECT_LE(shown->y + shown->height, 800) << "the window reaches off the desktop";
    // The bar's line is on its 44th row, and the server selection's "Set Default Server" lies where a 768 x 800
    // screen puts it, not squeezed.
    auto pixel = [&](int x, int y) {
        const auto pixels = lowReader.capture(shown->x + x, shown->y + y, 1, 1);
        return pixels.size() == 1 ? pixels[0] : 0u;
    };
    EXPECT_TRUE(eventually([&] {
        shown = lowReader.findWindow(kTitle);
        return pixel(300, 42) != pixel(300, 43) && pixel(300, 44) != pixel(300, 43) && pixel(300, 42) == pixel(300, 44);
    })) << "the bar is not 44 pixels high: the picture is stretched";
    EXPECT_EQ(program.terminate(), 0);
}

// The login screen takes typing at once in "Username"; Tab goes on to "Password".
TEST_F(ProgramOnXvfbTest, TypingGoesToTheLoginsFirstFieldAndTabToTheNext) {
    Hands hands(xserver->name());
    ASSERT_TRUE(hands.ready());
    auto program = openWindow();
    ASSERT_TRUE(program);
    hands.focus(window->id);
    const auto selection = selectionShown();
    clickServerRow(hands);
    ASSERT_TRUE(eventually([&] { return program->logs("INFO Authentication Required") && windowPixels() != selection; }))
        << program->log();
    hands.type(kUser);
    hands.key("Tab");
    hands.type(std::string(kPassword) + "\n");
    ASSERT_TRUE(eventually([&] { return program->logs("INFO Load Studybrowser did finish: setting idleTimeout to server value"); })) << program->log();
    EXPECT_TRUE(program->logs("authenticateSessionWithUserName: reader,")) << "the name typed before any click";
    EXPECT_EQ(program->terminate(), 0);
}

// A login the server answers with 500 brings the login back with its alert over it, in the window; Return
// answers the alert.
TEST_F(ProgramOnXvfbTest, ALoginTheServerFailsShowsItsAlertInTheWindow) {
    Hands hands(xserver->name());
    ASSERT_TRUE(hands.ready());
    auto program = openWindow();
    ASSERT_TRUE(program);
    hands.focus(window->id);
    const auto selection = selectionShown();
    clickServerRow(hands);
    std::vector<std::uint32_t> login;
    ASSERT_TRUE(eventually([&] {
        login = windowPixels();
        return program->logs("INFO Authentication Required") && !login.empty() && login != selection;
    })) << program->log();
    ASSERT_TRUE(control("fail.login=500"));
    hands.type(std::string(kUser) + "\n" + kPassword + "\n");
    ASSERT_TRUE(eventually([&] { return program->logs("the server failed to answer the login"); })) << program->log();
    // The alert dims the screen behind it: the top bar's corner darkens.
    const std::size_t corner = 5 * kWidth + 5;
    auto brightness = [](std::uint32_t pixel) { return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF); };
    EXPECT_TRUE(eventually([&] {
        auto shown = windowPixels();
        return shown.size() == login.size() && brightness(shown[corner]) + 30 < brightness(login[corner]);
    })) << "no alert over the login screen in the window";
    hands.key("Return");
    EXPECT_TRUE(eventually([&] {
        auto shown = windowPixels();
        return shown.size() == login.size() && shown[corner] == login[corner];
    })) << "Return did not answer the alert";
    EXPECT_EQ(program->terminate(), 0);
}

// A server that takes the connection and never answers: the picked row shows that it is connecting at once, and
// Escape (the screen's "Cancel") ends the attempt, back to the server selection as it was.
TEST_F(ProgramOnXvfbTest, ASilentServersRowShowsConnectingUntilEscapeCancels) {
    Hands hands(xserver->name());
    ASSERT_TRUE(hands.ready());
    auto program = openWindow();
    ASSERT_TRUE(program);
    hands.focus(window->id);
    const auto selection = selectionShown();
    ASSERT_TRUE(server->suspend());
    clickServerRow(hands);
    EXPECT_TRUE(eventually([&] { return windowPixels() != selection; }, 10)) << "nothing shows the attempt";
    hands.key("Escape");
    EXPECT_TRUE(eventually([&] { return windowPixels() == selection; })) << "Escape did not end the attempt";
    server->resume();
    EXPECT_FALSE(program->logs("Authentication Required"));
    EXPECT_EQ(program->terminate(), 0);
}

// A report being written when the program is made to end from outside: the terminal or the desktop session going
// (SIGHUP), the X server going away. The reader signs in through a launch link that opens the viewer, opens the
// report from the dictation controls and types the findings; the program keeps them as a draft before it ends.
class ReportOnXvfbTest : public ProgramOnXvfbTest {
protected:
    std::vector<std::string> serverArguments() const override { return {"--viewer"}; }

    // orvix on that display, the series open in the viewer, the report form showing with the findings typed.
    void writeAReport(const std::string& display, XDisplayReader& screen) {
        const std::string link = "orvix://127.0.0.1:" + std::to_string(server->port()) +
                                 "/imageviewer?PatientID=RS1001&StudyInstanceUID=2.25.31415926535.1.1"
                                 "&SeriesInstanceUID=2.25.31415926535.2.1";
        program = std::make_unique<Program>(
            std::vector<std::string>{link, "--set", "logging_preference=YES", "--set", "nusa_username_preference=reader"},
            std::vector<std::string>{"DISPLAY=" + display, "XDG_DATA_HOME=" + home.path()}, home.file("report.log"));
        ASSERT_TRUE(eventually([&] {
            window = screen.findWindow(kTitle);
            return window && window->viewable && program->logs("INFO Authentication Required");
        })) << program->log();
        Hands hands(display);
        ASSERT_TRUE(hands.ready());
        hands.focus(window->id);
        hands.type(std::string(kUser) + "\n" + kPassword + "\n");
        auto shown = [&](int x, int y) {
            const auto pixels = screen.capture(window->x + x, window->y + y, 1, 1);
            return pixels.size() == 1 ? pixels[0] : 0u;
        };
        // The series in the viewer: the phantom's grey body below the bar.
        ASSERT_TRUE(eventually([&] { return program->logs("App State Initialized") && shown(400, 230) != 0; }))
            << program->log();
        // The menu button, until the menu's panel covers the black right of the picture (the application takes the
        // button once it is ready); then its Dictation tile.
        ASSERT_TRUE(eventually([&] {
            hands.click(window->x + 1004, window->y + 22);
            return eventually([&] { return shown(1000, 480) != 0; }, 3);
        })) << program->log();
        hands.click(window->x + 778, window->y + 390);
        ASSERT_TRUE(eventually([&] { return shown(1000, 480) == 0; })) << "the menu closes";
        // The floating controls at the bottom centre, then their Report button: the form, its findings white.
        ASSERT_TRUE(eventually([&] { return shown(430, 700) != 0; })) << program->log();
        hands.click(window->x + 570, window->y + 680);
        constexpr int kFindingsX = 512, kFindingsY = 383;
        ASSERT_TRUE(eventually([&] { return shown(kFindingsX, kFindingsY) == 0xFFFFFFu; })) << program->log();
        hands.click(window->x + kFindingsX, window->y + kFindingsY);
        // The form scrolls the focused findings up clear of the bottom space; once the box rests there (its edges
        // on rows 150 and 259), only typing changes it.
        constexpr std::uint32_t kBackground = 0x1C1C1Eu, kWhite = 0xFFFFFFu;
        ASSERT_TRUE(eventually([&] {
            return shown(kFindingsX, 149) == kBackground && shown(kFindingsX, 150) == kWhite &&
                   shown(kFindingsX, 259) == kWhite && shown(kFindingsX, 260) == kBackground;
        })) << "the focused findings come to rest below their label";
        // A key at a time, each seen drawn before the next: the program has taken every key when the last glyph
        // shows, so the draft is all of what was typed (a key still in flight when the display goes is the X
        // server's to lose, not the program's).
        auto findings = [&] { return screen.capture(window->x + 12, window->y + 150, 1000, 110); };
        auto before = findings();
        for (const char c : std::string(kFindings)) {
            hands.type(std::string(1, c));
            if (c == ' ') continue;  // a space draws nothing; the next glyph shows both
            ASSERT_TRUE(eventually([&] { return findings() != before; })) << "the typed findings show: " << c;
            before = findings();
        }
    }
    // The drafts the program kept, as their files record them.
    std::vector<nlohmann::json> drafts() const {
        std::vector<nlohmann::json> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/orvix/drafts", ignored))
            found.push_back(nlohmann::json::parse(readText(entry.path().string()), nullptr, false));
        return found;
    }

    static constexpr const char* kFindings = "Lungs are clear";
    std::unique_ptr<Program> program;
};

TEST_F(ReportOnXvfbTest, SIGHUPEndsTheProgramInOrderAndKeepsTheReportAsADraft) {
    ASSERT_NO_FATAL_FAILURE(writeAReport(xserver->name(), *reader));
    ASSERT_TRUE(drafts().empty()) << "typed only now";
    kill(program->pid(), SIGHUP);
    EXPECT_EQ(program->waitForExit(), 0) << program->log();
    EXPECT_TRUE(program->logs("SIGHUP was received: the application terminates")) << program->log();
    const auto kept = drafts();
    ASSERT_EQ(kept.size(), 1u) << program->log();
    EXPECT_EQ(kept[0].value("findings", ""), kFindings);
    EXPECT_EQ(kept[0].value("user", ""), kUser);
    EXPECT_EQ(program->log().find(kFindings), std::string::npos) << "the report's text reached the log";
}

// A desktop session ends its programs with SIGTERM and SIGHUP at once, and a closing terminal's shell adds its own:
// the second signal leaves the orderly end its time, every time.
TEST_F(ReportOnXvfbTest, TwoSignalsAtOnceStillEndTheProgramInOrderAndKeepTheReport) {
    const std::vector<std::pair<int, int>> runs = {
        {SIGTERM, SIGHUP}, {SIGTERM, SIGHUP}, {SIGTERM, SIGHUP}, {SIGHUP, SIGTERM}, {SIGTERM, SIGTERM}};
    for (std::size_t run = 0; run < runs.size(); ++run) {
        const auto [first, second] = runs[run];
        SCOPED_TRACE("run " + std::to_string(run + 1) + ": " + strsignal(first) + ", then " + strsignal(second));
        // Each run from no draft, so that the sign-in offers none to restore.
        std::filesystem::remove_all(home.path() + "/orvix/drafts");
        ASSERT_NO_FATAL_FAILURE(writeAReport(xserver->name(), *reader));
        ASSERT_TRUE(drafts().empty()) << "typed only now";
        kill(program->pid(), first);
        kill(program->pid(), second);
        EXPECT_EQ(program->waitForExit(), 0) << program->log();
        const auto kept = drafts();
        ASSERT_EQ(kept.size(), 1u) << program->log();
        EXPECT_EQ(kept[0].value("findings", ""), kFindings);
        program.reset();
    }
}

TEST_F(ReportOnXvfbTest, TheXServerGoingAwayKeepsTheReportAsADraft) {
    std::string reason;
    auto display = VirtualDisplay::start(1280, 1024, reason);
    ASSERT_TRUE(display) << reason;
    auto screen = std::make_unique<XDisplayReader>(display->name());
    ASSERT_TRUE(screen->isOpen());
    ASSERT_NO_FATAL_FAILURE(writeAReport(display->name(), *screen));
    // The test lets go of the display first: its own connection would end the test as well.
    screen.reset();
    display.reset();
    EXPECT_EQ(program->waitForExit(), 1) << "as Xlib ends a program whose display is gone\n" << program->log();
    EXPECT_TRUE(program->logs("The connection to the display was lost")) << program->log();
    const auto kept = drafts();
    ASSERT_EQ(kept.size(), 1u) << program->log();
    EXPECT_EQ(kept[0].value("findings", ""), kFindings);
    EXPECT_EQ(program->log().find(kFindings), std::string::npos) << "the report's text reached the log";
}

}  // namespace

// ---- the menu, Escape, what looks disabled, a second window

namespace {

// The tablet's menu panel: 368 points wide at the right edge, 500 high under the bar; its tiles in rows of four.
constexpr int kMenuButtonX = 1004, kMenuButtonY = 22;
constexpr int kPanelLeft = 660, kPanelRight = 1020, kPanelTop = 160, kPanelBottom = 540;

// The brightest channel of any pixel in the rectangle (x0..x1, y0..y1) of what the window shows.
unsigned brightest(const std::vector<std::uint32_t>& shown, int x0, int y0, int x1, int y1) {
    unsigned most = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = shown[std::size_t(y) * kWidth + x];
            most = std::max({most, (p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu});
        }
    return most;
}

// The lower part of an open menu's panel, below its tiles before sign-in, is one colour: nothing of a screen
// under it shows through (the server selection's rows and its Edit reach into it).
bool emptyPanelShows(const std::vector<std::uint32_t>& shown) {
    if (shown.size() != std::size_t(kWidth) * kHeight) return false;
    const std::uint32_t panel = shown[std::size_t(kPanelTop) * kWidth + kPanelLeft];
    for (int y = kPanelTop; y < kPanelBottom; ++y)
        for (int x = kPanelLeft; x < kPanelRight; ++x)
            if (shown[std::size_t(y) * kWidth + x] != panel) return false;
    return true;
}

// Before sign-in the study-browser button looks as disabled as it is and the menu button as usable as it is; the
// menu opens above the server selection, and Escape closes it, and closes the Help it leads to.
TEST_F(ProgramOnXvfbTest, BeforeSignInTheMenuLiesAboveTheSelectionAndEscapeClosesItAndHelp) {
    Hands hands(xserver->name());
    ASSERT_TRUE(hands.ready());
    auto program = openWindow();
    ASSERT_TRUE(program);
    hands.focus(window->id);
    const auto selection = selectionShown();
    ASSERT_EQ(selection.size(), std::size_t(kWidth) * kHeight);
    EXPECT_LT(brightest(selection, 6, 10, 32, 34), 0xC0u) << "the disabled study-browser button is drawn white";
    EXPECT_GE(brightest(selection, 994, 10, 1016, 34), 0xF0u) << "the menu button is drawn disabled";

    hands.click(window->x + kMenuButtonX, window->y + kMenuButtonY);
    ASSERT_TRUE(eventually([&] { return emptyPanelShows(windowPixels()); }))
        << "the server selection shows through the menu";
    writeWindowPicture("orvix-desktop-menu-before-sign-in");
    hands.key("Escape");
    EXPECT_TRUE(eventually([&] { return windowPixels() == selection; })) << "Escape did not close the menu";

    // Help from the menu, over the selection; Escape (its Close) brings the selection back.
    hands.click(window->x + kMenuButtonX, window->y + kMenuButtonY);
    ASSERT_TRUE(eventually([&] { return emptyPanelShows(windowPixels()); }));
    hands.click(window->x + 693, window->y + 105);
    ASSERT_TRUE(eventually([&] { return program->logs("Selected Menu: Help"); })) << program->log();
    ASSERT_TRUE(eventually([&] {
        const auto shown = windowPixels();
        return shown != selection && !emptyPanelShows(shown);
    })) << "Help does not show";
    hands.key("Escape");
    EXPECT_TRUE(eventually([&] { return windowPixels() == selection; })) << "Escape did not close Help";
    EXPECT_EQ(program->terminate(), 0);
}

// A second window of the program on the same desktop is titled by its number and opens a step away from the first,
// so the first does not seem gone; neither title names a patient.
TEST_F(ProgramOnXvfbTest, ASecondWindowIsTitledByItsNumberAndOpensOffsetFromTheFirst) {
    auto first = openWindow();
    ASSERT_TRUE(first);
    const auto firstWindow = *window;
    Program second({"--set", "prompt_for_server_preference=YES"},
                   {"DISPLAY=" + xserver->name(), "XDG_DATA_HOME=" + home.path()}, home.file("second.log"));
    std::optional<XWindowInfo> shown;
    ASSERT_TRUE(eventually([&] {
        shown = reader->findWindow("Orvix (window 2)");
        return shown && shown->viewable;
    })) << second.log();
    EXPECT_NE(shown->x, firstWindow.x);
    EXPECT_NE(shown->y, firstWindow.y);
    ASSERT_TRUE(reader->findWindow(kTitle).has_value()) << "the first keeps its title";
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_EQ(first->terminate(), 0);
}

// A menu opened over the login, and left open, is closed by the sign-in; the viewer's menu then is its full one,
// and Escape closes it and the screens it leads to (Share Study, Help).
TEST_F(ReportOnXvfbTest, AMenuOpenedBeforeSignInLeavesTheViewerItsFullMenuAndEscapeClosesWhatItOpens) {
    const std::string link = "orvix://127.0.0.1:" + std::to_string(server->port()) +
                             "/imageviewer?PatientID=RS1001&StudyInstanceUID=2.25.31415926535.1.1"
                             "&SeriesInstanceUID=2.25.31415926535.2.1";
    program = std::make_unique<Program>(std::vector<std::string>{link, "--set", "logging_preference=YES"},
                                        std::vector<std::string>{"DISPLAY=" + xserver->name(),
                                                                 "XDG_DATA_HOME=" + home.path()},
                                        home.file("menu.log"));
    ASSERT_TRUE(eventually([&] {
        window = reader->findWindow(kTitle);
        return window && window->viewable && program->logs("INFO Authentication Required");
    })) << program->log();
    Hands hands(xserver->name());
    ASSERT_TRUE(hands.ready());
    hands.focus(window->id);
    auto shown = [&](int x, int y) {
        const auto pixels = reader->capture(window->x + x, window->y + y, 1, 1);
        return pixels.size() == 1 ? pixels[0] : 0u;
    };
    ASSERT_TRUE(eventually([&] { return shown(512, 364) == 0xFFFFFFu; })) << "the login's field";
    hands.click(window->x + kMenuButtonX, window->y + kMenuButtonY);
    ASSERT_TRUE(eventually([&] { return emptyPanelShows(windowPixels()); })) << "the login shows through the menu";
    hands.type(std::string(kUser) + "\n" + kPassword + "\n");
    ASSERT_TRUE(eventually([&] { return program->logs("App State Initialized") && shown(400, 230) != 0; }))
        << program->log();
    // The series in the viewer, the menu gone with the login (the right of the picture black).
    ASSERT_TRUE(eventually([&] { return shown(1000, 480) == 0; })) << "the menu stays over the viewer";
    std::vector<std::uint32_t> viewer;
    auto openMenu = [&] {
        return eventually([&] {
            viewer = windowPixels();
            hands.click(window->x + kMenuButtonX, window->y + kMenuButtonY);
            return eventually([&] { return shown(1000, 480) != 0; }, 3);
        });
    };
    // Escape closes the viewer's menu.
    ASSERT_TRUE(openMenu()) << program->log();
    hands.key("Escape");
    EXPECT_TRUE(eventually([&] { return windowPixels() == viewer; })) << "Escape did not close the viewer's menu";

    // Share Study, a tile of the full menu only; Escape (its Done) closes it.
    ASSERT_TRUE(openMenu());
    hands.click(window->x + 778, window->y + 305);
    ASSERT_TRUE(eventually([&] { return program->logs("Selected Menu: Share Study"); }))
        << "the viewer's menu is not its full one\n" << program->log();
    ASSERT_TRUE(eventually([&] { return shown(1000, 480) == 0 && windowPixels() != viewer; })) << "Share Study shows";
    hands.key("Escape");
    EXPECT_TRUE(eventually([&] { return windowPixels() == viewer; })) << "Escape did not close Share Study";

    // Help after sign-in; Escape (its Close) closes it.
    ASSERT_TRUE(openMenu());
    hands.click(window->x + 693, window->y + 500);
    ASSERT_TRUE(eventually([&] { return program->logs("Selected Menu: Help"); })) << program->log();
    // The pages cover the whole window, the series with it.
    ASSERT_TRUE(eventually([&] { return shown(400, 230) != viewer[230 * kWidth + 400]; })) << "Help shows";
    hands.key("Escape");
    EXPECT_TRUE(eventually([&] { return windowPixels() == viewer; })) << "Escape did not close Help";
    EXPECT_EQ(program->terminate(), 0);
}

}  // namespace
