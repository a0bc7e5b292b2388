#include "ui/Window.h"

#include <mutex>
#include <utility>

#include "ui/Screen.h"

namespace ui {

namespace {

struct Key {
    std::mutex lock;
    std::shared_ptr<Window> window;
    std::vector<std::weak_ptr<Window>> all;  // oldest first
};

Key& key() {
    static auto* k = new Key;  // lives as long as the process
    return *k;
}

}  // namespace

std::shared_ptr<Window> Window::create() { return create(Screen::mainScreen()->bounds()); }

std::shared_ptr<Window> Window::create(Rect frame) {
    auto window = std::shared_ptr<Window>(new Window);
    window->initWithFrame(frame);
    window->setHidden(true);
    window->_screen = Screen::mainScreen();
    auto& k = key();
    std::lock_guard<std::mutex> guard(k.lock);
    std::erase_if(k.all, [](const std::weak_ptr<Window>& w) { return w.expired(); });
    k.all.push_back(window);
    return window;
}

std::vector<std::shared_ptr<Window>> Window::allWindows() {
    std::vector<std::shared_ptr<Window>> live;
    auto& k = key();
    std::lock_guard<std::mutex> guard(k.lock);
    for (const auto& w : k.all)
        if (auto window = w.lock()) live.push_back(std::move(window));
    return live;
}

std::shared_ptr<Window> Window::keyWindow() {
    auto& k = key();
    std::lock_guard<std::mutex> guard(k.lock);
    return k.window;
}

void Window::setKeyWindow(std::shared_ptr<Window> window) {
    std::shared_ptr<Window> previous;  // released outside the lock
    auto& k = key();
    std::lock_guard<std::mutex> guard(k.lock);
    previous = std::exchange(k.window, std::move(window));
}

void Window::makeKeyWindow() { setKeyWindow(std::static_pointer_cast<Window>(shared_from_this())); }

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

bool Window::isKeyWindow() const { return keyWindow().get() == this; }

std::shared_ptr<ViewController> Window::topMostViewController() const {
    auto top = _rootViewController;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

}  // namespace ui
