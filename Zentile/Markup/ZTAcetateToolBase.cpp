/*
 * Ties a tool to a view and routes what the view and the collaboration manager report into hooks
 * that derived tools override. activate subscribes to three publishers; connection and
 * initialisation changes meet in updateActivationStatus, and pointer events pass through
 * onViewMouseEventQueued. Markup follows a second path: startMarkup obtains an instance id,
 * updateMarkup only parks an element, and updatePendingMarkup or finishMarkup sends it to the
 * manager under that id. The id, the view name stored with it and the pending element belong
 * together and are cleared together when an instance ends.
 */
#include "Zentile/Markup/ZTAcetateToolBase.h"

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Events/ZTUIDispatcher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "Zentile/Views/ZTView.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/Thread.h"

namespace zentile {

namespace {

// A function-local static, so that subscribing and unsubscribing use the very same selector; the
// same holds for the two functions below.
const base::Selector& onInitializedSelector() {
    static const base::Selector s(&ZTAcetateToolBase::onCollaborationIsInitializedChanged,
                                  "onCollaborationIsInitializedChanged:");
    return s;
}
const base::Selector& onConnectedSelector() {
    static const base::Selector s(&ZTAcetateToolBase::onIsViewConnectedChanged, "onIsViewConnectedChanged:");
    return s;
}
const base::Selector& onMouseEventSelector() {
    static const base::Selector s(&ZTAcetateToolBase::onViewMouseEventQueued, "onViewMouseEventQueued:");
    return s;
}

// Takes the target as a plain pointer because the destructor calls this too, when weak_from_this
// can no longer be locked. The reset makes a second call do nothing, as when the destructor
// follows deactivate.
void endSubscription(std::weak_ptr<ZTEventPublisher>& publisher, const base::Object* target,
                     const base::Selector& action) {
    if (auto p = publisher.lock()) p->removeSubscriber(target, action);
    publisher.reset();
}

}  // namespace

// Starts with the empty id, not null, so markupInstanceId() can be dereferenced before the first
// startMarkup.
ZTAcetateToolBase::ZTAcetateToolBase() : _markupInstanceId(ZTGuid::emptyGuid()) {}

std::shared_ptr<ZTAcetateToolBase> ZTAcetateToolBase::create() {
    return std::shared_ptr<ZTAcetateToolBase>(new ZTAcetateToolBase());
}

// Ends the subscriptions only. Overrides of derived tools can no longer be reached from a base
// destructor, so work such as removing an instance has to happen earlier, in deactivate.
ZTAcetateToolBase::~ZTAcetateToolBase() {
    unsubscribe();
    setAcetateView(nullptr);
}

void ZTAcetateToolBase::unsubscribe() {
    endSubscription(_subscribedMouseEvents, this, onMouseEventSelector());
    endSubscription(_subscribedConnected, this, onConnectedSelector());
    endSubscription(_subscribedInitialized, this, onInitializedSelector());
}

// ---- hooks

void ZTAcetateToolBase::draw(ZTCollaborationLayer&, const ZTGuid&, const ZTGuid&, const ZTXmlElement::Ref&,
                             const ZTColor&, ui::GraphicsContext&) {}
void ZTAcetateToolBase::cancelMode() {}
void ZTAcetateToolBase::clear() {}
void ZTAcetateToolBase::clearLayer(ZTCollaborationLayer&, bool) {}
void ZTAcetateToolBase::resize() {}
void ZTAcetateToolBase::onActivated() {}
void ZTAcetateToolBase::onDeactivated() {}
void ZTAcetateToolBase::onViewMouseEvent(const std::shared_ptr<ZTMouseEventArgs>&) {}

// ---- binding

void ZTAcetateToolBase::activate(const std::shared_ptr<ZTView>& view) {
    // A null view changes nothing: an earlier binding stays as it is.
    if (!view) return;
    _acetateView = view;
    // Remembered apart from the weak pointer, so that deactivate can still run onDeactivated after
    // the view has been destroyed.
    _boundToView = true;
    auto framework = view->framework();
    auto manager = framework ? framework->collaborationManager() : nullptr;
    _collaborationManager = manager;
    // The tool must already be owned by a shared_ptr here, or this weak pointer is empty. Each
    // _subscribed field remembers one publisher, so a bound tool has to go through deactivate
    // before it is activated again.
    auto self = weak_from_this();
    if (manager && manager->isInitializedChanged()) {
        manager->isInitializedChanged()->addSubscriber(self, onInitializedSelector());
        _subscribedInitialized = manager->isInitializedChanged();
    }
    view->isViewConnectedChanged()->addSubscriber(self, onConnectedSelector());
    _subscribedConnected = view->isViewConnectedChanged();
    view->mouseEventQueued()->addSubscriber(self, onMouseEventSelector());
    _subscribedMouseEvents = view->mouseEventQueued();
    // Covers the case where both conditions already hold and no change will be reported. Otherwise
    // a later signal reaches onActivated through updateActivationStatus.
    if (manager && manager->isInitialized() && view->isViewConnected()) onActivated();
}

void ZTAcetateToolBase::deactivate(const std::shared_ptr<ZTView>& view) {
    // Has to come first: onDeactivated may remove the instance, and the manager is released below;
    // after either, the pending element would be dropped instead of written.
    updatePendingMarkup();
    if (view || _boundToView) {
        _boundToView = false;
        // Pointer and connection signals stop before the hook runs, so neither can reach a tool
        // that is being taken down.
        endSubscription(_subscribedMouseEvents, this, onMouseEventSelector());
        endSubscription(_subscribedConnected, this, onConnectedSelector());
        onDeactivated();
    }
    endSubscription(_subscribedInitialized, this, onInitializedSelector());
    // Released last, because onDeactivated may still need the view and, through removeMarkup, the
    // manager.
    _acetateView.reset();
    _collaborationManager.reset();
}

std::string ZTAcetateToolBase::markupViewName() const {
    return _markupViewName ? *_markupViewName : viewName().value_or(std::string());
}

std::optional<std::string> ZTAcetateToolBase::viewName() const {
    auto view = _acetateView.lock();
    return view ? view->viewName() : std::nullopt;
}

// Looks at the manager alone; the view's connection is weighed in updateActivationStatus. A
// manager that has been destroyed counts as not initialised.
bool ZTAcetateToolBase::canGenerateMarkup() const {
    auto manager = _collaborationManager.lock();
    return manager && manager->isInitialized();
}

void ZTAcetateToolBase::onCollaborationIsInitializedChanged(const base::Value&) {
    if (base::isMainThread()) {
        updateActivationStatus();
        return;
    }
    // The loss of the state may be reported elsewhere; what the tools do about it belongs to the main thread.
    std::weak_ptr<base::Object> weak = weak_from_this();
    // The posted block holds the tool weakly, so a queued call neither prolongs its life nor
    // touches it once it is gone. Locking inside the block keeps it alive for the duration of the
    // call.
    base::RunLoop::main().post([weak] {
        if (auto tool = std::static_pointer_cast<ZTAcetateToolBase>(weak.lock())) tool->updateActivationStatus();
    });
}

void ZTAcetateToolBase::onIsViewConnectedChanged(const base::Value&) { updateActivationStatus(); }

void ZTAcetateToolBase::onViewMouseEventQueued(std::shared_ptr<ZTMouseEventArgs> event) {
    if (event && canGenerateMarkup()) onViewMouseEvent(event);
}

// Keeps no previous state, so a hook can run twice in a row. If the manager becomes initialised
// while the view is disconnected, for instance, onDeactivated runs on a tool that was never
// activated. Overrides must bear such repeats.
void ZTAcetateToolBase::updateActivationStatus() {
    auto view = _acetateView.lock();
    if (canGenerateMarkup() && view && view->isViewConnected())
        onActivated();
    else
        onDeactivated();
}

// ---- the markup instance

bool ZTAcetateToolBase::isMarkupInstanceStarted() const { return _markupInstanceId && !_markupInstanceId->isGuidEmpty(); }

void ZTAcetateToolBase::startMarkup(const ZTXmlElement::Ref& markup, bool forceNewInstance) {
    ZTUIDispatcher::checkAccess();
    auto manager = _collaborationManager.lock();
    // Read once, so the name given to the manager and the one stored for later updates are the
    // same.
    const std::string name = viewName().value_or(std::string());
    ZTGuid::Ref id = manager ? manager->startupAcetateMarkup(name, _markupType, markup, forceNewInstance)
                             : ZTGuid::emptyGuid();
    // A null id from the manager is turned into the empty one, which isMarkupInstanceStarted reads
    // as not started.
    _markupInstanceId = id ? id : ZTGuid::emptyGuid();
    // Depends on the id assigned just above: a refused start leaves no stored name, and
    // markupViewName falls back to the view's current one.
    _markupViewName = isMarkupInstanceStarted() ? std::optional<std::string>(name) : std::nullopt;
    _pendingMarkup.reset();
}

// The given element is the instance's last content; a pending one is discarded, not written first.
// Without a started instance, or while the manager is unusable, nothing is sent but the state is
// cleared all the same.
void ZTAcetateToolBase::finishMarkup(const ZTXmlElement::Ref& markup) {
    ZTUIDispatcher::checkAccess();
    if (isMarkupInstanceStarted() && canGenerateMarkup()) {
        collaborationManager()->updateAcetateMarkup(markupViewName(), _markupType, _markupInstanceId, markup);
    }
    _markupInstanceId = ZTGuid::emptyGuid();
    _markupViewName.reset();
    _pendingMarkup.reset();
}

void ZTAcetateToolBase::removeMarkup() {
    ZTUIDispatcher::checkAccess();
    // Leaves pending markup alone when no instance is started; the next updatePendingMarkup
    // discards it.
    if (!isMarkupInstanceStarted()) return;
    if (canGenerateMarkup())
        collaborationManager()->removeAcetateMarkup(markupViewName(), _markupType, _markupInstanceId);
    _markupInstanceId = ZTGuid::emptyGuid();
    _markupViewName.reset();
    _pendingMarkup.reset();
}

void ZTAcetateToolBase::updateMarkup(const ZTXmlElement::Ref& markup) {
    if (!base::isMainThread())
        throw base::Exception("ZTRuntimeException", "Attempting to access an Acetate instance outside of the main thread");
    // Replaces what was parked before, so three calls between two ticks lead to one write, that of
    // the third element.
    _pendingMarkup = markup;
}

// Called at each toolset tick and first thing in deactivate. An element with no started instance
// to go to is dropped, not kept for a later one.
void ZTAcetateToolBase::updatePendingMarkup() {
    if (!_pendingMarkup) return;
    if (isMarkupInstanceStarted() && canGenerateMarkup()) {
        collaborationManager()->updateAcetateMarkup(markupViewName(), _markupType, _markupInstanceId, _pendingMarkup);
    }
    _pendingMarkup.reset();
}

}  // namespace zentile
