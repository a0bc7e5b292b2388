/*
 * Builds a participant record from one XML element of the session, taking over the child texts
 * that exist and leaving the other fields at their header defaults.
 */
#include "Orvix/ImagingSession/CollaborationParticipantInfo.h"

#include <cstdlib>

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<CollaborationParticipantInfo> CollaborationParticipantInfo::create() {
    return std::shared_ptr<CollaborationParticipantInfo>(new CollaborationParticipantInfo());
}

std::shared_ptr<CollaborationParticipantInfo> CollaborationParticipantInfo::create(
    const std::shared_ptr<ZTXmlElement>& userInfo, const std::shared_ptr<ZTGuid>& sessionId) {
    std::shared_ptr<CollaborationParticipantInfo> info(new CollaborationParticipantInfo());
    info->initWithXml(userInfo, sessionId);
    return info;
}

void CollaborationParticipantInfo::initWithXml(const std::shared_ptr<ZTXmlElement>& userInfo,
                                               const std::shared_ptr<ZTGuid>& sessionId) {
    // Stored before the early returns, so that a record without a usable element still tells its
    // session.
    _sessionId = sessionId;
    if (!userInfo) return;
    if (ZTAssert(userInfo->name() == "UserInfo", "Internal Error", "Root element must be a valid UserInfo block"))
        return;
    // Text that is no number reads as 0, the same value as a missing join time.
    if (auto text = userInfo->getChildText("jointime")) _joinTime = std::strtod(text->c_str(), nullptr);
    _name = userInfo->getChildText("name");
    _email = userInfo->getChildText("email");
    // Without the child the right to interact stays false.
    if (auto text = userInfo->getChildText("interact")) _interact = base::textBoolValue(*text);
}

}  // namespace orvix
