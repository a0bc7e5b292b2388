/*
 * Builds and runs the floating dictation panel. Button presses go straight to the delegate and
 * change nothing here; the look changes only when resetControlsState, setControlsStateToRecording
 * or setControlsStateToPaused is called. Position has two sources, placement in a new parent and
 * dragging, and both end in insideRoom, which applies the limits of a parent that keeps a room.
 * They share _savedLocation, which carries a dragged position over to the next parent.
 */
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"

#include <algorithm>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Dictation/DictationWorkflowDelegate.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr double kButtonWidth = 52;
constexpr double kButtonTop = 30;
constexpr double kButtonHeight = 52;
constexpr double kCaptionHeight = 18;

// The frame moved up or down into the parent's room for the panel, when it keeps one.
ui::Rect insideRoom(ui::Rect frame, const ui::ViewController* parent) {
    const auto* keeper = dynamic_cast<const DictationControlsRoom*>(parent);
    if (!keeper) return frame;
    const ui::Rect room = keeper->roomForDictationControls();
    // The outer max comes last, so the top edge wins when the room is too low. For a panel 106
    // high in a room from 100 to 500, a top of 450 becomes 394; in a room from 300 to 350 the
    // bottom limit would be 244, and the top becomes 300.
    frame.origin.y = std::max(std::min(frame.origin.y, room.maxY() - frame.size.height), room.minY());
    return frame;
}

}  // namespace

std::shared_ptr<OrvixDictationControlsViewController> OrvixDictationControlsViewController::create() {
    return std::shared_ptr<OrvixDictationControlsViewController>(new OrvixDictationControlsViewController());
}

bool OrvixDictationControlsViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixDictationControlsViewController" || ui::ViewController::isKindOfClassNamed(name);
}

// The panel: the state line across the top with the close button at its right, and below it the dictate, pause
// and report buttons side by side, each above its caption. The texts are those of the reset look until a look is
// applied.
void OrvixDictationControlsViewController::loadView() {
    auto panel = ui::View::create({0, 0, kWidth, kHeight});
    panel->setIdentifier("dictationControls");

    auto info = ui::Label::create({10, 4, kWidth - 48, 24});
    info->setText(localized("Dictation"));
    info->setIdentifier("dictationInfoLabel");
    panel->addSubview(info);
    // The members are weak pointers and the panel owns its subviews, so each control is added to
    // the panel while a local still holds it.
    _dictationInfoLabel = info;

    auto close = ui::Button::create(ui::ButtonType::Custom, {kWidth - 34, 2, 32, 28});
    close->setTitle("\u00d7");
    close->setIdentifier("closeButton");
    // The target is weak, so the buttons do not keep the controller that owns them alive.
    close->addTarget(weak_from_this(),
                     base::Selector(&OrvixDictationControlsViewController::closeButtonPressed, "closeButtonPressed:"),
                     ui::ControlEventTouchUpInside);
    panel->addSubview(close);
    _closeButton = close;

    // One row per button. The last two entries point at the members that the loop fills in, so a
    // new button needs a row here and a pair of members.
    struct Column {
        const char* title;
        const char* caption;
        const char* identifier;
        void (OrvixDictationControlsViewController::*action)(const std::shared_ptr<ui::Button>&);
        const char* actionName;
        std::weak_ptr<ui::Button>* button;
        std::weak_ptr<ui::Label>* label;
    };
    const Column columns[] = {
        {"\u25cf", "Start", "dictateButton", &OrvixDictationControlsViewController::dictateButtonPressed,
         "dictateButtonPressed:", &_dictateButton, &_dictateLabel},
        {"\u2016", "Pause", "pauseButton", &OrvixDictationControlsViewController::pauseButtonPressed,
         "pauseButtonPressed:", &_pauseButton, &_pauseLabel},
        {"\u2261", "Report", "reportButton", &OrvixDictationControlsViewController::reportButtonPressed,
         "reportButtonPressed:", &_reportButton, &_reportLabel},
    };
    // Equal gaps at both edges and between the buttons: (180 - 156) / 4 = 6, which puts the
    // buttons at x = 6, 64 and 122.
    const double gap = (kWidth - 3 * kButtonWidth) / 4;
    double x = gap;
    for (const Column& column : columns) {
        auto button = ui::Button::create(ui::ButtonType::Custom, {x, kButtonTop, kButtonWidth, kButtonHeight});
        button->setTitle(column.title);
        button->setIdentifier(column.identifier);
        button->addTarget(weak_from_this(), base::Selector(column.action, column.actionName),
                          ui::ControlEventTouchUpInside);
        panel->addSubview(button);
        *column.button = button;
        // Each caption reaches half a gap beyond its button on both sides, so neighbours meet
        // without overlapping: 3 to 61, 61 to 119, 119 to 177.
        auto caption = ui::Label::create({x - gap / 2, kButtonTop + kButtonHeight - 4, kButtonWidth + gap, kCaptionHeight});
        caption->setText(localized(column.caption));
        caption->setTextAlignment(ui::TextAlignment::Center);
        // The caption lies over the lowest 4 points of its button; with interaction off, touches
        // there still reach the button.
        caption->setUserInteractionEnabled(false);
        panel->addSubview(caption);
        *column.label = caption;
        x += kButtonWidth + gap;
    }
    // Nothing to pause before a dictation starts.
    setPauseEnabled(false);
    setView(panel);
}

void OrvixDictationControlsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto panel = view();
    BrandingStyle::applyViewStyle(*panel);
    if (auto label = dictationInfoLabel()) label->setFont(ui::Font::fontWithName("brand", 14));
    for (const auto& label : {pauseLabel(), dictateLabel(), reportLabel()})
        if (label) label->setFont(ui::Font::fontWithName("brand", 12));
    // With the bottom margin fixed and the others flexible, the panel keeps its distance from the
    // bottom edge when the parent is resized.
    panel->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                               ui::AutoresizingFlexibleTopMargin);
    panel->layer()->setCornerRadius(8);
    // Clipping makes the subviews follow the rounded corners too.
    panel->setClipsToBounds(true);
}

void OrvixDictationControlsViewController::willMoveToParentViewController(
    const std::shared_ptr<ui::ViewController>& parent) {
    // A null parent means the panel is being removed, and its position is left alone.
    if (parent) {
        const ui::Rect bounds = parent->view()->bounds();
        auto panel = view();
        // The default place, which also fixes the size: in a parent of 320 x 480 the origin is
        // (70, 330). A saved centre then moves the panel without resizing it.
        panel->setFrame({(bounds.size.width - kWidth) * 0.5, bounds.size.height - kHeight - kBottomMargin, kWidth,
                         kHeight});
        if (!(_savedLocation == ui::Point{0, 0})) panel->setCenter(_savedLocation);
        // Done last because a centre saved in one parent may lie outside the room of another.
        panel->setFrame(insideRoom(panel->frame(), parent.get()));
    }
    ui::ViewController::willMoveToParentViewController(parent);
}

void OrvixDictationControlsViewController::resetControlsState() {
    // The labels and buttons exist only after loadView, and the lines below use them without a
    // null check.
    loadViewIfNeeded();
    dictationInfoLabel()->setText(localized("Dictation"));
    dictateLabel()->setText(localized("Start"));
    pauseLabel()->setText(localized("Pause"));
    dictateButton()->setSelected(false);
    pauseButton()->setSelected(false);
    setPauseEnabled(false);
}

// Tolerates missing controls, unlike the three state methods, and is the one place that changes
// button and caption together.
void OrvixDictationControlsViewController::setPauseEnabled(bool enabled) {
    // The caption is a label of its own: it greys with its button, as a disabled button's title does.
    if (auto button = pauseButton()) button->setEnabled(enabled);
    if (auto caption = pauseLabel()) caption->setAlpha(enabled ? 1.0 : 0.4);
}

void OrvixDictationControlsViewController::setControlsStateToRecording() {
    loadViewIfNeeded();
    dictationInfoLabel()->setText(localized("Dictation Started"));
    dictateLabel()->setText(localized("End"));
    pauseLabel()->setText(localized("Pause"));
    dictateButton()->setSelected(true);
    pauseButton()->setSelected(false);
    setPauseEnabled(true);
}

// Meant to follow the recording look: it leaves the dictate button's selection and the pause
// button's enabled state as they are.
void OrvixDictationControlsViewController::setControlsStateToPaused() {
    loadViewIfNeeded();
    dictationInfoLabel()->setText(localized("Dictation Paused"));
    dictateLabel()->setText(localized("End"));
    pauseLabel()->setText(localized("Resume"));
    pauseButton()->setSelected(true);
}

void OrvixDictationControlsViewController::dictateButtonPressed(const std::shared_ptr<ui::Button>&) {
    if (auto d = delegate()) d->startOrEndDictationSession();
}

void OrvixDictationControlsViewController::pauseButtonPressed(const std::shared_ptr<ui::Button>&) {
    if (auto d = delegate()) d->pauseOrResumeDictationSession();
}

void OrvixDictationControlsViewController::reportButtonPressed(const std::shared_ptr<ui::Button>&) {
    if (auto d = delegate()) d->showReportView();
}

void OrvixDictationControlsViewController::closeButtonPressed(const std::shared_ptr<ui::Button>&) {
    if (auto d = delegate()) d->closeDictationControls();
}

void OrvixDictationControlsViewController::touchesMoved(const ui::TouchSet& touches, const ui::Event&) {
    // A drag needs a loaded panel; with several fingers only the first touch counts.
    if (touches.empty() || !isViewLoaded()) return;
    const ui::View* panel = viewIfLoaded().get();
    const auto& touch = touches.front();
    // Both points are in the panel's own coordinates, so their difference is the finger's movement
    // since the last event.
    const ui::Point center = calculateNewCenter(touch->previousLocationInView(panel), touch->locationInView(panel));
    viewIfLoaded()->setCenter(center);
    // Saved before the room is applied, so the stored centre is limited only by the parent's
    // bounds; willMoveToParentViewController fits it to the room again.
    _savedLocation = center;
    keepInsideRoom();
}

void OrvixDictationControlsViewController::keepInsideRoom() {
    auto panel = viewIfLoaded();
    auto parent = parentViewController();
    if (panel && parent) panel->setFrame(insideRoom(panel->frame(), parent.get()));
}

ui::Point OrvixDictationControlsViewController::calculateNewCenter(ui::Point previous, ui::Point active) {
    auto panel = view();
    const ui::Point center = panel->center();
    // The centre moves by the same distance as the finger, so the panel does not jump to the
    // touch.
    ui::Point moved{center.x + (active.x - previous.x), center.y + (active.y - previous.y)};
    const ui::Rect bounds = panel->bounds();
    const double halfWidth = static_cast<float>(bounds.size.width / 2);
    const double halfHeight = static_cast<float>(bounds.size.height / 2);
    auto superview = panel->superview();
    const ui::Size area = superview ? superview->bounds().size : ui::Size{};
    // The centre stays half a panel away from each edge. In a parent of 320 x 480 that allows x
    // from 90 to 230 and y from 53 to 427, so a step from (160, 383) by (100, 60) ends at (230,
    // 427) instead of (260, 443).
    if (moved.x > area.width - halfWidth)
        moved.x = area.width - halfWidth;
    else if (moved.x < halfWidth)
        moved.x = halfWidth;
    if (moved.y > area.height - halfHeight)
        moved.y = area.height - halfHeight;
    else if (moved.y < halfHeight)
        moved.y = halfHeight;
    return moved;
}

}  // namespace orvix
