#pragma once
// A window: the root view of a tree of views and of a controller hierarchy. Views below it answer window() with
// it, and moving into or out of it calls their didMoveToWindow. Hidden until made visible. The key window is
// process-wide and held strongly while it is key (the application keeps its windows). Main thread only.
//
// The root view controller's view fills the window (and resizes with it) from the moment the window is visible.
// The window keeps its first responder (weakly), and derives its traits from its size and the device
// (TraitCollection); when they change, in its layout pass, every controller in its hierarchy is told and asked to
// update its constraints.
//
// A window belongs to a screen (the main screen unless placed on another); the application lists every live
// window in the order they were made (back to front), holding none of them.
//
// A display backend presents a window by drawing its layer tree (snapshotImage, or renderInContext of its layer)
// and feeds it input: touches go through the application's sendEvent, typed text to keyInput().
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Event;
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
    void setRootViewController(std::shared_ptr<ViewController> controller);

    bool isWindow() const override { return true; }

    // nullptr only when set so: the window cannot tell its screen.
    std::shared_ptr<Screen> screen() const { return _screen; }
    void setScreen(std::shared_ptr<Screen> screen) {
        if (screen != _screen) DisplayChanges::note();
        _screen = std::move(screen);
    }
    // The live windows, oldest first.
    static std::vector<std::shared_ptr<Window>> allWindows();

    // The last controller of the presentation chain that starts at the root view controller; nullptr without one.
    std::shared_ptr<ViewController> topMostViewController() const;
    // The root view controller and every controller below it (children, navigation stacks, presented ones),
    // parents first.
    std::vector<std::shared_ptr<ViewController>> allViewControllers() const;

    std::shared_ptr<Responder> firstResponder() const { return _firstResponder.lock(); }
    // The first responder when it takes typed text.
    KeyInput* keyInput() const;

    TraitCollection traitCollection() const;
    // Tests may fix the traits regardless of the size; nullopt derives them again.
    void setTraitOverride(std::optional<TraitCollection> traits);
    // Compares the traits with those last seen and tells the controllers when they changed (the layout pass
    // does this after a resize; call it after changing the device's idiom).
    void updateTraitCollection();

    // Delivers a touch event to the gesture recognisers and the views its touches belong to.
    virtual void sendEvent(const Event& event);

    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    friend class View;
    Window() = default;
    void installRootView();

    std::shared_ptr<ViewController> _rootViewController;
    std::shared_ptr<Screen> _screen;
    std::weak_ptr<Responder> _firstResponder;
    std::optional<TraitCollection> _traitOverride;
    std::optional<TraitCollection> _lastTraits;
};

}  // namespace ui
