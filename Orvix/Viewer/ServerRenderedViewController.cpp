/*
 * Runs one server-drawn view on screen: it builds the view, its key-object icon and its remote
 * input, picks the gesture mode that the server state names, and shows the icon when the current
 * image is a key object. Appearing registers the state handlers and reads the mode once; from then
 * on mode and image changes arrive through them until the view disappears. The mode controllers
 * are built as one set on first use and switched by turning all off and then one on. The paths and
 * manager used for registration are stored so that removal matches.
 */
#include "Orvix/Viewer/ServerRenderedViewController.h"

#include <utility>

#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/TovUIElements/KOIconImageView.h"
#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "Orvix/Viewer/InteractionModeController.h"
#include "Orvix/Viewer/InteractionModeRegistry.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "Orvix/Viewer/ViewerStateText.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Selector.h"
#include "platform/ui/SizeTransition.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kInteractionModeSuffix = "/InteractionMode";

base::Selector interactionModeSelector() {
    return base::Selector(&ServerRenderedViewController::ztInteractionModeListener, "ztInteractionModeListener:");
}

base::Selector sopInstanceSelector() {
    return base::Selector(&ServerRenderedViewController::sopInstanceUIDChangedListener,
                          "sopInstanceUIDChangedListener:");
}

}  // namespace

ServerRenderedViewController::Ref ServerRenderedViewController::create(
    const std::shared_ptr<TOVViewInfo>& viewInfo, const std::shared_ptr<ZTAcetateToolset>& toolset,
    const std::shared_ptr<ImagingServiceController>& imagingService) {
    auto controller = Ref(new ServerRenderedViewController());
    controller->initWithViewInfo(viewInfo, toolset, imagingService);
    return controller;
}

void ServerRenderedViewController::initWithViewInfo(const std::shared_ptr<TOVViewInfo>& viewInfo,
                                                    const std::shared_ptr<ZTAcetateToolset>& toolset,
                                                    const std::shared_ptr<ImagingServiceController>& imagingService) {
    _serverRenderedView = createServerRenderedView(viewInfo, toolset, imagingService);
    setView(_serverRenderedView);
    _imagingService = imagingService;
    _koSopInstanceUIDs.clear();
    _koIconImageView = KOIconImageView::create(ui::Rect::zero());
    _koIconImageView->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    _serverRenderedView->addSubview(_koIconImageView);
    _koIconImageView->setHidden(true);
    // The remote input takes its framework from the view, so the view must exist first. Without a
    // session it starts out not allowed to interact and gets no collaboration model.
    _viewInteractionController = ClientEngineViewInteractionController::create(
        _serverRenderedView->framework(), _serverRenderedView, imagingService && imagingService->canInteract());
    if (imagingService) _viewInteractionController->setCollaborationModel(imagingService->collaborationModel());
}

std::shared_ptr<ServerRenderedView> ServerRenderedViewController::createServerRenderedView(
    const std::shared_ptr<TOVViewInfo>& viewInfo, const std::shared_ptr<ZTAcetateToolset>& toolset,
    const std::shared_ptr<ImagingServiceController>& imagingService) {
    auto view = ServerRenderedView::create(imagingService ? imagingService->framework() : nullptr);
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view->setMultipleTouchEnabled(true);
    view->setAcetateToolset(toolset);
    // A type text outside the table leaves the type at none, and the view then has no state path
    // and follows no mode. Without a guid the view keeps the empty one it was made with, and an
    // empty name is not set.
    if (viewInfo) {
        view->setViewTypeFromDescription(viewInfo->type());
        if (viewInfo->viewguid()) view->setGuid(viewInfo->viewguid());
        if (!viewInfo->name().empty()) view->setViewName(viewInfo->name());
    }
    return view;
}

ServerRenderedViewController::~ServerRenderedViewController() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    // shared_from_this no longer works during destruction, so removeAppStateListeners can't be
    // used here. The handlers are taken out through an unowned target, with the paths and
    // selectors they were added with.
    if (auto manager = _listenerStateManager.lock()) {
        auto self = viewerstate::unownedTarget(this);
        if (_listenedModePath) manager->removeValueChangedHandler(*_listenedModePath, self, interactionModeSelector());
        if (_listenedKoPath) manager->removeValueChangedHandler(*_listenedKoPath, self, sopInstanceSelector());
    }
    if (_koIconImageView) _koIconImageView->removeFromSuperview();
    _koIconImageView.reset();
    // The modes and the remote input are dropped while the view still exists. The view is then
    // detached and unhooked by hand, since another owner could keep it alive longer than this
    // controller.
    _availableInteractionModeControllers.reset();
    _viewInteractionController.reset();
    if (_serverRenderedView) {
        _serverRenderedView->detachView();
        _serverRenderedView->setViewName(std::nullopt);
        _serverRenderedView->removeFromSuperview();
        _serverRenderedView.reset();
    }
}

// Null as soon as one link of the chain is missing, for example when the view was made without a
// framework, so callers must check the result.
std::shared_ptr<ZTXmlStateManager> ServerRenderedViewController::stateManager() const {
    auto framework = _serverRenderedView ? _serverRenderedView->framework() : nullptr;
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

// A 2D view gives "/Single2DView/InteractionMode"; a view of type none gives nothing, and callers
// then skip the mode handling.
std::optional<std::string> ServerRenderedViewController::interactionModePath() const {
    auto path = _serverRenderedView->viewTypePath();
    if (!path) return std::nullopt;
    return *path + kInteractionModeSuffix;
}

// ---- forwarders

void ServerRenderedViewController::resize() { _serverRenderedView->resize(); }

void ServerRenderedViewController::refresh() { _serverRenderedView->refresh(); }

void ServerRenderedViewController::clearView() { _serverRenderedView->clearView(); }

void ServerRenderedViewController::detachView() { _serverRenderedView->detachView(); }

std::optional<std::string> ServerRenderedViewController::viewName() const { return _serverRenderedView->viewName(); }

ZTGuid::Ref ServerRenderedViewController::viewGuid() const { return _serverRenderedView->guid(); }

bool ServerRenderedViewController::isConnected() const { return _serverRenderedView->isViewConnected(); }

void ServerRenderedViewController::queueMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event) {
    _serverRenderedView->queueMouseEvent(event);
}

ui::Point ServerRenderedViewController::locationFromLocalPoint(ui::Point point) const {
    return _serverRenderedView->localToSource(point);
}

void ServerRenderedViewController::updateAcetateToolset() {
    if (auto toolset = _serverRenderedView->acetateToolset()) toolset->setActiveView(_serverRenderedView);
}

void ServerRenderedViewController::reset() {
    if (_viewInteractionController) _viewInteractionController->cmdReset();
}

void ServerRenderedViewController::cancelCurrentInteractions() {
    if (auto mode = activeInteractionModeController()) mode->cancelInteractions();
}

// ---- modes

const ServerRenderedViewController::InteractionModes& ServerRenderedViewController::availableInteractionModeControllers() {
    if (!_availableInteractionModeControllers) {
        auto self = std::static_pointer_cast<ServerRenderedViewController>(shared_from_this());
        InteractionModes modes;
        std::shared_ptr<InteractionModeController> navigate;
        for (const auto& kind : InteractionModeRegistry::modes()) {
            auto mode = kind.make(self);
            // A kind that returns null is left out of the set, and a lookup by its name then finds
            // nothing.
            if (!mode) continue;
            if (kind.name == NavigateInteractionModeName) navigate = mode;
            modes.emplace_back(kind.name, std::move(mode));
        }
        // Stored before navigation is switched on, because an activation that asks for the modes
        // again must find the set; otherwise it would start building a second one.
        _availableInteractionModeControllers = std::move(modes);
        if (navigate) navigate->activateController();
    }
    return *_availableInteractionModeControllers;
}

std::shared_ptr<InteractionModeController> ServerRenderedViewController::interactionModeControllerNamed(
    const std::string& name) {
    for (const auto& [modeName, mode] : availableInteractionModeControllers())
        if (modeName == name) return mode;
    return nullptr;
}

// Asking builds the set if there is none yet, which also switches navigation on. Callers that only
// want to turn a mode off therefore check for the set first.
std::shared_ptr<InteractionModeController> ServerRenderedViewController::activeInteractionModeController() {
    for (const auto& entry : availableInteractionModeControllers())
        if (entry.second->isActive()) return entry.second;
    return nullptr;
}

void ServerRenderedViewController::activateInteractionControllerFor(const std::string& modeName) {
    // Copied: a mode's activation may ask for the modes again.
    const InteractionModes modes = availableInteractionModeControllers();
    // All modes go off before the new one comes on, so the shutdown of an old mode can't disturb
    // the setup of the new one. A name that matches nothing, such as that of a kind left out of
    // the set, leaves them all off.
    for (const auto& entry : modes) entry.second->deactivateController();
    for (const auto& [name, mode] : modes)
        if (name == modeName) mode->activateController();
}

// The mode is read from the state at this moment. A path without a value is passed on as an empty
// name, while a view without a path keeps the mode it has; the input permission is refreshed in
// both cases.
void ServerRenderedViewController::updateMobileClientInteractionEnabled() {
    if (auto path = interactionModePath()) {
        auto manager = stateManager();
        auto mode = manager ? manager->getValue(*path) : std::nullopt;
        activateInteractionControllerFor(mode.value_or(std::string()));
    }
    updateInputTransmissionEnabled();
}

void ServerRenderedViewController::updateInputTransmissionEnabled() {
    auto session = imagingService();
    auto model = session ? session->collaborationModel() : nullptr;
    // No session or no model counts as no permission, so input stays off until both exist and this
    // method runs again.
    _serverRenderedView->setInputTransmissionEnabled(model && model->collaborationCanInteract());
}

void ServerRenderedViewController::setIsAudioVideoVisible(bool visible) {
    _isAudioVideoVisible = visible;
    // Going through the accessor means that a set not yet built is made here and gets the flag
    // too.
    for (const auto& entry : availableInteractionModeControllers()) entry.second->setIsAudioVideoVisible(visible);
}

// ---- key objects

void ServerRenderedViewController::setKoSopInstanceUids(std::set<std::string> uids) {
    // Only replaces the set. The icon is worked out again at the next image change, or on
    // appearing if the set isn't empty.
    _koSopInstanceUIDs = std::move(uids);
}

// Built from the view's guid on each call, so a new guid moves the path; this is why the
// registered path is stored separately. A guid that prints as X gives
// "/ViewList/GUID-X/CurrentSopInstanceUid".
std::string ServerRenderedViewController::koAppStatePath() const {
    const auto& guid = _serverRenderedView->guid();
    return std::string("/ViewList") + "/GUID-" + (guid ? guid->stringValue() : std::string()) +
           "/CurrentSopInstanceUid";
}

std::optional<std::string> ServerRenderedViewController::currentKoAppStateValue() const {
    auto manager = stateManager();
    return manager ? manager->getValue(koAppStatePath()) : std::nullopt;
}

bool ServerRenderedViewController::hasKoAtCurrentAppState() const {
    auto value = currentKoAppStateValue();
    return value && _koSopInstanceUIDs.contains(*value);
}

// ---- state listeners

void ServerRenderedViewController::addAppstateListeners() {
    auto manager = stateManager();
    if (!manager) return;
    // Drops an earlier registration first, so that repeated calls don't pile up handlers. Without
    // a state manager the method has already returned, and an earlier registration stays as it
    // was.
    removeAppStateListeners();
    auto self = shared_from_this();
    if (auto path = interactionModePath()) {
        manager->addValueChangedHandler(*path, self, interactionModeSelector());
        _listenedModePath = path;
    }
    _listenedKoPath = koAppStatePath();
    manager->addValueChangedHandler(*_listenedKoPath, self, sopInstanceSelector());
    _listenerStateManager = manager;
}

void ServerRenderedViewController::removeAppStateListeners() {
    if (auto manager = _listenerStateManager.lock()) {
        auto self = shared_from_this();
        if (_listenedModePath) manager->removeValueChangedHandler(*_listenedModePath, self, interactionModeSelector());
        if (_listenedKoPath) manager->removeValueChangedHandler(*_listenedKoPath, self, sopInstanceSelector());
    }
    // Cleared even if the manager is gone, so a second call does nothing.
    _listenerStateManager.reset();
    _listenedModePath.reset();
    _listenedKoPath.reset();
}

void ServerRenderedViewController::ztInteractionModeListener(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    // The event serves only as a signal: the mode is read back from the state, and the input
    // permission is refreshed along with it.
    updateMobileClientInteractionEnabled();
}

void ServerRenderedViewController::sopInstanceUIDChangedListener(
    const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    // Missing arguments or a missing new value count as no key object, so the icon is hidden. Its
    // position is worked out only when it is about to show.
    auto value = args ? args->getNewValue() : std::nullopt;
    const bool isKeyObject = value && _koSopInstanceUIDs.contains(*value);
    if (isKeyObject) _koIconImageView->calculatePosition();
    _koIconImageView->setHidden(!isKeyObject);
}

// ---- lifecycle

void ServerRenderedViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The icon is set from the state's present value, since no handler is registered yet at this
    // point to report it.
    if (!_koSopInstanceUIDs.empty()) {
        _koIconImageView->calculatePosition();
        _koIconImageView->setHidden(!hasKoAtCurrentAppState());
    }
    _serverRenderedView->becomeFirstResponder();
    addAppstateListeners();
    // Disappearing switched the active mode off, so the mode is read and applied here at once
    // instead of waiting for the next change.
    updateMobileClientInteractionEnabled();
}

void ServerRenderedViewController::viewWillDisappear(bool animated) {
    // Checked first because asking for the active mode would build the whole set, and switch
    // navigation on, only to switch it off again.
    if (_availableInteractionModeControllers)
        if (auto mode = activeInteractionModeController()) mode->deactivateController();
    _serverRenderedView->resignFirstResponder();
    removeAppStateListeners();
    ui::ViewController::viewWillDisappear(animated);
}

void ServerRenderedViewController::didReceiveMemoryWarning() {
    // A view on screen keeps its mode and its listeners: it would otherwise take no gesture and follow no mode
    // until it reappeared. One off screen has neither already.
    if (!isVisible()) {
        base::NotificationCenter::defaultCenter()->removeObserver(this);
        if (_availableInteractionModeControllers)
            if (auto mode = activeInteractionModeController()) mode->deactivateController();
        removeAppStateListeners();
    }
    ui::ViewController::didReceiveMemoryWarning();
}

void ServerRenderedViewController::viewWillTransitionToSize(
    const ui::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    // The view has its new size once the transition has laid the window out: resized and refreshed then, the
    // server draws it once at that size rather than again at the old one.
    if (!coordinator) {
        resizeAndRefreshForNewSize();
        return;
    }
    // Held weakly so that a pending transition doesn't keep the controller alive; if it has gone
    // by then, nothing is resized.
    std::weak_ptr<ServerRenderedViewController> weak =
        std::static_pointer_cast<ServerRenderedViewController>(shared_from_this());
    coordinator->animateAlongsideTransition(nullptr, [weak] {
        if (auto strong = weak.lock()) strong->resizeAndRefreshForNewSize();
    });
}

void ServerRenderedViewController::resizeAndRefreshForNewSize() {
    _serverRenderedView->resize();
    _serverRenderedView->refresh();
}

// A handled key becomes one wheel command at the view's centre, with the whole distance in delta:
// Up sends 1 and PageDown sends minus kPageSlices. The view's scrollWheel differs in sending one
// command per notch.
bool ServerRenderedViewController::pressKey(ui::KeyCommand key) {
    std::int64_t delta = 0;
    switch (key) {
        case ui::KeyCommand::Up: delta = 1; break;
        case ui::KeyCommand::Down: delta = -1; break;
        case ui::KeyCommand::PageUp: delta = kPageSlices; break;
        case ui::KeyCommand::PageDown: delta = -kPageSlices; break;
        case ui::KeyCommand::Home: delta = -kAllSlices; break;
        case ui::KeyCommand::End: delta = kAllSlices; break;
        default: return ui::ViewController::pressKey(key);
    }
    if (_viewInteractionController && _serverRenderedView) {
        const ui::Point centre = _serverRenderedView->bounds().center();
        _viewInteractionController->cmdMouseWheel(static_cast<std::int64_t>(centre.x),
                                                  static_cast<std::int64_t>(centre.y), delta, 0, 0);
    }
    // A handled key counts as taken even when there is no remote input to send it.
    return true;
}

bool ServerRenderedViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "ServerRenderedViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
