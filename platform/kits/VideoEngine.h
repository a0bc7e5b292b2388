#pragma once
// The contract between the video-call kit (VideoSession and its kin, on the main thread) and its media engine, the
// module libplatform-video.so (platform/video) that the kit loads the first time a call needs it
// (VideoKitEngine.h), so a program that never calls maps none of GStreamer, libnice or libsoup.
//
// Only abstract classes, plain values and the standard library cross it. kInterfaceVersion changes whenever anything
// here changes; a module of another version is refused.
//
// Threads: every Engine call may come from any thread and never blocks on the network or the media: it is queued
// to the engine's own thread (a GMainContext of its own) and carried out there, in call order. Every event reaches
// the sink given to create() on that thread, in the order it happened; the kit posts it on to the main loop.
// Frames reach a FrameSink from GStreamer's streaming threads. After shutdown() returns no event comes any more.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kits::video {

inline constexpr int kInterfaceVersion = 1;

// What a call's media come from: the first camera and the default microphone, or known test sources (a pattern and
// a tone) that tests can recognise on the other side.
struct MediaOptions {
    bool testSources = false;
    // The test tone's frequency (Hz) and the test pattern's number (GStreamer's videotestsrc patterns).
    double toneFrequency = 440;
    int pattern = 0;
    int width = 640;
    int height = 480;
    int framesPerSecond = 30;
    // Where remote sound plays: the desktop's sound output, or nowhere.
    bool playSound = true;
};

// One decoded picture: Cairo ARGB32 (BGRx in memory), rows from the top.
struct Frame {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::shared_ptr<std::uint8_t[]> pixels;
    // The sender's capture time in microseconds of CLOCK_REALTIME, when the frame carried it (0 otherwise); loopback
    // peers share the clock, so the receiver can tell the delay.
    std::int64_t capturedAtMicros = 0;
};

// Receives the pictures of one view; called on a streaming thread, it must not block.
using FrameSink = std::function<void(Frame)>;

// What the remote sound of a subscriber has been so far (tests, diagnostics).
struct AudioStatistics {
    double seconds = 0;     // of sound received
    double frequency = 0;   // by zero crossings over the last second
    double level = 0;       // RMS over the last second, 0 to 1
};

struct Event {
    enum class Kind {
        SessionConnected,     // session, connectionId
        SessionFailed,        // session, code (a VideoKitErrorCode), text
        ConnectionCreated,    // session, connectionId, name
        ConnectionDestroyed,  // session, connectionId
        StreamCreated,        // session, streamId, connectionId, name
        StreamDestroyed,      // session, streamId
        PublisherStreamCreated,  // session, publisher, streamId
        PublisherFailed,      // publisher, text
        SubscriberConnected,  // subscriber
        SubscriberFailed,     // subscriber, text
    };
    Kind kind = Kind::SessionFailed;
    std::uint64_t session = 0;
    std::uint64_t publisher = 0;
    std::uint64_t subscriber = 0;
    long long code = 0;
    std::string connectionId;
    std::string streamId;
    std::string name;
    std::string text;
};

using EventSink = std::function<void(const Event&)>;

// The handles are the kit's own numbers, never reused in one process.
class Engine {
public:
    virtual ~Engine() = default;

    // Joins the call of that session id at the service's address; connected or failed comes as an event.
    virtual void connect(std::uint64_t session, const std::string& serviceURL, const std::string& apiKey,
                         const std::string& sessionId, const std::string& token, const std::string& displayName) = 0;
    // Leaves the call (what it sent ends, its subscriptions end); no event.
    virtual void disconnect(std::uint64_t session) = 0;

    // Starts a publisher's capture, shown in the sink, before and while it is published.
    virtual void startPublisher(std::uint64_t publisher, const MediaOptions& options, FrameSink localView) = 0;
    virtual void stopPublisher(std::uint64_t publisher) = 0;
    virtual void publish(std::uint64_t session, std::uint64_t publisher, const std::string& name) = 0;
    virtual void unpublish(std::uint64_t session, std::uint64_t publisher) = 0;

    // Receives a stream of the call; its pictures go to the sink.
    virtual void subscribe(std::uint64_t session, std::uint64_t subscriber, const std::string& streamId,
                           const MediaOptions& options, FrameSink remoteView) = 0;
    virtual void unsubscribe(std::uint64_t session, std::uint64_t subscriber) = 0;
    // Any thread, answered at once from what the streaming threads counted.
    virtual AudioStatistics audioStatistics(std::uint64_t subscriber) const = 0;

    // Ends everything (pipelines to NULL, connections closed) and joins the engine's thread.
    virtual void shutdown() = 0;
};

using EntryPoint = Engine* (*)(int interfaceVersion, EventSink sink);
inline constexpr const char* kEntryPointName = "zt_video_engine";

}  // namespace kits::video
