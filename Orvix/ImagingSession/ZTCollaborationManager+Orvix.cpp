/*
 * Reads and writes per-session flags and sizes as text in the user info element that the
 * collaboration manager keeps for a session. Setters fetch the element, change their own entries
 * and hand it back through setSessionUserInfo(), so the other entries are carried along. Getters
 * fall back to false or zero when an entry is missing. sortedParticipants() builds the participant
 * list from the same elements.
 */
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Orvix/ImagingSession/CollaborationParticipantInfo.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

namespace {

// Writes six decimals, so 1024.5 becomes "1024.500000"; number() turns such text back into a
// float.
std::string decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Missing text and text that does not start with a number both give 0.
float number(const std::optional<std::string>& text) {
    return text ? std::strtof(text->c_str(), nullptr) : 0.0f;
}

}  // namespace

// Gives callers an element in every case but does not store a newly made one; it reaches the
// manager only when a setter passes it on.
std::shared_ptr<ZTXmlElement> userInfoForSession(ZTCollaborationManager& manager, const ZTGuid& sessionId) {
    auto info = manager.getSessionUserInfo(sessionId);
    return info ? info : ZTXmlElement::elementWithName(kCollaborationManagerUserInfoName);
}

bool getSessionCanInteract(ZTCollaborationManager& manager, const ZTGuid& sessionId) {
    auto text = userInfoForSession(manager, sessionId)->getChildText("interact");
    return text && base::textBoolValue(*text);
}

void setSessionCanInteract(ZTCollaborationManager& manager, const ZTGuid& sessionId, bool canInteract) {
    auto info = userInfoForSession(manager, sessionId);
    info->setText("interact", canInteract ? "1" : "0");
    manager.setSessionUserInfo(sessionId, info);
}

ui::Size getSessionViewSize(ZTCollaborationManager& manager, const ZTGuid& sessionId) {
    auto info = manager.getSessionUserInfo(sessionId);
    // A session without user info has the size 0 by 0, the same answer as for missing entries.
    if (!info) return {};
    return {number(info->getText("viewsize/width")), number(info->getText("viewsize/height"))};
}

void setSessionViewSize(ZTCollaborationManager& manager, const ZTGuid& sessionId, const ui::Size& viewSize) {
    auto info = userInfoForSession(manager, sessionId);
    info->setText("viewsize/width", decimal(viewSize.width));
    info->setText("viewsize/height", decimal(viewSize.height));
    manager.setSessionUserInfo(sessionId, info);
}

bool getSessionIsRemoved(ZTCollaborationManager& manager, const ZTGuid& sessionId) {
    auto text = userInfoForSession(manager, sessionId)->getChildText("remove");
    return text && base::textBoolValue(*text);
}

// Only sets the mark that getSessionIsRemoved() reads; the session itself is not ended here, and
// sortedParticipants() does not filter by the mark.
void removeSession(ZTCollaborationManager& manager, const ZTGuid& sessionId) {
    auto info = userInfoForSession(manager, sessionId);
    info->setText("remove", "true");
    manager.setSessionUserInfo(sessionId, info);
}

std::vector<std::shared_ptr<CollaborationParticipantInfo>> sortedParticipants(ZTCollaborationManager& manager) {
    std::vector<std::shared_ptr<CollaborationParticipantInfo>> participants;
    for (const auto& session : manager.activeSessions()) {
        participants.push_back(CollaborationParticipantInfo::create(userInfoForSession(manager, *session), session));
    }
    // The stable sort keeps the order of activeSessions() for equal join times: P at 30, Q at 10
    // and R at 10 come out as Q, R, P.
    std::stable_sort(participants.begin(), participants.end(),
                     [](const auto& a, const auto& b) { return a->joinTime() < b->joinTime(); });
    return participants;
}

}  // namespace orvix
