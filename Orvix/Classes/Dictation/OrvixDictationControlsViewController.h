#pragma once
// The floating dictation controls: a panel of 180 x 106 points over the viewer or the report form (one parent at
// a time) with a state line and four buttons (dictate: Start or End; pause: Pause or Resume; report; close), each
// handed to the delegate. Placed at the bottom centre of a new parent, 44 points above its bottom edge, or at the
// centre it was last dragged to (the same centre in either parent; (0, 0) means none). A drag moves it, clamped
// so the whole panel stays inside its parent, and inside the parent's room for it where the parent keeps one.
//
// Looks: reset ("Dictation", "Start", "Pause", nothing selected, pause disabled), recording ("Dictation Started",
// "End", "Pause", dictate selected, pause enabled), paused ("Dictation Paused", "Resume", pause selected, the rest
// as it was). Built in code; main thread only.
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace orvix {

class DictationWorkflowDelegate;

// A parent that keeps part of its view clear of the panel (the report form keeps its sections clear): while the
// panel is its child, the panel stays inside the parent's room for it, in the parent view's coordinates, and where
// the room is lower than the panel, its top stays on the room's top.
class DictationControlsRoom {
public:
    virtual ~DictationControlsRoom() = default;
    virtual ui::Rect roomForDictationControls() const = 0;
};

class OrvixDictationControlsViewController : public ui::ViewController {
public:
    static constexpr double kWidth = 180;
    static constexpr double kHeight = 106;
    static constexpr double kBottomMargin = 44;

    static std::shared_ptr<OrvixDictationControlsViewController> create();

    std::shared_ptr<DictationWorkflowDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<DictationWorkflowDelegate> delegate) { _delegate = std::move(delegate); }

    std::shared_ptr<ui::Label> dictationInfoLabel() const { return _dictationInfoLabel.lock(); }
    std::shared_ptr<ui::Label> dictateLabel() const { return _dictateLabel.lock(); }
    std::shared_ptr<ui::Label> reportLabel() const { return _reportLabel.lock(); }
    std::shared_ptr<ui::Label> pauseLabel() const { return _pauseLabel.lock(); }
    std::shared_ptr<ui::Button> dictateButton() const { return _dictateButton.lock(); }
    std::shared_ptr<ui::Button> pauseButton() const { return _pauseButton.lock(); }
    std::shared_ptr<ui::Button> reportButton() const { return _reportButton.lock(); }
    std::shared_ptr<ui::Button> closeButton() const { return _closeButton.lock(); }
    ui::Point savedLocation() const { return _savedLocation; }
    void setSavedLocation(ui::Point location) { _savedLocation = location; }

    void loadView() override;
    void viewDidLoad() override;
    void willMoveToParentViewController(const std::shared_ptr<ui::ViewController>& parent) override;

    void resetControlsState();
    void setControlsStateToRecording();
    void setControlsStateToPaused();

    void dictateButtonPressed(const std::shared_ptr<ui::Button>& sender);
    void pauseButtonPressed(const std::shared_ptr<ui::Button>& sender);
    void reportButtonPressed(const std::shared_ptr<ui::Button>& sender);
    void closeButtonPressed(const std::shared_ptr<ui::Button>& sender);

    // Moves the panel into its parent's room, when the parent keeps one (after the room changed).
    void keepInsideRoom();

    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    // The clamped centre after one step of a drag from previous to active (both in the panel's coordinates).
    ui::Point calculateNewCenter(ui::Point previous, ui::Point active);

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixDictationControlsViewController() = default;
    void setPauseEnabled(bool enabled);

    std::weak_ptr<DictationWorkflowDelegate> _delegate;
    std::weak_ptr<ui::Label> _dictationInfoLabel;
    std::weak_ptr<ui::Label> _dictateLabel;
    std::weak_ptr<ui::Label> _reportLabel;
    std::weak_ptr<ui::Label> _pauseLabel;
    std::weak_ptr<ui::Button> _dictateButton;
    std::weak_ptr<ui::Button> _pauseButton;
    std::weak_ptr<ui::Button> _reportButton;
    std::weak_ptr<ui::Button> _closeButton;
    ui::Point _savedLocation;
};

}  // namespace orvix
