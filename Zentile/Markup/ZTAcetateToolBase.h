#pragma once
// The base of every markup tool: binding to a view and to its framework's collaboration manager, whether the tool
// can produce markup now, the life of the one markup instance it writes, and the pending markup that the
// toolset's timer writes (so a tool writes at most one update per tick, whatever the rate of pointer events).
//
// A tool bound to a view listens to the view's pointer events, its connection and the manager's initialisation;
// it produces markup between onActivated and onDeactivated, that is while the manager is initialised and the view
// connected. While the manager is not initialised nothing is written: pointer events are ignored, and when the
// collaboration state is lost a started instance is forgotten and pending markup dropped, since the state they
// belong to is gone. An exception of the manager passes through and leaves the instance id and pending markup as
// they were.
//
// Threads: main thread only. startMarkup, finishMarkup and removeMarkup raise "ZTUIDispatcher", updateMarkup
// "ZTRuntimeException", on any other thread. A change of the manager's initialisation reported elsewhere is
// handled on the main thread, in a later pass.
//
// The tool holds its view and its manager weakly: the view owns, through its collaboration layer, the toolset
// that owns the tool.
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Views/ZTAcetateToolDelegate.h"
#include "Zentile/Views/ZTPendingMarkupProviderDelegate.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTCollaborationManager;
class ZTEventPublisher;
class ZTMouseEventArgs;

class ZTAcetateToolBase : public base::Object, public ZTAcetateToolDelegate, public ZTPendingMarkupProviderDelegate {
public:
    static std::shared_ptr<ZTAcetateToolBase> create();
    ~ZTAcetateToolBase() override;

    // ---- the toolset's interface (draw and cancelMode are hooks that do nothing here)
    void draw(ZTCollaborationLayer& layer, const ZTGuid& sessionId, const ZTGuid& instanceId,
              const ZTXmlElement::Ref& markup, const ZTColor& defaultColor, ui::GraphicsContext& context) override;
    void cancelMode() override;
    void activate(const std::shared_ptr<ZTView>& view) override;
    // Writes the last pending change, lets go of the view and of the manager. A started instance is not removed
    // here: the tools remove theirs in onDeactivated, which runs when a view is given or when the view the tool
    // was bound to has gone meanwhile.
    void deactivate(const std::shared_ptr<ZTView>& view) override;

    // Hooks that nothing calls.
    virtual void clear();
    virtual void clearLayer(ZTCollaborationLayer& layer, bool keepSessions);
    virtual void resize();

    // A copy of the view's name; nullopt without a view.
    std::optional<std::string> viewName() const;
    // The tool has a manager and it is initialised.
    bool canGenerateMarkup() const;
    void onCollaborationIsInitializedChanged(const base::Value& argument);
    void onIsViewConnectedChanged(const base::Value& argument);
    // Hands the event to onViewMouseEvent while the tool can generate markup.
    void onViewMouseEventQueued(std::shared_ptr<ZTMouseEventArgs> event);
    // Hooks: the tool became able, or stopped being able, to produce markup; one pointer event in image pixels.
    virtual void onActivated();
    virtual void onDeactivated();
    virtual void onViewMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event);
    void updateActivationStatus();

    bool isMarkupInstanceStarted() const;
    // A new instance (or the type's last one, without forceNewInstance) with the markup, written at once; the
    // empty id when the local markup is not visible. No pending markup afterwards.
    void startMarkup(const ZTXmlElement::Ref& markup, bool forceNewInstance);
    // An instance lives on the view it was started on: its updates, its end and its removal go under the name
    // the view had then, also once the view has gone.
    // Writes the markup into the started instance and ends it.
    void finishMarkup(const ZTXmlElement::Ref& markup);
    // Removes the started instance (only forgets it while the tool cannot generate markup).
    void removeMarkup();
    // The element becomes the pending markup, written at the toolset's next tick. The element is kept by
    // reference: the tool may go on changing it until then.
    void updateMarkup(const ZTXmlElement::Ref& markup);
    void updatePendingMarkup() override;

    // ---- accessors
    std::string markupType() const override { return _markupType; }
    void setMarkupType(std::string markupType) { _markupType = std::move(markupType); }
    bool isMutuallyExclusive() const override { return _isMutuallyExclusive; }
    void setIsMutuallyExclusive(bool exclusive) { _isMutuallyExclusive = exclusive; }
    bool isOneShot() const override { return _isOneShot; }
    void setIsOneShot(bool oneShot) { _isOneShot = oneShot; }
    std::shared_ptr<ZTView> acetateView() const { return _acetateView.lock(); }
    void setAcetateView(const std::shared_ptr<ZTView>& view) { _acetateView = view; }
    const ZTXmlElement::Ref& pendingMarkup() const { return _pendingMarkup; }
    void setPendingMarkup(ZTXmlElement::Ref markup) { _pendingMarkup = std::move(markup); }
    const ZTGuid::Ref& markupInstanceId() const { return _markupInstanceId; }
    void setMarkupInstanceId(ZTGuid::Ref instanceId) { _markupInstanceId = std::move(instanceId); }
    std::shared_ptr<ZTCollaborationManager> collaborationManager() const { return _collaborationManager.lock(); }

protected:
    ZTAcetateToolBase();

private:
    void unsubscribe();
    // The view name the started instance was written under (the view's current name when none was started).
    std::string markupViewName() const;

    std::weak_ptr<ZTView> _acetateView;
    std::weak_ptr<ZTCollaborationManager> _collaborationManager;
    std::string _markupType;
    bool _isMutuallyExclusive = false;
    bool _isOneShot = false;
    ZTGuid::Ref _markupInstanceId;
    ZTXmlElement::Ref _pendingMarkup;
    std::optional<std::string> _markupViewName;
    bool _boundToView = false;  // between activate with a view and deactivate, whether or not the view lives

    // The publishers this tool subscribed to, to end the same subscriptions.
    std::weak_ptr<ZTEventPublisher> _subscribedInitialized;
    std::weak_ptr<ZTEventPublisher> _subscribedConnected;
    std::weak_ptr<ZTEventPublisher> _subscribedMouseEvents;
};

}  // namespace zentile
