#include "kits/SpeechModule.h"

#include <dlfcn.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <mutex>

#include "ui/MediaModule.h"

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
    state.tried = true;
    const std::string path = state.overridePath ? *state.overridePath : modulePath();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        state.failure = std::string("the speech module does not load: ") + (reason ? reason : path);
        return;
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, kEntryPointName));
    const Engine* engine = entry ? entry(kInterfaceVersion) : nullptr;
    if (!engine) {
        state.failure = "the speech module " + path + (entry ? " is of another version" : " has no entry point");
        dlclose(handle);
        return;
    }
    // Kept loaded: GStreamer and the decoders keep state of their own for the process's life.
    state.engine = engine;
    spdlog::info("Loaded the speech module {}", path);
}

}  // namespace

std::string modulePath() {
    // The media module lies beside the platform library, and so does this one.
    return (std::filesystem::path(ui::media::modulePath()).parent_path() / kModuleFile).string();
}

const Engine* engine(std::string* failure) {
    auto& state = loaded();
    std::lock_guard guard(state.lock);
    if (!state.tried) load(state);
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
