#pragma once
// The presentation of the session's screens and alerts over the main navigation controller: one modal screen at a
// time, replaced without animation so that nothing can present in between (an alert over the screen it replaces,
// such as a failed login's, stays in view over the new one); a screen shown over another presented one (the help
// over the login) goes alone; pushes happen in a later pass of the main run loop.
//
// It holds how to reach the navigation controller (the app controller makes it on first use) and what to do before
// a screen is replaced (the app controller closes its menu), nothing else. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace orvix {

class OrvixScreenPresenter {
public:
    // Answers the navigation controller, or none once its owner has gone.
    using NavigationProvider = std::function<std::shared_ptr<ui::NavigationController>()>;
    OrvixScreenPresenter(NavigationProvider navigation, std::function<void()> beforeReplacing);

    // Presented animated over the navigation controller.
    void presentViewController(const std::shared_ptr<ui::ViewController>& controller) const;
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) const;
    void dismissPresentedViewController(ui::ViewController& controller) const;
    // Always in a later pass of the main run loop; nothing when no navigation controller is there by then.
    void pushViewControllerUsingMainThread(const std::shared_ptr<ui::ViewController>& controller) const;
    // Over whatever is presented at the end of the chain, which a presentation on a screen that already presents
    // would be refused for.
    void presentOnTop(const std::shared_ptr<ui::ViewController>& controller, bool animated) const;
    // An alert with one "OK" of the default style, which calls ok; it takes the place of the screen presented.
    void showAlert(std::optional<std::string> title, std::optional<std::string> message, std::function<void()> ok) const;
    // "Warning: Older Server" with an "OK" that only closes it, over whatever the session shows.
    void showOlderServerAlert() const;

    // What root presents at the end of the chain, else root.
    static std::shared_ptr<ui::ViewController> topViewController(std::shared_ptr<ui::ViewController> root);

private:
    NavigationProvider _navigation;
    std::function<void()> _beforeReplacing;
};

}  // namespace orvix
