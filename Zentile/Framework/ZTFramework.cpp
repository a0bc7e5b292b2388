/*
 * Builds the parts of one framework instance, ties them together and takes them down again.
 * Construction has two stages, because the parts are handed a shared pointer to the facade and
 * that exists only after the constructor. Local state changes go out through the client as queued
 * updates; an arrived state document or a lost connection comes back as a change of the
 * initialised flag and its events. The renderer factories and the command filter are each guarded
 * by a lock of their own.
 */
#include "Zentile/Framework/ZTFramework.h"

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Diagnostics/ZTFrequencyProfiler.h"
#include "Zentile/Diagnostics/ZTRateProfiler.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFrameworkSingleton.h"
#include "Zentile/Framework/ZTProfilerManager.h"
#include "Zentile/Session/ZTClientStateManager.h"
#include "Zentile/Session/ZTDefaultCommandFilter.h"
#include "Zentile/Session/ZTFlowControl.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/TextHelpers.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"

namespace zentile {

namespace {

// State path whose value switches the client's command filtering; init subscribes to it in step
// 14.
constexpr const char* kClientCommandFilteringPath = "/Zentile/ClientCommandFiltering";

}  // namespace

std::shared_ptr<ZTFramework> ZTFramework::create() {
    auto framework = std::shared_ptr<ZTFramework>(new ZTFramework());
    // Not possible in the constructor: shared_from_this throws std::bad_weak_ptr until a
    // shared_ptr owns the object.
    framework->init();
    return framework;
}

std::shared_ptr<ZTFramework> ZTFramework::sharedInstance() { return ZTFrameworkSingleton::sharedInstance(); }

// The steps build on each other: state() answers only after step 5, the profilers come from the
// client and the state, and flow control takes the client. Moving a step up can make it meet a
// null member.
void ZTFramework::init() {
    // Handed to the parts below. Being local, it ends with init and does not itself keep the
    // facade alive.
    auto self = std::static_pointer_cast<ZTFramework>(shared_from_this());

    // 1. Logging, held for as long as this facade lives.
    ZTLog::acquireLogging();
    // Set right after acquiring. If a later step throws, the destructor still runs, because the
    // constructor had finished, and this flag makes it give the hold back.
    _holdsLogging = true;
    ZTLogInfo("Initializing Framework");

    // 2. Renderer factories.
    registerBuiltInRenderers();

    // 3. The facade's identifier.
    _id = ZTGuid::createGuid();

    // 4. The web client.
    _client = newWebClient();

    // 5. The client state manager (registers its part handlers and its connection handler with the client).
    _stateManager = ZTClientStateManager::create(self);

    // 6. The shared external-display manager.
    _externalDisplay = sharedExternalDisplay();

    // 7. Local state changes go to the server.
    state()->stateManager()->addChangedEvent(base::Selector(&ZTFramework::serverUpdate), self);

    // 8. The command filter.
    _commandFilter = ZTDefaultCommandFilter::create();

    // 9. The facade's events.
    _stateInitialized = ZTEventPublisher::eventPublisher();
    // Has to exist before step 10, where the collaboration manager subscribes to it.
    _isStateInitializedChanged = ZTEventPublisher::eventPublisher();
    _sessionIdChanged = ZTEventPublisher::eventPublisher();

    // 10. The collaboration manager (subscribes to the client's connection event and to isStateInitializedChanged).
    _collaborationMananger = newCollaborationManager();

    // 11. Profilers.
    _frameRateProfiler = ZTFrequencyProfiler::create();
    _profiler = ZTProfilerManager::create(self);
    // These timers belong to the state's own manager, not to the client state manager kept in
    // _stateManager.
    auto stateManager = state()->stateManager();
    _profiler->registerProfilerWithPath("/Framework/FrameRate", _frameRateProfiler);
    _profiler->registerProfilerWithPath("/WebClient/Mbps", _client->mbps());
    _profiler->registerProfilerWithPath("/WebClient/RequestBuilding", _client->requestBuilding());
    _profiler->registerProfilerWithPath("/WebClient/ResponseHandlers", _client->responseHandlers());
    _profiler->registerProfilerWithPath("/WebClient/ResponseParsing", _client->responseParsing());
    _profiler->registerProfilerWithPath("/XmlStateManager/ProcessingChangeHandlers", stateManager->changeHandlersTimer());
    _profiler->registerProfilerWithPath("/XmlStateManager/Merging", stateManager->mergeTimer());
    _profiler->registerProfilerWithPath("/XmlStateManager/Diffing", stateManager->diffTimer());
    _profiler->registerProfilerWithPath("/XmlStateManager/Getting", stateManager->getTimer());
    _profiler->registerProfilerWithPath("/XmlStateManager/Setting", stateManager->setTimer());

    // 12. The state document has arrived.
    std::weak_ptr<ZTFramework> weak = self;
    base::NotificationCenter::defaultCenter()->addObserver(
        self, "ZTInternalStateInitialized", _stateManager.get(), [weak](const base::Notification& notification) {
            // The facade is captured weakly. A strong capture would let the stored block keep it
            // alive, and the destructor that removes the observer could not run.
            if (auto framework = weak.lock()) framework->stateInitialized(base::Value(notification.object));
        });

    // 13. The connection changed (after the client state manager and the collaboration manager).
    _client->isConnectedChanged()->addSubscriber(self, base::Selector(&ZTFramework::connectedChanged));

    // 14. The server switches command filtering.
    stateManager->addValueChangedHandler(kClientCommandFilteringPath, self,
                                         base::Selector(&ZTFramework::updateClientCommandFiltering));

    // 15. Flow control.
    _flowControl = ZTFlowControl::create(_client);
}

// Detaches from outside event sources first, then releases the parts, and gives up logging last.
// Members can still be null here when init threw partway, hence the checks.
ZTFramework::~ZTFramework() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    // The raw pointer identifies the subscriber, since no shared_ptr to this object can be
    // obtained once its destructor runs.
    if (_client) _client->isConnectedChanged()->removeSubscriber(this, base::Selector(&ZTFramework::connectedChanged));
    // The "/Zentile/ClientCommandFiltering" handler goes with the state, which this facade owns and releases
    // below; its entry holds the facade weakly meanwhile.
    _flowControl.reset();
    // Goes before the client, with which it registered its handlers. From here on state() returns
    // nullptr and sessionId() has no value.
    _stateManager.reset();
    _collaborationMananger.reset();
    _stateInitialized.reset();
    _isStateInitializedChanged.reset();
    _sessionIdChanged.reset();
    _commandFilter.reset();
    _client.reset();
    // Logged before the release below, while this facade still holds logging.
    ZTLogInfo("Shutting down Framework");
    // Logging is shared by every facade of the process: this only gives back this facade's hold on it.
    if (_holdsLogging) ZTLog::releaseLogging();
}

// ---------------------------------------------------------------------------------------------------------------
// Accessors

std::shared_ptr<ZTApplicationState> ZTFramework::state() const {
    // Callers get nullptr before step 5 of init and during teardown, so code that can run at those
    // times has to check.
    return _stateManager ? _stateManager->state() : nullptr;
}

std::optional<std::string> ZTFramework::sessionId() const {
    return _stateManager ? _stateManager->sessionID() : std::nullopt;
}

void ZTFramework::setCollaborationManager(std::shared_ptr<ZTCollaborationManager> manager) {
    _collaborationMananger = std::move(manager);
}

std::shared_ptr<ZTCommandFilterProtocol> ZTFramework::commandFilter() const {
    // The pointer is copied under the lock, so the caller's filter stays alive even if another
    // thread replaces it right afterwards.
    std::lock_guard guard(_filterLock);
    return _commandFilter;
}

void ZTFramework::CommandFilter(std::shared_ptr<ZTCommandFilterProtocol> filter) {
    std::lock_guard guard(_filterLock);
    _commandFilter = std::move(filter);
}

std::shared_ptr<ZTWebClient> ZTFramework::newWebClient() {
    return ZTWebClient::create(std::static_pointer_cast<ZTFramework>(shared_from_this()));
}

// ---------------------------------------------------------------------------------------------------------------
// Renderer factories

void ZTFramework::checkMimeType(const std::string& mimeType) const {
    // Every caller already holds _rendererLock when this throws; its lock_guard releases the lock
    // as the exception unwinds.
    if (mimeType.empty()) throw base::Exception(base::NSInvalidArgumentException, "mimeType must be a valid string");
}

void ZTFramework::registerViewRenderer(const std::string& mimeType, RendererFactory block) {
    std::lock_guard guard(_rendererLock);
    checkMimeType(mimeType);
    // Registering a mime type again replaces its earlier factory.
    _rendererFactories[mimeType] = std::move(block);
}

// The factory comes ready to call, and the two flags only say whether a target and a selector were
// given. The mime type is checked first, then target, then selector, and nothing is stored unless
// all three pass.
void ZTFramework::registerTargetFactory(const std::string& mimeType, bool hasTarget, bool hasSelector,
                                        RendererFactory factory) {
    std::lock_guard guard(_rendererLock);
    checkMimeType(mimeType);
    if (!hasTarget) throw base::Exception(base::NSInvalidArgumentException, "target must be a valid object");
    if (!hasSelector) throw base::Exception(base::NSInvalidArgumentException, "selector must be a valid object");
    _rendererFactories[mimeType] = std::move(factory);
}

bool ZTFramework::hasViewRenderer(const std::string& mimeType) const {
    std::lock_guard guard(_rendererLock);
    checkMimeType(mimeType);
    // Also true for a mime type registered with an empty factory, for which createViewRenderer
    // returns nullptr.
    return _rendererFactories.count(mimeType) != 0;
}

// Misuse and lack of support are told apart: an empty mime type or a null layer throws, while a
// mime type without a usable factory returns nullptr.
std::shared_ptr<ZTViewRenderer> ZTFramework::createViewRenderer(const std::string& mimeType,
                                                                const std::shared_ptr<ui::Layer>& layer) {
    std::lock_guard guard(_rendererLock);
    checkMimeType(mimeType);
    if (!layer) throw base::Exception(base::NSInvalidArgumentException, "view must be a valid CALayer");
    auto factory = _rendererFactories.find(mimeType);
    if (factory == _rendererFactories.end() || !factory->second) return nullptr;
    // Runs while _rendererLock is held, so no other thread can replace the factory during the
    // call.
    return factory->second(layer);
}

// ---------------------------------------------------------------------------------------------------------------
// Handlers

void ZTFramework::stateInitialized(const base::Value&) {
    // Set before anything is notified, so receivers already read the state as initialised. The
    // one-way event goes first, then the delegate, then the changed event.
    _isStateInitialized = true;
    if (_stateInitialized) _stateInitialized->fireEvent(base::Value());
    if (_delegate) _delegate->stateInitialized();
    if (_isStateInitializedChanged) _isStateInitializedChanged->fireEvent(base::Value());
}

void ZTFramework::connectedChanged() {
    // Only a lost connection is handled. A new connection does not raise the flag; that waits for
    // stateInitialized, when the state document has arrived.
    if (!_client || _client->isConnected()) return;
    // The end of a connection is reported on a background queue; what follows from it (the initialised flag and
    // its subscribers, which touch views) happens on the main thread, after the state has been cleared there.
    if (base::isMainThread()) {
        // Already on the main thread, so the flag is down before this returns instead of in a
        // later pass.
        connectionEnded();
        return;
    }
    std::weak_ptr<ZTFramework> weak = std::static_pointer_cast<ZTFramework>(shared_from_this());
    // A facade destroyed before the block runs is skipped, because the block holds it weakly.
    base::DispatchQueue::main()->async([weak] {
        if (auto framework = weak.lock()) framework->connectionEnded();
    });
}

void ZTFramework::connectionEnded() {
    // Lowered before the event, which carries an empty value: it reports both directions, and
    // subscribers learn which one from the flag.
    _isStateInitialized = false;
    if (_isStateInitializedChanged) _isStateInitializedChanged->fireEvent(base::Value());
}

void ZTFramework::updateClientCommandFiltering(std::shared_ptr<ZTValueChangedEventArgs> args) {
    // Missing arguments count as false and switch filtering off.
    const bool filter = args ? textBoolValue(args->getNewValue()) : false;
    if (_client) _client->setFilterCommands(filter);
}

// Target of the changed event subscribed in step 7. It passes no details of the change on to the
// client.
void ZTFramework::serverUpdate() {
    ZTLogAppState("serverUpdate");
    if (_client) _client->queueServerStateUpdate();
}

void ZTFramework::sessionIdChanged(const base::Value&) {
    // Neither the event nor the delegate call carries the new id; receivers read it from
    // sessionId().
    if (_sessionIdChanged) _sessionIdChanged->fireEvent(base::Value());
    if (_delegate) _delegate->sessionIdChanged();
}

}  // namespace zentile
