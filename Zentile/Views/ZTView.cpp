/*
 * Ties a named, server-rendered view to the client: received image parts go to renderers, while
 * size and input go back as commands. attachView registers the part handler under the view's name
 * and, if the client is connected, connectView announces the view; detachView undoes both.
 * loadBytes picks a renderer by mime type, which becomes the active one at its next update; later
 * updates pass through onViewUpdated. Attached and connected are separate states: when the client
 * loses its connection the view disconnects but its handler stays registered, so
 * followClientConnection can connect it again.
 */
#include "Zentile/Views/ZTView.h"

#include <cctype>
#include <climits>
#include <cmath>

#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Views/ZTCollaborationLayer.h"
#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Diagnostics/ZTFrequencyProfiler.h"
#include "Zentile/Diagnostics/ZTLazySimpleValueProfiler.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTRateProfiler.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Framework/ZTProfilerManager.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Renderers/ZTViewRenderer.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Zentile/Session/ZTCommandResponseEventArgs.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Views/ZTEncoderConfiguration.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "Zentile/Views/ZTViewDelegate.h"
#include "Zentile/Views/ZTViewRendererProfilerEntry.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Transaction.h"

namespace zentile {

namespace {

// One shared selector per callback, built at first use, so that adding and removing a subscriber
// name the same callback.
const base::Selector& loadBytesSelector() {
    static const base::Selector s(&ZTView::loadBytes, "loadBytes:");
    return s;
}
const base::Selector& onNextViewUpdateSelector() {
    static const base::Selector s(&ZTView::onNextViewUpdate, "onNextViewUpdate:");
    return s;
}
// Wraps the virtual member, so a subclass's override is what runs.
const base::Selector& onViewUpdatedSelector() {
    static const base::Selector s(&ZTView::onViewUpdated, "onViewUpdated:");
    return s;
}
const base::Selector& onTransformsChangedSelector() {
    static const base::Selector s(&ZTView::onTransformsChanged, "onTransformsChanged:");
    return s;
}
const base::Selector& onClientIsConnectedChangedSelector() {
    static const base::Selector s(&ZTView::onClientIsConnectedChanged, "onClientIsConnectedChanged:");
    return s;
}
const base::Selector& onStateInitializedChangedSelector() {
    static const base::Selector s(&ZTView::onStateInitializedChanged, "onStateInitializedChanged:");
    return s;
}

// Truncation toward zero into the signed range; not-a-number gives 0.
std::int64_t truncatedSigned(double value) {
    if (std::isnan(value)) return 0;
    // The bounds lie a little inside the 64-bit range, whose end is about 9.223e18, because
    // converting a double that does not fit is undefined behaviour. Infinities are caught here
    // too.
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

// Truncation toward zero into the unsigned range; negative and not-a-number give 0.
std::uint64_t truncatedUnsigned(double value) {
    // Written as a negated comparison because every comparison with not-a-number is false, so that
    // case lands here along with zero and the negatives.
    if (!(value > 0)) return 0;
    if (value >= 1.8e19) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

// The leading decimal integer of a text (blanks, an optional sign, digits), saturated to 32 bits; 0 without one.
std::int64_t leadingInt32(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        value = value * 10 + (text[at++] - '0');
        // Stops before the 64-bit accumulator could overflow on a long run of digits. The limit is
        // one above INT32_MAX so that "-2147483648" is still read exactly; "99999999999" breaks
        // off at 9999999999 and is then cut to 2147483647.
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return value;
}

std::string describe(const std::optional<std::string>& text) { return text ? *text : "(null)"; }

// An absent name and an empty one both count as unnamed. Attaching, connecting, disconnecting and
// the profiler paths depend on this test.
bool hasName(const std::optional<std::string>& name) { return name && !name->empty(); }

}  // namespace

// ---- creation

ZTView::ZTView() = default;

std::shared_ptr<ZTView> ZTView::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTView init] not supported. Use initWithFramework instead!");
}

std::shared_ptr<ZTView> ZTView::createWithFrame(const ui::Rect&) {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTView initWithFrame:] not supported. Use initWithFramework instead!");
}

std::shared_ptr<ZTView> ZTView::create(const std::shared_ptr<ZTFramework>& framework) {
    return create(framework, ui::Rect::zero());
}

std::shared_ptr<ZTView> ZTView::create(const std::shared_ptr<ZTFramework>& framework, const ui::Rect& frame) {
    auto view = std::shared_ptr<ZTView>(new ZTView);
    // Initialization has to wait until the shared_ptr owns the view, because it subscribes through
    // weak_from_this() and hands selfView() to the collaboration layer.
    view->initWithFramework(framework, frame);
    return view;
}

void ZTView::initWithFramework(const std::shared_ptr<ZTFramework>& framework, const ui::Rect& frame) {
    initWithFrame(frame);
    internalInitWithFramework(framework);
}

void ZTView::internalInitWithFramework(const std::shared_ptr<ZTFramework>& framework) {
    // Runs before the publishers below exist. That works because the view has no name yet, so
    // setFramework only subscribes and does not attach, and nothing fires an event through a
    // publisher that is still null.
    setFramework(framework);
    _viewName.reset();
    _isViewConnected = false;
    _isViewConnectedChanged = ZTEventPublisher::eventPublisher();
    _mouseEventQueued = ZTEventPublisher::eventPublisher();
    _viewUpdated = ZTEventPublisher::eventPublisher();
    _viewNameChanged = ZTEventPublisher::eventPublisher();
    _imageSizeChanged = ZTEventPublisher::eventPublisher();
    _transformsChanged = ZTEventPublisher::eventPublisher();
    // Stays -1 until an update brings an EncodingQuality text.
    _encodingQuality = -1;
    setMultipleTouchEnabled(true);
    setClearsContextBeforeDrawing(false);
    _inputTransmissionEnabled = true;
    // The subscription made in setFramework reports only later changes, so a framework that is
    // initialized already has to be asked here.
    _isStateInitialized = framework && framework->isStateInitialized();
    setBackgroundColor(ui::Color::black());
    _viewUsesPointScale = true;

    _contentLayer = ui::Layer::create();
    // A null action switches off the implicit animation for its key, so new contents and sizes
    // show at once and do not fade or slide in.
    _contentLayer->setActions({{"onOrderIn", nullptr},
                               {"onOrderOut", nullptr},
                               {"sublayers", nullptr},
                               {"contents", nullptr},
                               {"bounds", nullptr}});
    _contentLayer->setContentsScale(contentScale());
    {
        ui::ScopedTransaction transaction(true);
        layer()->addSublayer(_contentLayer);
    }
    updateContentSize();
    // The tools are reached through this layer: until it exists acetateToolset() gives null and
    // setAcetateToolset() does nothing.
    _collaborationLayer = ZTCollaborationLayer::create(selfView());

    _renderers.clear();
    setContentFrame(frame());
}

// Goes from the outside in: the tools let go of the view first, then the collaboration layer stops
// observing, and only then does the view detach, which may still fire the connection event.
// weak_from_this() has already expired by now, so subscribers are removed by plain pointer.
ZTView::~ZTView() {
    // Nothing may leave a destructor: what the tools or the client raise while the view goes is logged.
    try {
        if (auto toolset = acetateToolset()) toolset->releaseActiveView(*this);
    } catch (const std::exception& exception) {
        ZTLogError("The markup tools of a view that goes failed to end: {}", exception.what());
    }
    if (_collaborationLayer) _collaborationLayer->stopObservingView(*this);
    try {
        detachView();
    } catch (const std::exception& exception) {
        ZTLogError("A view that goes failed to detach: {}", exception.what());
    }
    if (auto publisher = _subscribedClientConnection.lock())
        publisher->removeSubscriber(this, onClientIsConnectedChangedSelector());
    if (auto publisher = _subscribedStateInitialized.lock())
        publisher->removeSubscriber(this, onStateInitializedChangedSelector());
}

// ---- window and layout

void ZTView::didMoveToWindow() {
    ui::View::didMoveToWindow();
    if (window())
        attachView();
    else
        detachView();
}

void ZTView::layoutSublayersOfLayer(ui::Layer& layer) {
    ui::View::layoutSublayersOfLayer(layer);
    // Layouts of other layers do not alter the view's own size, and without this test they would
    // each queue another ResizeView.
    if (&layer != this->layer().get()) return;
    // Comes before anything is sent, so that a later queueRefresh, which measures the content
    // layer, asks for the same area as resize, which measures the view's layer.
    updateContentSize();
    resize();
    setContentFrame(frame());
}

void ZTView::updateContentSize() {
    const ui::Rect own = layer()->frame();
    const ui::Rect content = _contentLayer->frame();
    // Only the size is compared, because the content layer sits at the origin of its parent: a
    // view at (10, 20) of 300 by 200 gives a content frame of (0, 0, 300, 200).
    if (content.size.width == own.size.width && content.size.height == own.size.height) return;
    ui::ScopedTransaction transaction(true);
    _contentLayer->setFrame({0, 0, own.size.width, own.size.height});
}

// The will and did calls have to enclose the assignment so that observers of the key see both the
// old and the new value. They run on each call, even when the frame is the same.
void ZTView::setContentFrame(const ui::Rect& frame) {
    willChangeValueForKey("contentFrame");
    _contentFrame = frame;
    didChangeValueForKey("contentFrame");
}

// ---- binding

std::shared_ptr<ZTWebClient> ZTView::client() const {
    auto framework = _framework.lock();
    return framework ? framework->client() : nullptr;
}

// Moves the view to another framework in a fixed order: unsubscribe, detach while _framework still
// leads to the old client, swap, subscribe, attach. Swapping earlier would send the DisconnectView
// command to the new client and leave the handler registered with the old one.
void ZTView::setFramework(const std::shared_ptr<ZTFramework>& framework) {
    auto old = _framework.lock();
    if (old == framework) return;

    // The publishers themselves were remembered, since the old framework may be gone and could no
    // longer be asked for them. One that has gone too needs no unsubscribing.
    if (auto publisher = _subscribedClientConnection.lock())
        publisher->removeSubscriber(this, onClientIsConnectedChangedSelector());
    if (auto publisher = _subscribedStateInitialized.lock())
        publisher->removeSubscriber(this, onStateInitializedChangedSelector());
    _subscribedClientConnection.reset();
    _subscribedStateInitialized.reset();
    if (old && _viewName) {
        detachView();
    } else if (_isViewAttached) {
        // The old framework went first, with its client and its handler table: nothing is left to remove, but the
        // view must not stay attached (or connected) to it, or it could never attach to the new one.
        _isViewAttached = false;
        disconnectView(_viewName);
    }

    willChangeValueForKey("framework");
    _framework = framework;
    didChangeValueForKey("framework");

    if (!framework) return;
    auto self = weak_from_this();
    if (auto publisher = framework->isStateInitializedChanged()) {
        publisher->addSubscriber(self, onStateInitializedChangedSelector());
        _subscribedStateInitialized = publisher;
    }
    if (auto client = framework->client()) {
        if (auto publisher = client->isConnectedChanged()) {
            publisher->addSubscriber(self, onClientIsConnectedChangedSelector());
            _subscribedClientConnection = publisher;
        }
    }
    // Last, because attachView finds its client through the new _framework.
    if (_viewName) attachView();
}

void ZTView::setViewName(std::optional<std::string> viewName) {
    // The handler is registered under the name, so it has to be removed before the name changes.
    // Setting the same name again also detaches, attaches and fires the event.
    if (_viewName) detachView();
    _viewName = std::move(viewName);
    attachView();
    _viewNameChanged->fireEvent();
}

void ZTView::setIsViewConnected(bool connected) {
    // Only a real change fires, so connecting or disconnecting twice in a row is silent for
    // subscribers.
    if (_isViewConnected == connected) return;
    _isViewConnected = connected;
    _isViewConnectedChanged->fireEvent(base::Value(connected));
}

void ZTView::attachView() {
    // The flag keeps the handler from being registered twice, since a view can be attached from
    // setViewName, setFramework and didMoveToWindow in any order.
    if (_isViewAttached || !hasName(_viewName)) return;
    auto client = this->client();
    if (!client) return;
    _isViewAttached = true;
    client->addMultipartHandler(*_viewName, weak_from_this(), loadBytesSelector());
    // With a client that is not connected yet the view remains attached only;
    // followClientConnection connects it when the client reports the connection.
    if (client->isConnected()) connectView(_viewName);
}

void ZTView::detachView() {
    if (!_isViewAttached || !hasName(_viewName)) return;
    auto client = this->client();
    if (!client) return;
    // Cleared before the handler is removed and the event fires, so a subscriber that reacts by
    // detaching again returns at the first test.
    _isViewAttached = false;
    client->removeMultipartHandler(*_viewName);
    disconnectView(_viewName);
}

void ZTView::clearView() {
    if (auto renderer = _activeRenderer.lock()) renderer->clear();
}

// ---- scale and size

double ZTView::contentScale() const {
    if (!_viewUsesPointScale) return 1.0;
    // A screen that reports no usable scale is taken as one pixel per point rather than asking for no pixels.
    const double scale = ui::Screen::mainScreen()->scale();
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

void ZTView::setViewUsesPointScale(bool usesPointScale) {
    if (_viewUsesPointScale == usesPointScale) return;
    _viewUsesPointScale = usesPointScale;
    // The content layer and the requested size have to change together: a frame of 300 by 200
    // points on a screen of scale 2 asks for 600 by 400 pixels, and for 300 by 200 once point
    // scale is off.
    _contentLayer->setContentsScale(contentScale());
    resize();
}

void ZTView::queueCommand(const std::string& type, const base::Dictionary& parameters) {
    if (auto client = this->client()) client->queueCommand(type, parameters);
}

base::Dictionary ZTView::sizeParameters(std::int64_t width, std::int64_t height) const {
    base::Dictionary parameters;
    if (_viewName) {
        parameters.set("Path", *_viewName);
        parameters.set("Width", std::to_string(width));
        parameters.set("Height", std::to_string(height));
    }
    return parameters;
}

void ZTView::resize() {
    const ui::Rect own = layer()->frame();
    const double scale = contentScale();
    queueResize(truncatedSigned(own.size.width * scale), truncatedSigned(own.size.height * scale));
    // Until the state is initialized there is no redraw here; onStateInitializedChanged calls
    // resize again when it is.
    if (_isStateInitialized && _collaborationLayer) _collaborationLayer->setNeedsDisplay();
}

void ZTView::queueResize(std::int64_t width, std::int64_t height) {
    // Only 0 by 0 is held back, as for a view without a layout yet. A size with a single zero side
    // is still sent.
    if (width == 0 && height == 0) return;
    ZTLogVerbose("Resized view to width: {} height: {} scale: {:.3f}", width, height, contentScale());
    queueCommand("ResizeView", sizeParameters(width, height));
}

// Differs from queueResize in two ways: it measures the content layer, and it sends the command
// even for a size of 0 by 0. Negative sizes become 0.
void ZTView::queueRefresh() {
    const ui::Rect content = _contentLayer->frame();
    const double scale = contentScale();
    const auto width = static_cast<std::int64_t>(truncatedUnsigned(content.size.width * scale));
    const auto height = static_cast<std::int64_t>(truncatedUnsigned(content.size.height * scale));
    ZTLogVerbose("Refreshing view to width: {} height: {} scale: {:.3f}", width, height, scale);
    queueCommand("RefreshView", sizeParameters(width, height));
}

void ZTView::refresh() {
    queueRefresh();
    if (_isStateInitialized && _collaborationLayer) _collaborationLayer->setNeedsDisplay();
}

void ZTView::claim() {
    base::Dictionary parameters;
    if (_viewName) parameters.set("Path", *_viewName);
    queueCommand("ClaimView", parameters);
}

// ---- input

void ZTView::queueMouseDown(std::uint64_t button, std::uint64_t modifiers, std::int64_t x, std::int64_t y) {
    // The public methods take button and modifiers before the position, queueMouseEvent after it.
    // All four are integers, so a mixed-up order can compile without complaint.
    queueMouseEvent("MouseDown", x, y, button, modifiers);
}

void ZTView::queueMouseUp(std::uint64_t button, std::uint64_t modifiers, std::int64_t x, std::int64_t y) {
    queueMouseEvent("MouseUp", x, y, button, modifiers);
}

void ZTView::queueMouseMove(std::uint64_t button, std::uint64_t modifiers, std::int64_t x, std::int64_t y) {
    queueMouseEvent("MouseMove", x, y, button, modifiers);
}

void ZTView::queueMouseEnter(std::int64_t x, std::int64_t y) { queueMouseEvent("MouseEnter", x, y, 0, 0); }

void ZTView::queueMouseLeave(std::int64_t x, std::int64_t y) { queueMouseEvent("MouseLeave", x, y, 0, 0); }

void ZTView::queueMouseEvent(const std::string& eventName, std::int64_t x, std::int64_t y, std::uint64_t button,
                             std::uint64_t modifiers) {
    auto event = ZTMouseEventArgs::createWithViewName(_viewName);
    // An unknown name gives type 0 here and is stopped by isEvent() in the other overload.
    event->setEventType(ZTMouseEventArgs::eventTypeWithEventName(eventName));
    event->setX(static_cast<double>(x));
    event->setY(static_cast<double>(y));
    event->setButtons(button);
    event->setModifiers(modifiers);
    queueMouseEvent(event);
}

void ZTView::queueMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event) {
    if (!event) return;
    std::shared_ptr<ZTTimedEventProfiler> timing = _interactionTimer ? _interactionTimer->begin() : nullptr;
    // Converts the caller's own record in place, from view points to image pixels. The same record
    // must therefore not be queued twice, or its position would be converted twice. Without an
    // active renderer the point stays as it is.
    const ui::Point image = localToSource({event->x(), event->y()});
    event->setX(image.x);
    event->setY(image.y);
    if (!event->isEvent()) {
        // ZTMouseEventTypeNone is what an unknown or misspelt name gives: no input for the server, nothing for the
        // tools.
        ZTLogWarn("Mouse event of type {} not sent: no such event", event->eventType());
        if (timing) timing->end();
        return;
    }
    // Switching input transmission off only keeps the event from the server; subscribers of
    // _mouseEventQueued still get it as long as the view is connected.
    if (_inputTransmissionEnabled && _isViewConnected) queueCommand("InputEvent", event->parameters());
    // Ended before the event fires, so the time subscribers take is not counted as interaction
    // time.
    if (timing) timing->end();
    if (_isViewConnected) _mouseEventQueued->fireEvent(base::Value(event));
}

// ---- renderers and parts

std::shared_ptr<ZTViewRenderer> ZTView::rendererForMimeType(const std::string& mimeType) const {
    auto found = _renderers.find(mimeType);
    return found == _renderers.end() ? nullptr : found->second;
}

void ZTView::loadBytes(std::shared_ptr<ZTMimePart> part) {
    if (!part) return;
    const std::optional<std::string>& mimeType = part->contentType();
    // The factor is 8 / 1,048,576, so 131,072 bytes add exactly 1.0. The profiler exists only
    // between connectProfilers and disconnectProfilers.
    if (_mbps) _mbps->appendRelativeChange(static_cast<double>(part->data().length()) * 7.62939453125e-6);

    std::shared_ptr<ZTViewRenderer> renderer;
    // The usual case: the type of the active renderer needs no lookup and no new subscription.
    if (mimeType && mimeType == _mimeType) {
        renderer = _activeRenderer.lock();
    } else if (mimeType && !mimeType->empty()) {
        renderer = rendererForMimeType(*mimeType);
        if (!renderer) {
            auto framework = _framework.lock();
            if (framework && framework->hasViewRenderer(*mimeType)) {
                renderer = framework->createViewRenderer(*mimeType, _contentLayer);
                // This table is what keeps the renderers alive, as _activeRenderer is only a weak
                // reference. A view that goes back to an earlier type finds its renderer here
                // again.
                if (renderer) _renderers[*mimeType] = renderer;
            }
        }
        // Subscribed before the bytes are rendered, so that an update caused by this very part
        // already makes the switch.
        if (renderer) setActiveRendererOnNextUpdate(*mimeType, renderer);
    }

    if (!renderer) {
        ZTLogError("No renderer found for mimeType: {}", describe(mimeType));
        return;
    }
    base::Dictionary parameters;
    if (const auto& given = part->contentParameters()) {
        for (const auto& [key, value] : *given) parameters.set(key, value);
    }
    // Reading *mimeType is sound here: a renderer is found only on the branches that have checked
    // that the type is present.
    renderer->renderBytes(*mimeType, part->data(), parameters);
}

// Puts the switch off until the new renderer reports an update. The previous renderer stays active
// until then, so the view does not change over to one with nothing to show.
void ZTView::setActiveRendererOnNextUpdate(const std::string&, const std::shared_ptr<ZTViewRenderer>& renderer) {
    if (renderer) renderer->viewUpdated()->addSubscriber(weak_from_this(), onNextViewUpdateSelector());
}

void ZTView::onNextViewUpdate(std::shared_ptr<ZTViewUpdatedEventArgs> args) {
    if (!args) return;
    auto renderer = args->renderer();
    if (renderer) {
        // Drops the one-time subscription, and the regular one in case this renderer was active
        // before; setActiveRenderer adds the regular one again, so the renderer does not end up
        // with two.
        renderer->viewUpdated()->removeSubscriber(this, onNextViewUpdateSelector());
        renderer->viewUpdated()->removeSubscriber(this, onViewUpdatedSelector());
    }
    setActiveRenderer(args->mimeType(), renderer);
    // The update that caused the switch is passed on by hand, so that its quality, the frame count
    // and the viewUpdated event are not lost.
    onViewUpdated(args);
}

// Unhooks and deactivates the previous renderer before the new one is activated. Both use the same
// "/Renderer" profiler path, so the old entry must go before the new one is registered. Without a
// mime type or a renderer the previous one stays active.
void ZTView::setActiveRenderer(const std::optional<std::string>& mimeType,
                               const std::shared_ptr<ZTViewRenderer>& renderer) {
    if (!mimeType) {
        ZTLogWarn("No mime type specified for active renderer!");
        return;
    }
    if (!renderer) {
        ZTLogWarn("Nil renderer specified for active renderer!");
        return;
    }
    auto framework = _framework.lock();
    auto profiler = framework ? framework->profiler() : nullptr;
    const auto root = profilerRoot(_viewName);
    if (auto previous = _activeRenderer.lock()) {
        if (profiler && root) profiler->unregisterProfilerWithPath(*root + "/Renderer");
        previous->transformsChanged()->removeSubscriber(this, onTransformsChangedSelector());
        previous->viewUpdated()->removeSubscriber(this, onViewUpdatedSelector());
        previous->deactivate();
    }
    _activeRenderer = renderer;
    _mimeType = mimeType;
    renderer->activate();
    auto self = weak_from_this();
    renderer->viewUpdated()->addSubscriber(self, onViewUpdatedSelector());
    renderer->transformsChanged()->addSubscriber(self, onTransformsChangedSelector());
    if (profiler && root) profiler->registerProfilerWithPath(*root + "/Renderer", ZTViewRendererProfilerEntry::create(renderer));
    if (_collaborationLayer) _collaborationLayer->setNeedsDisplay();
}

std::shared_ptr<ZTAcetateToolset> ZTView::acetateToolset() const {
    return _collaborationLayer ? _collaborationLayer->toolset() : nullptr;
}

// The layer is given the new toolset first, so by the time either toolset is called,
// acetateToolset() already answers with the new one. Passing null just takes the current toolset
// off.
void ZTView::setAcetateToolset(const std::shared_ptr<ZTAcetateToolset>& toolset) {
    if (!_collaborationLayer || _collaborationLayer->toolset() == toolset) return;
    auto previous = _collaborationLayer->toolset();
    _collaborationLayer->setToolset(toolset);
    // A toolset taken off the view works on it no more.
    if (previous) previous->releaseActiveView(*this);
    if (toolset) toolset->setActiveView(selfView());
}

void ZTView::onViewUpdated(std::shared_ptr<ZTViewUpdatedEventArgs> args) {
    if (!args) return;
    // An update without this parameter keeps the last quality. A text of "85" gives 85, and one
    // that does not begin with a number gives 0.
    if (const base::Value* quality = args->encodingParameters().find("EncodingQuality")) {
        if (auto text = quality->text()) _encodingQuality = leadingInt32(*text);
    }
    if (_fps) _fps->tick();
    _viewUpdated->fireEvent(base::Value(args));
}

void ZTView::onTransformsChanged(const base::Value& argument) { _transformsChanged->fireEvent(argument); }

// ---- connection

std::optional<std::string> ZTView::profilerRoot(const std::optional<std::string>& viewName) {
    if (!hasName(viewName)) return std::nullopt;
    return "/View-" + ZTXmlElement::encodeZTXmlElementName(*viewName);
}

void ZTView::connectProfilers() {
    _mbps = ZTRateProfiler::create();
    _fps = ZTFrequencyProfiler::create();
    _interactionTimer = ZTEventTimerProfiler::create();
    // The measuring functions hold the view weakly, because the view owns the profilers and a
    // strong reference would keep both alive for good. Once the view has gone they return an empty
    // value.
    std::weak_ptr<base::Object> weak = weak_from_this();
    auto measure = [weak](double (*read)(const ZTView&)) {
        return ZTLazySimpleValueProfiler::create([weak, read]() -> base::Value {
            auto view = std::static_pointer_cast<ZTView>(weak.lock());
            return view ? base::Value(read(*view)) : base::Value();
        });
    };
    _clientSizeWidth = measure([](const ZTView& v) { return v.frame().size.width; });
    _clientSizeHeight = measure([](const ZTView& v) { return v.frame().size.height; });
    _serviceSizeWidth = measure([](const ZTView& v) { return static_cast<double>(v.imageWidth()); });
    _serviceSizeHeight = measure([](const ZTView& v) { return static_cast<double>(v.imageHeight()); });
    _encodingType = ZTLazySimpleValueProfiler::create([weak]() -> base::Value {
        auto view = std::static_pointer_cast<ZTView>(weak.lock());
        if (!view || !view->mimeType()) return base::Value();
        return base::Value(*view->mimeType());
    });

    auto framework = _framework.lock();
    auto profiler = framework ? framework->profiler() : nullptr;
    const auto root = profilerRoot(_viewName);
    // Without a profiler manager or a name the profilers still exist and collect values; they are
    // just not registered under a path.
    if (!profiler || !root) return;
    profiler->registerProfilerWithPath(*root + "/Mbps", _mbps);
    profiler->registerProfilerWithPath(*root + "/FPS", _fps);
    profiler->registerProfilerWithPath(*root + "/EncodingType", _encodingType);
    profiler->registerProfilerWithPath(*root + "/Interaction", _interactionTimer);
    profiler->registerProfilerWithPath(*root + "/ClientSize/Width", _clientSizeWidth);
    profiler->registerProfilerWithPath(*root + "/ClientSize/Height", _clientSizeHeight);
    profiler->registerProfilerWithPath(*root + "/ServiceSize/Width", _serviceSizeWidth);
    profiler->registerProfilerWithPath(*root + "/ServiceSize/Height", _serviceSizeHeight);
}

void ZTView::disconnectProfilers() {
    auto framework = _framework.lock();
    auto profiler = framework ? framework->profiler() : nullptr;
    const auto root = profilerRoot(_viewName);
    if (profiler && root) {
        // Has to list the same paths as connectProfilers; a profiler added there needs its path
        // here as well.
        for (const char* path : {"/Mbps", "/FPS", "/EncodingType", "/Interaction", "/ClientSize/Width",
                                 "/ClientSize/Height", "/ServiceSize/Width", "/ServiceSize/Height"})
            profiler->unregisterProfilerWithPath(*root + path);
    }
    _mbps.reset();
    _fps.reset();
    _interactionTimer.reset();
    _clientSizeWidth.reset();
    _clientSizeHeight.reset();
    _serviceSizeWidth.reset();
    _serviceSizeHeight.reset();
    _encodingType.reset();
}

// Queues ConnectView before the ResizeView that resize() sends, so the server hears of the view
// before its size. The connected flag comes last: its subscribers then find the profilers in place
// and the commands queued.
void ZTView::connectView(const std::optional<std::string>& viewName) {
    if (!hasName(viewName)) return;
    connectProfilers();

    base::Dictionary parameters;
    parameters.set("Path", *viewName);
    if (auto configuration = preferredEncoderConfiguration())
        parameters.set("EncoderConfiguration", base::Value(configuration->toXML()));
    if (auto client = this->client()) {
        auto self = selfView();  // the answer keeps the view alive until it arrives
        client->queueCommand("ConnectView", parameters,
                             [self](const std::shared_ptr<ZTCommandResponseEventArgs>& args) {
                                 self->connectViewDidRespondWithArgs(args);
                             });
    }
    resize();
    ZTLogVerbose("View connected with name {}", *viewName);
    setIsViewConnected(true);
}

void ZTView::connectViewDidRespondWithArgs(const std::shared_ptr<ZTCommandResponseEventArgs>& args) {
    // Only the first configuration received is kept; the answer to a later reconnect does not
    // replace it.
    if (_encoderConfiguration || !args || !args->response()) return;
    auto element = args->response()->childForName("EncoderConfiguration");
    if (!element) return;
    // The server's text is outside input: a configuration that does not read is logged and the view keeps none.
    if (auto configuration = ZTEncoderConfiguration::tryFromXML(element)) _encoderConfiguration = configuration;
}

void ZTView::disconnectView(const std::optional<std::string>& viewName) {
    if (!hasName(viewName)) return;
    // Runs while _framework and _viewName still lead to the registered paths. When the framework
    // has already gone, only the view's own profilers are dropped and the command goes nowhere.
    disconnectProfilers();
    base::Dictionary parameters;
    parameters.set("Path", *viewName);
    queueCommand("DisconnectView", parameters);
    ZTLogVerbose("View with name {} disconnected", *viewName);
    setIsViewConnected(false);
}

void ZTView::onClientIsConnectedChanged(const base::Value&) {
    if (base::isMainThread()) {
        followClientConnection();
        return;
    }
    // A lost connection is reported on the queue that noticed it; the view, its profilers and the tools that
    // listen to it belong to the main thread.
    std::weak_ptr<base::Object> weak = weak_from_this();
    base::RunLoop::main().post([weak] {
        if (auto view = std::static_pointer_cast<ZTView>(weak.lock())) view->followClientConnection();
    });
}

// Reads the client's present state and not the event's argument, since a posted call may run after
// the connection has changed again.
void ZTView::followClientConnection() {
    auto client = this->client();
    if (client && client->isConnected()) {
        connectView(_viewName);
    } else {
        // A lost connection also ends the initialized state, so resize and refresh leave the
        // collaboration layer alone until the framework reports it again.
        _isStateInitialized = false;
        disconnectView(_viewName);
    }
}

void ZTView::onStateInitializedChanged(const base::Value&) {
    auto apply = [](ZTView& view) {
        auto framework = view._framework.lock();
        if (framework && framework->isStateInitialized()) {
            // Set before resize(), which redraws the collaboration layer only when this flag is
            // true.
            view._isStateInitialized = true;
            view.resize();
        } else {
            view._isStateInitialized = false;
        }
    };
    if (base::isMainThread()) {
        apply(*this);
        return;
    }
    std::weak_ptr<base::Object> weak = weak_from_this();
    base::RunLoop::main().post([weak, apply] {
        if (auto view = std::static_pointer_cast<ZTView>(weak.lock())) apply(*view);
    });
}

// ---- coordinates

std::uint64_t ZTView::imageWidth() const {
    auto renderer = _activeRenderer.lock();
    // The renderer's source size is multiplied by the content scale: a width of 300 at scale 2
    // gives 600. Without an active renderer the width is 0.
    return renderer ? truncatedUnsigned(renderer->sourceSize().width() * contentScale()) : 0;
}

std::uint64_t ZTView::imageHeight() const {
    auto renderer = _activeRenderer.lock();
    return renderer ? truncatedUnsigned(renderer->sourceSize().height() * contentScale()) : 0;
}

// Like the three conversions after it, this leaves the work to the active renderer and returns the
// point unchanged when there is none.
ui::Point ZTView::localToSource(ui::Point point) const {
    auto renderer = _activeRenderer.lock();
    return renderer ? renderer->localToSource(point) : point;
}

ui::Point ZTView::sourceToLocal(ui::Point point) const {
    auto renderer = _activeRenderer.lock();
    return renderer ? renderer->sourceToLocal(point) : point;
}

ui::Point ZTView::localToNormalized(ui::Point point) const {
    auto renderer = _activeRenderer.lock();
    return renderer ? renderer->localToNormalized(point) : point;
}

ui::Point ZTView::normalizedToLocal(ui::Point point) const {
    auto renderer = _activeRenderer.lock();
    return renderer ? renderer->normalizedToLocal(point) : point;
}

// ---- encoder configuration

std::shared_ptr<ZTEncoderConfiguration> ZTView::preferredEncoderConfiguration() {
    auto delegate = _delegate.lock();
    return delegate ? delegate->preferredEncoderConfigurationForView(selfView()) : nullptr;
}

// For a preference that changes while the view is connected; at connection time it already travels
// with ConnectView. Nothing is sent when the delegate has no preference or when it equals the
// configuration the view holds.
void ZTView::updateEncoderConfiguration() {
    auto client = this->client();
    if (!client || !client->isConnected() || !_isViewAttached) return;
    auto preferred = preferredEncoderConfiguration();
    if (!preferred || preferred->isEqual(_encoderConfiguration.get())) return;
    base::Dictionary parameters;
    if (_viewName) parameters.set("Path", *_viewName);
    parameters.set("EncoderConfiguration", base::Value(preferred->toXML()));
    queueCommand("UpdateEncoderConfiguration", parameters);
}

}  // namespace zentile
