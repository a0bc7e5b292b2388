#pragma once
// A window: the root of a controller hierarchy. The key window is process-wide and held strongly while it is key
// (the application keeps its windows). Main thread only.
#include <memory>

#include "base/Object.h"
#include "ui/Geometry.h"
#include "ui/ViewController.h"

namespace ui {

class Window : public base::Object {
public:
    // A window covering the main screen.
    static std::shared_ptr<Window> create();
    static std::shared_ptr<Window> create(Rect frame);

    // nullptr when no window is key.
    static std::shared_ptr<Window> keyWindow();
    // Tests clear the key window with nullptr.
    static void setKeyWindow(std::shared_ptr<Window> window);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    std::shared_ptr<ViewController> rootViewController() const { return _rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller) { _rootViewController = std::move(controller); }

    Rect frame() const { return _frame; }
    void setFrame(Rect frame) { _frame = frame; }
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }

    // The last controller of the presentation chain that starts at the root view controller; nullptr without one.
    std::shared_ptr<ViewController> topMostViewController() const;

private:
    explicit Window(Rect frame) : _frame(frame) {}

    Rect _frame;
    bool _hidden = true;
    std::shared_ptr<ViewController> _rootViewController;
};

}  // namespace ui
