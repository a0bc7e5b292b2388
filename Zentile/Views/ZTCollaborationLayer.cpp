/*
 * Keeps a markup sublayer over a view and redraws the participants' markup from the shared state.
 * Setup observes the view, adds the sublayer and registers state handlers under paths built from
 * the view's name. View and state notifications mostly end in setNeedsDisplay, and the platform
 * then calls drawLayer, which walks the session elements and hands each usable instance to the
 * toolset. A name change re-registers the handlers instead. The stored paths and state manager tie
 * each registration to its later removal, so unsubscribing has to come before subscribing again.
 */
#include "Zentile/Views/ZTCollaborationLayer.h"

#include <exception>

#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Views/ZTView.h"
#include "platform/base/Exception.h"
#include "platform/base/Selector.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

namespace zentile {

namespace {

// Built on the first call and then reused, so registering and removing a handler pass the same
// selector. This one serves both the value handler and the child handler.
const base::Selector& onViewUpdatedSelector() {
    static const base::Selector s(&ZTCollaborationLayer::onViewUpdated, "onViewUpdated:");
    return s;
}
const base::Selector& onViewNameChangedSelector() {
    static const base::Selector s(&ZTCollaborationLayer::onViewNameChanged, "onViewNameChanged");
    return s;
}
const base::Selector& onImageSizeChangedSelector() {
    static const base::Selector s(&ZTCollaborationLayer::onImageSizeChanged, "onImageSizeChanged");
    return s;
}
const base::Selector& onViewTransformsChangedSelector() {
    static const base::Selector s(&ZTCollaborationLayer::onViewTransformsChanged, "onViewTransformsChanged");
    return s;
}

// An absent name and an empty one both count as unnamed, so no path is ever built from an empty
// name.
bool hasName(const std::optional<std::string>& name) { return name && !name->empty(); }

std::shared_ptr<ZTXmlStateManager> stateManagerOf(const std::shared_ptr<ZTFramework>& framework) {
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

}  // namespace

// The shared_ptr has to own the layer before initWithView runs, because that calls
// shared_from_this. A null view still gives a layer, but one without a markup layer or
// subscriptions.
std::shared_ptr<ZTCollaborationLayer> ZTCollaborationLayer::create(const std::shared_ptr<ZTView>& view) {
    auto layer = std::shared_ptr<ZTCollaborationLayer>(new ZTCollaborationLayer());
    layer->initWithView(view);
    return layer;
}

void ZTCollaborationLayer::initWithView(const std::shared_ptr<ZTView>& view) {
    _view = view;
    if (!view) return;
    auto self = std::static_pointer_cast<ZTCollaborationLayer>(shared_from_this());
    // The callback captures a weak pointer, so the closure itself does not keep the layer alive. A
    // notification that comes after the layer has gone does nothing.
    std::weak_ptr<ZTCollaborationLayer> weak = self;
    auto observe = [weak](base::Object& object, const std::string& keyPath) {
        if (auto layer = weak.lock()) layer->observeValueForKeyPath(keyPath, object);
    };
    view->addObserver(self, "contentFrame", observe);
    view->addObserver(self, "framework", observe);
    _framework = view->framework();

    _markupLayer = ui::Layer::create();
    // Null actions for these keys keep changes to them from animating, so redrawn markup appears
    // at once instead of fading in.
    _markupLayer->setActions({{"onOrderIn", nullptr},
                              {"onOrderOut", nullptr},
                              {"sublayers", nullptr},
                              {"contents", nullptr},
                              {"bounds", nullptr}});
    // As the delegate, this object receives the markup layer's drawing call in drawLayer.
    _markupLayer->setDelegate(std::static_pointer_cast<ui::LayerDelegate>(self));
    {
        ui::ScopedTransaction transaction(true);
        fitToView(*view);
        view->layer()->addSublayer(_markupLayer);
    }

    view->viewNameChanged()->addSubscriber(weak, onViewNameChangedSelector());
    view->imageSizeChanged()->addSubscriber(weak, onImageSizeChangedSelector());
    view->transformsChanged()->addSubscriber(weak, onViewTransformsChangedSelector());
    // Comes last because it needs _view and _framework, both set above. With an unnamed view it
    // registers nothing, and onViewNameChanged tries again later.
    subscribeForCollaborationUpdates();
}

// If the view is still alive, stopObservingView already unsubscribes, and the second call returns
// at once because the flag path is cleared. If the view has gone, that second call does the
// clearing.
ZTCollaborationLayer::~ZTCollaborationLayer() {
    if (auto view = _view.lock()) stopObservingView(*view);
    unsubscribeForCollaborationUpdates();
    _view.reset();
}

// Works on the view passed in, not on _view, so it does not depend on the weak pointer still
// locking. Observers and subscribers are removed by raw this, which also works from the
// destructor, where no shared_ptr to the layer can be made.
void ZTCollaborationLayer::stopObservingView(ZTView& view) {
    view.removeObserver(this, "framework");
    view.removeObserver(this, "contentFrame");
    unsubscribeForCollaborationUpdates();
    if (view.viewNameChanged()) view.viewNameChanged()->removeSubscriber(this, onViewNameChangedSelector());
    if (view.imageSizeChanged()) view.imageSizeChanged()->removeSubscriber(this, onImageSizeChangedSelector());
    if (view.transformsChanged()) view.transformsChanged()->removeSubscriber(this, onViewTransformsChangedSelector());
}

// Takes only the size, since a sublayer's frame is in its parent's coordinates. A view frame at
// (40, 20) sized 300 by 200 gives a markup frame of (0, 0, 300, 200).
void ZTCollaborationLayer::fitToView(const ZTView& view) {
    const ui::Rect frame = view.frame();
    _markupLayer->setFrame({0, 0, frame.size.width, frame.size.height});
}

// Looked up afresh each time through the weak framework. It is null once the framework has gone,
// so callers check the result.
std::shared_ptr<ZTCollaborationManager> ZTCollaborationLayer::collaborationManager() const {
    auto framework = _framework.lock();
    return framework ? framework->collaborationManager() : nullptr;
}

// ---- conversions

ui::Point ZTCollaborationLayer::normalizedCoordinatesToSurface(double x, double y) const {
    auto view = _view.lock();
    // Without the view, the normalized input comes back unscaled, unlike normalizedToLocal, which
    // falls back to (0, 0).
    return view ? view->sourceToLocal(view->normalizedToLocal({x, y})) : ui::Point{x, y};
}

ui::Point ZTCollaborationLayer::localToSource(ui::Point point) const {
    auto view = _view.lock();
    return view ? view->localToSource(point) : point;
}

ui::Point ZTCollaborationLayer::sourceToLocal(ui::Point point) const {
    auto view = _view.lock();
    return view ? view->sourceToLocal(point) : point;
}

ui::Point ZTCollaborationLayer::localToNormalized(ui::Point point) const {
    auto view = _view.lock();
    return view ? view->localToNormalized(point) : ui::Point{0, 0};
}

ui::Point ZTCollaborationLayer::normalizedToLocal(ui::Point point) const {
    auto view = _view.lock();
    return view ? view->normalizedToLocal(point) : ui::Point{0, 0};
}

// ---- redraw requests

void ZTCollaborationLayer::clear() {
    // Changes only the manager's markup and does not mark the layer for redraw itself. Without a
    // view, a manager or a view name it does nothing.
    auto view = _view.lock();
    auto manager = collaborationManager();
    if (view && manager && hasName(view->viewName())) manager->removeAcetateMarkup(*view->viewName());
}

void ZTCollaborationLayer::setNeedsDisplay() {
    // The markup layer is null when the layer was created without a view.
    if (_markupLayer) _markupLayer->setNeedsDisplay();
}

void ZTCollaborationLayer::drawMarkup() { setNeedsDisplay(); }

// The arguments are ignored because each draw reads the whole session subtree again, so it does
// not matter which value changed.
void ZTCollaborationLayer::onViewUpdated(std::shared_ptr<ZTValueChangedEventArgs>) { drawMarkup(); }

void ZTCollaborationLayer::onImageSizeChanged() { drawMarkup(); }

void ZTCollaborationLayer::onViewTransformsChanged() { drawMarkup(); }

void ZTCollaborationLayer::onViewNameChanged() { updateSubscriptions(); }

void ZTCollaborationLayer::updateSubscriptions() {
    // The old handlers must go first: subscribing overwrites the stored paths, and the old
    // registrations could then no longer be found. Removal uses those stored paths, so it still
    // works after the view's name has changed.
    unsubscribeForCollaborationUpdates();
    subscribeForCollaborationUpdates();
}

void ZTCollaborationLayer::observeValueForKeyPath(const std::string& keyPath, base::Object& object) {
    auto view = _view.lock();
    // Both sides are compared as base::Object addresses, so a notification from anything but the
    // current view is ignored.
    if (!view || &object != static_cast<base::Object*>(view.get())) return;
    if (keyPath == "contentFrame") {
        {
            // The frame follows the view even before the manager is initialized; only the redraw
            // below waits for that.
            ui::ScopedTransaction transaction(true);
            fitToView(*view);
        }
        auto manager = collaborationManager();
        if (manager && manager->isInitialized()) drawMarkup();
    } else if (keyPath == "framework") {
        _framework = view->framework();
    }
}

// Leaves everything as it was when the view is unnamed or no state manager can be reached.
// Otherwise it records the paths and the manager for the later removal. With a root name of "A",
// the markup path becomes "A/Sessions".
void ZTCollaborationLayer::subscribeForCollaborationUpdates() {
    auto view = _view.lock();
    if (!view || !hasName(view->viewName())) return;
    auto manager = stateManagerOf(_framework.lock());
    if (!manager) return;
    _viewUpdateFlagPath = ZTCollaborationManager::getViewUpdateBroadcastPath(*view->viewName(), false);
    _viewMarkupPath = ZTCollaborationManager::getViewRootName(*view->viewName(), false) + "/Sessions";
    manager->addValueChangedHandler(*_viewUpdateFlagPath, shared_from_this(), onViewUpdatedSelector());
    manager->addChildChangedHandler(*_viewMarkupPath, shared_from_this(), onViewUpdatedSelector());
    _handlerStateManager = manager;
}

void ZTCollaborationLayer::unsubscribeForCollaborationUpdates() {
    // The flag path doubles as the mark that handlers are registered, so calling this repeatedly
    // is harmless.
    if (!_viewUpdateFlagPath) return;
    if (auto manager = _handlerStateManager.lock()) {
        // From the destructor there is no owner left to name; the table skips the gone entry (the view's own
        // teardown removes it while the layer is still there).
        if (auto self = weak_from_this().lock()) {
            manager->removeValueChangedHandler(*_viewUpdateFlagPath, self, onViewUpdatedSelector());
            if (_viewMarkupPath) manager->removeChildChangedHandler(*_viewMarkupPath, self, onViewUpdatedSelector());
        }
    }
    // Cleared even when the manager or the owner has gone, so the layer counts as unsubscribed in
    // every case.
    _viewUpdateFlagPath.reset();
    _viewMarkupPath.reset();
    _handlerStateManager.reset();
}

// ---- drawing

void ZTCollaborationLayer::drawLayer(ui::Layer&, ui::GraphicsContext& context) { drawMarkupInContext(context); }

void ZTCollaborationLayer::drawMarkupInContext(ui::GraphicsContext& context) {
    auto view = _view.lock();
    auto manager = collaborationManager();
    if (!view || !view->isViewConnected() || !hasName(view->viewName()) || !_toolset || !manager ||
        !manager->isInitialized())
        return;
    const std::string viewName = *view->viewName();
    auto info = manager->getViewCollaborationInfo(viewName);
    auto sessions = info ? info->elementForName("Sessions") : nullptr;
    if (!sessions) return;
    // Participants are drawn in child order, so a later one's markup is drawn after, and can
    // cover, an earlier one's.
    for (const auto& participant : sessions->children()) renderSessionMarkup(viewName, participant, context);
}

// Walks three levels below the participant: markup type, instance, and the instance's first child,
// which holds the data passed to the tool. The type's element name is passed along with it.
void ZTCollaborationLayer::renderSessionMarkup(const std::string&, const ZTXmlElement::Ref& root,
                                               ui::GraphicsContext& context) {
    auto manager = collaborationManager();
    if (!root || !manager || !_toolset) return;
    auto sessionId = ZTXmlElement::getSessionId(root->name());
    // A participant whose element name gives no session id is skipped, and so is one whose markup
    // is switched to hidden.
    if (!sessionId || !manager->getMarkupVisible(sessionId)) return;
    const ZTColor color = manager->getSessionDefaultColor(*sessionId);
    for (const auto& type : root->children()) {
        for (const auto& instance : type->children()) {
            auto instanceId = ZTCollaborationManager::getInstanceIdFromElement(instance);
            // The child count check also guards childAtIndex(0) below. An instance with an empty
            // id is skipped even if it has content.
            if (instanceId->isGuidEmpty() || instance->childCount() == 0) continue;
            // Another participant's markup is outside input: one whose values do not convert is skipped, and the
            // others are still drawn.
            try {
                _toolset->draw(*this, *sessionId, type->name(), *instanceId, instance->childAtIndex(0), color, context);
            } catch (const std::exception& error) {
                ZTLogWarn("Markup instance {} of type {} not drawn: {}", instanceId->stringValue(), type->name(),
                          error.what());
            }
        }
    }
}

}  // namespace zentile
