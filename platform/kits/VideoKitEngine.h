#pragma once
// The video-call kit's side of its media engine (VideoEngine.h): loads libplatform-video.so beside the platform
// library the first time a call needs it, hands out the handles the engine knows sessions, publishers and subscribers
// by, and brings every engine event to the main loop, to the object of its handle (an event for a handle that has
// since been let go is dropped). It also reads the kit's settings and paces its connects.
//
// Settings (environment first, then the user default):
// - the service's address: ZT_VIDEO_SERVICE_URL or "video_service_url", taken as it is (the user's own choice);
//   without either, the address the service's key carries ("KEY@ws://HOST:PORT/PATH", as the reference server hands
//   it out), which is taken when it is wss:// or a ws:// one of this machine (127.0.0.0/8, ::1, localhost);
// - test sources (a known pattern and a tone instead of camera and microphone): ZT_VIDEO_TEST_SOURCES=1 or
//   "video_test_sources"; ZT_VIDEO_TEST_PATTERN (a videotestsrc pattern number) and ZT_VIDEO_TEST_TONE (Hz) choose
//   them; ZT_VIDEO_SOUND=0 plays remote sound nowhere.
//
// Main thread only, except where a function says otherwise.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/kits/VideoEngine.h"

namespace kits {

class VideoPictureView;
class VideoPublisher;
class VideoSession;
class VideoSubscriber;

class VideoKitEngine {
public:
    static VideoKitEngine& shared();

    // The loaded engine, or nullptr with the reason in failure (a missing module stays missing for the process).
    video::Engine* engine(std::string* failure = nullptr);

    std::uint64_t add(std::weak_ptr<VideoSession> session);
    std::uint64_t add(std::weak_ptr<VideoPublisher> publisher);
    std::uint64_t add(std::weak_ptr<VideoSubscriber> subscriber);
    void remove(std::uint64_t handle);

    // Pictures for a view, from any thread: the latest is shown on the main thread, at most one post at a time.
    static video::FrameSink frameSinkFor(const std::shared_ptr<VideoPictureView>& view);

    // The address the session's first message (key, session id and token) goes to; none, with the reason, when it
    // is not known or is a plain ws:// address of another machine (only wss:// leaves this machine).
    static std::optional<std::string> serviceURL(const std::string& apiKey, std::string* refusal = nullptr);
    static video::MediaOptions mediaOptions();

    // ---- pacing
    // Seconds to wait before the next connect attempt with this token, and whether the service has refused it too
    // often in a row (then the kit stops trying: the attempt fails after the wait without asking the service).
    struct Attempt {
        double delay = 0;
        bool givenUp = false;
    };
    Attempt nextAttempt(const std::string& token);
    void connectSucceeded();
    void connectFailed(const std::string& token, bool refused);
    static constexpr int kRefusalsBeforeGivingUp = 3;
    static constexpr double kFirstRetryDelay = 0.5;
    static constexpr double kLongestRetryDelay = 8;
    // Forgets the pacing (tests).
    void resetPacing();

    // Loads the module from this file instead (tests).
    void setModulePathForTesting(std::optional<std::string> path);

private:
    VideoKitEngine() = default;
    void route(const video::Event& event);

    struct State;
    State& state();
};

}  // namespace kits
