#pragma once
// SDL's event queue as a source of the main run loop: the idle loop waits in SDL_WaitEventTimeout, which sleeps
// on the window system's connection until an event or the timeout (SDL 2.0.16 and later, with only the video
// subsystem up and a window open), and a post from any thread pushes one wake-up event into SDL's queue, at most
// one at a time. Each pass hands the events that arrived, in order, to the handler; wake-ups are not handed on.
//
// Made, installed and closed on the main thread, with SDL's video subsystem up from before it is made until after
// it is closed. wakeUp is safe on any thread at any time; after close it does nothing.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/RunLoopSource.h"

namespace ui {

class SDLEventSource : public base::RunLoopSource {
public:
    using Handler = std::function<void(const SDL_Event&)>;

    // nullptr when SDL has no event number left for the wake-up.
    static std::shared_ptr<SDLEventSource> create(Handler handler);
    ~SDLEventSource() override;

    bool dispatch() override;
    void wait(double maxSeconds) override;
    void wakeUp() override;
    // Stops handing on events and pushing wake-ups.
    void close();

private:
    SDLEventSource(std::uint32_t wakeType, Handler handler) : _wakeType(wakeType), _handler(std::move(handler)) {}
    // false for a wake-up.
    bool take(const SDL_Event& event);

    const std::uint32_t _wakeType;
    Handler _handler;
    std::vector<SDL_Event> _waited;  // taken from the queue by wait, handed on by the next dispatch
    std::atomic<bool> _wakePending{false};
    std::mutex _lock;  // orders wake-ups against close
    bool _closed = false;
};

}  // namespace ui
