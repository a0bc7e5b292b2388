// What the desktop window costs in memory: the program orvix at its login screen on an X server of its own (Xvfb),
// its resident memory and threads, beside the baseline of a bare SDL window that shows one frame through the same
// path (copied into the window's own surface, the X server's shared memory). The baseline's window is a phone's;
// the program's is a tablet's, as on any desktop with room for one, so its frame buffer is three times as large.
// The program also runs with SDL's framebuffer acceleration on (SDL_FRAMEBUFFER_ACCELERATION=1: the window's
// surface through OpenGL, which without a GPU is Mesa's software rasteriser), to show what the default avoids.
// Each run starts the process afresh and reads /proc once its memory stops growing. Beside the memory: the start's
// time to the window's first frame and to the login screen (from the moment the process is spawned to the log
// lines that say so; the login screen is painted by the display pass after its line, within one refresh), and how
// many of the libraries that only content after sign-in needs (video, PDF, TIFF) the process has mapped there:
// none, since the platform loads them with its media module on first use. Skips when Xvfb is not installed.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ReferenceServerProcess.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "VirtualDisplay.h"
#include "platform/base/Files.h"

using namespace orvix;

extern char** environ;

namespace {

constexpr int kWidth = 375, kHeight = 667;
constexpr double kBound = 60;  // seconds

bool eventually(const std::function<bool()>& condition, double seconds = kBound) {
    return desktoptest::eventually(condition, seconds);
}
using desktoptest::readText;

// A field of /proc/PID/status ("VmRSS", "Threads") as a number (kB for sizes); -1 when absent.
long statusField(pid_t pid, const std::string& name) {
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    return -1;
}

struct Footprint {
    double residentMB = 0;
    long threads = 0;
    long mediaLibraries = 0;
};

// The mapped files of the process that belong to the libraries of the media module.
long mediaLibrariesMapped(pid_t pid) {
    static const char* const names[] = {"/libavcodec.so", "/libavformat.so", "/libswscale.so", "/libavutil.so",
                                        "/libpoppler.so", "/libpoppler-glib.so", "/libtiff.so"};
    std::istringstream maps(readText("/proc/" + std::to_string(pid) + "/maps"));
    std::set<std::string> mapped;
    std::string line;
    while (std::getline(maps, line))
        for (const char* name : names)
            if (line.find(name) != std::string::npos) mapped.insert(name);
    return static_cast<long>(mapped.size());
}

// The wall-clock time of the first log line that contains the text ("2026-12-24 22:44:50.019 INFO ..." in local
// time); nullopt when there is none.
std::optional<std::chrono::system_clock::time_point> loggedAt(const std::string& log, const std::string& text) {
    const std::size_t found = log.find(text);
    if (found == std::string::npos) return std::nullopt;
    const std::size_t start = log.rfind('\n', found);
    const std::string line = log.substr(start == std::string::npos ? 0 : start + 1, 23);
    std::tm parts{};
    int milliseconds = 0;
    if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &milliseconds) != 7)
        return std::nullopt;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts)) + std::chrono::milliseconds(milliseconds);
}

double millisecondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits until the process's resident memory holds still for half a second, then reads it.
bool settled(pid_t pid, Footprint& footprint) {
    long last = -2;
    int still = 0;
    const bool ok = eventually([&] {
        const long now = statusField(pid, "VmRSS");
        if (now < 0) return false;
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 25;  // 25 readings 20 ms apart
    });
    footprint.residentMB = static_cast<double>(last) / 1024.0;
    footprint.threads = statusField(pid, "Threads");
    return ok;
}

void stopProcess(pid_t pid, int signal = SIGTERM) {
    kill(pid, signal);
    if (!eventually([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 20)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// The environment of this process without the display variables, plus the given entries.
std::vector<std::string> environmentWith(std::vector<std::string> entries) {
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "XDG_DATA_HOME" &&
            name != "SDL_FRAMEBUFFER_ACCELERATION")
            entries.push_back(entry);
    }
    return entries;
}

// One X server and one reference server for the whole program.
struct Desktop {
    std::unique_ptr<desktoptest::VirtualDisplay> display;
    std::unique_ptr<refserver::ReferenceServerProcess> server;
    std::string home;
    std::string reason;

    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }

private:
    Desktop() {
        display = desktoptest::VirtualDisplay::start(1280, 1024, reason);
        if (!display) return;
        refserver::ReferenceServerProcess::Options options;
        options.binary = ZT_REFERENCE_SERVER_BINARY;
        options.user = "bench";
        options.password = "bench-password";
        server = std::make_unique<refserver::ReferenceServerProcess>(options);
        home = (std::filesystem::temp_directory_path() / ("bench-desktop-memory-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(home + "/orvix");
        // The default server: the program goes straight on to its login screen.
        base::setUserDataDirectory(home + "/orvix");
        auto entry = ServerEntry::create();
        entry->setServerName("Reference server");
        entry->setServerAddress("127.0.0.1:" + std::to_string(server->port()));
        ServerEntryList::create()->addServerEntry(entry);
        base::setUserDataDirectory("");
    }
};

// orvix on the X server until its login screen shows; its footprint there.
void BM_OrvixAtTheLoginScreen(benchmark::State& state, bool acceleration) {
    auto& desktop = Desktop::shared();
    if (!desktop.display) {
        state.SkipWithError(desktop.reason.c_str());
        return;
    }
    Footprint footprint;
    double toFirstFrame = 0, toLogin = 0;
    for (auto _ : state) {
        const std::string log = desktop.home + "/orvix.log";
        std::vector<std::string> arguments{ORVIX_PROGRAM};
        std::vector<std::string> environment = environmentWith(
            {"DISPLAY=" + desktop.display->name(), "XDG_DATA_HOME=" + desktop.home});
        if (acceleration) environment.push_back("SDL_FRAMEBUFFER_ACCELERATION=1");
        std::vector<char*> argv, envp;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const auto started = std::chrono::system_clock::now();
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            state.SkipWithError("orvix did not start");
            return;
        }
        const bool atLogin =
            eventually([&] { return readText(log).find("INFO Authentication Required") != std::string::npos; });
        const bool ok = atLogin && settled(pid, footprint);
        footprint.mediaLibraries = mediaLibrariesMapped(pid);
        stopProcess(pid);
        if (!ok) {
            state.SkipWithError("orvix did not reach its login screen");
            return;
        }
        const std::string text = readText(log);
        const auto firstFrame = loggedAt(text, "INFO The first frame is on the desktop");
        const auto login = loggedAt(text, "INFO Authentication Required");
        if (!firstFrame || !login) {
            state.SkipWithError("the log tells no time of the first frame or of the login screen");
            return;
        }
        toFirstFrame = millisecondsBetween(started, *firstFrame);
        // Not before the first frame either.
        toLogin = millisecondsBetween(started, std::max(*firstFrame, *login));
    }
    state.counters["resident_MB"] = footprint.residentMB;
    state.counters["threads"] = static_cast<double>(footprint.threads);
    state.counters["start_to_first_frame_ms"] = toFirstFrame;
    state.counters["start_to_login_screen_ms"] = toLogin;
    state.counters["media_libraries_mapped"] = static_cast<double>(footprint.mediaLibraries);
}
BENCHMARK_CAPTURE(BM_OrvixAtTheLoginScreen, software_framebuffer, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrvixAtTheLoginScreen, framebuffer_acceleration, true)->Iterations(1)->Unit(benchmark::kMillisecond);

// The baseline: a child process with a bare SDL window of the phone's size showing one frame, as the desktop
// backend shows its frames (a picture copied into the window's surface, no framebuffer acceleration).
void BM_BareSDLWindow(benchmark::State& state) {
    auto& desktop = Desktop::shared();
    if (!desktop.display) {
        state.SkipWithError(desktop.reason.c_str());
        return;
    }
    Footprint footprint;
    for (auto _ : state) {
        int ready[2];
        if (pipe(ready) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            setenv("DISPLAY", desktop.display->name().c_str(), 1);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(1);
            SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                                  SDL_WINDOW_SHOWN);
            SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
            if (!target) _exit(1);
            std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFF336699u);
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), kWidth, kHeight, 32, kWidth * 4,
                                                                     SDL_PIXELFORMAT_ARGB8888);
            if (!source) _exit(1);
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
            if (SDL_BlitSurface(source, nullptr, target, nullptr) != 0 || SDL_UpdateWindowSurface(window) != 0) _exit(1);
            SDL_FreeSurface(source);
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            for (;;) SDL_WaitEvent(nullptr);
        }
        close(ready[1]);
        char byte = 0;
        const bool shown = pid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        const bool ok = shown && settled(pid, footprint);
        if (pid > 0) stopProcess(pid, SIGKILL);  // it has nothing to end cleanly
        if (!ok) {
            state.SkipWithError("the bare SDL window did not show");
            return;
        }
    }
    state.counters["resident_MB"] = footprint.residentMB;
    state.counters["threads"] = static_cast<double>(footprint.threads);
}
BENCHMARK(BM_BareSDLWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
