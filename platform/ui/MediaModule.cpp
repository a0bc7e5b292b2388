/*
 * Loads the shared library that holds the media codecs on first demand and remembers the outcome.
 * codecs() takes the lock, runs load() if no attempt was made yet, and returns the module's table
 * or passes on the failure text. During the load the module receives an interface version and a
 * table of host functions to call back into.
 */
#include "ui/MediaModule.h"

#include <dlfcn.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <mutex>

#include "ui/Image.h"

namespace ui::media {

namespace {

constexpr const char* kModuleFile = "libplatform-media.so";

struct Loaded {
    std::mutex lock;
    bool tried = false;
    const Codecs* codecs = nullptr;
    std::string failure;
    std::optional<std::string> overridePath;
};

Loaded& loaded() {
    static Loaded state;
    return state;
}

// Static because the module is given its address and stays loaded for the rest of the process.
const Host& host() {
    static const Host value{
        [](std::int64_t width, std::int64_t height) { return isAcceptableImageSize(width, height); },
        [](std::size_t bytes) { return allocatePixels(bytes); },
        [](std::uint8_t* pixels, std::size_t count) { premultiplyPixels(pixels, count); },
        Image::kMaxPixelCount,
    };
    return value;
}

// Called with the lock held.
void load(Loaded& state) {
    // Set before the attempt, so a failure is remembered too and later calls do not try again.
    state.tried = true;
    const std::string path = state.overridePath ? *state.overridePath : modulePath();
    // Every library it needs now, so a missing one is this call's failure, not a later crash.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        state.failure = std::string("the media module does not load: ") + (reason ? reason : path);
        return;
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, kEntryPointName));
    const Codecs* codecs = entry ? entry(kInterfaceVersion, &host()) : nullptr;
    if (!codecs) {
        state.failure = "the media module " + path + (entry ? " is of another version" : " has no entry point");
        dlclose(handle);
        return;
    }
    // Kept loaded for the process's life: its libraries keep state of their own that outlives any one document.
    state.codecs = codecs;
    spdlog::info("Loaded the media module {}", path);
}

}  // namespace

// dladdr names the binary that contains this very function, and canonical follows links to the
// real file, so the module is sought beside it; the bare name, left to dlopen's search path, is
// the fallback.
std::string modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&modulePath), &info) != 0 && info.dli_fname && *info.dli_fname) {
        std::error_code ignored;
        auto library = std::filesystem::canonical(info.dli_fname, ignored);
        if (library.empty()) library = info.dli_fname;
        return (library.parent_path() / kModuleFile).string();
    }
    return kModuleFile;
}

const Codecs* codecs(std::string* failure) {
    auto& state = loaded();
    std::lock_guard guard(state.lock);
    if (!state.tried) load(state);
    if (!state.codecs && failure) *failure = state.failure;
    return state.codecs;
}

// Makes the next codecs() call load again; a module loaded before stays in memory. nullopt goes
// back to modulePath().
void setModulePathForTesting(std::optional<std::string> path) {
    auto& state = loaded();
    std::lock_guard guard(state.lock);
    state.overridePath = std::move(path);
    state.tried = false;
    state.codecs = nullptr;
    state.failure.clear();
}

}  // namespace ui::media
