/*
 * Carries one member's side of a video call: connecting, publishing, subscribing and turning what
 * happens into delegate calls on the main queue. connectWithToken() picks one of two ways for the
 * connection, the in-process VideoService or the engine behind VideoKitEngine, and later calls
 * branch on that choice through _throughEngine. The state goes from Disconnected to Connecting to
 * Connected in joined(), and back through disconnect() or failWithError(). Publishing and
 * subscribing need the Connected state. _generation changes whenever a connection starts or ends,
 * so blocks queued for an earlier connection can tell that they are out of date.
 */
#include "platform/kits/VideoSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/base/DispatchQueue.h"
#include "platform/kits/VideoEngine.h"
#include "platform/kits/VideoKitEngine.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoPublisher.h"
#include "platform/kits/VideoService.h"
#include "platform/kits/VideoSubscriber.h"

namespace kits {

namespace {

// Writes the error when the caller gave a place for it and returns false, so a failing method can
// store the reason and leave in one statement. A null out is allowed.
bool refuse(base::Error* out, base::Error error) {
    if (out) *out = std::move(error);
    return false;
}

base::Error kitError(VideoKitErrorCode code, const char* text) { return {VideoKitErrorDomain, code, text, {}}; }

}  // namespace

// Nothing is contacted or checked here: an empty key or session id is refused later by
// connectWithToken(). The session has to live in a shared_ptr because its queued blocks keep weak
// pointers to it, and the delegate is held weakly, so the caller must keep it alive.
std::shared_ptr<VideoSession> VideoSession::create(const std::string& apiKey, const std::string& sessionId,
                                                   std::weak_ptr<VideoSessionDelegate> delegate) {
    auto session = std::shared_ptr<VideoSession>(new VideoSession());
    session->_apiKey = apiKey;
    session->_sessionId = sessionId;
    session->_delegate = std::move(delegate);
    return session;
}

VideoSession::~VideoSession() {
    // A session let go while in a call leaves it, so the others see its streams and connection end.
    if (_throughEngine) {
        // The engine calls are made directly, as the last owner is gone and nothing can be
        // reported any more. Unsubscribing comes before endEngineSession(), which sets to zero the
        // handle these calls need.
        if (auto* engine = _engineSession ? VideoKitEngine::shared().engine() : nullptr)
            for (const auto& subscriber : _subscribers) engine->unsubscribe(_engineSession, subscriber->_engineHandle);
        endEngineSession();
    } else if (_state == State::Connected) {
        // Only a connected session has a room to leave in process; one still connecting joins in a
        // later block, and that block finds its weak pointer expired.
        VideoService::shared().leave(*this);
    }
}

// Queues a delegate call for a later pass, so a delegate is not called from inside the method that
// caused the report. With roomReport set, the call is dropped unless the session is still
// connected in the same generation. For example, a streamCreated queued in generation 1 is not
// delivered once disconnect() has made it 2. Reports that tell of the end itself pass false, since
// the state is Disconnected by then.
void VideoSession::report(std::function<void(VideoSessionDelegate&, const std::shared_ptr<VideoSession>&)> call,
                          bool roomReport) {
    std::weak_ptr<VideoSession> weak = self();
    const unsigned long generation = _generation;
    base::DispatchQueue::main()->async([weak, generation, roomReport, call = std::move(call)] {
        auto session = weak.lock();
        if (!session) return;
        if (roomReport && (session->_generation != generation || session->_state != State::Connected)) return;
        // The delegate is looked up when the block runs, not when it is queued, so one that has
        // gone away in between is skipped.
        if (auto delegate = session->delegate()) call(*delegate, session);
    });
}

bool VideoSession::connectWithToken(const std::string& token, base::Error* error) {
    auto& service = VideoService::shared();
    // Counted before the checks, so refused calls are in the number too.
    ++service._connectAttempts;
    if (_state != State::Disconnected)
        return refuse(error, kitError(VideoKitErrorAlreadyConnected, "The session is already connecting or connected."));
    if (_sessionId.empty()) return refuse(error, kitError(VideoKitErrorInvalidSessionId, "The session id is not valid."));
    if (_apiKey.empty() || token.empty())
        return refuse(error, kitError(VideoKitErrorAuthorizationFailure,
                                      "The session could not be authorized: the key or the token is missing."));
    // Chosen anew at each connect and kept until the next one, so switching the service's mode
    // during a call does not change how that call is ended.
    _throughEngine = !service.inProcess();
    if (_throughEngine) {
        _token = token;
        return connectThroughEngine(error);
    }
    // Taken after the checks above, so a call refused for its state, id, key or token leaves the
    // scripted failure for a later one.
    auto script = service.take(service._connectFailure);
    if (script && script->atOnce) return refuse(error, script->error);
    _token = token;
    _state = State::Connecting;
    // On a new session the first connect makes this 1, a disconnect 2 and a second connect 3. The
    // block of the first connect still holds 1 and returns without touching the second, although
    // the state is Connecting again.
    const unsigned long generation = ++_generation;
    std::weak_ptr<VideoSession> weak = self();
    base::DispatchQueue::main()->async([weak, generation, script] {
        auto session = weak.lock();
        if (!session || session->_generation != generation || session->_state != State::Connecting) return;
        if (script) {
            session->_state = State::Disconnected;
            ++session->_generation;
            if (auto delegate = session->delegate()) delegate->sessionDidFailWithError(session, script->error);
            return;
        }
        VideoService::shared().join(session, std::string());
    });
    return true;
}

// Common end of a successful connect. The report carries the current generation, so a disconnect
// before the next pass suppresses sessionDidConnect.
void VideoSession::joined(std::shared_ptr<VideoConnection> connection) {
    _state = State::Connected;
    _connection = std::move(connection);
    report([](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.sessionDidConnect(s); }, true);
}

// Also cancels a connect in progress. The waiting start block is stopped by the changed
// generation, and endEngineSession() does nothing when no engine session was started yet.
bool VideoSession::disconnect(base::Error* error) {
    if (_state == State::Disconnected)
        return refuse(error, kitError(VideoKitErrorNotConnected, "The session is not connected."));
    if (_state == State::Connected) leaveRoom();
    else endEngineSession();
    _state = State::Disconnected;
    // Makes room reports and connect blocks that are still queued fail their generation check,
    // also if the session connects again before they run.
    ++_generation;
    report([](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.sessionDidDisconnect(s); }, false);
    return true;
}

// The counterpart of disconnect() for an end that nobody here asked for: the same teardown, but
// the delegate hears the error instead of sessionDidDisconnect. A session already disconnected
// stays silent, so one connection does not end twice.
void VideoSession::failWithError(const base::Error& error) {
    if (_state == State::Disconnected) return;
    if (_state == State::Connected) leaveRoom();
    else endEngineSession();
    _state = State::Disconnected;
    ++_generation;
    report([error](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.sessionDidFailWithError(s, error); },
           false);
}

// Undoes what a connected session holds, leaving _state and _generation to the caller. Publishers
// and subscribers are detached so that they can be used again, here or in another session.
void VideoSession::leaveRoom() {
    if (_throughEngine) {
        if (auto* engine = _engineSession ? VideoKitEngine::shared().engine() : nullptr)
            for (const auto& subscriber : _subscribers) engine->unsubscribe(_engineSession, subscriber->_engineHandle);
        endEngineSession();
    } else {
        VideoService::shared().leave(*this);
    }
    for (const auto& publisher : _publishers) {
        // Moving the stream out empties the publisher's field, which publish() tests before it
        // accepts a publisher, while the block keeps the stream alive for its report.
        auto stream = std::move(publisher->_stream);
        publisher->_session.reset();
        std::weak_ptr<VideoPublisher> weak = publisher;
        // Sent to the publisher's own delegate rather than through report(), with no check of the
        // session, because this news must arrive after the session has ended.
        base::DispatchQueue::main()->async([weak, stream] {
            auto p = weak.lock();
            if (auto d = p ? p->delegate() : nullptr) d->publisherStreamDestroyed(p, stream);
        });
    }
    _publishers.clear();
    for (const auto& subscriber : _subscribers) {
        // Subscribers get no delegate call here: their view shows the end, and their owner learns
        // of it from the session's report.
        subscriber->_connected = false;
        subscriber->_session.reset();
        subscriber->_view->setLook(VideoPictureView::Look::Ended);
    }
    _subscribers.clear();
    _knownStreams.clear();
    _knownConnections.clear();
    _connection.reset();
}

// Ends whatever in this session was showing the stream, then tells the session's delegate. The
// subscribers' own delegates are not called, so streamDestroyed is the one notice of it.
void VideoSession::streamGone(const std::shared_ptr<VideoStream>& stream) {
    std::erase(_knownStreams, stream);
    auto* engine = _throughEngine && _engineSession ? VideoKitEngine::shared().engine() : nullptr;
    std::erase_if(_subscribers, [&](const std::shared_ptr<VideoSubscriber>& subscriber) {
        if (subscriber->_stream != stream) return false;
        if (engine) engine->unsubscribe(_engineSession, subscriber->_engineHandle);
        subscriber->_connected = false;
        subscriber->_session.reset();
        subscriber->_view->setLook(VideoPictureView::Look::Ended);
        return true;
    });
    report([stream](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.streamDestroyed(s, stream); },
           true);
}

// A true result means the request was taken, not that pictures are being sent. The publisher's
// delegate hears the outcome later, as publisherStreamCreated or publisherDidFailWithError.
bool VideoSession::publish(const std::shared_ptr<VideoPublisher>& publisher, base::Error* error) {
    if (!publisher) return refuse(error, kitError(VideoKitErrorNotConnected, "There is no publisher to publish."));
    if (_state != State::Connected)
        return refuse(error, kitError(VideoKitErrorNotConnected, "The session is not connected."));
    // Both are tested because through the engine the stream is missing until
    // PublisherStreamCreated arrives; in that time the session pointer alone refuses a second
    // publish.
    if (publisher->_stream || publisher->session())
        return refuse(error, kitError(VideoKitErrorAlreadyPublishing, "The publisher is already publishing."));
    if (_throughEngine) {
        if (!publisher->_engineHandle)
            return refuse(error, kitError(VideoKitErrorNotConnected, "The publisher has no camera of this kit."));
        publisher->_session = self();
        _publishers.push_back(publisher);
        VideoKitEngine::shared().engine()->publish(_engineSession, publisher->_engineHandle, publisher->name());
        return true;
    }
    auto& service = VideoService::shared();
    if (auto script = service.take(service._publishFailure)) {
        if (script->atOnce) return refuse(error, script->error);
        // The publisher was not added to the session, so after this failure there is nothing to
        // undo and it can be published again.
        std::weak_ptr<VideoPublisher> weak = publisher;
        base::DispatchQueue::main()->async([weak, failure = script->error] {
            auto p = weak.lock();
            if (auto d = p ? p->delegate() : nullptr) d->publisherDidFailWithError(p, failure);
        });
        return true;
    }
    publishNow(publisher);
    return true;
}

// In-process publishing: the service makes the stream at once, and only the report to the
// publisher waits for a later pass.
void VideoSession::publishNow(const std::shared_ptr<VideoPublisher>& publisher) {
    publisher->_session = self();
    _publishers.push_back(publisher);
    auto stream = VideoService::shared().addStream(self(), publisher);
    publisher->_stream = stream;
    std::weak_ptr<VideoPublisher> weak = publisher;
    base::DispatchQueue::main()->async([weak, stream] {
        auto p = weak.lock();
        // An unpublish before this pass has emptied _stream, and a new publish has put another
        // stream there; in both cases the created report for the old stream is dropped.
        if (!p || p->_stream != stream) return;
        if (auto d = p->delegate()) d->publisherStreamCreated(p, stream);
    });
}

bool VideoSession::unpublish(const std::shared_ptr<VideoPublisher>& publisher, base::Error* error) {
    auto found = std::find(_publishers.begin(), _publishers.end(), publisher);
    if (found == _publishers.end())
        return refuse(error, kitError(VideoKitErrorNotConnected, "The publisher is not publishing in this session."));
    _publishers.erase(found);
    // Taken out before the field is cleared for reuse, because both removeStream() and the queued
    // report still need it.
    auto stream = std::move(publisher->_stream);
    publisher->_session.reset();
    if (_throughEngine)
        VideoKitEngine::shared().engine()->unpublish(_engineSession, publisher->_engineHandle);
    else
        VideoService::shared().removeStream(*this, stream);
    std::weak_ptr<VideoPublisher> weak = publisher;
    base::DispatchQueue::main()->async([weak, stream] {
        auto p = weak.lock();
        if (auto d = p ? p->delegate() : nullptr) d->publisherStreamDestroyed(p, stream);
    });
    return true;
}

// Accepts streams of other members only; a session cannot subscribe to what it sends itself. As
// with publish(), true means taken, and the subscriber's delegate hears of success or failure
// later.
bool VideoSession::subscribe(const std::shared_ptr<VideoSubscriber>& subscriber, base::Error* error) {
    if (!subscriber) return refuse(error, kitError(VideoKitErrorStreamNotFound, "There is no subscriber to subscribe."));
    if (_state != State::Connected)
        return refuse(error, kitError(VideoKitErrorNotConnected, "The session is not connected."));
    if (subscriber->session())
        return refuse(error, kitError(VideoKitErrorAlreadySubscribed, "The subscriber is already subscribed."));
    auto& service = VideoService::shared();
    const auto& stream = subscriber->_stream;
    if (_throughEngine) {
        const bool known = stream && std::find(_knownStreams.begin(), _knownStreams.end(), stream) != _knownStreams.end();
        // The ids are compared, not the pointers: _connection is made in the SessionConnected
        // event, while a stream's connection comes from knownConnection() and can be another
        // object for the same id.
        if (!known || (stream->connection() && _connection &&
                       stream->connection()->connectionId() == _connection->connectionId()))
            return refuse(error, kitError(VideoKitErrorStreamNotFound, "The stream is not part of this session."));
        auto& kit = VideoKitEngine::shared();
        // The engine handle is made at the first subscribe and kept, so later subscribes of the
        // same subscriber reuse it.
        if (!subscriber->_engineHandle) subscriber->_engineHandle = kit.add(std::weak_ptr<VideoSubscriber>(subscriber));
        subscriber->_session = self();
        _subscribers.push_back(subscriber);
        kit.engine()->subscribe(_engineSession, subscriber->_engineHandle, stream->streamId(),
                                VideoKitEngine::mediaOptions(), VideoKitEngine::frameSinkFor(subscriber->_view));
        return true;
    }
    if (!stream || !service.hasStream(_sessionId, stream) || stream->connection() == _connection)
        return refuse(error, kitError(VideoKitErrorStreamNotFound, "The stream is not part of this session."));
    auto script = service.take(service._subscribeFailure);
    if (script && script->atOnce) return refuse(error, script->error);
    // Entered before the outcome is known, so that a second subscribe is refused and unsubscribe()
    // can already withdraw this one.
    subscriber->_session = self();
    _subscribers.push_back(subscriber);
    std::weak_ptr<VideoSubscriber> weakSubscriber = subscriber;
    std::weak_ptr<VideoSession> weakSession = self();
    const unsigned long generation = _generation;
    base::DispatchQueue::main()->async([weakSubscriber, weakSession, generation, script] {
        auto s = weakSubscriber.lock();
        auto session = weakSession.lock();
        if (!s || !session || session->_generation != generation) return;
        // The generation does not change on unsubscribe(), so the list has to be searched as well
        // to notice a subscriber withdrawn before this pass.
        if (std::find(session->_subscribers.begin(), session->_subscribers.end(), s) == session->_subscribers.end())
            return;
        if (script) {
            // Removed and detached before the delegate is called, so the delegate may subscribe
            // again from inside the failure call.
            std::erase(session->_subscribers, s);
            s->_session.reset();
            s->_view->setLook(VideoPictureView::Look::Ended);
            if (auto d = s->delegate()) d->subscriberDidFailWithError(s, script->error);
            return;
        }
        s->_connected = true;
        s->_view->setLook(VideoPictureView::Look::Live);
        if (auto d = s->delegate()) d->subscriberDidConnectToStream(s);
    });
    return true;
}

// Finishes at once and calls no delegate, since the caller knows what it asked for. engineEvent()
// uses it too, to detach a subscriber whose stream failed.
bool VideoSession::unsubscribe(const std::shared_ptr<VideoSubscriber>& subscriber, base::Error* error) {
    auto found = std::find(_subscribers.begin(), _subscribers.end(), subscriber);
    if (found == _subscribers.end())
        return refuse(error, kitError(VideoKitErrorNotConnected, "The subscriber is not subscribed in this session."));
    _subscribers.erase(found);
    if (_throughEngine && _engineSession)
        VideoKitEngine::shared().engine()->unsubscribe(_engineSession, subscriber->_engineHandle);
    subscriber->_connected = false;
    subscriber->_session.reset();
    subscriber->_view->setLook(VideoPictureView::Look::Ended);
    return true;
}

std::vector<std::shared_ptr<VideoStream>> VideoSession::streams() const { return _knownStreams; }

// ---- through the engine

bool VideoSession::connectThroughEngine(base::Error* error) {
    std::string refusal;
    const auto url = VideoKitEngine::serviceURL(_apiKey, &refusal);
    if (!url) {
        // Reported as a session that failed, so the call screen says why.
        spdlog::warn("A video session does not connect: {}", refusal);
        // Passes through Connecting although the failure is already known, so that the caller sees
        // a normal connect that fails later and can still cancel it with disconnect().
        _state = State::Connecting;
        const unsigned long generation = ++_generation;
        std::weak_ptr<VideoSession> weak = self();
        base::DispatchQueue::main()->async([weak, generation, refusal] {
            auto session = weak.lock();
            if (!session || session->_generation != generation || session->_state != State::Connecting) return;
            session->_state = State::Disconnected;
            ++session->_generation;
            if (auto delegate = session->delegate())
                delegate->sessionDidFailWithError(session, kitError(VideoKitErrorConnectionDropped, refusal.c_str()));
        });
        return true;
    }
    auto& kit = VideoKitEngine::shared();
    if (!kit.engine())
        return refuse(error, kitError(VideoKitErrorConnectionDropped, "Video calls are not available on this device."));
    _state = State::Connecting;
    const unsigned long generation = ++_generation;
    std::weak_ptr<VideoSession> weak = self();
    const auto attempt = kit.nextAttempt(_token);
    // Runs after the delay, when the session may be gone, disconnected or connecting anew, hence
    // the same three tests as in the in-process connect. The address is copied into the block
    // because the local one is gone by then.
    auto start = [weak, generation, url = *url, givenUp = attempt.givenUp] {
        auto session = weak.lock();
        if (!session || session->_generation != generation || session->_state != State::Connecting) return;
        if (!givenUp) {
            session->startEngineSession(generation, url);
            return;
        }
        // The service has refused this token too often: it is not asked again.
        VideoKitEngine::shared().connectFailed(session->_token, false);
        session->_state = State::Disconnected;
        ++session->_generation;
        if (auto delegate = session->delegate())
            delegate->sessionDidFailWithError(
                session, kitError(VideoKitErrorAuthorizationFailure, "The video service refused the session."));
    };
    if (attempt.delay > 0)
        base::DispatchQueue::main()->after(attempt.delay, start);
    else
        base::DispatchQueue::main()->async(start);
    return true;
}

// The caller has already compared the generation. The handle must be stored before connect(),
// because engineEvent() accepts session events only when they carry it.
void VideoSession::startEngineSession(unsigned long, const std::string& serviceURL) {
    auto& kit = VideoKitEngine::shared();
    _engineSession = kit.add(std::weak_ptr<VideoSession>(self()));
    kit.engine()->connect(_engineSession, serviceURL, _apiKey, _sessionId, _token, std::string());
}

// May be called at any time: a zero handle means there is no engine session. Setting it back to
// zero makes a second call harmless and keeps late events of the old session from matching.
void VideoSession::endEngineSession() {
    if (!_engineSession) return;
    auto& kit = VideoKitEngine::shared();
    if (auto* engine = kit.engine()) engine->disconnect(_engineSession);
    kit.remove(_engineSession);
    _engineSession = 0;
}

// Keeps one object per connection id, which matters because ConnectionDestroyed finds a
// connection's streams by comparing pointers. An id seen before gives back the existing object,
// whatever name is passed.
std::shared_ptr<VideoConnection> VideoSession::knownConnection(const std::string& connectionId, const std::string& name) {
    for (const auto& connection : _knownConnections)
        if (connection->connectionId() == connectionId) return connection;
    auto connection = std::make_shared<VideoConnection>(connectionId, name);
    _knownConnections.push_back(connection);
    return connection;
}

// Applies one engine event in three stages. Subscriber events are matched by the subscriber's
// handle, then the result of connecting is handled for the current engine session, and what
// happens in the room counts only while connected. Events that match nothing or repeat known news
// are ignored.
void VideoSession::engineEvent(const video::Event& event) {
    using K = video::Event::Kind;
    if (event.kind == K::SubscriberConnected || event.kind == K::SubscriberFailed) {
        auto found = std::find_if(_subscribers.begin(), _subscribers.end(),
                                  [&](const auto& s) { return s->_engineHandle == event.subscriber; });
        if (found == _subscribers.end()) return;
        // A copy of the pointer, not a reference: unsubscribe() erases the list's element, and the
        // delegate call after it still needs the subscriber.
        auto subscriber = *found;
        if (event.kind == K::SubscriberConnected) {
            if (subscriber->_connected) return;
            subscriber->_connected = true;
            subscriber->_view->setLook(VideoPictureView::Look::Live);
            if (auto d = subscriber->delegate()) d->subscriberDidConnectToStream(subscriber);
            return;
        }
        unsubscribe(subscriber);
        if (auto d = subscriber->delegate())
            d->subscriberDidFailWithError(subscriber, kitError(VideoKitErrorConnectionDropped, "The stream was lost."));
        return;
    }
    if (event.session != _engineSession || _state == State::Disconnected) return;
    auto& kit = VideoKitEngine::shared();
    switch (event.kind) {
        case K::SessionConnected:
            if (_state != State::Connecting) return;
            kit.connectSucceeded();
            joined(std::make_shared<VideoConnection>(event.connectionId, std::string()));
            return;
        case K::SessionFailed: {
            // Recorded with the token so that nextAttempt() can take it into account; the flag
            // tells a refused authorization from a lost connection.
            kit.connectFailed(_token, event.code == VideoKitErrorAuthorizationFailure);
            // Reduces the engine's codes to two: an authorization failure stays one, and any other
            // code becomes ConnectionDropped.
            const auto code = event.code == VideoKitErrorAuthorizationFailure ? VideoKitErrorAuthorizationFailure
                                                                             : VideoKitErrorConnectionDropped;
            failWithError(kitError(code, code == VideoKitErrorAuthorizationFailure
                                             ? "The video service refused the session."
                                             : "The connection to the video service was lost."));
            return;
        }
        default: break;
    }
    if (_state != State::Connected) return;
    switch (event.kind) {
        case K::ConnectionCreated: {
            auto connection = knownConnection(event.connectionId, event.name);
            report([connection](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) {
                d.connectionCreated(s, connection);
            }, true);
            return;
        }
        case K::ConnectionDestroyed: {
            auto found = std::find_if(_knownConnections.begin(), _knownConnections.end(),
                                      [&](const auto& c) { return c->connectionId() == event.connectionId; });
            if (found == _knownConnections.end()) return;
            auto connection = *found;
            _knownConnections.erase(found);
            // Its streams end with it, also when the service said nothing of them.
            std::vector<std::shared_ptr<VideoStream>> ended;
            // Collected first, because streamGone() erases from _knownStreams and would upset a
            // loop running over it.
            for (const auto& stream : _knownStreams)
                if (stream->connection() == connection) ended.push_back(stream);
            for (const auto& stream : ended) streamGone(stream);
            // Queued after the reports of its streams, whose destruction is handled first.
            report([connection](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) {
                d.connectionDestroyed(s, connection);
            }, true);
            return;
        }
        case K::StreamCreated: {
            for (const auto& known : _knownStreams)
                if (known->streamId() == event.streamId) return;
            // A stream may be announced before its connection; knownConnection() then creates the
            // connection on the spot.
            auto stream = std::make_shared<VideoStream>(event.streamId, knownConnection(event.connectionId, {}), event.name);
            _knownStreams.push_back(stream);
            report([stream](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.streamCreated(s, stream); },
                   true);
            return;
        }
        case K::StreamDestroyed: {
            auto found = std::find_if(_knownStreams.begin(), _knownStreams.end(),
                                      [&](const auto& s) { return s->streamId() == event.streamId; });
            if (found != _knownStreams.end()) streamGone(*found);
            return;
        }
        case K::PublisherStreamCreated: {
            auto found = std::find_if(_publishers.begin(), _publishers.end(),
                                      [&](const auto& p) { return p->_engineHandle == event.publisher; });
            // Skips a publisher that was unpublished in the meantime, and a repeated event for one
            // that already has its stream.
            if (found == _publishers.end() || (*found)->_stream) return;
            auto publisher = *found;
            // The session's own stream belongs to _connection and is not put in _knownStreams, so
            // streams() does not list it on account of this event.
            auto stream = std::make_shared<VideoStream>(event.streamId, _connection, publisher->name());
            publisher->_stream = stream;
            if (auto d = publisher->delegate()) d->publisherStreamCreated(publisher, stream);
            return;
        }
        default: return;
    }
}

// Gives the state alone, so the key, the token and the session id do not end up in a log through
// it.
std::string VideoSession::description() const {
    switch (_state) {
        case State::Connected: return "<VideoSession connected>";
        case State::Connecting: return "<VideoSession connecting>";
        case State::Disconnected: break;
    }
    return "<VideoSession disconnected>";
}

}  // namespace kits
