#include "platform/desktop/SDLEventSource.h"

#include <climits>
#include <cmath>

namespace ui {

std::shared_ptr<SDLEventSource> SDLEventSource::create(Handler handler) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type == static_cast<Uint32>(-1)) return nullptr;
    return std::shared_ptr<SDLEventSource>(new SDLEventSource(type, std::move(handler)));
}

SDLEventSource::~SDLEventSource() { close(); }

void SDLEventSource::close() {
    std::lock_guard<std::mutex> guard(_lock);
    _closed = true;
    _handler = nullptr;
}

void SDLEventSource::wakeUp() {
    // A wake-up still in the queue serves every later one until it is taken.
    if (_wakePending.exchange(true)) return;
    std::lock_guard<std::mutex> guard(_lock);
    if (_closed) return;
    SDL_Event event{};
    event.type = _wakeType;
    if (SDL_PushEvent(&event) != 1) _wakePending = false;
}

bool SDLEventSource::take(const SDL_Event& event) {
    if (event.type != _wakeType) return true;
    _wakePending = false;
    return false;
}

void SDLEventSource::wait(double maxSeconds) {
    if (!(maxSeconds > 0)) return;
    // Rounded up, so that a timer due within the millisecond is not polled for.
    const double ms = std::ceil(maxSeconds * 1000);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms >= INT_MAX ? INT_MAX : static_cast<int>(ms)) == 1 && take(event))
        _waited.push_back(event);
}

bool SDLEventSource::dispatch() {
    bool handled = false;
    auto handle = [&](const SDL_Event& event) {
        handled = true;
        Handler handler;
        {
            std::lock_guard<std::mutex> guard(_lock);
            handler = _handler;
        }
        if (handler) handler(event);
    };
    // The handler may pump the loop again (a synchronous wait): take each event out before handing it on.
    while (!_waited.empty()) {
        SDL_Event event = _waited.front();
        _waited.erase(_waited.begin());
        handle(event);
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
        if (take(event)) handle(event);
    return handled;
}

}  // namespace ui

