// The media engine of the video-call kit: a thread that runs a GMainContext of its own, with each session's
// WebSocket to the video service (libsoup) and the call's pipelines (Media.h) on it. Every Engine call is queued
// there; every event goes out through the sink from there.
#include <gst/gst.h>
#include <libsoup/soup.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>
#include <thread>

#include "platform/kits/VideoEngine.h"
#include "platform/kits/VideoKitErrors.h"
#include "platform/video/Media.h"
#include "platform/video/Signalling.h"

// Events are written with designated initializers naming only the fields that kind of event carries.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kits::video {

namespace {

// A service that has not admitted the session by then counts as unreachable.
constexpr guint kJoinSeconds = 10;
// Seconds between the WebSocket pings that libsoup sends by itself. The heartbeat is separate: a
// message of the service's own protocol, sent by the engine's timer.
constexpr guint kKeepaliveSeconds = 2;
// Well within the silence after which the service takes a member for gone (its README: six seconds).
constexpr guint kHeartbeatMillis = 1000;
// The service's reasons for a peer that ends with its stream (the stream's end is reported on its own); any other
// ("no such stream", "too large", ...) fails the subscription.
constexpr const char* kUnpublished = "unpublished";
constexpr const char* kPublisherGone = "gone";

// One connection to the service, owned by _sessions. The pointers hold references that close()
// releases and sets to null. A pointer is null until its step is reached, so close() also works on
// a session whose socket never opened.
struct Session {
    std::uint64_t id = 0;
    SoupSession* soup = nullptr;
    SoupWebsocketConnection* socket = nullptr;
    GCancellable* cancellable = nullptr;
    GSource* joinTimeout = nullptr;
    GSource* heartbeat = nullptr;
    // Empty until the service answers the join. Peer names are built from it, so subscribe()
    // refuses a session that has not joined.
    std::string connectionId;
    bool joined = false;
    // Set by close(). It matters in shutdown(), where sessions are closed while still in
    // _sessions: send(), received() and end() then find the session but leave it alone.
    bool ended = false;
    std::string join;  // the join message, kept until the socket is open
    // Counts up for each subscription tried and is never reset, so a peer name is not used twice
    // within a session.
    unsigned long nextPeer = 0;
    // Peers this session's subscribers receive through, and the publishers' sending peers.
    std::map<std::string, std::uint64_t> subscriberPeers;
    // Sending peer to publisher. One publisher can have many peers, one for each receiver of its
    // stream.
    std::map<std::string, std::uint64_t> publisherPeers;
    // The streams this session's publishers send.
    std::map<std::uint64_t, std::string> published;
};

// What one subscriber receives through. The peer is also a key in its session's subscriberPeers,
// and the two entries must go together, or a later message for that peer looks up a subscriber
// that is gone.
struct Subscription {
    std::uint64_t session = 0;
    std::string peer;
    std::shared_ptr<SubscriberMedia> media;
};

// Keeps sessions, publishers and subscriptions in maps that are touched on the engine thread alone
// while it runs, so they need no lock. Callbacks carry numeric ids and look them up again when
// they run, because a session or subscriber may have ended in between. The audio counters are the
// exception: callers read them directly, under _audioLock.
class GstEngine final : public Engine {
public:
    explicit GstEngine(EventSink sink) : _sink(std::move(sink)) {
        _context = g_main_context_new();
        _loop = g_main_loop_new(_context, FALSE);
        // Started in the constructor's body, after the member initializers, so the thread finds
        // all members built. The context exists already, so calls made while GStreamer is still
        // starting wait in it.
        _thread = std::thread([this] {
            // GStreamer starts here rather than on the caller's thread: a cold plugin registry takes seconds to scan.
            GError* error = nullptr;
            // A failure does not stop the thread. The loop still runs, so later calls are answered
            // with a failure event instead of silence.
            if (!gst_init_check(nullptr, nullptr, &error)) {
                spdlog::warn("GStreamer does not start: {}", error ? error->message : "no reason");
                if (error) g_error_free(error);
                _broken = true;
            }
            // libsoup delivers its asynchronous results to the thread's default context. Without
            // this they would go to the global one, which this loop does not run.
            g_main_context_push_thread_default(_context);
            g_main_loop_run(_loop);
            g_main_context_pop_thread_default(_context);
        });
    }

    ~GstEngine() override { shutdown(); }

    void connect(std::uint64_t session, const std::string& serviceURL, const std::string& apiKey,
                 const std::string& sessionId, const std::string& token, const std::string& displayName) override {
        const std::string join = signalling::join(apiKey, sessionId, token, displayName);
        post([this, session, serviceURL, join] { open(session, serviceURL, join); });
    }

    void disconnect(std::uint64_t session) override {
        post([this, session] { end(session, false, 0, {}); });
    }

    void startPublisher(std::uint64_t publisher, const MediaOptions& options, FrameSink localView) override {
        post([this, publisher, options, localView] {
            std::string failure = "GStreamer does not start";
            // When GStreamer did not start, start() is skipped and the text set above is what gets
            // logged. The event carries a fixed text and the detail stays in the log.
            auto media = _broken ? nullptr : PublisherMedia::start(options, localView, poster(), failure);
            if (!media) {
                spdlog::warn("The camera does not start: {}", failure);
                emit({.kind = Event::Kind::PublisherFailed, .publisher = publisher, .text = "The camera does not start."});
                return;
            }
            _publishers[publisher] = std::move(media);
        });
    }

    void stopPublisher(std::uint64_t publisher) override {
        post([this, publisher] {
            // Must come before the erase: forgetPublisher() looks the media up in _publishers to
            // remove its peers.
            for (auto& [id, session] : _sessions) forgetPublisher(*session, publisher);
            _publishers.erase(publisher);
        });
    }

    void publish(std::uint64_t session, std::uint64_t publisher, const std::string& name) override {
        post([this, session, publisher, name] { send(session, signalling::publish(publisher, name)); });
    }

    void unpublish(std::uint64_t session, std::uint64_t publisher) override {
        post([this, session, publisher] {
            auto found = _sessions.find(session);
            if (found == _sessions.end()) return;
            auto stream = found->second->published.find(publisher);
            // Sent before forgetPublisher(), which erases the entry holding the stream's id. The
            // publisher's media stays in _publishers, so the camera goes on until stopPublisher().
            if (stream != found->second->published.end()) send(session, signalling::unpublish(stream->second));
            forgetPublisher(*found->second, publisher);
        });
    }

    void subscribe(std::uint64_t session, std::uint64_t subscriber, const std::string& streamId,
                   const MediaOptions& options, FrameSink remoteView) override {
        // Shared by the _audio map and the media. It is entered on the caller's thread, before the
        // task is posted, so audioStatistics() finds it as soon as subscribe() returns.
        auto audio = std::make_shared<AudioCounter>();
        {
            std::lock_guard guard(_audioLock);
            _audio[subscriber] = audio;
        }
        post([this, session, subscriber, streamId, options, remoteView, audio] {
            auto found = _sessions.find(session);
            if (found == _sessions.end() || !found->second->joined) {
                emit({.kind = Event::Kind::SubscriberFailed, .subscriber = subscriber, .text = "The session is not connected."});
                return;
            }
            Session& s = *found->second;
            // Joins the connection's id and the counter: for connection "c7" the first peer is
            // "c7.1" and the next "c7.2". A number whose media fails to start is spent, not given
            // out again.
            const std::string peer = s.connectionId + "." + std::to_string(++s.nextPeer);
            PeerCallbacks callbacks;
            callbacks.description = [this, session, peer](const std::string& sdp) {
                send(session, signalling::answer(peer, sdp));
            };
            callbacks.candidate = [this, session, peer](int mline, const std::string& candidate) {
                send(session, signalling::candidate(peer, mline, candidate));
            };
            callbacks.failed = [this, subscriber] { subscriberFailed(subscriber, "The stream's connection failed."); };
            std::string failure = "GStreamer does not start";
            auto media = _broken ? nullptr : SubscriberMedia::start(
                options, remoteView, poster(), callbacks,
                [this, subscriber] { emit({.kind = Event::Kind::SubscriberConnected, .subscriber = subscriber}); },
                audio, failure);
            if (!media) {
                spdlog::warn("A stream is not received: {}", failure);
                emit({.kind = Event::Kind::SubscriberFailed, .subscriber = subscriber, .text = "The stream is not received."});
                return;
            }
            // Both entries are made before the service hears of the peer, so the offer it brings
            // back finds its media through subscriberMedia().
            s.subscriberPeers[peer] = subscriber;
            _subscriptions[subscriber] = {session, peer, std::move(media)};
            send(session, signalling::subscribe(peer, streamId));
        });
    }

    void unsubscribe(std::uint64_t session, std::uint64_t subscriber) override {
        post([this, session, subscriber] {
            auto found = _subscriptions.find(subscriber);
            if (found == _subscriptions.end()) return;
            // A copy, since the name is needed after its entry in subscriberPeers is gone.
            const std::string peer = found->second.peer;
            if (auto s = _sessions.find(session); s != _sessions.end()) {
                s->second->subscriberPeers.erase(peer);
                send(session, signalling::unsubscribe(peer));
            }
            _subscriptions.erase(found);
        });
        // The counter leaves the map at once, on the caller's thread, while the media goes later
        // on the engine thread. The media's own shared pointer keeps the counter alive until then.
        std::lock_guard guard(_audioLock);
        _audio.erase(subscriber);
    }

    AudioStatistics audioStatistics(std::uint64_t subscriber) const override {
        std::lock_guard guard(_audioLock);
        auto found = _audio.find(subscriber);
        // An unknown subscriber reads as default statistics. A subscription that failed or ended
        // keeps its entry, so its counts can be read until unsubscribe().
        return found == _audio.end() ? AudioStatistics{} : found->second->read();
    }

    void shutdown() override {
        // The thread is no longer joinable after the first call, so a second one, such as the
        // destructor's after an explicit shutdown, returns here. It must not be called on the
        // engine thread, which cannot join itself.
        if (!_thread.joinable()) return;
        post([this] {
            // Uses close() and not end(), which would erase from the map during the loop. No
            // session is reported as failed.
            for (auto& [id, session] : _sessions) close(*session);
            _sessions.clear();
            _subscriptions.clear();
            _publishers.clear();
            // Quitting from a task means the loop is already running. A quit made while GStreamer
            // was still starting would be lost when the run began.
            g_main_loop_quit(_loop);
        });
        _thread.join();
        // What the sessions left queued (their sockets' last callbacks) runs here, with nothing to act on.
        while (g_main_context_iteration(_context, FALSE)) {
        }
        g_main_loop_unref(_loop);
        g_main_context_unref(_context);
        _stopped = true;
    }

private:
    // Runs a task on the engine thread. From another thread it is queued behind the tasks already
    // waiting. On the engine thread inside the loop, GLib calls it at once, before post() returns,
    // so an engine call made from the sink takes effect in the middle of the event that led to it.
    void post(std::function<void()> task) {
        g_main_context_invoke_full(
            _context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    Post poster() {
        return [this](std::function<void()> task) { post(std::move(task)); };
    }

    // Calls the sink on the engine thread, inside the running task, so a slow sink holds up the
    // sockets and timers too.
    void emit(const Event& event) {
        if (!_stopped) _sink(event);
    }

    // ---- the session's socket

    struct Pending {
        // The data of a GLib callback. It names the session by id and not by pointer, so a
        // callback that arrives after the session has ended finds nothing in _sessions. Each is
        // freed by its own callback or by a destroy notifier.
        GstEngine* engine;
        std::uint64_t session;
    };

    void open(std::uint64_t id, const std::string& url, const std::string& join) {
        // A second connect with the id of a live session is ignored, with no event. The id can be
        // used again once that session has ended.
        if (_sessions.count(id)) return;
        if (_broken) {
            emit({.kind = Event::Kind::SessionFailed, .session = id, .code = VideoKitErrorConnectionDropped,
                  .text = "Video calls are not available on this device."});
            return;
        }
        auto session = std::make_unique<Session>();
        session->id = id;
        session->join = join;
        SoupMessage* message = soup_message_new("GET", url.c_str());
        if (!message) {
            emit({.kind = Event::Kind::SessionFailed, .session = id, .code = VideoKitErrorConnectionDropped,
                  .text = "The video service's address is not valid."});
            return;
        }
        session->soup = soup_session_new();
        // No permessage-deflate: the size limit below then holds for what a message is once read, not for its
        // compressed frame.
        soup_session_remove_feature_by_type(session->soup, SOUP_TYPE_WEBSOCKET_EXTENSION_MANAGER);
        session->cancellable = g_cancellable_new();
        // Attached to this engine's context by hand, since g_timeout_add would use the global one.
        // The clock starts before the connection does, so the limit covers both: a socket that
        // opens after 3 seconds leaves 7 for the join to be answered.
        session->joinTimeout = g_timeout_source_new_seconds(kJoinSeconds);
        g_source_set_callback(
            session->joinTimeout,
            [](gpointer data) -> gboolean {
                auto* pending = static_cast<Pending*>(data);
                auto found = pending->engine->_sessions.find(pending->session);
                // Joining does not cancel the timer. It still fires once, finds the session joined
                // and does nothing.
                if (found != pending->engine->_sessions.end() && !found->second->joined)
                    pending->engine->end(pending->session, true, VideoKitErrorConnectionDropped,
                                         "The video service did not answer.");
                return G_SOURCE_REMOVE;
            },
            new Pending{this, id}, [](gpointer data) { delete static_cast<Pending*>(data); });
        g_source_attach(session->joinTimeout, _context);
        soup_session_websocket_connect_async(session->soup, message, nullptr, nullptr, G_PRIORITY_DEFAULT,
                                             session->cancellable, onSocketOpened, new Pending{this, id});
        g_object_unref(message);
        // Entered after the connect has started, which is in time: the result is delivered from a
        // later turn of the loop, not from inside the call.
        _sessions[id] = std::move(session);
    }

    static void onSocketOpened(GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership, so each return below frees it.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        SoupWebsocketConnection* socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        GstEngine* engine = pending->engine;
        auto found = engine->_sessions.find(pending->session);
        if (found == engine->_sessions.end() || found->second->ended) {
            // The connection was made although its session ended meanwhile. No Session will own
            // this socket, so it is closed and released here.
            if (socket) {
                soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
                g_object_unref(socket);
            }
            if (error) g_error_free(error);
            return;
        }
        if (!socket) {
            spdlog::info("The video service cannot be reached: {}", error ? error->message : "no reason");
            if (error) g_error_free(error);
            engine->end(pending->session, true, VideoKitErrorConnectionDropped, "The video service cannot be reached.");
            return;
        }
        Session& session = *found->second;
        session.socket = socket;
        soup_websocket_connection_set_max_incoming_payload_size(socket, signalling::kMaxMessageBytes);
        soup_websocket_connection_set_keepalive_interval(socket, kKeepaliveSeconds);
        auto* target = new Pending{engine, pending->session};
        // The "message" and "closed" handlers share one Pending, freed when the "message" handler
        // goes. So "closed" must be disconnected first, as close() does. Both are connected before
        // control returns to the loop, so no early message is missed.
        g_signal_connect_data(socket, "message", G_CALLBACK(onSocketMessage), target,
                              [](gpointer d, GClosure*) { delete static_cast<Pending*>(d); }, GConnectFlags(0));
        g_signal_connect(socket, "closed", G_CALLBACK(onSocketClosed), target);
        soup_websocket_connection_send_text(socket, session.join.c_str());
        session.join.clear();
        // Starts with the socket and not with the join, and repeats until close() destroys it.
        session.heartbeat = g_timeout_source_new(kHeartbeatMillis);
        g_source_set_callback(
            session.heartbeat,
            [](gpointer data) -> gboolean {
                auto* beating = static_cast<Pending*>(data);
                beating->engine->send(beating->session, signalling::heartbeat());
                return G_SOURCE_CONTINUE;
            },
            new Pending{engine, pending->session}, [](gpointer data) { delete static_cast<Pending*>(data); });
        g_source_attach(session.heartbeat, engine->_context);
    }

    static void onSocketClosed(SoupWebsocketConnection*, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        // end() disconnects the handlers and so frees pending. Its arguments are copied before
        // that, and nothing may read pending afterwards.
        pending->engine->end(pending->session, true, VideoKitErrorConnectionDropped,
                             "The connection to the video service was lost.");
    }

    static void onSocketMessage(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize size = 0;
        // GLib may return null for empty data, and the empty text stands in for it. The size
        // bounds what is parsed, not a terminator.
        const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string reason;
        auto message = signalling::parse(std::string_view(text ? text : "", size), &reason);
        if (!message) {
            spdlog::warn("The video service sent {}; it is ignored", reason);
            return;
        }
        // A refusal ends the session in here and disconnects this very handler, so pending must
        // not be used after the call.
        pending->engine->received(pending->session, *message);
    }

    // Drops the text, with no event, when the session is unknown or ended or its socket is not
    // open. Nothing is kept for later; the join message alone waits, in its own field.
    void send(std::uint64_t id, const std::string& text) {
        auto found = _sessions.find(id);
        if (found == _sessions.end() || !found->second->socket || found->second->ended) return;
        if (soup_websocket_connection_get_state(found->second->socket) != SOUP_WEBSOCKET_STATE_OPEN) return;
        soup_websocket_connection_send_text(found->second->socket, text.c_str());
    }

    // ---- what the service says

    void received(std::uint64_t id, const signalling::Message& message) {
        auto found = _sessions.find(id);
        if (found == _sessions.end() || found->second->ended) return;
        Session& session = *found->second;
        using T = signalling::Message::Type;
        switch (message.type) {
            case T::Joined:
                // A repeated answer is ignored, so a session reports its connection once.
                if (session.joined) return;
                session.joined = true;
                session.connectionId = message.connection;
                // Connected comes first, then the members already there, then their streams. The
                // session is not touched after this line: a sink that disconnects inside the event
                // destroys it at once, so the loops use only the id and the message.
                emit({.kind = Event::Kind::SessionConnected, .session = id, .connectionId = message.connection});
                for (const auto& member : message.connections)
                    emit({.kind = Event::Kind::ConnectionCreated, .session = id, .connectionId = member.connection,
                          .name = member.name});
                for (const auto& stream : message.streams)
                    emit({.kind = Event::Kind::StreamCreated, .session = id, .connectionId = stream.connection,
                          .streamId = stream.stream, .name = stream.name});
                return;
            case T::Refused:
                end(id, true, VideoKitErrorAuthorizationFailure, "The video service refused the session.");
                return;
            case T::ConnectionCreated:
                emit({.kind = Event::Kind::ConnectionCreated, .session = id, .connectionId = message.connection,
                      .name = message.name});
                return;
            case T::ConnectionDestroyed:
                emit({.kind = Event::Kind::ConnectionDestroyed, .session = id, .connectionId = message.connection});
                return;
            case T::StreamCreated:
                emit({.kind = Event::Kind::StreamCreated, .session = id, .connectionId = message.connection,
                      .streamId = message.stream, .name = message.name});
                return;
            case T::StreamDestroyed:
                emit({.kind = Event::Kind::StreamDestroyed, .session = id, .streamId = message.stream});
                return;
            case T::Published:
                // The publisher may have been stopped while the service was answering. Its stream
                // is then not recorded or reported.
                if (!_publishers.count(message.publisher)) return;
                session.published[message.publisher] = message.stream;
                emit({.kind = Event::Kind::PublisherStreamCreated, .session = id, .publisher = message.publisher,
                      .streamId = message.stream});
                return;
            // Someone wants a stream this session sends, so a sending peer is made for them.
            case T::Subscriber: addSendingPeer(session, message.peer, message.stream); return;
            case T::Offer:
                // Offers go to receiving media and answers to sending media, because the sending
                // side makes the offer. A message for an unknown peer is dropped.
                if (auto media = subscriberMedia(session, message.peer)) media->offer(message.sdp);
                return;
            case T::Answer:
                if (auto media = publisherMedia(session, message.peer)) media->answer(message.peer, message.sdp);
                return;
            case T::Candidate:
                // Candidates come for both directions and do not say which, so the receiving peers
                // are tried first and then the sending ones.
                if (auto media = subscriberMedia(session, message.peer))
                    media->candidate(message.mline, message.candidate);
                else if (auto sending = publisherMedia(session, message.peer))
                    sending->candidate(message.peer, message.mline, message.candidate);
                return;
            case T::PeerClosed:
                // A stream that ends (its sender left or stopped) is the stream's end, which the service reports on
                // its own; only a stream that cannot be received at all fails its subscriber.
                if (auto subscriber = session.subscriberPeers.find(message.peer); subscriber != session.subscriberPeers.end()) {
                    // With "gone" or "unpublished" the subscription is removed without an event.
                    // "no such stream" fails it with a text of its own, and another reason, such
                    // as "too large", with the general one.
                    if (message.reason == kUnpublished || message.reason == kPublisherGone)
                        endSubscription(subscriber->second);
                    else
                        subscriberFailed(subscriber->second, message.reason == "no such stream"
                                                                 ? "The stream is not in the call."
                                                                 : "The stream is not received.");
                }
                else if (auto media = publisherMedia(session, message.peer)) {
                    media->removePeer(message.peer);
                    session.publisherPeers.erase(message.peer);
                }
                return;
        }
    }

    void addSendingPeer(Session& session, const std::string& peer, const std::string& stream) {
        // The map is keyed by publisher and the message names the stream, hence the search. A
        // stream that is no longer published gets no peer.
        for (const auto& [publisher, streamId] : session.published) {
            if (streamId != stream) continue;
            auto media = _publishers.find(publisher);
            if (media == _publishers.end()) return;
            const std::uint64_t id = session.id;
            PeerCallbacks callbacks;
            callbacks.description = [this, id, peer](const std::string& sdp) { send(id, signalling::offer(peer, sdp)); };
            callbacks.candidate = [this, id, peer](int mline, const std::string& candidate) {
                send(id, signalling::candidate(peer, mline, candidate));
            };
            // One receiver's failure removes that peer alone. The publisher goes on sending to the
            // others, and the application gets no event.
            callbacks.failed = [this, id, peer, publisher = publisher] {
                if (auto found = _publishers.find(publisher); found != _publishers.end()) found->second->removePeer(peer);
                if (auto s = _sessions.find(id); s != _sessions.end()) s->second->publisherPeers.erase(peer);
            };
            // Entered before addPeer(), so a failure raised during that call finds the entry and
            // removes it instead of leaving a stale one behind.
            session.publisherPeers[peer] = publisher;
            media->second->addPeer(peer, callbacks);
            return;
        }
    }

    // Goes from peer to subscriber to media, and returns null when either step finds nothing. The
    // pointer is borrowed from _subscriptions and holds until that entry is erased.
    SubscriberMedia* subscriberMedia(Session& session, const std::string& peer) {
        auto found = session.subscriberPeers.find(peer);
        if (found == session.subscriberPeers.end()) return nullptr;
        auto subscription = _subscriptions.find(found->second);
        return subscription == _subscriptions.end() ? nullptr : subscription->second.media.get();
    }

    PublisherMedia* publisherMedia(Session& session, const std::string& peer) {
        auto found = session.publisherPeers.find(peer);
        if (found == session.publisherPeers.end()) return nullptr;
        auto media = _publishers.find(found->second);
        return media == _publishers.end() ? nullptr : media->second.get();
    }

    // Removes both entries of a subscription without an event. The session may already be gone, in
    // which case the subscription alone is erased.
    void endSubscription(std::uint64_t subscriber) {
        auto found = _subscriptions.find(subscriber);
        if (found == _subscriptions.end()) return;
        if (auto s = _sessions.find(found->second.session); s != _sessions.end())
            s->second->subscriberPeers.erase(found->second.peer);
        _subscriptions.erase(found);
    }

    // Reports a subscriber's failure once: the subscription is removed first, so a second failure
    // finds nothing and returns.
    void subscriberFailed(std::uint64_t subscriber, const std::string& text) {
        auto found = _subscriptions.find(subscriber);
        if (found == _subscriptions.end()) return;
        // The publisher is told, so it lets its side of the peer go (the service ignores a peer it has closed).
        send(found->second.session, signalling::unsubscribe(found->second.peer));
        endSubscription(subscriber);
        emit({.kind = Event::Kind::SubscriberFailed, .subscriber = subscriber, .text = text});
    }

    // Takes a publisher out of one session: its stream and the peers that receive it. The media
    // itself stays, since other sessions may be using it.
    void forgetPublisher(Session& session, std::uint64_t publisher) {
        session.published.erase(publisher);
        auto media = _publishers.find(publisher);
        for (auto peer = session.publisherPeers.begin(); peer != session.publisherPeers.end();) {
            if (peer->second != publisher) {
                ++peer;
                continue;
            }
            if (media != _publishers.end()) media->second->removePeer(peer->first);
            // erase() returns the next entry, which keeps the loop going after the current one is
            // removed. The media needs the peer's name, so it is told before this.
            peer = session.publisherPeers.erase(peer);
        }
    }

    // ---- ending a session

    void close(Session& session) {
        session.ended = true;
        // The session holds a reference of its own besides the context's, so each timer is both
        // destroyed and released. Destroying one that has already fired does nothing.
        for (GSource** source : {&session.joinTimeout, &session.heartbeat}) {
            if (!*source) continue;
            g_source_destroy(*source);
            g_source_unref(*source);
            *source = nullptr;
        }
        if (session.cancellable) {
            // A connect still under way finishes with an error in a later turn of the loop, where
            // onSocketOpened() finds the session gone and frees the error.
            g_cancellable_cancel(session.cancellable);
            g_object_unref(session.cancellable);
            session.cancellable = nullptr;
        }
        if (session.socket) {
            // Goes first, so that closing the socket here is not taken for a lost connection, and
            // because the handler's data is freed with the "message" handler below.
            g_signal_handlers_disconnect_matched(session.socket, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(onSocketClosed), nullptr);
            if (soup_websocket_connection_get_state(session.socket) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(session.socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
            g_signal_handlers_disconnect_matched(session.socket, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(onSocketMessage), nullptr);
            g_object_unref(session.socket);
            session.socket = nullptr;
        }
        // Walks a copy, because forgetPublisher() erases from session.published.
        for (auto& [publisher, stream] : std::map(session.published)) forgetPublisher(session, publisher);
        // The subscriptions go with their session and are not reported one by one.
        for (const auto& [peer, subscriber] : session.subscriberPeers) _subscriptions.erase(subscriber);
        session.subscriberPeers.clear();
        if (session.soup) {
            soup_session_abort(session.soup);
            g_object_unref(session.soup);
            session.soup = nullptr;
        }
    }

    // Ends a session; a failure is reported once (code and text), a disconnect not at all.
    void end(std::uint64_t id, bool failed, long long code, const std::string& text) {
        auto found = _sessions.find(id);
        if (found == _sessions.end() || found->second->ended) return;
        // Taken out of the map before close(), so whatever runs during the closing no longer finds
        // the id, while this local pointer keeps the session alive until the end of the function.
        auto session = std::move(found->second);
        _sessions.erase(found);
        close(*session);
        if (failed) emit({.kind = Event::Kind::SessionFailed, .session = id, .code = code, .text = text});
    }

    EventSink _sink;
    GMainContext* _context = nullptr;
    GMainLoop* _loop = nullptr;
    std::thread _thread;
    // Set once the thread has been joined and the context emptied. From then on emit() passes
    // nothing to the sink.
    bool _stopped = false;
    bool _broken = false;  // engine thread only: GStreamer did not start
    std::map<std::uint64_t, std::unique_ptr<Session>> _sessions;
    std::map<std::uint64_t, std::shared_ptr<PublisherMedia>> _publishers;
    std::map<std::uint64_t, Subscription> _subscriptions;
    // Guards _audio alone, the one map that callers' threads use.
    mutable std::mutex _audioLock;
    std::map<std::uint64_t, std::shared_ptr<AudioCounter>> _audio;
};

}  // namespace

}  // namespace kits::video

// The library's entry point, exported under its plain C name so that it can be looked up at run
// time. The caller owns the engine returned, and deleting it shuts it down.
extern "C" __attribute__((visibility("default"))) kits::video::Engine* zt_video_engine(int interfaceVersion,
                                                                                      kits::video::EventSink sink) {
    // A caller built against another interface version, or one without a sink, gets nullptr and no
    // thread is started.
    if (interfaceVersion != kits::video::kInterfaceVersion || !sink) return nullptr;
    return new kits::video::GstEngine(std::move(sink));
}
