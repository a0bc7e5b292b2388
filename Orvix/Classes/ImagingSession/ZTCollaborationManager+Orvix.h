#pragma once
// The participant rights and view sizes that the application keeps in each collaboration session's "UserInfo"
// element: "interact" ("1" or "0"), "remove" ("true" once the host removed the participant) and "viewsize/width"
// and "viewsize/height". Writes store the whole element back, so they reach the server with the next state update.
// Reads of a session without user information give false and the zero size. Main thread, like the manager.
#include <memory>
#include <vector>

#include "graphics/Geometry.h"

class CollaborationParticipantInfo;
class ZTCollaborationManager;
class ZTGuid;
class ZTXmlElement;

// The session's "UserInfo" element, or a new empty one of that name.
std::shared_ptr<ZTXmlElement> userInfoForSession(ZTCollaborationManager& manager, const ZTGuid& sessionId);
bool getSessionCanInteract(ZTCollaborationManager& manager, const ZTGuid& sessionId);
void setSessionCanInteract(ZTCollaborationManager& manager, const ZTGuid& sessionId, bool canInteract);
ui::Size getSessionViewSize(ZTCollaborationManager& manager, const ZTGuid& sessionId);
void setSessionViewSize(ZTCollaborationManager& manager, const ZTGuid& sessionId, const ui::Size& viewSize);
bool getSessionIsRemoved(ZTCollaborationManager& manager, const ZTGuid& sessionId);
void removeSession(ZTCollaborationManager& manager, const ZTGuid& sessionId);
// One record per active session, earliest join time first.
std::vector<std::shared_ptr<CollaborationParticipantInfo>> sortedParticipants(ZTCollaborationManager& manager);
