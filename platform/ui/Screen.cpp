/*
 * Hands out screens whose bounds and scale are each read and written under one lock, so setting
 * both takes two separate steps.
 */
#include "ui/Screen.h"

namespace ui {

std::shared_ptr<Screen> Screen::mainScreen() {
    // Allocated once and never deleted, so code running during program exit can still use it.
    static auto* screen = new std::shared_ptr<Screen>(create(Rect::make(0, 0, 375, 667), 2.0));
    return *screen;
}

std::shared_ptr<Screen> Screen::create(Rect bounds, double scale) {
    return std::shared_ptr<Screen>(new Screen(bounds, scale));
}

Rect Screen::bounds() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _bounds;
}

void Screen::setBounds(Rect bounds) {
    std::lock_guard<std::mutex> guard(_lock);
    _bounds = bounds;
}

double Screen::scale() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _scale;
}

void Screen::setScale(double scale) {
    std::lock_guard<std::mutex> guard(_lock);
    _scale = scale;
}

}  // namespace ui
