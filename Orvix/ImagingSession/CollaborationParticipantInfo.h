#pragma once
// One participant of a shared session as the participant list shows it, read from the session's "UserInfo"
// element: join time (only its order is used), name, e-mail address and the right to interact.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTGuid;
class ZTXmlElement;

}  // namespace zentile

namespace orvix {

class CollaborationParticipantInfo : public base::Object {
public:
    // init: no element, no session.
    static std::shared_ptr<CollaborationParticipantInfo> create();
    // initWithXml:sessionId: an element not named "UserInfo" is reported by the assertion and read as none.
    static std::shared_ptr<CollaborationParticipantInfo> create(const std::shared_ptr<zentile::ZTXmlElement>& userInfo,
                                                                const std::shared_ptr<zentile::ZTGuid>& sessionId);

    const std::shared_ptr<zentile::ZTGuid>& sessionId() const { return _sessionId; }
    double joinTime() const { return _joinTime; }
    const std::optional<std::string>& name() const { return _name; }
    const std::optional<std::string>& email() const { return _email; }
    bool interact() const { return _interact; }

private:
    CollaborationParticipantInfo() = default;
    void initWithXml(const std::shared_ptr<zentile::ZTXmlElement>& userInfo, const std::shared_ptr<zentile::ZTGuid>& sessionId);

    std::shared_ptr<zentile::ZTGuid> _sessionId;
    double _joinTime = 0;
    std::optional<std::string> _name;
    std::optional<std::string> _email;
    bool _interact = false;
};

}  // namespace orvix
