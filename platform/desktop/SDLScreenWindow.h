#pragma once
// One desktop window showing one screen: an SDL window as large as the screen's frames in pixels, whose own surface
// each frame is copied into before it is shown. That surface is the window system's (shared memory with the X
// server) unless SDL_HINT_FRAMEBUFFER_ACCELERATION asks for one behind a renderer (the one SDL_HINT_RENDER_DRIVER
// names); so no copy of the frame is kept beside it. A resizable window's size is the person's: a frame of its
// screen's earlier size (drawn before the screen followed the window) is stretched to it; a frame of a new size that
// the screen chose resizes the window. Another screen's window is not resizable.
//
// Main thread only; SDL's video subsystem is up for the whole life of the object.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

namespace ui {

class Image;

class SDLScreenWindow {
public:
    // A shown window of that many pixels at that place (SDL_WINDOWPOS_CENTERED and the like allowed), for a
    // screen of that many points; nullptr and SDL's reason when it cannot be made.
    // A resizable one is at least minimumWidth pixels wide.
    static std::unique_ptr<SDLScreenWindow> create(const std::string& title, int width, int height, Size points,
                                                   int x, int y, std::string& error, bool resizable = false,
                                                   int minimumWidth = 0);
    ~SDLScreenWindow();
    SDLScreenWindow(const SDLScreenWindow&) = delete;
    SDLScreenWindow& operator=(const SDLScreenWindow&) = delete;

    std::uint32_t windowID() const { return SDL_GetWindowID(_window); }
    SDL_Window* window() const { return _window; }

    // Copies the frame into the window's surface and shows it; a frame of another size first resizes the window.
    // False (logged) when SDL refuses.
    bool show(const Image& frame);
    // Shows the last frame again (the window was uncovered). A window resized since then has a new surface, black
    // until the next frame (which the resize asks for).
    void showAgain();

    // A point of the window as SDL's mouse events give it, in the points of the last frame shown.
    Point pointFromWindow(double x, double y) const;
    // A point given as a fraction of the window (touch screens), in the points of the last frame shown.
    Point pointFromFraction(double x, double y) const;

private:
    explicit SDLScreenWindow(SDL_Window* window) : _window(window) {}
    void followFrameSize(int width, int height);

    SDL_Window* _window;
    int _frameWidth = 0;  // the last frame's size in pixels
    int _frameHeight = 0;
    Size _points;  // the last frame's size in points
};

}  // namespace ui
