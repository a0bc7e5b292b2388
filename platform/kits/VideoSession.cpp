#include "kits/VideoSession.h"

#include <algorithm>

#include "base/DispatchQueue.h"
#include "kits/VideoPictureView.h"
#include "kits/VideoPublisher.h"
#include "kits/VideoService.h"
#include "kits/VideoSubscriber.h"

namespace kits {

namespace {

bool refuse(base::Error* out, base::Error error) {
    if (out) *out = std::move(error);
    return false;
}

base::Error kitError(VideoKitErrorCode code, const char* text) { return {VideoKitErrorDomain, code, text, {}}; }

}  // namespace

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
    if (_state == State::Connected) VideoService::shared().leave(*this);
}

void VideoSession::report(std::function<void(VideoSessionDelegate&, const std::shared_ptr<VideoSession>&)> call,
                          bool roomReport) {
    std::weak_ptr<VideoSession> weak = self();
    const unsigned long generation = _generation;
    base::DispatchQueue::main()->async([weak, generation, roomReport, call = std::move(call)] {
        auto session = weak.lock();
        if (!session) return;
        if (roomReport && (session->_generation != generation || session->_state != State::Connected)) return;
        if (auto delegate = session->delegate()) call(*delegate, session);
    });
}

bool VideoSession::connectWithToken(const std::string& token, base::Error* error) {
    auto& service = VideoService::shared();
    ++service._connectAttempts;
    if (_state != State::Disconnected)
        return refuse(error, kitError(VideoKitErrorAlreadyConnected, "The session is already connecting or connected."));
    if (_sessionId.empty()) return refuse(error, kitError(VideoKitErrorInvalidSessionId, "The session id is not valid."));
    if (_apiKey.empty() || token.empty())
        return refuse(error, kitError(VideoKitErrorAuthorizationFailure,
                                      "The session could not be authorized: the key or the token is missing."));
    auto script = service.take(service._connectFailure);
    if (script && script->atOnce) return refuse(error, script->error);
    _token = token;
    _state = State::Connecting;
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

void VideoSession::joined(std::shared_ptr<VideoConnection> connection) {
    _state = State::Connected;
    _connection = std::move(connection);
    report([](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.sessionDidConnect(s); }, true);
}

bool VideoSession::disconnect(base::Error* error) {
    if (_state == State::Disconnected)
        return refuse(error, kitError(VideoKitErrorNotConnected, "The session is not connected."));
    if (_state == State::Connected) leaveRoom();
    _state = State::Disconnected;
    ++_generation;
    report([](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.sessionDidDisconnect(s); }, false);
    return true;
}

void VideoSession::failWithError(const base::Error& error) {
    if (_state == State::Disconnected) return;
    if (_state == State::Connected) leaveRoom();
    _state = State::Disconnected;
    ++_generation;
    report([error](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.sessionDidFailWithError(s, error); },
           false);
}

void VideoSession::leaveRoom() {
    VideoService::shared().leave(*this);
    for (const auto& publisher : _publishers) {
        auto stream = std::move(publisher->_stream);
        publisher->_session.reset();
        std::weak_ptr<VideoPublisher> weak = publisher;
        base::DispatchQueue::main()->async([weak, stream] {
            auto p = weak.lock();
            if (auto d = p ? p->delegate() : nullptr) d->publisherStreamDestroyed(p, stream);
        });
    }
    _publishers.clear();
    for (const auto& subscriber : _subscribers) {
        subscriber->_connected = false;
        subscriber->_session.reset();
        subscriber->_view->setLook(VideoPictureView::Look::Ended);
    }
    _subscribers.clear();
    _knownStreams.clear();
    _connection.reset();
}

void VideoSession::streamGone(const std::shared_ptr<VideoStream>& stream) {
    std::erase(_knownStreams, stream);
    std::erase_if(_subscribers, [&](const std::shared_ptr<VideoSubscriber>& subscriber) {
        if (subscriber->_stream != stream) return false;
        subscriber->_connected = false;
        subscriber->_session.reset();
        subscriber->_view->setLook(VideoPictureView::Look::Ended);
        return true;
    });
    report([stream](VideoSessionDelegate& d, const std::shared_ptr<VideoSession>& s) { d.streamDestroyed(s, stream); },
           true);
}

bool VideoSession::publish(const std::shared_ptr<VideoPublisher>& publisher, base::Error* error) {
    if (!publisher) return refuse(error, kitError(VideoKitErrorNotConnected, "There is no publisher to publish."));
    if (_state != State::Connected)
        return refuse(error, kitError(VideoKitErrorNotConnected, "The session is not connected."));
    if (publisher->_stream || publisher->session())
        return refuse(error, kitError(VideoKitErrorAlreadyPublishing, "The publisher is already publishing."));
    auto& service = VideoService::shared();
    if (auto script = service.take(service._publishFailure)) {
        if (script->atOnce) return refuse(error, script->error);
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

void VideoSession::publishNow(const std::shared_ptr<VideoPublisher>& publisher) {
    publisher->_session = self();
    _publishers.push_back(publisher);
    auto stream = VideoService::shared().addStream(self(), publisher);
    publisher->_stream = stream;
    std::weak_ptr<VideoPublisher> weak = publisher;
    base::DispatchQueue::main()->async([weak, stream] {
        auto p = weak.lock();
        if (!p || p->_stream != stream) return;
        if (auto d = p->delegate()) d->publisherStreamCreated(p, stream);
    });
}

bool VideoSession::unpublish(const std::shared_ptr<VideoPublisher>& publisher, base::Error* error) {
    auto found = std::find(_publishers.begin(), _publishers.end(), publisher);
    if (found == _publishers.end())
        return refuse(error, kitError(VideoKitErrorNotConnected, "The publisher is not publishing in this session."));
    _publishers.erase(found);
    auto stream = std::move(publisher->_stream);
    publisher->_session.reset();
    VideoService::shared().removeStream(*this, stream);
    std::weak_ptr<VideoPublisher> weak = publisher;
    base::DispatchQueue::main()->async([weak, stream] {
        auto p = weak.lock();
        if (auto d = p ? p->delegate() : nullptr) d->publisherStreamDestroyed(p, stream);
    });
    return true;
}

bool VideoSession::subscribe(const std::shared_ptr<VideoSubscriber>& subscriber, base::Error* error) {
    if (!subscriber) return refuse(error, kitError(VideoKitErrorStreamNotFound, "There is no subscriber to subscribe."));
    if (_state != State::Connected)
        return refuse(error, kitError(VideoKitErrorNotConnected, "The session is not connected."));
    if (subscriber->session())
        return refuse(error, kitError(VideoKitErrorAlreadySubscribed, "The subscriber is already subscribed."));
    auto& service = VideoService::shared();
    const auto& stream = subscriber->_stream;
    if (!stream || !service.hasStream(_sessionId, stream) || stream->connection() == _connection)
        return refuse(error, kitError(VideoKitErrorStreamNotFound, "The stream is not part of this session."));
    auto script = service.take(service._subscribeFailure);
    if (script && script->atOnce) return refuse(error, script->error);
    subscriber->_session = self();
    _subscribers.push_back(subscriber);
    std::weak_ptr<VideoSubscriber> weakSubscriber = subscriber;
    std::weak_ptr<VideoSession> weakSession = self();
    const unsigned long generation = _generation;
    base::DispatchQueue::main()->async([weakSubscriber, weakSession, generation, script] {
        auto s = weakSubscriber.lock();
        auto session = weakSession.lock();
        if (!s || !session || session->_generation != generation) return;
        if (std::find(session->_subscribers.begin(), session->_subscribers.end(), s) == session->_subscribers.end())
            return;
        if (script) {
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

bool VideoSession::unsubscribe(const std::shared_ptr<VideoSubscriber>& subscriber, base::Error* error) {
    auto found = std::find(_subscribers.begin(), _subscribers.end(), subscriber);
    if (found == _subscribers.end())
        return refuse(error, kitError(VideoKitErrorNotConnected, "The subscriber is not subscribed in this session."));
    _subscribers.erase(found);
    subscriber->_connected = false;
    subscriber->_session.reset();
    subscriber->_view->setLook(VideoPictureView::Look::Ended);
    return true;
}

std::vector<std::shared_ptr<VideoStream>> VideoSession::streams() const { return _knownStreams; }

std::string VideoSession::description() const {
    switch (_state) {
        case State::Connected: return "<VideoSession connected>";
        case State::Connecting: return "<VideoSession connecting>";
        case State::Disconnected: break;
    }
    return "<VideoSession disconnected>";
}

}  // namespace kits
