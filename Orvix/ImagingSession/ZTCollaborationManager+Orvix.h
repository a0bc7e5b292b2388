#pragma once
// The participant rights and view sizes that the application keeps in each collaboration session's "UserInfo"
// element: "interact" ("1" or "0"), "remove" ("true" once the host removed the participant) and "viewsize/width"
// and "viewsize/height". Writes store the whole element back, so they reach the server with the next state update.
// Reads of a session without user information give false and the zero size. Main thread, like the manager.
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace zentile {
class ZTCollaborationManager;
class ZTGuid;
class ZTXmlElement;
}  // namespace zentile

namespace orvix {

class CollaborationParticipantInfo;

// The session's "UserInfo" element, or a new empty one of that name.
std::shared_ptr<zentile::ZTXmlElement> userInfoForSession(zentile::ZTCollaborationManager& manager, const zentile::ZTGuid& sessionId);
bool getSessionCanInteract(zentile::ZTCollaborationManager& manager, const zentile::ZTGuid& sessionId);
void setSessionCanInteract(zentile::ZTCollaborationManager& manager, const zentile::ZTGuid& sessionId, bool canInteract);
ui::Size getSessionViewSize(zentile::ZTCollaborationManager& manager, const zentile::ZTGuid& sessionId);
void setSessionViewSize(zentile::ZTCollaborationManager& manager, const zentile::ZTGuid& sessionId, const ui::Size& viewSize);
bool getSessionIsRemoved(zentile::ZTCollaborationManager& manager, const zentile::ZTGuid& sessionId);
void removeSession(zentile::ZTCollaborationManager& manager, const zentile::ZTGuid& sessionId);
// One record per active session, earliest join time first.
std::vector<std::shared_ptr<CollaborationParticipantInfo>> sortedParticipants(zentile::ZTCollaborationManager& manager);

}  // namespace orvix
