#pragma once
// The viewer's side of a shared session: it follows "/Collaboration/Started" and "/Collaboration/HostSharingImages"
// and, in a session this user joined, the collaboration manager's user-information and sessions events, and tells
// its delegate when the collaboration starts, when the host shares images or stops, when this client's right to
// interact changes, when the host removes it and when the host's view changes shape.
//
// Main thread only: the state handlers and the manager's events are delivered there; the started publisher fires
// synchronously. The state manager and the collaboration manager hold this model weakly.
#include <cstdint>
#include <memory>
#include <string>

#include "Orvix/ImagingSession/ClientEngineBaseModel.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

namespace zentile {
class ZTCollaborationManager;
class ZTEventPublisher;
class ZTValueChangedEventArgs;
}  // namespace zentile

namespace orvix {

class CollaborationInfo;

enum CollaboratingType : std::uint64_t {
    CollaboratingTypeNone = 0,
    CollaboratingTypeHost = 1,
    CollaboratingTypeParticipant = 2,
};

inline constexpr const char* kCollaborationStartedPath = "/Collaboration/Started";
inline constexpr const char* kCollaborationHostSharingImagesPath = "/Collaboration/HostSharingImages";

class ClientEngineCollaborationModelDelegate {
public:
    virtual ~ClientEngineCollaborationModelDelegate() = default;
    virtual void collaborationStartedChanged(bool started) = 0;
    virtual void collaborationHostSharingImagesChanged(bool sharing) = 0;
    virtual void collaboratingTypeChanged(std::uint64_t type) = 0;
    virtual void collaborationCanInteractChanged(bool canInteract) = 0;
    virtual void collaborationSessionHasBeenRemoved() = 0;
    // Optional.
    virtual void collaborationFailedWithMessage(const std::string&) {}
    virtual void collaborationSessionDidChange(double) {}
};

class ClientEngineCollaborationModel : public ClientEngineBaseModel {
public:
    // initWithFramework:
    static std::shared_ptr<ClientEngineCollaborationModel> create(const std::shared_ptr<zentile::ZTFramework>& framework);
    ~ClientEngineCollaborationModel() override;

    // Stores the info, asks the web client to join its share address with its password, and follows the
    // collaboration manager's user-information and sessions events.
    void joinSession(const std::shared_ptr<CollaborationInfo>& info);

    const std::shared_ptr<CollaborationInfo>& collaborationInfo() const { return _collaborationInfo; }
    void setCollaborationInfo(std::shared_ptr<CollaborationInfo> info) { _collaborationInfo = std::move(info); }
    std::uint64_t collaboratingType() const { return _collaboratingType; }
    // Tells the delegate only when the type differs from the stored one.
    void setCollaboratingType(std::uint64_t type);
    bool collaborationCanInteract() const { return _collaborationCanInteract; }
    void setCollaborationCanInteract(bool canInteract) { _collaborationCanInteract = canInteract; }
    const std::shared_ptr<zentile::ZTEventPublisher>& collaborationStartedPublisher() const { return _collaborationStartedPublisher; }
    void setCollaborationStartedPublisher(std::shared_ptr<zentile::ZTEventPublisher> publisher) {
        _collaborationStartedPublisher = std::move(publisher);
    }
    // "/Collaboration/HostSharingImages" read as a boolean; written "true" or "false".
    bool collaborationHostIsSharingImages() const;
    void setCollaborationHostIsSharingImages(bool sharing);
    std::shared_ptr<ClientEngineCollaborationModelDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<ClientEngineCollaborationModelDelegate>& delegate) { _delegate = delegate; }

    // The subscriber is called with the started handler's ZTValueChangedEventArgs.
    void addCollaborationStartedSubscriber(const std::weak_ptr<base::Object>& target, const base::Selector& action);
    void removeCollaborationStartedSubscriber(const base::Object* target, const base::Selector& action);

    void ztCollaborationStartedChangedListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void ztCollaborationHostSharingImagesChangedListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void ztCollaborationUserInfoChangedListener(const base::Value& ignored);
    void ztCollaborationSessionsChangedListener(const base::Value& ignored);

private:
    ClientEngineCollaborationModel() = default;
    void initWithFramework(const std::shared_ptr<zentile::ZTFramework>& framework);
    // This client's own right, read afresh; false when the manager has no session id yet.
    bool ownCanInteract(bool& removed) const;

    std::shared_ptr<CollaborationInfo> _collaborationInfo;
    std::uint64_t _collaboratingType = CollaboratingTypeNone;
    bool _collaborationCanInteract = false;
    std::shared_ptr<zentile::ZTEventPublisher> _collaborationStartedPublisher;
    std::weak_ptr<ClientEngineCollaborationModelDelegate> _delegate;
    std::weak_ptr<zentile::ZTCollaborationManager> _subscribedManager;
};

}  // namespace orvix
