#pragma once
// The viewer's menu for the app controller: made on first use with the imaging session and the viewer's layout,
// toggled by the menu button, dismissed by workflow action 20, closed when the screen under it changes and dropped
// with the session's screens. Each opening points the panel at the session and the viewer shown now (a panel made
// before sign-in knew neither), and a panel opened over a presented screen (the server selection, the login) is
// drawn above it. The image-exchange form and the cine screen's closing, which the menu asks for, are here too.
//
// It holds a weak reference to the app controller (the menu's delegate, the owner of the main view) and the menu.
// Main thread only.
#include <memory>

namespace orvix {

class OrvixAppController;
class OrvixMenuImagingViewer;
class OrvixMenuViewController;

class OrvixImageViewerMenu {
public:
    explicit OrvixImageViewerMenu(std::weak_ptr<OrvixAppController> app) : _app(std::move(app)) {}

    // Made on first use; its delegate is the app controller.
    const std::shared_ptr<OrvixMenuViewController>& orvixMenuViewController();
    // What the menu asks of the viewer on display; none while no viewer with a layout exists.
    std::shared_ptr<OrvixMenuImagingViewer> menuImagingViewer() const;
    // Shown over the main view, or dismissed.
    void toggleImageViewerMenu();
    // It exists and is visible (asking makes no menu).
    bool isShown() const;
    // Only while it exists and is visible: toggled shut.
    void closeImageViewerMenu();
    // The menu's panels go, the menu leaves the main view and is marked not visible.
    void dismissImageViewerMenu();
    // The menu loses its delegate and is dropped.
    void dropImageViewerMenu();
    // The viewer's cine screen, when it has one, closes itself.
    void closeCine() const;
    // A new image-exchange form for the configuration's server, with the study browser's list of loaded studies,
    // presented over the current screen.
    void showImageExchangeFormView() const;

private:
    // An open panel's view above the screens presented over the main screen.
    void raiseImageViewerMenu() const;

    std::weak_ptr<OrvixAppController> _app;
    std::shared_ptr<OrvixMenuViewController> _orvixMenuViewController;
};

}  // namespace orvix
