/*
 * Loads the media module on the first call to codecs() and answers later calls from one
 * process-wide record, guarded by its lock. The record holds either the codecs or the reason there
 * are none, so a failed load is not repeated. The module receives a Host of function pointers
 * through which it uses the platform's size limits and pixel buffers.
 */
#include "platform/graphics/MediaModule.h"

#include <spdlog/spdlog.h>

#include <mutex>

#include "platform/base/LoadableModule.h"
#include "platform/graphics/Image.h"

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

const Host& host() {
    // Static because the module is given its address and may call through it as long as its codecs
    // are in use.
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
    // Set before anything can fail, so each early return below leaves a remembered failure instead
    // of a retry on the next call.
    state.tried = true;
    const std::string path = state.overridePath ? *state.overridePath : modulePath();
    auto entry = reinterpret_cast<EntryPoint>(base::openModuleEntry(path, kEntryPointName, "media module", state.failure));
    if (!entry) return;
    const Codecs* codecs = entry(kInterfaceVersion, &host());
    if (!codecs) {
        state.failure = "the media module " + path + " is of another version";
        return;
    }
    // Kept loaded for the process's life: its libraries keep state of their own that outlives any one document.
    state.codecs = codecs;
    spdlog::info("Loaded the media module {}", path);
}

}  // namespace

std::string modulePath() { return base::pathBesidePlatform(kModuleFile); }

const Codecs* codecs(std::string* failure) {
    auto& state = loaded();
    std::lock_guard guard(state.lock);
    if (!state.tried) load(state);
    // The caller's string is written only when there are no codecs; after a success it keeps what
    // it held.
    if (!state.codecs && failure) *failure = state.failure;
    return state.codecs;
}

void setModulePathForTesting(std::optional<std::string> path) {
    auto& state = loaded();
    std::lock_guard guard(state.lock);
    state.overridePath = std::move(path);
    // Clearing this makes the next codecs() call load again, from the path set here.
    state.tried = false;
    state.codecs = nullptr;
    state.failure.clear();
}

}  // namespace ui::media
