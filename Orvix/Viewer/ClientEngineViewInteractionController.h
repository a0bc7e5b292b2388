#pragma once
// Remote mouse and keyboard input for one server-rendered view. Buttons, moves, entries and double clicks go
// through the view's input queue (which converts view points to image pixels and sends only while the view is
// connected and its input transmission is on); the wheel and keys are sent directly as "InputEvent" commands, and
// only while the participant may interact: canInteract (fixed at creation from the session) and the collaboration
// model's right, which follows the session's shared-session rights.
//
// Coordinates given here are whole view points. Buttons, modifiers and key codes are the server's numbers, passed
// on unchanged. Main thread only; the view and the session are held weakly.
#include <cstdint>
#include <memory>
#include <string>

#include "Orvix/ImagingSession/ClientEngineBaseController.h"

namespace zentile {
class ZTFramework;
}  // namespace zentile

namespace orvix {

class ClientEngineCollaborationModel;
class ServerRenderedView;

inline constexpr std::int64_t kResetKeyCode = 36;
inline constexpr std::int64_t kDeleteKeyCode = 46;
inline constexpr std::int64_t kPanKeyCode = 304;

class ClientEngineViewInteractionController : public ClientEngineBaseController {
public:
    using Ref = std::shared_ptr<ClientEngineViewInteractionController>;

    // initWithFramework:serverRenderedView:canInteract:
    static Ref create(const std::shared_ptr<zentile::ZTFramework>& framework, const std::shared_ptr<ServerRenderedView>& view,
                      bool canInteract);

    void cmdMouseDown(std::int64_t x, std::int64_t y, std::int64_t button, std::int64_t modifiers);
    void cmdMouseUp(std::int64_t x, std::int64_t y, std::int64_t button, std::int64_t modifiers);
    void cmdMouseEnter(std::int64_t x, std::int64_t y, std::int64_t button, std::int64_t modifiers);
    void cmdMouseLeave(std::int64_t x, std::int64_t y, std::int64_t button, std::int64_t modifiers);
    void cmdMouseMove(std::int64_t x, std::int64_t y, std::int64_t button, std::int64_t modifiers);
    void cmdMouseDoubleClick(std::int64_t x, std::int64_t y, std::int64_t button, std::int64_t modifiers);
    // A hover is a move.
    void cmdMouseHover(std::int64_t x, std::int64_t y, std::int64_t button, std::int64_t modifiers);
    // delta +1 is one notch up, -1 one down.
    void cmdMouseWheel(std::int64_t x, std::int64_t y, std::int64_t delta, std::int64_t button,
                       std::int64_t modifiers);
    void cmdKeyDown(std::int64_t keyCode, std::int64_t modifiers);
    void cmdKeyUp(std::int64_t keyCode, std::int64_t modifiers);
    // Key 36 down, then up, modifiers 0.
    void cmdReset();

    // The workers: "KeyDown"/"KeyUp", and a mouse event name ("MouseMove" for a name that is none).
    void keySendInputCommand(const std::string& eventName, std::int64_t charCode, std::int64_t modifiers);
    void mouseSendInputCommand(const std::string& eventName, std::int64_t x, std::int64_t y, std::int64_t button,
                               std::int64_t modifiers);

    // The event type of a mouse event name; "MouseMove" (5) for every name that is none.
    static std::int64_t mouseEventTypeForName(const std::string& eventName);

    bool canInteract() const { return _canInteract; }
    void setCanInteract(bool canInteract) { _canInteract = canInteract; }
    std::shared_ptr<ServerRenderedView> serverRenderedView() const { return _serverRenderedView.lock(); }
    void setServerRenderedView(const std::shared_ptr<ServerRenderedView>& view) { _serverRenderedView = view; }
    // The model whose collaborationCanInteract also gates keys and the wheel; none gates nothing more.
    std::shared_ptr<ClientEngineCollaborationModel> collaborationModel() const { return _collaborationModel.lock(); }
    void setCollaborationModel(const std::shared_ptr<ClientEngineCollaborationModel>& model) {
        _collaborationModel = model;
    }

    // Keys and the wheel may go: canInteract and, with a collaboration model, its collaborationCanInteract.
    bool maySendDirectInput() const;

private:
    ClientEngineViewInteractionController() = default;

    std::weak_ptr<ServerRenderedView> _serverRenderedView;
    bool _canInteract = true;
    std::weak_ptr<ClientEngineCollaborationModel> _collaborationModel;
};

}  // namespace orvix
