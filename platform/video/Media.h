#pragma once
// The GStreamer pipelines of a call, made and ended on the engine's thread (GstEngine.cpp):
// - PublisherMedia: one capture pipeline per publisher (camera or test pattern, microphone, silence or test tone),
//   shown locally through an appsink, with one branch per remote subscriber (VP8 and Opus into a webrtcbin that
//   offers them send-only);
// - SubscriberMedia: one pipeline per subscription (a webrtcbin that answers the publisher's offer, VP8 decoded into
//   an appsink, Opus played or dropped).
//
// ICE gathers on 127.0.0.1 only and no STUN server is set: calls run between members on this machine's loopback.
// DTLS-SRTP is webrtcbin's own and always on.
//
// Every object here belongs to the engine's thread: it is made, told and destroyed there. GStreamer's threads only
// post to it (Post) with a weak reference, so a callback that comes after an object has gone does nothing.
// Destroying an object sets its pipeline to NULL before letting it go.
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kits/VideoEngine.h"

namespace kits::video {

using Post = std::function<void(std::function<void()>)>;
// What one side of a peer connection says, handed to the engine thread while its owner lives: its session
// description (an offer or an answer), its ICE candidates, and that the connection failed.
struct PeerCallbacks {
    std::function<void(const std::string&)> description;
    std::function<void(int, const std::string&)> candidate;
    std::function<void()> failed;
};

// What one subscriber's streaming thread counts of the remote sound, read from any thread.
class AudioCounter {
public:
    void add(const std::int16_t* samples, std::size_t count, int rate);
    AudioStatistics read() const;

private:
    mutable std::mutex _lock;
    AudioStatistics _published;
    std::uint64_t _total = 0;
    std::uint64_t _windowSamples = 0;
    std::uint64_t _windowCrossings = 0;
    double _windowSquares = 0;
    bool _negative = false;
    int _rate = 48000;
};

class PeerLink;

class PublisherMedia : public std::enable_shared_from_this<PublisherMedia> {
public:
    static std::shared_ptr<PublisherMedia> start(const MediaOptions& options, FrameSink localView, Post post,
                                                 std::string& failure);
    ~PublisherMedia();

    // A subscriber of the stream: a branch and a webrtcbin that makes the offer.
    void addPeer(const std::string& peer, PeerCallbacks callbacks);
    void removePeer(const std::string& peer);
    void removeAllPeers();
    void answer(const std::string& peer, const std::string& sdp);
    void candidate(const std::string& peer, int mline, const std::string& candidate);
    bool hasPeer(const std::string& peer) const { return _peers.count(peer) != 0; }

private:
    PublisherMedia() = default;
    friend class PeerLink;
    GstElement* _pipeline = nullptr;
    GstElement* _videoTee = nullptr;
    GstElement* _audioTee = nullptr;
    MediaOptions _options;
    Post _post;
    std::map<std::string, std::shared_ptr<PeerLink>> _peers;
};

class SubscriberMedia : public std::enable_shared_from_this<SubscriberMedia> {
public:
    // connected runs (engine thread) with the first picture; callbacks.failed when the connection fails or no
    // picture comes in time.
    static std::shared_ptr<SubscriberMedia> start(const MediaOptions& options, FrameSink remoteView, Post post,
                                                  PeerCallbacks callbacks, std::function<void()> connected,
                                                  std::shared_ptr<AudioCounter> audio, std::string& failure);
    ~SubscriberMedia();

    void offer(const std::string& sdp);
    void candidate(int mline, const std::string& candidate);

private:
    SubscriberMedia() = default;
    static void padAdded(GstElement* webrtc, GstPad* pad, gpointer data);
    void fail();

    GstElement* _pipeline = nullptr;
    GstElement* _webrtc = nullptr;
    MediaOptions _options;
    FrameSink _view;
    Post _post;
    PeerCallbacks _callbacks;
    std::function<void()> _connected;
    std::shared_ptr<AudioCounter> _audio;
    std::atomic<bool> _sawFrame{false};
    bool _reported = false;
    GSource* _timeout = nullptr;
};

// The webrtcbin of one side of a peer connection: loopback-only ICE, bundled, little jitter buffering.
GstElement* makeWebrtc(const std::string& name);
// Hands on what webrtcbin says (candidates, a failed connection) to the engine thread, where a still-living owner
// takes it.
void watchWebrtc(GstElement* webrtc, Post post, const PeerCallbacks& callbacks, std::weak_ptr<void> owner);

// Pictures of an appsink as frames (test sources stamp their capture time into the frames; see Media.cpp).
void deliverFrames(GstElement* appsink, FrameSink sink, std::function<void()> firstFrame);

}  // namespace kits::video
