/*
 * Builds an alert's box from its texts and actions and turns taps and key answers into action
 * calls. Buttons carry their action's index as tag, and a button tap, Return and Escape all end in
 * tapAction, which dismisses before it calls the handler. The box is rebuilt whole whenever an
 * action is added to a loaded view. Separately, a process-wide record under its own mutex collects
 * alerts as they appear, while it is switched on.
 */
#include "platform/ui/AlertController.h"

#include <algorithm>
#include <mutex>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

// The lock guards both fields; go through record() and take it before touching either.
struct Record {
    std::mutex lock;
    bool on = false;
    std::vector<std::shared_ptr<AlertController>> alerts;
};

Record& record() {
    static auto* r = new Record;  // lives as long as the process
    return *r;
}

}  // namespace

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                           std::optional<std::string> message,
                                                                           AlertControllerStyle preferredStyle) {
    auto alert = std::shared_ptr<AlertController>(new AlertController(std::move(title), std::move(message), preferredStyle));
    // The title is also given to the base controller; without one, the base keeps its own default.
    if (alert->_alertTitle) alert->setTitle(*alert->_alertTitle);
    alert->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    return alert;
}

// A null action is dropped, so the loops over _actions can dereference every entry. Before the
// view is loaded nothing is built, as loadView will do it with all the actions added so far.
void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    if (!action) return;
    _actions.push_back(std::move(action));
    if (isViewLoaded()) buildBox();
}

namespace {
constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kPadding = 16;
}  // namespace

void AlertController::loadView() {
    auto root = View::create(Screen::mainScreen()->bounds());
    root->setBackgroundColor(Color::white(0, 0.4));
    // Must come before buildBox, which fetches the root through view() and adds the box to it.
    setView(root);
    buildBox();
}

// Starts from scratch on each call: the old box leaves the root and _buttons is refilled in step
// with _actions, so both share the same indexes.
void AlertController::buildBox() {
    auto root = view();
    if (_box) _box->removeFromSuperview();
    _buttons.clear();
    // The alert's own look: its texts are set on the labels, so label appearance rules leave them alone.
    auto box = View::create({0, 0, kBoxWidth, 0});
    box->setBackgroundColor(Color::white(0.97));
    box->layer()->setCornerRadius(13);
    box->setClipsToBounds(true);
    double y = kPadding;
    // Places one text at y and moves y below it plus a gap of 4; a missing or empty text takes no
    // room.
    auto addText = [&](const std::optional<std::string>& text, Font font) {
        if (!text || text->empty()) return;
        auto label = Label::create();
        label->setText(*text);
        label->setFont(font);
        label->setTextColor(Color::black());
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        Size s = label->sizeThatFits({kBoxWidth - 2 * kPadding, 0});
        label->setFrame({kPadding, y, kBoxWidth - 2 * kPadding, s.height});
        box->addSubview(label);
        y += s.height + 4;
    };
    addText(_alertTitle, Font::boldSystemFont(17));
    addText(_message, Font::systemFont(13));
    // Swaps the gap of 4 after the last text for the full padding: a lone title 20 high gives 16 +
    // 20 + 4 + 12 = 52, which leaves 16 below it.
    y += kPadding - 4;
    // Only an alert with exactly two actions gets a row; an action sheet with two still stacks
    // them.
    bool sideBySide = _preferredStyle == AlertControllerStyle::Alert && _actions.size() == 2;
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        const auto& action = _actions[i];
        auto button = Button::create(ButtonType::System);
        button->setTitle(action->title());
        button->setTag(static_cast<int>(i));
        bool cancel = action->style() == AlertActionStyle::Cancel;
        button->titleLabel()->setFont(cancel ? Font::boldSystemFont(17) : Font::systemFont(17));
        button->setTitleColor(action->style() == AlertActionStyle::Destructive ? Color::rgba(1, 0.23, 0.19)
                                                                                : View::defaultTintColor());
        // The target is passed as a weak pointer, since the controller already owns its buttons
        // through _buttons and _box.
        button->addTarget(weak_from_this(), base::Selector(&AlertController::buttonTapped, "buttonTapped"),
                          ControlEventTouchUpInside);
        double width = sideBySide ? kBoxWidth / 2 : kBoxWidth;
        double x = sideBySide ? width * static_cast<double>(i) : 0;
        double top = sideBySide ? y : y + kButtonHeight * static_cast<double>(i);
        // The half points left free make the separator lines. Side by side, the first button spans
        // 0 to 134.5 and the second starts at 135; stacked, the third starts at y + 88.5 and is
        // 43.5 high.
        button->setFrame({x, top + 0.5, width - (sideBySide && i == 0 ? 0.5 : 0), kButtonHeight - 0.5});
        button->setBackgroundColor(Color::white(0.97));
        box->addSubview(button);
        _buttons.push_back(button);
    }
    double height = y + kButtonHeight * static_cast<double>(sideBySide ? 1 : _actions.size());
    // The lines between the buttons are the box's background showing through.
    if (!_actions.empty()) box->setBackgroundColor(Color::white(0.8));
    // Covers the text area in the light shade, so the darker box background shows only between the
    // buttons. Inserted at index 0 to lie behind the labels.
    auto face = View::create({0, 0, kBoxWidth, y});
    face->setBackgroundColor(Color::white(0.97));
    face->setUserInteractionEnabled(false);
    box->insertSubview(face, 0);
    // A sheet ends 8 points above the bottom edge; an alert is centred. On a root 600 high, a box
    // of 140 starts at 452 or at 230.
    Rect b = root->bounds();
    double boxY = _preferredStyle == AlertControllerStyle::ActionSheet ? b.maxY() - height - 8
                                                                     : b.midY() - height * 0.5;
    box->setFrame({b.midX() - kBoxWidth * 0.5, boxY, kBoxWidth, height});
    // Keeps that placement when the root is resized: a sheet's bottom margin stays fixed while an
    // alert's top and bottom margins both give way.
    box->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                             (_preferredStyle == AlertControllerStyle::ActionSheet
                                  ? AutoresizingFlexibleTopMargin
                                  : AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin));
    root->addSubview(box);
    _box = box;
}

std::shared_ptr<Button> AlertController::buttonForAction(std::size_t index) const {
    return index < _buttons.size() ? _buttons[index] : nullptr;
}

void AlertController::buttonTapped(std::shared_ptr<Button> sender) {
    if (sender) tapAction(static_cast<std::size_t>(sender->tag()));
}

bool AlertController::isKindOfClassNamed(std::string_view name) const {
    return name == "AlertController" || ViewController::isKindOfClassNamed(name);
}

// The action is copied out of the list and the alert held by self, so both outlive the dismissal
// and whatever the handler does.
void AlertController::tapAction(std::size_t index) {
    if (index >= _actions.size()) return;
    auto self = shared_from_this();  // the presenter lets go of the alert when it is dismissed
    auto action = _actions[index];
    dismissViewControllerAnimated(true);
    action->callHandler();
}

// Null clears the preference. An action not yet added is ignored and the earlier preference stays,
// so call addAction first.
void AlertController::setPreferredAction(std::shared_ptr<AlertAction> action) {
    if (action && std::find(_actions.begin(), _actions.end(), action) == _actions.end()) return;
    _preferredAction = std::move(action);
}

// Without a preference and with zero or several actions, answer is null and the result is false.
bool AlertController::answerReturn() {
    auto answer = _preferredAction ? _preferredAction : _actions.size() == 1 ? _actions.front() : nullptr;
    auto found = std::find(_actions.begin(), _actions.end(), answer);
    if (!answer || found == _actions.end()) return false;
    tapAction(static_cast<std::size_t>(found - _actions.begin()));
    return true;
}

// Takes the first cancel action in the order they were added.
bool AlertController::answerEscape() {
    auto found = std::find_if(_actions.begin(), _actions.end(),
                              [](const auto& action) { return action->style() == AlertActionStyle::Cancel; });
    if (found == _actions.end()) return false;
    tapAction(static_cast<std::size_t>(found - _actions.begin()));
    return true;
}

void AlertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    auto& r = record();
    std::lock_guard<std::mutex> guard(r.lock);
    // Recorded on appearance, not on creation, so an alert that never reaches the screen is not
    // listed.
    if (r.on) r.alerts.push_back(std::static_pointer_cast<AlertController>(shared_from_this()));
}

// Switching off also releases the alerts held so far; switching on again starts with an empty
// list.
void AlertController::setRecordsPresentedAlerts(bool records) {
    auto& r = record();
    std::lock_guard<std::mutex> guard(r.lock);
    r.on = records;
    if (!records) r.alerts.clear();
}

bool AlertController::recordsPresentedAlerts() {
    auto& r = record();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.on;
}

// Returns a copy made under the lock, so the caller can walk it while other alerts appear.
std::vector<std::shared_ptr<AlertController>> AlertController::presentedAlerts() {
    auto& r = record();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.alerts;
}

void AlertController::clearPresentedAlerts() {
    auto& r = record();
    std::lock_guard<std::mutex> guard(r.lock);
    r.alerts.clear();
}

}  // namespace ui
