// reference-server: a rendering server for the tests and the demo, on 127.0.0.1 only.
#include "Server.h"
#include "Settings.h"
#include "StateTree.h"
#include "VideoService.h"
#include "Users.h"
#include "Xml.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace refserver;

namespace {

// Starts the server from its command line and keeps it running until it is told to stop. Settings,
// users and the initial state tree are checked first, and a problem there ends the program with 2;
// a port that cannot be bound ends it with 1. The main thread then blocks in serve() while one
// thread waits for a signal and, if asked for, another watches stdin. These threads share the
// `served` flag, and main joins them before the locals they hold by reference go away.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Answers null with `error` filled when the file cannot be read, is not XML or has another root
// element. Without a state file, a small built-in tree goes through the same checks.
xml::Doc initialState(const Settings& settings, std::string& error) {
    std::string text;
    if (!settings.stateFile.empty()) {
        auto content = readFile(settings.stateFile);
        if (!content) {
            error = "cannot read the state file " + settings.stateFile;
            return nullptr;
        }
        text = *content;
    } else {
        text = "<ApplicationState><AppStatus>Ready</AppStatus><Zentile><Collaboration><Sessions/>"
               "<OwnerSession/><Views/></Collaboration></Zentile></ApplicationState>";
    }
    xml::Doc doc = xml::parse(text, error);
    if (!doc) {
        error = "the initial state is not XML: " + error;
        return nullptr;
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (xml::qualifiedName(root) != "ApplicationState") {
        error = "the initial state's root element must be ApplicationState";
        return nullptr;
    }
    // A prefix the state file already declares keeps its own namespace; the setting applies when
    // there is none.
    if (xmlSearchNs(doc.get(), root, BAD_CAST "typeless") == nullptr) {
        xmlNewNs(root, BAD_CAST settings.typelessNamespace.c_str(), BAD_CAST "typeless");
    }
    // The first call just looks. A state file that carries this element keeps its value, and the
    // setting fills the gap otherwise.
    if (paths::resolve(root, "/Zentile/ClientCommandFiltering", false) == nullptr) {
        xmlNode* filtering = paths::resolve(root, "/Zentile/ClientCommandFiltering", true);
        xmlNodeSetContent(filtering, BAD_CAST(settings.commandFiltering ? "true" : "false"));
    }
    return doc;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    bool help = false;
    auto settings = parseSettings(args, error, help);
    if (help) {
        std::cout << usageText();
        return 0;
    }
    if (!settings) {
        std::cerr << "reference-server: " << error << "\n" << usageText();
        return 2;
    }
    auto users = settings->usersFile.empty() ? Users::fromPair(settings->demoUser, error)
                                             : Users::fromFile(settings->usersFile, error);
    if (!users) {
        std::cerr << "reference-server: " << error << "\n";
        return 2;
    }
    xml::initialize();
    xml::Doc state = initialState(*settings, error);
    if (!state) {
        std::cerr << "reference-server: " << error << "\n";
        return 2;
    }

    // A client that vanishes must not take the server with it; failed writes end that stream only.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGINT and SIGTERM are taken by one thread with sigwait, so every other thread keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it has to be set before the first one starts. A thread
    // created earlier could still receive SIGTERM with its default action and end the process
    // without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The audio-video calls' service, on a port of its own; the calls' keys name it.
    const bool videoService = VideoService::shared().start();

    Server server(*settings, std::move(*users), std::move(state));
    int port = server.bind();
    if (port <= 0) {
        std::cerr << "reference-server: cannot listen on 127.0.0.1:" << settings->port << "\n";
        return 1;
    }
    // The bound port is printed, not the configured one, and std::endl flushes it so that a parent
    // reading through a pipe sees the line at once.
    std::cout << "listening on http://127.0.0.1:" << port << std::endl;
    if (videoService) std::cout << "video service on " << VideoService::shared().address() << std::endl;

    std::atomic<bool> served{false};
    auto stopUntilServed = [&server, &served] {
        // stop() only takes effect once listening has begun; repeat until serve() has returned.
        while (!served) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    std::thread signalWatcher([&stopSignals, &stopUntilServed] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        stopUntilServed();
    });
    std::thread stdinWatcher;
    if (settings->exitWithStdin) {
        stdinWatcher = std::thread([&served, &stopUntilServed] {
            char buffer[256];
            while (!served) {
                // The 200 ms limit lets the loop look at `served` again; a plain blocking read
                // could hold up the join at the end of main.
                pollfd input{STDIN_FILENO, POLLIN, 0};
                int ready = ::poll(&input, 1, 200);
                if (ready < 0 && errno != EINTR) {
                    break;
                }
                // Bytes that arrive are thrown away. A read of 0 means the other end has closed,
                // which is the request to stop.
                if (ready > 0 && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                    break;
                }
            }
            stopUntilServed();
        });
    }

    server.serve();
    served = true;
    server.stop();
    pthread_kill(signalWatcher.native_handle(), SIGTERM); // wakes sigwait; the signal stays blocked elsewhere
    signalWatcher.join();
    if (stdinWatcher.joinable()) {
        stdinWatcher.join();
    }
    VideoService::shared().stop();
    return 0;
}
