#pragma once
// What the viewer presents: the short notice that a series holds several image stacks, the image-quality panel (both
// popovers over the viewer), screens presented from the viewer's parent, and the alerts that the app controller
// shows for it (workflow action 21) or the application's services show at once. Holds the notice while it is
// shown and the viewer, weakly.
#include <cstdint>
#include <memory>
#include <string>

namespace base {
class Dictionary;
}  // namespace base
namespace ui {
class PopoverPresentationController;
class ViewController;
}  // namespace ui

namespace orvix {

class ImagingViewController;
class TextViewController;

class ViewerAlertPresenter {
public:
    // The tags of the app controller's alerts.
    static constexpr std::int64_t kSessionEndedAlertTag = 1;
    static constexpr std::int64_t kCollaborationFailedAlertTag = 2;
    static constexpr std::int64_t kConnectionFailureAlertTag = 3;

    explicit ViewerAlertPresenter(std::weak_ptr<ImagingViewController> viewer);

    // The notice, for the viewer's kImageStacksNoticeDuration, unless something else is presented over the viewer.
    void showImageStacksAvailablePopover();
    // What was presented over the notice comes back in its place, unanswered.
    void hideImageStacksAvailablePopover();
    const std::shared_ptr<TextViewController>& textViewController() const { return _textViewController; }

    // The features manager's quality panel as a popover under the middle of the viewer's top; the notice makes way.
    void presentImageQualityPanel();
    // The panel was closed: what it shows goes back to the quality model.
    void imageQualityPanelWasClosed() const;
    // A popover over the viewer went away.
    void popoverDidDismiss(const ui::PopoverPresentationController& controller);

    // Presents the controller from the viewer's parent, after the screen that parent presents now has gone.
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) const;

    // A workflow action for the viewer's delegate (the app controller), else the application's services.
    static void performWorkflowAction(const ImagingViewController& viewer, const base::Dictionary& action);
    // The app controller's alert with that tag, title and message, and an "OK", for the viewer.
    static void showAlert(const ImagingViewController& viewer, std::int64_t tag, const std::string& title,
                          const std::string& message);
    // "Load Failed" at once, through the application's services.
    static void showLoadFailedAlert();

private:
    // Whether a popover can be presented now: the view is on screen and nothing else is presented.
    bool canPresentPopover() const;

    std::weak_ptr<ImagingViewController> _viewer;
    std::shared_ptr<TextViewController> _textViewController;
};

}  // namespace orvix
