/*
 * Resolves the speech engine on first use and caches the outcome, success or failure, in one
 * record guarded by a mutex. engine() takes the lock, runs load() if no attempt is on record, and
 * returns the cached pointer, copying out the stored reason when there is none.
 * setModulePathForTesting clears the record, so the next engine() call tries again.
 */
#include "platform/kits/SpeechModule.h"

#include <spdlog/spdlog.h>

#include <mutex>

#include "platform/base/LoadableModule.h"

namespace kits::speech {

namespace {

constexpr const char* kModuleFile = "libplatform-speech.so";

struct Loaded {
    std::mutex lock;
    bool tried = false;
    const Engine* engine = nullptr;
    std::string failure;
    std::optional<std::string> overridePath;
};

Loaded& loaded() {
    static Loaded state;
    return state;
}

// Called with the lock held.
void load(Loaded& state) {
    // Set before anything can fail, so that a failed attempt is cached too.
    state.tried = true;
    const std::string path = state.overridePath ? *state.overridePath : modulePath();
    auto entry = reinterpret_cast<EntryPoint>(base::openModuleEntry(path, kEntryPointName, "speech module", state.failure));
    if (!entry) return;
    const Engine* engine = entry(kInterfaceVersion);
    if (!engine) {
        state.failure = "the speech module " + path + " is of another version";
        return;
    }
    // Kept loaded: GStreamer and the decoders keep state of their own for the process's life.
    state.engine = engine;
    spdlog::info("Loaded the speech module {}", path);
}

}  // namespace

std::string modulePath() {
    return base::pathBesidePlatform(kModuleFile);
}

const Engine* engine(std::string* failure) {
    auto& state = loaded();
    std::lock_guard guard(state.lock);
    if (!state.tried) load(state);
    // On success the caller's string keeps whatever it held before.
    if (!state.engine && failure) *failure = state.failure;
    return state.engine;
}

void setModulePathForTesting(std::optional<std::string> path) {
    auto& state = loaded();
    std::lock_guard guard(state.lock);
    state.overridePath = std::move(path);
    state.tried = false;
    state.engine = nullptr;
    state.failure.clear();
}

}  // namespace kits::speech
