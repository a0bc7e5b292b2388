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
typedef struct _GSocket GSocket;
typedef struct _GSource GSource;
typedef struct _GObject GObject;
typedef void* gpointer;

namespace refserver {

// The video service of the audio-video calls (README.md, "Video service"): a WebSocket endpoint on 127.0.0.1
// ("ws://127.0.0.1:PORT/video") that admits the members of a call by the key, session id and token that the
// audio-video collaborations handed out, assigns connection and stream ids, tells members of each other's
// connections and streams, and relays WebRTC offers, answers and ICE candidates between a publisher and each of
// its subscribers. Media never pass through it.
//
// What a stranger can make it hold is bounded: the connections that have not joined (in all and per address), the
// descriptors it leaves the HTTP side, the members one call admits, and per member its streams, its subscriptions,
// the rate of its messages and what it leaves unread (README.md, "Frames and limits").
//
// It runs libsoup on a thread of its own with a GMainContext of its own, and takes the connections from its listening
// socket itself, so that it can refuse one before libsoup spends anything on it. admit() and the control calls may
// come from any thread (one mutex guards what they share with it).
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
    struct Accepted;

private:
    VideoService() = default;
    void run();
    void invoke(std::function<void()> task);
    bool listen(int port);
    void unlisten();
    void watchListener();
    // Takes the connections waiting on the listening socket, or closes at once those the bounds leave no room for.
    void acceptWaiting();
    bool admissible(const std::string& address) const;
    static void forgetAccepted(gpointer service, GObject* connection);
    void closeAll();
    // Ends the connections that have not opened their WebSocket and are at least that old.
    void shutDownWaiting(long long olderThanMicros);
    // Every member not heard from for a while leaves, as one whose connection closed.
    void dropSilent();
    // `flush`: the connection is held until libsoup has sent the close after what was queued before it.
    void drop(Member* member, unsigned short code = 1001 /* going away */, bool flush = true);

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
    // Every connection taken from the listening socket, by its remote address ("IP:PORT"), until libsoup lets it go.
    std::map<std::string, std::unique_ptr<Accepted>> _accepted;
    GSocket* _listener = nullptr;
    GSource* _accepting = nullptr;  // on the listener, or a short pause after the process ran out of descriptors
    unsigned long _turnedAway = 0;
    long long _lastCheck = 0;  // monotonic, the last check for silent members
    unsigned long _lastConnection = 0;
    unsigned long _refusals = 0;
    unsigned long _lastStream = 0;
};

} // namespace refserver
