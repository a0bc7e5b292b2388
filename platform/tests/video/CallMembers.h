#pragma once
// What the call tests share: the reference server with its video service, a call's credentials asked of it over
// HTTP as a signed-in client would, and call members as processes of their own (fixtures/VideoCallMember.cpp)
// whose printed lines the tests wait on.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ReferenceServerProcess.h"

namespace calltest {

struct Credentials {
    std::string apiKey;
    std::string sessionId;
    std::string token;
};

// A new collaboration's credentials, as the audio-video operations read them (second to fourth entries).
inline Credentials newCall(int port) {
    httplib::Client client("127.0.0.1", port);
    auto login = client.Post("/login", "j_username=demo&j_password=demo", "application/x-www-form-urlencoded");
    if (!login) throw std::runtime_error("no answer to the sign-in");
    std::string cookie = login->get_header_value("Set-Cookie");
    cookie = cookie.substr(0, cookie.find(';'));
    httplib::Headers headers{{"Cookie", cookie}};
    auto made = client.Get("/zentile/av/collaborations", headers);
    if (!made || made->status != 200) throw std::runtime_error("no collaboration");
    std::smatch match;
    static const std::regex kEntry(R"(<entry><string>[^<]*</string><string>([^<]*)</string></entry>)");
    if (!std::regex_search(made->body, match, kEntry)) throw std::runtime_error("no collaboration id");
    auto details = client.Get("/zentile/av/collaboration/" + match[1].str(), headers);
    if (!details || details->status != 200) throw std::runtime_error("no collaboration details");
    std::vector<std::string> values;
    for (auto it = std::sregex_iterator(details->body.begin(), details->body.end(), kEntry); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1].str());
    if (values.size() < 4) throw std::runtime_error("short collaboration details");
    return {values[3], values[2], values[1]};
}

inline bool control(int port, const std::string& action) {
    httplib::Client client("127.0.0.1", port);
    auto answer = client.Post("/_control/video?action=" + action);
    return answer && answer->status == 200;
}

// Whether a member that ends prints what it said: the tests set it to whether the test has failed, so that a
// failure shows what there is to tell why; a benchmark leaves it unset.
inline std::function<bool()> transcriptWanted;

// One member process. Its lines are read on a thread of their own; waitFor() waits on them with a bound.
class Member {
public:
    struct Sources {
        int pattern = 0;
        double tone = 440;
        bool reconnect = false;  // a failed session is followed by a new one, as a call screen does
    };

    Member(const std::string& binary, const Credentials& call, Sources sources) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("no pipes");
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("ZT_CALL_KEY", call.apiKey.c_str(), 1);
            ::setenv("ZT_CALL_SESSION", call.sessionId.c_str(), 1);
            ::setenv("ZT_CALL_TOKEN", call.token.c_str(), 1);
            ::setenv("ZT_VIDEO_TEST_SOURCES", "1", 1);
            ::setenv("ZT_VIDEO_TEST_PATTERN", std::to_string(sources.pattern).c_str(), 1);
            ::setenv("ZT_VIDEO_TEST_TONE", std::to_string(sources.tone).c_str(), 1);
            ::setenv("ZT_VIDEO_SOUND", "0", 1);
            ::setenv("ZT_CALL_RECONNECT", sources.reconnect ? "1" : "0", 1);
            ::unsetenv("ZT_VIDEO_SERVICE_URL");
            ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        _stdin = in[1];
        _reader = std::thread([this, fd = out[0]] {
            FILE* stream = ::fdopen(fd, "r");
            char line[1024];
            while (stream && std::fgets(line, sizeof line, stream)) {
                std::string text(line);
                if (!text.empty() && text.back() == '\n') text.pop_back();
                std::lock_guard guard(_lock);
                _lines.push_back(text);
                _changed.notify_all();
            }
            if (stream) std::fclose(stream);
            std::lock_guard guard(_lock);
            _ended = true;
            _changed.notify_all();
        });
    }

    ~Member() {
        end();
        if (_reader.joinable()) _reader.join();
        if (transcriptWanted && transcriptWanted()) {
            std::string said;
            std::size_t statuses = 0;
            for (const auto& line : _lines) {
                if (line.rfind("status ", 0) == 0)
                    ++statuses;
                else
                    said += "\n  " + line;
            }
            std::fprintf(stderr, "a member said (%zu status lines left out):%s\n", statuses, said.c_str());
        }
    }

    // The first line (from the start) that the predicate takes, within the bound.
    std::optional<std::string> waitFor(const std::function<bool(const std::string&)>& take, double seconds) {
        std::unique_lock guard(_lock);
        std::optional<std::string> found;
        _changed.wait_for(guard, std::chrono::duration<double>(seconds), [&] {
            for (const auto& line : _lines)
                if (take(line)) {
                    found = line;
                    return true;
                }
            return _ended;
        });
        return found;
    }

    std::optional<std::string> waitForLine(const std::string& prefix, double seconds) {
        return waitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, seconds);
    }

    // Whether the member has said `count` lines that start with the prefix, within the bound.
    bool waitForLines(const std::string& prefix, std::size_t count, double seconds) {
        std::unique_lock guard(_lock);
        auto enough = [&] {
            std::size_t seen = 0;
            for (const auto& line : _lines)
                if (line.rfind(prefix, 0) == 0) ++seen;
            return seen >= count;
        };
        _changed.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return enough() || _ended; });
        return enough();
    }

    pid_t pid() const { return _pid; }

    std::vector<std::string> lines() const {
        std::lock_guard guard(_lock);
        return _lines;
    }

    // Ends the member as a crash would: no goodbye to anyone.
    void kill() {
        if (_pid > 0) ::kill(_pid, SIGKILL);
        reap();
    }

    // Stops the process as a hang or a closed laptop lid does: its connections stay open, nothing answers on them.
    void freeze() {
        if (_pid > 0) ::kill(_pid, SIGSTOP);
    }
    void thaw() {
        if (_pid > 0) ::kill(_pid, SIGCONT);
    }

    // Closes its stdin: it leaves the call and exits.
    void end() {
        if (_stdin >= 0) ::close(_stdin);
        _stdin = -1;
        reap();
    }

private:
    void reap() {
        if (_pid <= 0) return;
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                return;
            }
            std::unique_lock guard(_lock);
            _changed.wait_for(guard, std::chrono::milliseconds(50));
        }
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, &status, 0);
        _pid = -1;
    }

    pid_t _pid = -1;
    int _stdin = -1;
    std::thread _reader;
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
    bool _ended = false;
};

// The numbers of a status line.
struct Status {
    unsigned long long frames = 0;
    int r = 0, g = 0, b = 0;
    double tone = 0;
    double level = 0;
    double delay = -1;
};

inline std::optional<Status> parseStatus(const std::string& line) {
    Status s;
    if (std::sscanf(line.c_str(), "status frames=%llu rgb=%d,%d,%d tone=%lf level=%lf delay=%lf", &s.frames, &s.r, &s.g,
                    &s.b, &s.tone, &s.level, &s.delay) != 7)
        return std::nullopt;
    return s;
}

}  // namespace calltest
