#pragma once
// A window: the root view of a tree of views and of a controller hierarchy. Views below it answer window() with
// it, and moving into or out of it calls their didMoveToWindow. Hidden until made visible. The key window is
// process-wide and held strongly while it is key (the application keeps its windows). Main thread only.
//
// A window belongs to a screen (the main screen unless placed on another); the application lists every live
// window in the order they were made (back to front), holding none of them.
#include <memory>
#include <vector>

#include "ui/Geometry.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace ui {

class Screen;

class Window : public View {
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

    bool isWindow() const override { return true; }

    // nullptr only when set so: the window cannot tell its screen.
    std::shared_ptr<Screen> screen() const { return _screen; }
    void setScreen(std::shared_ptr<Screen> screen) { _screen = std::move(screen); }
    // The live windows, oldest first.
    static std::vector<std::shared_ptr<Window>> allWindows();

    // The last controller of the presentation chain that starts at the root view controller; nullptr without one.
    std::shared_ptr<ViewController> topMostViewController() const;

private:
    Window() = default;

    std::shared_ptr<ViewController> _rootViewController;
    std::shared_ptr<Screen> _screen;
};

}  // namespace ui
