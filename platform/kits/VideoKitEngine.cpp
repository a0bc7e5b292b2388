/*
 * Loads a media engine on first use and stands between it and the kit's objects, which it knows by
 * number and weak reference. Events travel from the engine's callback through the main queue to
 * route(), which looks the number up and calls the object; frames take a separate path through
 * frameSinkFor(), which drops those the main thread is too slow to show. Connects are paced by
 * nextAttempt() before a try and connectSucceeded() or connectFailed() after it. Apart from the
 * frame path, this works on one State, which has no lock and so belongs to the main thread.
 */
#include "platform/kits/VideoKitEngine.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <variant>

#include "platform/base/DispatchQueue.h"
#include "platform/base/LoadableModule.h"
#include "platform/base/UserDefaults.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoPublisher.h"
#include "platform/kits/VideoSession.h"
#include "platform/kits/VideoSubscriber.h"
#include "platform/graphics/Image.h"
#include "platform/base/TextValues.h"

namespace kits {

namespace {

constexpr const char* kModuleFile = "libplatform-video.so";

// An empty environment variable counts as unset and falls through to the stored default; an empty
// default counts as no setting.
std::optional<std::string> setting(const char* variable, const char* key) {
    if (const char* value = std::getenv(variable); value && *value) return std::string(value);
    auto defaults = base::UserDefaults::standardUserDefaults();
    if (defaults) {
        auto value = defaults->stringForKey(key);
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct VideoKitEngine::State {
    // Set by the first engine() call whether or not the load works; later calls return the stored
    // outcome.
    bool tried = false;
    video::Engine* engine = nullptr;
    std::string failure;
    std::optional<std::string> overridePath;
    std::uint64_t lastHandle = 0;
    // Weak references: an object can die before its number is removed, and route() then finds
    // nothing to lock.
    std::map<std::uint64_t, std::variant<std::weak_ptr<VideoSession>, std::weak_ptr<VideoPublisher>,
                                         std::weak_ptr<VideoSubscriber>>>
        handles;
    // Pacing.
    double retryDelay = 0;
    double lastAttempt = -1e9;
    // Hash of the token refused last, not the token itself; refusals counts for this one alone.
    std::size_t refusedToken = 0;
    int refusals = 0;
};

VideoKitEngine& VideoKitEngine::shared() {
    static VideoKitEngine* engine = new VideoKitEngine();  // lives as long as the process
    return *engine;
}

VideoKitEngine::State& VideoKitEngine::state() {
    // Allocated and not deleted, so the exit handler registered in engine() still finds it,
    // whatever the order in which statics are destroyed.
    static State* state = new State();
    return *state;
}

video::Engine* VideoKitEngine::engine(std::string* failure) {
    State& s = state();
    if (!s.tried) {
        s.tried = true;
        const std::string path = s.overridePath ? *s.overridePath : base::pathBesidePlatform(kModuleFile);
        auto entry = reinterpret_cast<video::EntryPoint>(
            base::openModuleEntry(path, video::kEntryPointName, "video-call module", s.failure));
        if (entry) {
            s.engine = entry(video::kInterfaceVersion, [](const video::Event& event) {
                base::DispatchQueue::main()->async([event] { VideoKitEngine::shared().route(event); });
            });
            if (!s.engine) s.failure = "the video-call module is of another version or does not start";
        }
        if (s.engine) {
            spdlog::info("Loaded the video-call module {}", path);
            // The engine's thread ends before the process's statics do.
            std::atexit([] {
                if (auto* engine = VideoKitEngine::shared().state().engine) engine->shutdown();
            });
        } else {
            spdlog::warn("Video calls are not available: {}", s.failure);
        }
    }
    if (!s.engine && failure) *failure = s.failure;
    return s.engine;
}

std::uint64_t VideoKitEngine::add(std::weak_ptr<VideoSession> session) {
    // The first number is 1 and the three add() overloads share the counter, so a number is unique
    // across kinds and 0 is free to mean no handle.
    const auto handle = ++state().lastHandle;
    state().handles[handle] = std::move(session);
    return handle;
}

std::uint64_t VideoKitEngine::add(std::weak_ptr<VideoPublisher> publisher) {
    const auto handle = ++state().lastHandle;
    state().handles[handle] = std::move(publisher);
    return handle;
}

std::uint64_t VideoKitEngine::add(std::weak_ptr<VideoSubscriber> subscriber) {
    const auto handle = ++state().lastHandle;
    state().handles[handle] = std::move(subscriber);
    return handle;
}

void VideoKitEngine::remove(std::uint64_t handle) { state().handles.erase(handle); }

void VideoKitEngine::route(const video::Event& event) {
    auto& handles = state().handles;
    auto find = [&](std::uint64_t handle) -> const auto* {
        auto found = handles.find(handle);
        return found == handles.end() ? nullptr : &found->second;
    };
    using K = video::Event::Kind;
    switch (event.kind) {
        case K::PublisherFailed:
            // get_if gives null when the number belongs to another kind of object, and the event
            // is then dropped.
            if (auto* entry = find(event.publisher))
                if (auto publisher = std::get_if<std::weak_ptr<VideoPublisher>>(entry)) {
                    if (auto p = publisher->lock()) p->engineFailed(event.text);
                }
            return;
        case K::SubscriberConnected:
        case K::SubscriberFailed:
            // The event carries the subscriber's number but is handled by the subscriber's
            // session; without a session it is dropped.
            if (auto* entry = find(event.subscriber))
                if (auto subscriber = std::get_if<std::weak_ptr<VideoSubscriber>>(entry)) {
                    if (auto s = subscriber->lock(); s && s->session()) s->session()->engineEvent(event);
                }
            return;
        default:
            if (auto* entry = find(event.session))
                if (auto session = std::get_if<std::weak_ptr<VideoSession>>(entry)) {
                    if (auto s = session->lock()) s->engineEvent(event);
                }
            return;
    }
}

// Coalesces frames in a slot shared by the returned sink and the block it posts. If frames A, B
// and C arrive before the main loop turns, A posts the block, B and C just replace latest, and the
// block shows C alone. The slot holds the view weakly, so a sink kept by the engine does not
// prolong the view's life.
video::FrameSink VideoKitEngine::frameSinkFor(const std::shared_ptr<VideoPictureView>& view) {
    struct Slot {
        std::mutex lock;
        video::Frame latest;
        bool posted = false;
        std::weak_ptr<VideoPictureView> view;
    };
    auto slot = std::make_shared<Slot>();
    slot->view = view;
    return [slot](video::Frame frame) {
        bool post = false;
        {
            std::lock_guard guard(slot->lock);
            slot->latest = std::move(frame);
            post = !slot->posted;
            slot->posted = true;
        }
        if (!post) return;
        base::DispatchQueue::main()->async([slot] {
            video::Frame shown;
            {
                std::lock_guard guard(slot->lock);
                // Taking the frame and clearing posted share one lock: a frame that arrives
                // afterwards finds posted false and posts again, so none is left waiting in the
                // slot.
                shown = std::move(slot->latest);
                slot->latest = {};
                slot->posted = false;
            }
            auto view = slot->view.lock();
            if (!view || !shown.pixels) return;
            view->showFrame(ui::Image::create(shown.width, shown.height, shown.bytesPerRow, std::move(shown.pixels)),
                            shown.capturedAtMicros);
        });
    };
}

namespace {
// Whether a ws:// address names this machine: 127.0.0.0/8, ::1 or localhost.
bool isLoopback(const std::string& url) {
    std::string host = url.substr(std::strlen("ws://"));
    // The path goes first, so an @ inside it cannot pass for the end of a user part. For example
    // u:p@localhost:80/x becomes u:p@localhost:80, then localhost:80, and below, without its port,
    // localhost.
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        return close != std::string::npos && host.substr(1, close - 1) == "::1";
    }
    host = base::asciiLowercased(host.substr(0, host.find(':')));
    if (host == "localhost") return true;
    int parts[4];
    char end = 0;
    return std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) == 4 &&
           parts[0] == 127 && std::all_of(parts, parts + 4, [](int part) { return part >= 0 && part <= 255; });
}
}  // namespace

std::optional<std::string> VideoKitEngine::serviceURL(const std::string& apiKey, std::string* refusal) {
    if (auto configured = setting("ZT_VIDEO_SERVICE_URL", "video_service_url")) return configured;
    for (const char* scheme : {"@ws://", "@wss://"}) {
        const auto at = apiKey.rfind(scheme);
        if (at == std::string::npos) continue;
        std::string url = apiKey.substr(at + 1);
        // The first message says the key, the session id and the token: in the clear only to this machine.
        if (url.rfind("ws://", 0) == 0 && !isLoopback(url)) {
            if (refusal) *refusal = "The video service's address is not secure.";
            return std::nullopt;
        }
        return url;
    }
    if (refusal) *refusal = "The video service's address is not known.";
    return std::nullopt;
}

video::MediaOptions VideoKitEngine::mediaOptions() {
    video::MediaOptions options;
    const auto test = setting("ZT_VIDEO_TEST_SOURCES", "video_test_sources");
    options.testSources = test && (*test == "1" || *test == "YES" || *test == "true");
    if (const char* pattern = std::getenv("ZT_VIDEO_TEST_PATTERN")) options.pattern = std::atoi(pattern);
    if (const char* tone = std::getenv("ZT_VIDEO_TEST_TONE")) {
        const double frequency = std::atof(tone);
        // atof gives 0 for text that is not a number, so such a value, like one out of range,
        // leaves the default frequency.
        if (frequency > 0 && frequency < 20000) options.toneFrequency = frequency;
    }
    if (const char* sound = std::getenv("ZT_VIDEO_SOUND")) options.playSound = std::string(sound) != "0";
    return options;
}

VideoKitEngine::Attempt VideoKitEngine::nextAttempt(const std::string& token) {
    State& s = state();
    // Reserves a start time, so requests made together are spaced out. After a failure at 10.0
    // with a delay of 0.5, a request at 10.1 waits 0.4 and moves lastAttempt to 10.5; a second one
    // at 10.1 then waits 0.9.
    const double wait = std::max(0.0, s.lastAttempt + s.retryDelay - now());
    s.lastAttempt = now() + wait;
    return {wait, s.refusals >= kRefusalsBeforeGivingUp && s.refusedToken == std::hash<std::string>{}(token)};
}

void VideoKitEngine::connectSucceeded() {
    State& s = state();
    s.retryDelay = 0;
    s.refusals = 0;
    VideoPictureView::setKitNotice({});
}

void VideoKitEngine::connectFailed(const std::string& token, bool refused) {
    State& s = state();
    // The next attempt waits from this failure, however long the failed one took.
    s.lastAttempt = now();
    // The lower bound also starts the series, as 0 doubled is still 0: successive failures give
    // 0.5, 1, 2, 4, 8 and then stay at 8.
    s.retryDelay = std::clamp(s.retryDelay * 2, kFirstRetryDelay, kLongestRetryDelay);
    // Other failures lengthen the wait but leave the count of refusals as it is.
    if (!refused) return;
    const auto hashed = std::hash<std::string>{}(token);
    s.refusals = s.refusedToken == hashed ? s.refusals + 1 : 1;
    s.refusedToken = hashed;
    // Equality rather than at least, so a fourth refusal of the same token does not log and set
    // the notice again.
    if (s.refusals == kRefusalsBeforeGivingUp) {
        spdlog::warn("The video service refused the call {} times in a row; not trying again", s.refusals);
        VideoPictureView::setKitNotice("The video service refused this call.");
    }
}

void VideoKitEngine::resetPacing() {
    State& s = state();
    s.retryDelay = 0;
    s.lastAttempt = -1e9;
    s.refusals = 0;
    s.refusedToken = 0;
    VideoPictureView::setKitNotice({});
}

// Has an effect only before the first engine() call, since that call fixes the outcome.
void VideoKitEngine::setModulePathForTesting(std::optional<std::string> path) {
    State& s = state();
    s.overridePath = std::move(path);
}

}  // namespace kits
