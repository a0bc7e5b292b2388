/*
 * Turns state-tree changes and collaboration-manager events into delegate calls. The two state
 * handlers are registered at initialisation, whereas the manager's two events are subscribed to
 * only in joinSession. The started and user-information listeners both read this client's rights
 * through ownCanInteract and store the result before they report it. The delegate is held weakly
 * and locked when needed, so once it has gone the stored values still change but nobody is told.
 */
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<ClientEngineCollaborationModel> ClientEngineCollaborationModel::create(
    const std::shared_ptr<ZTFramework>& framework) {
    std::shared_ptr<ClientEngineCollaborationModel> model(new ClientEngineCollaborationModel());
    model->initWithFramework(framework);
    return model;
}

void ClientEngineCollaborationModel::initWithFramework(const std::shared_ptr<ZTFramework>& framework) {
    ClientEngineBaseModel::initWithFramework(framework);
    if (framework && framework->state()) {
        auto manager = framework->state()->stateManager();
        // shared_from_this needs a shared_ptr that already owns the model, which create provides.
        // This registration could therefore not move into the constructor.
        auto self = shared_from_this();
        manager->addValueChangedHandler(
            kCollaborationStartedPath, self,
            base::Selector(&ClientEngineCollaborationModel::ztCollaborationStartedChangedListener));
        manager->addValueChangedHandler(
            kCollaborationHostSharingImagesPath, self,
            base::Selector(&ClientEngineCollaborationModel::ztCollaborationHostSharingImagesChangedListener));
    }
    _collaborationCanInteract = false;
    _collaborationInfo.reset();
    _collaboratingType = CollaboratingTypeNone;
}

// The state manager skips handlers whose target has gone; the manager's events are left here by name.
ClientEngineCollaborationModel::~ClientEngineCollaborationModel() {
    // Weak references to this model have already expired during destruction, so the subscriptions
    // are removed by raw pointer. A model that never subscribed has an empty _subscribedManager
    // and skips this.
    if (auto manager = _subscribedManager.lock()) {
        manager->userInfoChanged()->removeSubscriber(
            this, base::Selector(&ClientEngineCollaborationModel::ztCollaborationUserInfoChangedListener));
        manager->sessionsChanged()->removeSubscriber(
            this, base::Selector(&ClientEngineCollaborationModel::ztCollaborationSessionsChangedListener));
    }
}

void ClientEngineCollaborationModel::joinSession(const std::shared_ptr<CollaborationInfo>& info) {
    // The info is stored before the checks, so collaborationInfo() returns the latest argument,
    // even null, when no join request was sent.
    _collaborationInfo = info;
    auto framework = this->framework();
    if (!framework || !info) return;
    framework->client()->joinSession(info->shareAddress(), info->sharedPassword());
    auto manager = framework->collaborationManager();
    // Joining again under the same manager sends another join request but keeps the subscriptions
    // already made.
    if (!manager || _subscribedManager.lock() == manager) return;
    manager->userInfoChanged()->addSubscriber(
        weak_from_this(), base::Selector(&ClientEngineCollaborationModel::ztCollaborationUserInfoChangedListener));
    manager->sessionsChanged()->addSubscriber(
        weak_from_this(), base::Selector(&ClientEngineCollaborationModel::ztCollaborationSessionsChangedListener));
    _subscribedManager = manager;
}

void ClientEngineCollaborationModel::setCollaboratingType(std::uint64_t type) {
    if (type == _collaboratingType) return;
    // The type is stored before the call, so a delegate that reads collaboratingType() sees the
    // new value.
    _collaboratingType = type;
    if (auto delegate = _delegate.lock()) delegate->collaboratingTypeChanged(type);
}

bool ClientEngineCollaborationModel::collaborationHostIsSharingImages() const {
    return boolForAppStatePath(kCollaborationHostSharingImagesPath, false);
}

void ClientEngineCollaborationModel::setCollaborationHostIsSharingImages(bool sharing) {
    setAppStatePathWithValue(std::string(kCollaborationHostSharingImagesPath), sharing ? "true" : "false");
}

void ClientEngineCollaborationModel::addCollaborationStartedSubscriber(const std::weak_ptr<base::Object>& target,
                                                                       const base::Selector& action) {
    // A publisher must be set before anyone subscribes, because without one the request is
    // dropped. Subscribers are not carried over when the publisher is replaced.
    if (_collaborationStartedPublisher) _collaborationStartedPublisher->addSubscriber(target, action);
}

void ClientEngineCollaborationModel::removeCollaborationStartedSubscriber(const base::Object* target,
                                                                          const base::Selector& action) {
    if (_collaborationStartedPublisher) _collaborationStartedPublisher->removeSubscriber(target, action);
}

bool ClientEngineCollaborationModel::ownCanInteract(bool& removed) const {
    // Set before the early return, so callers can rely on it even when there is no session id. A
    // false result alone does not mean that the client was removed.
    removed = false;
    auto framework = this->framework();
    auto manager = framework ? framework->collaborationManager() : nullptr;
    // Before the manager has the state (or after it lost it) there are no rights to read.
    auto own = manager && manager->isInitialized() ? manager->sessionId() : nullptr;
    if (!own) return false;
    removed = getSessionIsRemoved(*manager, *own);
    return getSessionCanInteract(*manager, *own);
}

void ClientEngineCollaborationModel::ztCollaborationStartedChangedListener(
    const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    // Null arguments count as not started, and a missing new value is read as empty text.
    const bool started = args && base::textBoolValue(args->getNewValue().value_or(std::string()));
    if (auto delegate = _delegate.lock()) delegate->collaborationStartedChanged(started);
    if (_collaborationStartedPublisher) _collaborationStartedPublisher->fireEvent(base::Value(args));
    // The delegate and the publisher hear of both start and stop, but rights are read only on a
    // start. A stop leaves _collaborationCanInteract at its last value.
    if (!started) return;
    bool removed = false;
    const bool canInteract = ownCanInteract(removed);
    // A removal is not reported from here: the stored right stays as it was, and the
    // user-information listener is the one that tells the delegate.
    if (removed) return;
    _collaborationCanInteract = canInteract;
    if (auto delegate = _delegate.lock()) delegate->collaborationCanInteractChanged(canInteract);
}

void ClientEngineCollaborationModel::ztCollaborationHostSharingImagesChangedListener(
    const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    const bool sharing = args && base::textBoolValue(args->getNewValue().value_or(std::string()));
    // The flag is passed on without being stored; collaborationHostIsSharingImages() reads the
    // tree instead.
    if (auto delegate = _delegate.lock()) delegate->collaborationHostSharingImagesChanged(sharing);
}

// The event's payload is ignored and the right is read from the manager again. Unlike
// setCollaboratingType, this reports to the delegate even when the value has not changed.
void ClientEngineCollaborationModel::ztCollaborationUserInfoChangedListener(const base::Value&) {
    bool removed = false;
    const bool canInteract = ownCanInteract(removed);
    auto delegate = _delegate.lock();
    // Removal is tested first and replaces the interaction report, so one event leads to one of
    // the two delegate calls, not both.
    if (removed) {
        if (delegate) delegate->collaborationSessionHasBeenRemoved();
        return;
    }
    _collaborationCanInteract = canInteract;
    if (delegate) delegate->collaborationCanInteractChanged(canInteract);
}

void ClientEngineCollaborationModel::ztCollaborationSessionsChangedListener(const base::Value&) {
    auto framework = this->framework();
    auto manager = framework ? framework->collaborationManager() : nullptr;
    if (!manager || !manager->isInitialized()) return;
    auto owner = manager->ownerSession();
    // The shape comes from the owner's session, so nothing is reported until there is an owner
    // with a non-empty GUID.
    if (!owner || owner->isGuidEmpty()) return;
    const ui::Size size = getSessionViewSize(*manager, *owner);
    // The test avoids dividing by zero. A view 1000 wide and 500 high gives 2.0; a height of 0
    // gives 0.0, which still goes to the delegate, so it must accept that value.
    const double ratio = size.height > 0 ? size.width / size.height : 0.0;
    if (auto delegate = _delegate.lock()) delegate->collaborationSessionDidChange(ratio);
}

}  // namespace orvix
