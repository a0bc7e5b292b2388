/*
 * Turns remote mouse and key calls into input for one server-rendered view, along two paths.
 * Buttons, moves, enters, leaves and double clicks become event objects placed in the view's
 * queue, without a check of the interaction right here. The wheel and keys are packed into a
 * dictionary of texts and queued as a command, after maySendDirectInput has agreed. Both paths
 * lock the weak view first and drop the input when it is gone.
 */
#include "Orvix/Viewer/ClientEngineViewInteractionController.h"

#include <array>
#include <cstdio>
#include <utility>

#include "Zentile/Views/ZTAcetateToolset.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Zentile/Utility/ZTTruncate.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Zentile/Views/ZTMouseEventArgs.h"

namespace orvix {

using namespace zentile;

namespace {

// Names are matched exactly, including case. A new mouse event name needs a row here, or it is
// sent as a move.
constexpr std::array<std::pair<const char*, std::int64_t>, 7> kMouseEvents{{
    {"MouseEnter", ZTMouseEventTypeEnter},
    {"MouseLeave", ZTMouseEventTypeLeave},
    {"MouseUp", ZTMouseEventTypeUp},
    {"MouseDown", ZTMouseEventTypeDown},
    {"MouseMove", ZTMouseEventTypeMove},
    {"MouseWheel", ZTMouseEventTypeWheel},
    {"MouseDoubleClick", ZTMouseEventTypeDoubleClick},
}};

std::string decimal(long long value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator, so 32
    // always suffice.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

}  // namespace

ClientEngineViewInteractionController::Ref ClientEngineViewInteractionController::create(
    const std::shared_ptr<ZTFramework>& framework, const std::shared_ptr<ServerRenderedView>& view, bool canInteract) {
    auto controller = Ref(new ClientEngineViewInteractionController());
    // The framework is attached through an initialiser after construction, once a shared_ptr owns
    // the controller. No collaboration model is set here, so until setCollaborationModel is called
    // canInteract alone decides.
    controller->initWithFramework(framework);
    controller->_serverRenderedView = view;
    controller->_canInteract = canInteract;
    return controller;
}

std::int64_t ClientEngineViewInteractionController::mouseEventTypeForName(const std::string& eventName) {
    for (const auto& [name, type] : kMouseEvents)
        if (eventName == name) return type;
    return ZTMouseEventTypeMove;
}

bool ClientEngineViewInteractionController::maySendDirectInput() const {
    if (!_canInteract) return false;
    auto model = _collaborationModel.lock();
    // A model that was never set and one that has since been destroyed look the same here, and
    // neither blocks input. With canInteract true and a live model answering false, the result is
    // false.
    return !model || model->collaborationCanInteract();
}

void ClientEngineViewInteractionController::cmdMouseDown(std::int64_t x, std::int64_t y, std::int64_t button,
                                                         std::int64_t modifiers) {
    // This and the other button and move commands differ in the event name alone;
    // mouseSendInputCommand does the work.
    mouseSendInputCommand("MouseDown", x, y, button, modifiers);
}

void ClientEngineViewInteractionController::cmdMouseUp(std::int64_t x, std::int64_t y, std::int64_t button,
                                                       std::int64_t modifiers) {
    mouseSendInputCommand("MouseUp", x, y, button, modifiers);
}

void ClientEngineViewInteractionController::cmdMouseEnter(std::int64_t x, std::int64_t y, std::int64_t button,
                                                          std::int64_t modifiers) {
    mouseSendInputCommand("MouseEnter", x, y, button, modifiers);
}

void ClientEngineViewInteractionController::cmdMouseLeave(std::int64_t x, std::int64_t y, std::int64_t button,
                                                          std::int64_t modifiers) {
    mouseSendInputCommand("MouseLeave", x, y, button, modifiers);
}

void ClientEngineViewInteractionController::cmdMouseMove(std::int64_t x, std::int64_t y, std::int64_t button,
                                                         std::int64_t modifiers) {
    mouseSendInputCommand("MouseMove", x, y, button, modifiers);
}

void ClientEngineViewInteractionController::cmdMouseDoubleClick(std::int64_t x, std::int64_t y, std::int64_t button,
                                                                std::int64_t modifiers) {
    mouseSendInputCommand("MouseDoubleClick", x, y, button, modifiers);
}

void ClientEngineViewInteractionController::cmdMouseHover(std::int64_t x, std::int64_t y, std::int64_t button,
                                                          std::int64_t modifiers) {
    // The table has no hover entry, so the move name is passed explicitly instead of relying on
    // the fallback.
    mouseSendInputCommand("MouseMove", x, y, button, modifiers);
}

void ClientEngineViewInteractionController::cmdMouseWheel(std::int64_t x, std::int64_t y, std::int64_t delta,
                                                          std::int64_t button, std::int64_t modifiers) {
    if (!maySendDirectInput()) return;
    auto view = serverRenderedView();
    if (!view) return;
    // The wheel bypasses the view's queue, which would have done this conversion, so the point has
    // to be mapped to source coordinates here.
    const ui::Point source = view->localToSource(ui::Point{static_cast<double>(x), static_cast<double>(y)});
    base::Dictionary parameters;
    parameters.set("EventType", std::string("MouseWheel"));
    // A view without a name is sent with an empty path instead of being skipped.
    parameters.set("Path", view->viewName().value_or(std::string()));
    // The mapped position can have a fraction, so it is reduced to a 32-bit whole number before
    // being written as decimal text. The numbers in this command all travel as text, so a delta of
    // -1 goes out as "-1".
    parameters.set("X", decimal(truncateToInt32(source.x)));
    parameters.set("Y", decimal(truncateToInt32(source.y)));
    parameters.set("Buttons", decimal(button));
    parameters.set("Modifiers", decimal(modifiers));
    parameters.set("Delta", decimal(delta));
    queueCommand("InputEvent", parameters);
}

void ClientEngineViewInteractionController::cmdKeyDown(std::int64_t keyCode, std::int64_t modifiers) {
    keySendInputCommand("KeyDown", keyCode, modifiers);
}

void ClientEngineViewInteractionController::cmdKeyUp(std::int64_t keyCode, std::int64_t modifiers) {
    keySendInputCommand("KeyUp", keyCode, modifiers);
}

void ClientEngineViewInteractionController::cmdReset() {
    // The order matters: down before up makes a complete key press. Both calls pass the same
    // checks as an ordinary key, so a reset is dropped too when direct input is not allowed.
    cmdKeyDown(kResetKeyCode, 0);
    cmdKeyUp(kResetKeyCode, 0);
}

void ClientEngineViewInteractionController::keySendInputCommand(const std::string& eventName, std::int64_t charCode,
                                                                std::int64_t modifiers) {
    // The right is tested for each key event, not once per press, so a right withdrawn between
    // down and up stops the up.
    if (!maySendDirectInput()) return;
    auto view = serverRenderedView();
    if (!view) return;
    base::Dictionary parameters;
    parameters.set("EventType", eventName);
    parameters.set("Path", view->viewName().value_or(std::string()));
    parameters.set("KeyCode", decimal(charCode));
    parameters.set("Modifiers", decimal(modifiers));
    queueCommand("InputEvent", parameters);
}

void ClientEngineViewInteractionController::mouseSendInputCommand(const std::string& eventName, std::int64_t x,
                                                                  std::int64_t y, std::int64_t button,
                                                                  std::int64_t modifiers) {
    auto view = serverRenderedView();
    if (!view) return;
    // The view's toolset is told which view is active before the event enters the queue; a view
    // without a toolset still gets the event.
    if (auto toolset = view->acetateToolset()) toolset->setActiveView(view);
    auto event = ZTMouseEventArgs::createWithViewName(view->viewName());
    event->setEventType(mouseEventTypeForName(eventName));
    // The queue's event holds unsigned values. Non-negative numbers pass unchanged, while a
    // negative one wraps: -1 becomes 18446744073709551615.
    event->setButtons(static_cast<std::uint64_t>(button));
    event->setModifiers(static_cast<std::uint64_t>(modifiers));
    // View points are stored as they came, without the mapping the wheel needs. Converting here as
    // well would apply it twice.
    event->setX(static_cast<double>(x));
    event->setY(static_cast<double>(y));
    view->queueMouseEvent(event);
}

}  // namespace orvix
