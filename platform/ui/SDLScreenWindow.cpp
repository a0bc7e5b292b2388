/*
 * Owns one SDL window with its renderer and a streaming texture that holds the latest frame. show
 * uploads a frame into the texture and draws it, while showAgain redraws the same texture without
 * a new frame. The frame's size in points is kept alongside, and the two point functions use it to
 * turn window positions or fractions into screen points.
 */
#include "ui/SDLScreenWindow.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "ui/Image.h"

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
    // The minimum height is 200, or the starting height when that is smaller: 800 gives 200, 150
    // stays 150.
    if (resizable && minimumWidth > 0) SDL_SetWindowMinimumSize(window, minimumWidth, std::min(height, 200));
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    // Falls back to the software renderer when SDL's own choice cannot be created.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        error = SDL_GetError();
        // No object owns the window yet, so it is destroyed by hand, after the error text has been
        // read.
        SDL_DestroyWindow(window);
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) spdlog::debug("Window '{}' draws with SDL's {} renderer", title, info.name);
    auto shown = std::unique_ptr<SDLScreenWindow>(new SDLScreenWindow(window, renderer));
    shown->_points = points;
    // Counts the opening size as the last frame's, so a first frame of that size leaves the
    // window's size alone.
    shown->_frameWidth = width;
    shown->_frameHeight = height;
    // Black until the first frame.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return shown;
}

SDLScreenWindow::~SDLScreenWindow() {
    // Goes in reverse order of creation, since the texture belongs to the renderer and the
    // renderer to the window.
    if (_texture) SDL_DestroyTexture(_texture);
    SDL_DestroyRenderer(_renderer);
    SDL_DestroyWindow(_window);
}

bool SDLScreenWindow::ensureTexture(int width, int height) {
    if (_texture && _textureWidth == width && _textureHeight == height) return true;
    if (_texture) SDL_DestroyTexture(_texture);
    // Cleared at once because creation below may fail, and showAgain and the destructor test this
    // pointer.
    _texture = nullptr;
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    // Only a screen whose size changed resizes the window; a frame of the size before a resize by the person
    // is stretched until the next one.
    if ((w != width || h != height) && (width != _frameWidth || height != _frameHeight))
        SDL_SetWindowSize(_window, width, height);
    _frameWidth = width;
    _frameHeight = height;
    // Cairo's ARGB32 is SDL's ARGB8888: one native-endian word per pixel, alpha on top. Frames are opaque.
    _texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!_texture) return false;
    SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_NONE);
    _textureWidth = width;
    _textureHeight = height;
    return true;
}

bool SDLScreenWindow::show(const Image& frame) {
    if (!ensureTexture(frame.width(), frame.height()) ||
        SDL_UpdateTexture(_texture, nullptr, frame.bytes(), static_cast<int>(frame.bytesPerRow())) != 0) {
        spdlog::error("A frame could not be shown: {}", SDL_GetError());
        return false;
    }
    // Changes only after a successful upload, so points keep matching the picture on show.
    _points = frame.size();
    showAgain();
    return true;
}

void SDLScreenWindow::showAgain() {
    SDL_RenderClear(_renderer);
    // The null rectangles stretch the whole texture over the whole window, whatever their sizes.
    if (_texture) SDL_RenderCopy(_renderer, _texture, nullptr, nullptr);
    SDL_RenderPresent(_renderer);
}

Point SDLScreenWindow::pointFromWindow(double x, double y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    if (w <= 0 || h <= 0) return {x, y};
    // In a window 800 wide showing 400 points, x 200 becomes 100.
    return {x * _points.width / w, y * _points.height / h};
}

Point SDLScreenWindow::pointFromFraction(double x, double y) const { return {x * _points.width, y * _points.height}; }

}  // namespace ui
