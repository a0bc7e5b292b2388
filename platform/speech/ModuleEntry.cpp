// The module's entry point: its engine, once GStreamer has started.
#include <gst/gst.h>

#include <mutex>

#include "platform/speech/Recognition.h"

namespace kits::speech {

namespace {

// Hands the host one shared engine, or null when the interface versions differ. GStreamer is
// initialised on the first matching request, and the outcome is kept in the engine, where each
// start checks it before a recognition is built.
class ModuleEngine final : public Engine {
public:
    std::unique_ptr<Recognition> start(const RecognitionOptions& options, std::shared_ptr<RecognitionListener> listener,
                                       std::string& failure) const override {
        if (!_started) {
            failure = "GStreamer does not start";
            return nullptr;
        }
        return startRecognition(options, std::move(listener), failure);
    }
    // Written once, inside call_once, before any caller gets the engine's pointer, so start reads
    // it without a lock.
    bool _started = false;
};

}  // namespace

}  // namespace kits::speech

extern "C" __attribute__((visibility("default"))) const kits::speech::Engine* zt_speech_engine(int interfaceVersion) {
    using namespace kits::speech;
    if (interfaceVersion != kInterfaceVersion) return nullptr;
    static ModuleEngine engine;
    static std::once_flag started;
    // Concurrent first callers wait here until initialisation ends. A failed one returns normally,
    // so it counts as done and is not tried again: every later start then fails with the reason.
    // gst_init would end the process instead.
    std::call_once(started, [] { engine._started = gst_init_check(nullptr, nullptr, nullptr) != FALSE; });
    return &engine;
}
