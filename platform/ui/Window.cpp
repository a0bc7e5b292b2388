/*
 * Keeps the process-wide record of windows and of the key one, and connects each window to its
 * tree of view controllers. A window starts hidden; makeKeyAndVisible shows it, makes it key, puts
 * the root controller's view in it and takes the first look at its traits. Later layouts and
 * override changes compare the traits again and tell the whole controller tree when they differ.
 * The shared record is read and written under one mutex, while the state of a single window has no
 * lock here.
 */
#include "platform/ui/Window.h"

#include <mutex>
#include <utility>

#include "platform/ui/Device.h"
#include "platform/ui/DisplayChanges.h"
#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/graphics/Screen.h"

namespace ui {

namespace {

struct Key {
    // Guards both fields below. The key window is held strongly, so it lives on without other
    // owners; the list holds weak references and keeps no window alive.
    std::mutex lock;
    std::shared_ptr<Window> window;
    std::vector<std::weak_ptr<Window>> all;  // oldest first
};

Key& key() {
    static auto* k = new Key;  // lives as long as the process
    return *k;
}

// Depth first: a controller comes before its children, and its children's subtrees before what it
// presents.
void collect(const std::shared_ptr<ViewController>& c, std::vector<std::shared_ptr<ViewController>>& out) {
    if (!c) return;
    out.push_back(c);
    for (const auto& child : c->childViewControllers()) collect(child, out);
    collect(c->presentedViewController(), out);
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
    // Dead entries are dropped only here, so allWindows still has to skip expired ones.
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

// Null leaves no key window. The mutex is not recursive, so if the last reference to the old
// window went away under the lock, teardown code asking for keyWindow() would lock it twice.
void Window::setKeyWindow(std::shared_ptr<Window> window) {
    std::shared_ptr<Window> previous;  // released outside the lock
    auto& k = key();
    {
        std::lock_guard<std::mutex> guard(k.lock);
        previous = std::exchange(k.window, std::move(window));
        if (previous == k.window) return;
    }
    // The screens show the key window in front.
    DisplayChanges::note();
}

void Window::makeKeyWindow() { setKeyWindow(std::static_pointer_cast<Window>(shared_from_this())); }

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
    installRootView();
    updateTraitCollection();
}

bool Window::isKeyWindow() const { return keyWindow().get() == this; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == _rootViewController) return;
    if (_rootViewController)
        if (auto old = _rootViewController->viewIfLoaded(); old && old->superview().get() == this) old->removeFromSuperview();
    _rootViewController = std::move(controller);
    // A hidden window only stores the controller; makeKeyAndVisible installs its view later.
    if (!isHidden()) installRootView();
}

void Window::installRootView() {
    if (!_rootViewController) return;
    // Nothing to do while the root's view is in the window, or while a full-screen presentation covers it.
    if (_rootViewController->presentedViewController()) return;
    auto view = _rootViewController->view();
    if (view->superview().get() == this) return;
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Index 0 puts the root's view behind subviews the window already has.
    insertSubview(view, 0);
}

std::shared_ptr<ViewController> Window::topMostViewController() const {
    auto top = _rootViewController;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

std::vector<std::shared_ptr<ViewController>> Window::allViewControllers() const {
    std::vector<std::shared_ptr<ViewController>> all;
    collect(_rootViewController, all);
    return all;
}

// Null when there is no first responder or it does not take key input.
KeyInput* Window::keyInput() const { return dynamic_cast<KeyInput*>(_firstResponder.lock().get()); }

TraitCollection Window::traitCollection() const {
    if (_traitOverride) return *_traitOverride;
    auto screen = _screen ? _screen : Screen::mainScreen();
    return TraitCollection::forWindowSize(bounds().size, Device::currentDevice()->userInterfaceIdiom(), screen->scale());
}

void Window::setTraitOverride(std::optional<TraitCollection> traits) {
    _traitOverride = traits;
    updateTraitCollection();
}

void Window::updateTraitCollection() {
    TraitCollection now = traitCollection();
    if (_lastTraits == now) return;
    // Stored before the callbacks run, so a nested call that finds the same traits returns at the
    // comparison above.
    std::optional<TraitCollection> previous = std::exchange(_lastTraits, now);
    if (!previous) return;  // the first look: nothing changed yet
    // The loop runs over a copied list of strong references, so a callback may present or dismiss
    // controllers without upsetting it.
    for (const auto& c : allViewControllers()) {
        c->adaptPresentation();
        if (auto v = c->viewIfLoaded()) v->setNeedsUpdateConstraints();
        c->traitCollectionDidChange(*previous);
    }
}

void Window::layoutSubviews() {
    View::layoutSubviews();
    // Traits depend on the bounds, so a resize is noticed here.
    updateTraitCollection();
}

void Window::sendEvent(const Event& event) { GestureRecognizer::deliverEvent(event); }

bool Window::isKindOfClassNamed(std::string_view name) const { return name == "Window" || View::isKindOfClassNamed(name); }

}  // namespace ui
