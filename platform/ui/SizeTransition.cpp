/*
 * Moves the main screen to new bounds and takes along the windows that filled it, warning their
 * root controllers first when the size differs. Those controllers share one coordinator, which
 * holds their completions until the windows are laid out. Nothing here is deferred, so the change
 * is over when the call returns.
 */
#include "platform/ui/SizeTransition.h"

#include "platform/graphics/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

void TransitionCoordinator::animateAlongsideTransition(const std::function<void()>& alongside,
                                                       std::function<void()> completion) {
    if (alongside) alongside();
    if (!completion) return;
    if (_completed)
        completion();
    else
        _completions.push_back(std::move(completion));
}

void TransitionCoordinator::complete() {
    if (_completed) return;
    // Set before the completions run, so that a completion registered by one of them runs at once
    // instead of joining the emptied list.
    _completed = true;
    auto completions = std::move(_completions);
    for (const auto& completion : completions) completion();
}

bool transitionMainScreenToBounds(const Rect& bounds) {
    auto screen = Screen::mainScreen();
    const Rect old = screen->bounds();
    if (old == bounds) return false;
    std::vector<std::shared_ptr<Window>> covering;
    // Picked before the screen changes, because a covering window is known by its frame equalling
    // the old bounds.
    for (const auto& window : Window::allWindows())
        if ((!window->screen() || window->screen() == screen) && window->frame() == old) covering.push_back(window);
    auto coordinator = std::make_shared<TransitionCoordinator>();
    if (!(old.size == bounds.size)) {
        for (const auto& window : covering)
            if (auto root = window->rootViewController()) root->viewWillTransitionToSize(bounds.size, coordinator);
    }
    screen->setBounds(bounds);
    for (const auto& window : covering) {
        window->setFrame(bounds);
        window->setNeedsLayout();
        window->layoutIfNeeded();
    }
    coordinator->complete();
    return true;
}

}  // namespace ui
