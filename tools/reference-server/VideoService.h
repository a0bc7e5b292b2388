#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <httplib.h>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _SoupServer SoupServer;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace refserver {

// The video service of the audio-video calls (README.md, "Video service"): a WebSocket endpoint on 127.0.0.1
// ("ws://127.0.0.1:PORT/video") that admits the members of a call by the key, session id and token that the
// audio-video collaborations handed out, assigns connection and stream ids, tells members of each other's
// connections and streams, and relays WebRTC offers, answers and ICE candidates between a publisher and each of
// its subscribers. Media never pass through it.
//
// It runs libsoup on a thread of its own with a GMainContext of its own. admit() and the control calls may come from
// any thread (one mutex guards what they share with it).
class VideoService {
public:
    static VideoService& shared();

    // Starts listening (port 0: any free one); false when it cannot. The address, once started.
    bool start(int port = 0);
    std::string address() const;
    // Stops listening and drops every member (tests: the service gone mid-call), or listens again on its port.
    void suspend();
    bool resume();
    void stop();

    // A call's credentials, from now on admitted.
    void admit(const std::string& apiKey, const std::string& sessionId, const std::string& token);
    // A call that has ended: its credentials are no longer admitted, and its members' connections close (policy
    // violation, as a refused join).
    void withdraw(const std::string& apiKey, const std::string& sessionId);

    // "POST /_control/video" with action=stop|start; "GET /_control/video" counts members, streams, refusals and
    // the calls whose credentials are admitted.
    void registerControl(httplib::Server& http);

    struct Member;

private:
    VideoService() = default;
    void run();
    void invoke(std::function<void()> task);
    bool listen(int port);
    void closeAll();
    // Every member not heard from for a while leaves, as one whose connection closed.
    void dropSilent();
    void drop(Member* member, unsigned short code = 1001 /* going away */);

    static void onConnection(SoupServer*, void* message, const char* path, SoupWebsocketConnection* socket,
                             void* data);
    void received(Member& member, const std::string& text);
    void leave(Member& member);
    void send(Member& member, const std::string& text);
    void broadcast(const std::string& room, const Member* except, const std::string& text);
    std::string describe() const;

    mutable std::mutex _mutex;
    // key -> session id -> tokens
    std::set<std::tuple<std::string, std::string, std::string>> _admitted;
    int _port = 0;
    bool _listening = false;

    GMainContext* _context = nullptr;
    GMainLoop* _loop = nullptr;
    SoupServer* _server = nullptr;
    std::thread _thread;
    // Service thread only.
    std::map<Member*, std::unique_ptr<Member>> _members;
    struct StreamInfo {
        Member* owner = nullptr;
        std::string room;
        std::string name;
    };
    std::map<std::string, StreamInfo> _streams;
    struct Peer {
        Member* subscriber = nullptr;
        Member* publisher = nullptr;
        std::string stream;
    };
    std::map<std::string, Peer> _peers;
    unsigned long _lastConnection = 0;
    unsigned long _refusals = 0;
    unsigned long _lastStream = 0;
};

} // namespace refserver
