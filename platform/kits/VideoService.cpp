/*
 * Plays the video service inside the process: sessions with the same id share a room, and what one
 * does is reported to the others. join(), addStream(), removeStream() and leave() change the room
 * and then pass the news on through the other sessions' report() or streamGone(). Rooms hold
 * sessions weakly but streams strongly, so a stream stays until it is removed, its session leaves
 * or everything is reset. Tests can script a failure, break a running session, publisher or
 * subscriber, or add synthetic participants that use the same rooms.
 */
#include "platform/kits/VideoService.h"

#include <algorithm>

#include "platform/base/DispatchQueue.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoPublisher.h"
#include "platform/kits/VideoSession.h"
#include "platform/kits/VideoSubscriber.h"

namespace kits {

namespace {
// What a synthetic participant's session is made with: the stand-in checks only that a key and a token exist.
constexpr const char* kParticipantKey = "stand-in";
}  // namespace

VideoService& VideoService::shared() {
    static VideoService service;
    return service;
}

// Hands a scripted failure out once. The explicit reset is needed because a moved-from optional
// still counts as holding a value.
std::optional<VideoService::Script> VideoService::take(std::optional<Script>& slot) {
    std::optional<Script> script = std::move(slot);
    slot.reset();
    return script;
}

// A second call before the failure is taken replaces the first; the scripts do not queue up.
void VideoService::failNextConnect(base::Error error, bool atOnce) { _connectFailure = Script{std::move(error), atOnce}; }
void VideoService::failNextPublish(base::Error error, bool atOnce) { _publishFailure = Script{std::move(error), atOnce}; }
void VideoService::failNextSubscribe(base::Error error, bool atOnce) {
    _subscribeFailure = Script{std::move(error), atOnce};
}

// Returns strong references, so callers can go on through the list while the room changes. Passing
// nullptr as except gives all living members, and an unknown id gives an empty list without
// creating a room.
std::vector<std::shared_ptr<VideoSession>> VideoService::othersIn(const std::string& sessionId,
                                                                 const VideoSession* except) {
    std::vector<std::shared_ptr<VideoSession>> others;
    auto room = _rooms.find(sessionId);
    if (room == _rooms.end()) return others;
    for (const auto& weak : room->second.members)
        if (auto member = weak.lock(); member && member.get() != except) others.push_back(std::move(member));
    return others;
}

// The newcomer first learns of its own connection, then of the others' connections, then of their
// streams; the others hear of the newcomer last. If B joins a room where A is publishing, B gets
// A's connection and A's stream, and A gets B's connection.
void VideoService::join(const std::shared_ptr<VideoSession>& session, const std::string& displayName) {
    auto connection = std::make_shared<VideoConnection>(nextConnectionId(), displayName);
    const auto others = othersIn(session->_sessionId, session.get());
    Room& room = _rooms[session->_sessionId];
    room.members.push_back(session);
    // Comes before the reports below, so they follow the session's own joining.
    session->joined(connection);
    for (const auto& other : others) {
        auto theirs = other->_connection;
        session->report([theirs](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) {
            d.connectionCreated(s, theirs);
        }, true);
    }
    for (const auto& stream : room.streams) {
        // Recorded before the report is made, so the session knows the stream by the time its
        // delegate hears of it.
        session->_knownStreams.push_back(stream);
        session->report([stream](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) {
            d.streamCreated(s, stream);
        }, true);
    }
    for (const auto& other : others)
        other->report([connection](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) {
            d.connectionCreated(s, connection);
        }, true);
}

// The session must still hold its connection when this is called, because its streams are
// recognised by it.
void VideoService::leave(const VideoSession& session) {
    auto found = _rooms.find(session._sessionId);
    if (found == _rooms.end()) return;
    Room& room = found->second;
    std::erase_if(room.members, [&](const std::weak_ptr<VideoSession>& weak) {
        auto member = weak.lock();
        // Also sweeps out members that died without leaving.
        return !member || member.get() == &session;
    });
    std::vector<std::shared_ptr<VideoStream>> ended;
    std::erase_if(room.streams, [&](const std::shared_ptr<VideoStream>& stream) {
        if (stream->connection() != session._connection) return false;
        ended.push_back(stream);
        return true;
    });
    const auto connection = session._connection;
    for (const auto& other : othersIn(session._sessionId, &session)) {
        // Streams go before their connection, so a delegate is not told that the connection is
        // gone while its streams still seem to be there.
        for (const auto& stream : ended) other->streamGone(stream);
        other->report([connection](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) {
            d.connectionDestroyed(s, connection);
        }, true);
    }
    // An emptied room is dropped; a later join() with the same id creates a new one.
    if (room.members.empty() && room.streams.empty()) _rooms.erase(found);
}

// Only the other members are told. The publishing session gets the stream as the return value and
// has to store and report it itself.
std::shared_ptr<VideoStream> VideoService::addStream(const std::shared_ptr<VideoSession>& session,
                                                     const std::shared_ptr<VideoPublisher>& publisher) {
    auto stream = std::make_shared<VideoStream>(nextStreamId(), session->_connection, publisher->name());
    _rooms[session->_sessionId].streams.push_back(stream);
    for (const auto& other : othersIn(session->_sessionId, session.get())) {
        other->_knownStreams.push_back(stream);
        other->report([stream](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) {
            d.streamCreated(s, stream);
        }, true);
    }
    return stream;
}

void VideoService::removeStream(const VideoSession& session, const std::shared_ptr<VideoStream>& stream) {
    auto found = _rooms.find(session._sessionId);
    if (found == _rooms.end()) return;
    std::erase(found->second.streams, stream);
    // As in addStream(), the session that owned the stream is not told here.
    for (const auto& other : othersIn(session._sessionId, &session)) other->streamGone(stream);
}

bool VideoService::hasStream(const std::string& sessionId, const std::shared_ptr<VideoStream>& stream) const {
    auto found = _rooms.find(sessionId);
    if (found == _rooms.end()) return false;
    const auto& streams = found->second.streams;
    // Compares the object, not its name, so an equally named stream of another publisher does not
    // match.
    return std::find(streams.begin(), streams.end(), stream) != streams.end();
}

std::size_t VideoService::failSessions(const std::string& sessionId, const base::Error& error) {
    // A copy of the members, so the loop stays valid if failing a session takes it out of the
    // room.
    const auto members = othersIn(sessionId, nullptr);
    for (const auto& member : members) member->failWithError(error);
    return members.size();
}

// Unpublishes at once but reports in a later pass of the main loop, so true means the failure was
// set off, not that the delegate has heard of it. A null or unpublished publisher gives false.
bool VideoService::failPublisher(const std::shared_ptr<VideoPublisher>& publisher, const base::Error& error) {
    auto session = publisher ? publisher->session() : nullptr;
    if (!session) return false;
    session->unpublish(publisher);
    // Held weakly: a publisher let go before the block runs is not revived, and no report is made.
    std::weak_ptr<VideoPublisher> weak = publisher;
    base::DispatchQueue::main()->async([weak, error] {
        auto p = weak.lock();
        if (auto d = p ? p->delegate() : nullptr) d->publisherDidFailWithError(p, error);
    });
    return true;
}

bool VideoService::failSubscriber(const std::shared_ptr<VideoSubscriber>& subscriber, const base::Error& error) {
    auto session = subscriber ? subscriber->session() : nullptr;
    if (!session) return false;
    // Same order as in failPublisher(): the subscription ends now and the delegate hears later.
    session->unsubscribe(subscriber);
    std::weak_ptr<VideoSubscriber> weak = subscriber;
    base::DispatchQueue::main()->async([weak, error] {
        auto s = weak.lock();
        if (auto d = s ? s->delegate() : nullptr) d->subscriberDidFailWithError(s, error);
    });
    return true;
}

std::shared_ptr<VideoParticipant> VideoService::addParticipant(const std::string& sessionId,
                                                               const std::string& displayName, bool publishing) {
    auto participant = std::make_shared<VideoParticipant>();
    participant->_displayName = displayName;
    participant->_session = VideoSession::create(kParticipantKey, sessionId, {});
    participant->_session->_token = kParticipantKey;
    // Enters the room directly instead of connecting the session. It has to come before
    // startPublishing(), which does nothing while the session is not connected.
    join(participant->_session, displayName);
    participant->_publisher = VideoPublisher::create({}, displayName);
    if (publishing) participant->startPublishing();
    // This list keeps the participant alive until reset(), even if the caller drops the result;
    // the room alone holds its session only weakly.
    _participants.push_back(participant);
    return participant;
}

std::size_t VideoService::connectionCount(const std::string& sessionId) const {
    auto found = _rooms.find(sessionId);
    if (found == _rooms.end()) return 0;
    // Counts living sessions only, since expired ones stay in the list until somebody leaves.
    return static_cast<std::size_t>(std::count_if(found->second.members.begin(), found->second.members.end(),
                                                  [](const auto& weak) { return !weak.expired(); }));
}

// In the order of publishing; two streams with the same name appear twice.
std::vector<std::string> VideoService::streamNames(const std::string& sessionId) const {
    std::vector<std::string> names;
    auto found = _rooms.find(sessionId);
    if (found == _rooms.end()) return names;
    for (const auto& stream : found->second.streams) names.push_back(stream->name());
    return names;
}

// Writes the sessions' fields directly, without leave() or report(), so the others in a room are
// not notified. Sessions are found through their rooms, which is why the rooms are cleared only
// afterwards.
void VideoService::reset() {
    for (auto& [id, room] : _rooms)
        for (const auto& weak : room.members)
            if (auto member = weak.lock()) {
                member->_state = VideoSession::State::Disconnected;
                ++member->_generation;
                member->_publishers.clear();
                member->_subscribers.clear();
                member->_knownStreams.clear();
                member->_connection.reset();
            }
    _rooms.clear();
    _participants.clear();
    _connectFailure.reset();
    _publishFailure.reset();
    _subscribeFailure.reset();
    _connectAttempts = 0;
}

bool VideoParticipant::isConnected() const { return _session && _session->state() == VideoSession::State::Connected; }
bool VideoParticipant::isPublishing() const { return _publisher && _publisher->stream() != nullptr; }
std::shared_ptr<VideoConnection> VideoParticipant::connection() const { return _session ? _session->connection() : nullptr; }
std::shared_ptr<VideoStream> VideoParticipant::stream() const { return _publisher ? _publisher->stream() : nullptr; }

// Does nothing when the session is not connected or is already publishing, so repeated calls do
// not add a second stream.
void VideoParticipant::startPublishing() {
    if (isConnected() && !isPublishing()) _session->publishNow(_publisher);
}

void VideoParticipant::stopPublishing() {
    if (isPublishing()) _session->unpublish(_publisher);
}

void VideoParticipant::leave() {
    // The check makes a second leave(), or one after reset(), do nothing.
    if (_session && _session->state() != VideoSession::State::Disconnected) _session->disconnect();
}

}  // namespace kits
