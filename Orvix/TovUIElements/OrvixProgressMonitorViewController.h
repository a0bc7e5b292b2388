#pragma once
// A rounded panel with a spinner and a message, placed over a screen while a server request runs. It is made
// hidden; a start centres it (in its parent's view, or on a given rectangle) and shows it, a hide hides it and
// leaves it in place, and a stop ends its use. The caller adds it as a child of the screen with its view in the
// screen's view before starting it (showContentViewController serves).
//
// The panel is built in code: the spinner (identifier "progressSpinner") above the label ("progressLabel"), both
// centred, in a panel of 160 x 100 points. Main thread only.
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace ui {
class ActivityIndicatorView;
class Label;
}  // namespace ui

namespace orvix {

class OrvixProgressMonitorViewController : public ui::ViewController {
public:
    static std::shared_ptr<OrvixProgressMonitorViewController> create(const std::string& message);

    std::shared_ptr<ui::Label> progressLabel() const { return _progressLabel.lock(); }
    void setProgressLabel(std::weak_ptr<ui::Label> label) { _progressLabel = std::move(label); }
    std::shared_ptr<ui::ActivityIndicatorView> progressSpinner() const { return _progressSpinner.lock(); }
    void setProgressSpinner(std::weak_ptr<ui::ActivityIndicatorView> spinner) { _progressSpinner = std::move(spinner); }
    const std::string& message() const { return _message; }
    void setMessage(const std::string& message);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Centred in the parent controller's view, brought to the front.
    void updatePosition();
    // Centred on the rectangle (in the coordinates of the panel's superview).
    void centreOnSubFrame(const ui::Rect& rect);
    void startProgressMonitor();
    void startProgressMonitorInSubFrame(const ui::Rect& rect);
    // Hides the panel and takes it (controller and view) off its screen.
    void stopProgressMonitor();
    void hideProgressMonitor();

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixProgressMonitorViewController() = default;

    std::weak_ptr<ui::Label> _progressLabel;
    std::weak_ptr<ui::ActivityIndicatorView> _progressSpinner;
    std::string _message;
};

}  // namespace orvix
