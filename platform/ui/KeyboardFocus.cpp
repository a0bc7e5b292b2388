#include "platform/ui/KeyboardFocus.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Visits the views below the root that show (not hidden, not fully transparent), front-most subtree last.
void visitShown(const std::shared_ptr<View>& root, const std::function<void(const std::shared_ptr<View>&)>& visit) {
    if (!root || root->isHidden() || root->alpha() <= 0) return;
    visit(root);
    for (const auto& subview : root->subviews()) visitShown(subview, visit);
}

}  // namespace

std::shared_ptr<ViewController> topViewControllerOfWindow(const std::shared_ptr<Window>& window) {
    auto top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

std::vector<std::shared_ptr<TextField>> focusableTextFields(const std::shared_ptr<View>& view) {
    std::vector<std::shared_ptr<TextField>> fields;
    visitShown(view, [&](const std::shared_ptr<View>& v) {
        if (auto field = std::dynamic_pointer_cast<TextField>(v); field && field->canBecomeFirstResponder())
            fields.push_back(field);
    });
    // Reading order on the screen; fields on one line keep their order in the tree.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        const Rect ra = a->convertRectToView(a->bounds(), nullptr), rb = b->convertRectToView(b->bounds(), nullptr);
        if (ra.y() != rb.y()) return ra.y() < rb.y();
        return ra.x() < rb.x();
    });
    return fields;
}

bool moveFocusToNextField(const std::shared_ptr<Window>& window, bool backwards) {
    if (!window) return false;
    // A window without controllers is a screen of its own.
    auto top = topViewControllerOfWindow(window);
    auto fields = focusableTextFields(top ? top->view() : std::static_pointer_cast<View>(window));
    if (fields.empty()) return false;
    auto current = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f->isFirstResponder(); });
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(fields.size());
    std::ptrdiff_t index = 0;
    if (current == fields.end()) {
        index = backwards ? count - 1 : 0;
    } else {
        const std::ptrdiff_t at = current - fields.begin();
        index = ((backwards ? at - 1 : at + 1) % count + count) % count;
    }
    return fields[static_cast<std::size_t>(index)]->becomeFirstResponder();
}

bool focusFirstEmptyField(const std::shared_ptr<View>& view) {
    auto fields = focusableTextFields(view);
    if (std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f->isFirstResponder(); })) return false;
    for (const auto& field : fields)
        if (field->text().empty()) return field->becomeFirstResponder();
    return false;
}

bool cancelTopScreen(const std::shared_ptr<Window>& window) {
    auto top = topViewControllerOfWindow(window);
    if (!top || !top->isViewLoaded()) return false;
    // On the window's own screen only a pushed page is left (its back button); a presented screen is left by its
    // bar's items as well.
    const bool presented = top != window->rootViewController();
    // The item that leaves the screen without doing anything more: Cancel where there is one, else Close, else Done
    // (a screen with Done and no Cancel has nothing to undo). A back button is ranked by the title it shows after
    // its arrow ("Done" on the main screen's pushed pages).
    auto rank = [](const BarButtonItem& item) {
        std::string_view title = item.title();
        if (title.starts_with(NavigationBar::kBackArrow)) title.remove_prefix(std::string_view(NavigationBar::kBackArrow).size());
        if (item.systemItem() == BarButtonSystemItem::Cancel || title == "Cancel") return 3;
        if (title == "Close") return 2;
        if (item.systemItem() == BarButtonSystemItem::Done || title == "Done") return 1;
        return 0;
    };
    std::shared_ptr<BarButtonItem> chosen;
    int best = 0;
    visitShown(top->view(), [&](const std::shared_ptr<View>& v) {
        auto bar = std::dynamic_pointer_cast<NavigationBar>(v);
        if (!bar || !bar->topItem()) return;
        std::vector<std::shared_ptr<BarButtonItem>> items{bar->backBarButtonItem()};
        if (presented) {
            items.push_back(bar->topItem()->leftBarButtonItem());
            items.push_back(bar->topItem()->rightBarButtonItem());
        }
        for (const auto& item : items)
            if (item && item->isEnabled() && rank(*item) > best) {
                chosen = item;
                best = rank(*item);
            }
    });
    if (!chosen) return false;
    chosen->performAction();
    return true;
}

bool pressKeyAboveTopScreen(const std::shared_ptr<Window>& window, KeyCommand key) {
    auto top = topViewControllerOfWindow(window);
    if (!top || top == window->rootViewController() || !top->isViewLoaded()) return false;
    // The window's own subview that holds the screen on top; what lies above it was put there over that screen.
    auto held = top->view();
    while (held && held->superview() && held->superview() != window) held = held->superview();
    if (!held || held->superview() != window) return false;
    const auto subviews = window->subviews();
    auto at = std::find(subviews.begin(), subviews.end(), held);
    for (auto above = subviews.end(); at != subviews.end() && above != at + 1;) {
        --above;
        if (!(*above)->isHidden() && (*above)->alpha() > 0 && (*above)->pressKey(key)) return true;
    }
    return false;
}

bool dismissTopPopover(const std::shared_ptr<Window>& window) {
    auto top = topViewControllerOfWindow(window);
    auto presenting = top ? top->presentingViewController() : nullptr;
    if (!presenting || top->modalPresentationStyle() != ModalPresentationStyle::Popover) return false;
    presenting->dismissViewControllerAnimated(false);
    return true;
}

namespace {

bool offerToShownControllers(const std::shared_ptr<ViewController>& controller, KeyCommand key) {
    auto view = controller->viewIfLoaded();
    if (!view || view->isHidden() || !view->window()) return false;
    if (controller->pressKey(key)) return true;
    for (const auto& child : controller->childViewControllers())
        if (offerToShownControllers(child, key)) return true;
    return false;
}

}  // namespace

bool pressKeyCommand(const std::shared_ptr<Window>& window, std::optional<Point> point, KeyCommand key) {
    if (!window) return false;
    if (point && window->pointInside(*point, nullptr))
        if (auto view = window->hitTest(*point, nullptr); view && view->pressKey(key)) return true;
    auto top = topViewControllerOfWindow(window);
    return top && offerToShownControllers(top, key);
}

}  // namespace ui
