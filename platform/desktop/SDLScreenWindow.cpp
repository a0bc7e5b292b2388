#include "platform/desktop/SDLScreenWindow.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/graphics/Image.h"

namespace ui {

std::unique_ptr<SDLScreenWindow> SDLScreenWindow::create(const std::string& title, int width, int height, Size points,
                                                         int x, int y, std::string& error, bool resizable,
                                                         int minimumWidth) {
    const Uint32 flags = SDL_WINDOW_SHOWN | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (!window) {
        error = SDL_GetError();
        return nullptr;
    }
    if (resizable && minimumWidth > 0) SDL_SetWindowMinimumSize(window, minimumWidth, std::min(height, 200));
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) {
        error = SDL_GetError();
        SDL_DestroyWindow(window);
        return nullptr;
    }
    spdlog::debug("Window '{}' shows its frames on a {} surface", title, SDL_GetPixelFormatName(surface->format->format));
    auto shown = std::unique_ptr<SDLScreenWindow>(new SDLScreenWindow(window));
    shown->_points = points;
    shown->_frameWidth = width;
    shown->_frameHeight = height;
    // Black until the first frame.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    return shown;
}

// The window's surface goes with it.
SDLScreenWindow::~SDLScreenWindow() { SDL_DestroyWindow(_window); }

void SDLScreenWindow::followFrameSize(int width, int height) {
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    // Only a screen whose size changed resizes the window; a frame of the size before a resize by the person
    // is stretched until the next one.
    if ((w != width || h != height) && (width != _frameWidth || height != _frameHeight))
        SDL_SetWindowSize(_window, width, height);
    _frameWidth = width;
    _frameHeight = height;
}

bool SDLScreenWindow::show(const Image& frame) {
    followFrameSize(frame.width(), frame.height());
    // Cairo's ARGB32 is SDL's ARGB8888: one native-endian word per pixel, alpha on top. Frames are opaque, and the
    // picture is only read.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(frame.bytes()), frame.width(),
                                                             frame.height(), 32, static_cast<int>(frame.bytesPerRow()),
                                                             SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* target = SDL_GetWindowSurface(_window);
    bool shown = source && target;
    if (shown) {
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        const bool sameSize = source->w == target->w && source->h == target->h;
        shown = (sameSize ? SDL_BlitSurface(source, nullptr, target, nullptr)
                          : SDL_BlitScaled(source, nullptr, target, nullptr)) == 0 &&
                SDL_UpdateWindowSurface(_window) == 0;
    }
    if (source) SDL_FreeSurface(source);
    if (!shown) {
        spdlog::error("A frame could not be shown: {}", SDL_GetError());
        return false;
    }
    _points = frame.size();
    return true;
}

void SDLScreenWindow::showAgain() {
    // The surface still holds the last frame; a resized window's new one waits for the next frame.
    SDL_UpdateWindowSurface(_window);
}

Point SDLScreenWindow::pointFromWindow(double x, double y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    if (w <= 0 || h <= 0) return {x, y};
    return {x * _points.width / w, y * _points.height / h};
}

Point SDLScreenWindow::pointFromFraction(double x, double y) const { return {x * _points.width, y * _points.height}; }

}  // namespace ui
