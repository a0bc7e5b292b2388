#pragma once
// The video-call kit's call session, with its connections and streams. A session is made from the service's key
// and a session id, connected with a token; while connected it publishes this device's publishers and subscribes
// subscribers to the other participants' streams.
//
// The call runs through the video service (the reference server runs one; VideoKitEngine.h says how the kit finds
// it): a WebSocket of signalling per session, and WebRTC between the members (VP8 and Opus, DTLS-SRTP, ICE on
// loopback), in the engine module that the kit loads on first use. The service admits a session by its token; a
// refused token fails the session with VideoKitErrorAuthorizationFailure, a lost service or a failed connection
// with VideoKitErrorConnectionDropped. The kit paces its own connect attempts (a delay that grows with each failure
// in a row and is reset by a success) and, after a few refusals of the same token in a row, stops trying: later
// connects with it fail (reported, not at once) without asking the service, and its picture views say so.
//
// For tests that script failures, VideoService::setInProcess(true) makes sessions meet inside the process instead,
// with drawn test cards for cameras (VideoService.h).
//
// Guarantees:
// - Every report to a delegate (session, publisher, subscriber) comes on the main thread in a later pass of its run
//   loop, never from inside the call that caused it, in the order the events happened.
// - A session's reports of the room (connections and streams created or destroyed) stop when it disconnects or
//   fails; a report already on its way to a session that has since disconnected is dropped. The disconnect or
//   failure report itself always comes.
// - Calls that cannot be carried out fail at once with an error (false and the error in the out place) and report
//   nothing.
// - Joining a room reports, to the joiner: connected, then each other connection, then each stream already sent;
//   and to every other member the joiner's connection.
//
// The key, the session id and the token are secrets of the service: they are never part of a description or an
// error text. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/kits/VideoKitErrors.h"

namespace kits {

namespace video {
struct Event;
}

class VideoPublisher;
class VideoSession;
class VideoSubscriber;


// One participant's presence in a session.
class VideoConnection : public base::Object {
public:
    VideoConnection(std::string connectionId, std::string displayName)
        : _connectionId(std::move(connectionId)), _displayName(std::move(displayName)) {}
    const std::string& connectionId() const { return _connectionId; }
    const std::string& displayName() const { return _displayName; }
    std::string description() const override { return "<VideoConnection " + _connectionId + ">"; }

private:
    std::string _connectionId;
    std::string _displayName;
};

// What one publisher sends: its connection's camera and microphone.
class VideoStream : public base::Object {
public:
    VideoStream(std::string streamId, std::shared_ptr<VideoConnection> connection, std::string name)
        : _streamId(std::move(streamId)), _connection(std::move(connection)), _name(std::move(name)) {}
    const std::string& streamId() const { return _streamId; }
    const std::shared_ptr<VideoConnection>& connection() const { return _connection; }
    // The publisher's display name.
    const std::string& name() const { return _name; }
    std::string description() const override { return "<VideoStream " + _streamId + ">"; }

private:
    std::string _streamId;
    std::shared_ptr<VideoConnection> _connection;
    std::string _name;
};

class VideoSessionDelegate {
public:
    virtual ~VideoSessionDelegate() = default;
    virtual void sessionDidConnect(const std::shared_ptr<VideoSession>& /*session*/) {}
    virtual void sessionDidDisconnect(const std::shared_ptr<VideoSession>& /*session*/) {}
    // The session has dropped out of the call (it is disconnected).
    virtual void sessionDidFailWithError(const std::shared_ptr<VideoSession>& /*session*/, const base::Error& /*error*/) {}
    virtual void streamCreated(const std::shared_ptr<VideoSession>& /*session*/,
                               const std::shared_ptr<VideoStream>& /*stream*/) {}
    virtual void streamDestroyed(const std::shared_ptr<VideoSession>& /*session*/,
                                 const std::shared_ptr<VideoStream>& /*stream*/) {}
    virtual void connectionCreated(const std::shared_ptr<VideoSession>& /*session*/,
                                   const std::shared_ptr<VideoConnection>& /*connection*/) {}
    virtual void connectionDestroyed(const std::shared_ptr<VideoSession>& /*session*/,
                                     const std::shared_ptr<VideoConnection>& /*connection*/) {}
};

class VideoSession : public base::Object {
public:
    enum class State { Disconnected, Connecting, Connected };

    static std::shared_ptr<VideoSession> create(const std::string& apiKey, const std::string& sessionId,
                                                std::weak_ptr<VideoSessionDelegate> delegate);
    ~VideoSession() override;

    // Starts connecting; connected (or failed) is reported later. Fails at once without a session id, key or
    // token, while connecting or connected, or as scripted (VideoService).
    bool connectWithToken(const std::string& token, base::Error* error = nullptr);
    // Leaves the call: what it published ends, its subscribers stop, disconnected is reported. Fails at once when
    // not connecting or connected.
    bool disconnect(base::Error* error = nullptr);
    // Sends the publisher's camera in the call (connected only; one session per publisher).
    bool publish(const std::shared_ptr<VideoPublisher>& publisher, base::Error* error = nullptr);
    bool unpublish(const std::shared_ptr<VideoPublisher>& publisher, base::Error* error = nullptr);
    // Receives another participant's stream of this call (connected only); connected is reported to the
    // subscriber's delegate.
    bool subscribe(const std::shared_ptr<VideoSubscriber>& subscriber, base::Error* error = nullptr);
    bool unsubscribe(const std::shared_ptr<VideoSubscriber>& subscriber, base::Error* error = nullptr);

    State state() const { return _state; }
    // This device's connection while connected.
    const std::shared_ptr<VideoConnection>& connection() const { return _connection; }
    // The other participants' streams this session knows of now.
    std::vector<std::shared_ptr<VideoStream>> streams() const;
    const std::vector<std::shared_ptr<VideoPublisher>>& publishers() const { return _publishers; }
    const std::vector<std::shared_ptr<VideoSubscriber>>& subscribers() const { return _subscribers; }

    std::shared_ptr<VideoSessionDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VideoSessionDelegate> delegate) { _delegate = std::move(delegate); }

    // Whether the session was made for that session id (a comparison: the id itself is not handed out).
    bool hasSessionId(const std::string& sessionId) const { return _sessionId == sessionId; }

    std::string description() const override;

private:
    friend class VideoService;
    friend class VideoParticipant;
    friend class VideoKitEngine;
    VideoSession() = default;
    std::shared_ptr<VideoSession> self() { return std::static_pointer_cast<VideoSession>(shared_from_this()); }
    // Posts a report; a room report is dropped when the session has left the room it was made in meanwhile.
    void report(std::function<void(VideoSessionDelegate&, const std::shared_ptr<VideoSession>&)> call,
                bool roomReport);
    // The ending of a connected session: what it sent ends, it leaves the room.
    void leaveRoom();
    void joined(std::shared_ptr<VideoConnection> connection);
    void streamGone(const std::shared_ptr<VideoStream>& stream);
    void failWithError(const base::Error& error);
    // Publishing without the scripted failures (the service's participants).
    void publishNow(const std::shared_ptr<VideoPublisher>& publisher);

    // ---- through the engine
    bool connectThroughEngine(base::Error* error);
    void startEngineSession(unsigned long generation, const std::string& serviceURL);
    void engineEvent(const video::Event& event);
    std::shared_ptr<VideoConnection> knownConnection(const std::string& connectionId, const std::string& name);
    void endEngineSession();

    std::string _apiKey;
    std::string _sessionId;
    std::string _token;
    std::weak_ptr<VideoSessionDelegate> _delegate;
    State _state = State::Disconnected;
    // Counts the session's connects and ends, so that a report of an earlier connection is dropped.
    unsigned long _generation = 0;
    std::shared_ptr<VideoConnection> _connection;
    std::vector<std::shared_ptr<VideoPublisher>> _publishers;
    std::vector<std::shared_ptr<VideoSubscriber>> _subscribers;
    std::vector<std::shared_ptr<VideoStream>> _knownStreams;
    // Whether the session runs through the engine (decided at each connect), and its handle there (0: none).
    bool _throughEngine = false;
    std::uint64_t _engineSession = 0;
    std::vector<std::shared_ptr<VideoConnection>> _knownConnections;
};

}  // namespace kits
