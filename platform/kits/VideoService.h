#pragma once
// The video-call kit's in-process stand-in for its service (VideoSession.h), for tests: an in-process loopback where the sessions of one session id meet (a
// room per id). It hands out connection and stream ids, carries what one member does to the others (as the
// sessions' reports), and lets tests and the demo script the rest of the world:
// - failures of connecting, publishing and subscribing, at once (the call returns the error) or later (the call is
//   taken and the failure is reported instead of the success);
// - a session that fails while connected (it drops out of its room; the others see its streams and connection go);
// - synthetic participants that join a room, send a test card with their display name, stop sending and leave.
//
// A scripted failure is used by the next call of its kind, whatever the session. The calls between test and
// service are synchronous; what they cause reaches the sessions' delegates as reports in later passes of the main
// loop. Main thread only.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Exception.h"

namespace kits {

class VideoConnection;
class VideoPublisher;
class VideoSession;
class VideoStream;
class VideoSubscriber;

// A synthetic member of a room: connected at once, sending its test card until told otherwise.
class VideoParticipant {
public:
    const std::string& displayName() const { return _displayName; }
    bool isConnected() const;
    bool isPublishing() const;
    std::shared_ptr<VideoConnection> connection() const;
    std::shared_ptr<VideoStream> stream() const;
    // The camera's picture it sends.
    std::shared_ptr<VideoPublisher> publisher() const { return _publisher; }
    void startPublishing();
    void stopPublishing();
    void leave();

private:
    friend class VideoService;
    std::string _displayName;
    std::shared_ptr<VideoSession> _session;
    std::shared_ptr<VideoPublisher> _publisher;
};

class VideoService {
public:
    static VideoService& shared();

    // Whether sessions, publishers and subscribers made from now on meet inside the process (this stand-in) instead
    // of through the video service; off by default. For tests that script failures.
    void setInProcess(bool inProcess) { _inProcess = inProcess; }
    bool inProcess() const { return _inProcess; }

    // ---- scripting (tests and the demo)
    void failNextConnect(base::Error error, bool atOnce = true);
    void failNextPublish(base::Error error, bool atOnce = true);
    void failNextSubscribe(base::Error error, bool atOnce = true);
    // Every connected session of that id drops out with the error (sessionDidFailWithError); the number failed.
    std::size_t failSessions(const std::string& sessionId, const base::Error& error);
    // A publisher that is sending (or a subscriber that is receiving) fails with the error, reported to its delegate.
    bool failPublisher(const std::shared_ptr<VideoPublisher>& publisher, const base::Error& error);
    bool failSubscriber(const std::shared_ptr<VideoSubscriber>& subscriber, const base::Error& error);
    // A participant joins the room of that id at once and, when publishing, sends its picture at once.
    std::shared_ptr<VideoParticipant> addParticipant(const std::string& sessionId, const std::string& displayName,
                                                     bool publishing = true);

    // ---- what happened (tests)
    // Connected sessions in the room of that id (participants included).
    std::size_t connectionCount(const std::string& sessionId) const;
    // The display names of the streams sent in that room, oldest first.
    std::vector<std::string> streamNames(const std::string& sessionId) const;
    // connectWithToken calls since the last reset, also those that failed at once.
    std::size_t connectAttempts() const { return _connectAttempts; }
    // Every room emptied (its sessions dropped without reports), scripts and counts cleared.
    void reset();

private:
    friend class VideoSession;
    friend class VideoParticipant;
    struct Room {
        std::vector<std::weak_ptr<VideoSession>> members;
        std::vector<std::shared_ptr<VideoStream>> streams;
    };
    struct Script {
        base::Error error;
        bool atOnce = true;
    };
    VideoService() = default;

    std::optional<Script> take(std::optional<Script>& slot);
    std::string nextConnectionId() { return "connection-" + std::to_string(++_lastConnectionId); }
    std::string nextStreamId() { return "stream-" + std::to_string(++_lastStreamId); }
    // The live members of a room other than one session.
    std::vector<std::shared_ptr<VideoSession>> othersIn(const std::string& sessionId, const VideoSession* except);
    void join(const std::shared_ptr<VideoSession>& session, const std::string& displayName);
    void leave(const VideoSession& session);
    std::shared_ptr<VideoStream> addStream(const std::shared_ptr<VideoSession>& session,
                                           const std::shared_ptr<VideoPublisher>& publisher);
    void removeStream(const VideoSession& session, const std::shared_ptr<VideoStream>& stream);
    bool hasStream(const std::string& sessionId, const std::shared_ptr<VideoStream>& stream) const;

    std::map<std::string, Room> _rooms;
    std::optional<Script> _connectFailure;
    std::optional<Script> _publishFailure;
    std::optional<Script> _subscribeFailure;
    std::vector<std::shared_ptr<VideoParticipant>> _participants;
    std::size_t _connectAttempts = 0;
    bool _inProcess = false;
    unsigned long _lastConnectionId = 0;
    unsigned long _lastStreamId = 0;
};

}  // namespace kits
