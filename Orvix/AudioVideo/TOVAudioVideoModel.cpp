/*
 * Drives the audio-video set-up as a chain of requests and answers, each answer deciding the next
 * request. The configuration request sent at creation comes back through processOperationResult,
 * which leads to connectAudioVideoWithBaseURL and from there to a details request or a request for
 * a new collaboration; those answers return through the same method. A second path starts in the
 * state tree, whose changes are gathered into one later pass that ends in followCollaborationId.
 * Both paths meet in _collaborationId and _awaitingNewCollaboration, which decide whether an
 * answer or a stored identifier concerns the current call. The base address has to be known before
 * an identifier can be followed.
 */
#include "Orvix/AudioVideo/TOVAudioVideoModel.h"

#include "Orvix/Logging/Logger.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Operations/LoadAVConfigurationOperation.h"
#include "Orvix/Operations/LoadAVInfoOperation.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"

namespace orvix {

using namespace zentile;

namespace {

// Walks session, framework and state, and gives null as soon as one link is absent. Callers ask
// again each time instead of keeping the state, because the session is only held weakly.
std::shared_ptr<ZTApplicationState> stateOf(const std::shared_ptr<ImagingServiceController>& imaging) {
    const auto framework = imaging ? imaging->framework() : nullptr;
    return framework ? framework->state() : nullptr;
}

// Handlers of an element never hear of its own removal, nor of an ancestor's: only the root's handlers hear of
// every change, wherever the identifier goes.
constexpr const char* kRootPath = "/";

// Registration and removal both take the selector from here, so they name the same handler.
base::Selector collaborationIdChangedSelector() {
    return base::Selector(&TOVAudioVideoModel::ztCollaborationIdChanged, "ztCollaborationIdChanged:");
}

// An element without text holds the empty text, which counts as a stored identifier.
std::optional<std::string> storedCollaborationId(const std::shared_ptr<ZTApplicationState>& state) {
    auto collaborationId = state->getValueWithAppStatePath(TOVAudioVideoModel::kAudioVideoCollaborationIdPath);
    // The value alone does not tell an element without text from an absent one, so the tree itself
    // is asked before the identifier counts as missing.
    if (!collaborationId && state->stateManager() &&
        state->stateManager()->getTree(TOVAudioVideoModel::kAudioVideoCollaborationIdPath, false))
        collaborationId.emplace();
    return collaborationId;
}

}  // namespace

TOVAudioVideoModel::Ref TOVAudioVideoModel::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[TOVAudioVideoModel init] not supported");
}

TOVAudioVideoModel::Ref TOVAudioVideoModel::create(const std::shared_ptr<ImagingServiceController>& imagingServiceController) {
    // The call raises, so nothing below ever runs without a session.
    if (!imagingServiceController) return create();
    auto model = Ref(new TOVAudioVideoModel());
    model->_imagingServiceController = imagingServiceController;
    const base::Dictionary request = {
        {OperationTypeKey, static_cast<unsigned long long>(OrvixOperation::AudioVideoConfiguration)}};
    // Sent last: processOperationResult drops any answer for which it cannot reach the session's
    // state, so the session must already be stored. The model goes along as the requester that
    // receives the answer.
    OrvixOperationService::getSharedInstance()->performOperationWithParams(request, model);
    return model;
}

TOVAudioVideoModel::~TOVAudioVideoModel() {
    const auto manager = _listenedManager.lock();
    // Empty when the model never listened or when the manager has gone first; either way there is
    // nothing to take back.
    if (!manager) return;
    // Removal compares targets by address only: a reference that owns nothing will do while this one goes.
    const std::shared_ptr<base::Object> target(std::shared_ptr<base::Object>(), this);
    // These two removals mirror the two registrations in listenForCollaborationId; a handler added
    // there needs its counterpart here.
    manager->removeChildChangedHandler(kRootPath, target, collaborationIdChangedSelector());
    manager->removeValueChangedHandler(kRootPath, target, collaborationIdChangedSelector());
}

void TOVAudioVideoModel::processOperationResult(const base::Dictionary& result) {
    if (!stateOf(imagingServiceController())) {
        Logger::logInfo("An audio-video result arrived after the imaging session had gone; it is dropped");
        return;
    }
    const base::Value& enabled = result[LoadAVConfigurationOperation::enabledProperty];
    // Information answers carry no such flag and so read as false, which keeps them from
    // connecting again and causing yet another information request.
    _audioVideoEnabled = enabled.isBool() && enabled.boolValue();
    if (_audioVideoEnabled) {
        const base::URLValue* serverURL = result[LoadAVConfigurationOperation::serverURLProperty].url();
        // An enabled answer without an address passes nullopt, on which the connecting does
        // nothing. Connecting comes before the identifier is checked because it may set the
        // collaboration that the check compares with.
        connectAudioVideoWithBaseURL(serverURL ? net::URL::fromValue(*serverURL) : std::nullopt);
    }
    if (auto collaborationId = result[LoadAVInfoOperation::collaborationIdProperty].text()) {
        // Checked before anything is stored. The return also skips the credentials below, which
        // belong to the same refused call.
        if (!acceptsCollaboration(*collaborationId)) {
            Logger::logInfo("A result about an audio-video collaboration the session no longer names is dropped");
            return;
        }
        onCollaborationIDAvailableWithCollaborationID(*collaborationId);
    }
    auto token = result[LoadAVInfoOperation::tokenProperty].text();
    auto apiKey = result[LoadAVInfoOperation::apiKeyProperty].text();
    auto sessionId = result[LoadAVInfoOperation::sessionIdProperty].text();
    // An incomplete set changes nothing: credentials already held stay, and the session is not
    // marked.
    if (token && apiKey && sessionId) onSessionDescriptionAvailableWithToken(*token, *apiKey, *sessionId);
}

void TOVAudioVideoModel::connectAudioVideoWithBaseURL(const std::optional<net::URL>& baseURL) {
    if (!baseURL) return;
    // Kept before the state is looked up, since the requests further down and
    // followCollaborationId both work from it.
    _baseEndpoint = baseURL;
    const auto state = stateOf(imagingServiceController());
    if (!state) return;
    // Listening starts before the first reading, so that no change can slip in between the two.
    listenForCollaborationId(state);
    const auto collaborationId = storedCollaborationId(state);
    if (!collaborationId) {
        getNewAudioVideoSessionId();
        return;
    }
    requestCollaborationDetails(*collaborationId);
}

void TOVAudioVideoModel::requestCollaborationDetails(const std::string& collaborationId) {
    // Recorded before the request leaves, so that its answer passes acceptsCollaboration. Clearing
    // the flag ends the time in which an answer naming some other collaboration would be taken.
    _collaborationId = collaborationId;
    _awaitingNewCollaboration = false;
    const auto endpoint = LoadAVInfoOperation::collaborationDetailsURL(_baseEndpoint, collaborationId);
    // The identifier stays recorded although no request goes out. Later tree changes then compare
    // equal in followCollaborationId, and the same unusable value is not tried and logged again.
    if (!endpoint) {
        Logger::logError("Could not create endpoint URL.");
        return;
    }
    requestAudioVideoInfo(endpoint, _baseEndpoint);
}

void TOVAudioVideoModel::listenForCollaborationId(const std::shared_ptr<ZTApplicationState>& state) {
    const auto& manager = state->stateManager();
    // Connecting twice to the same manager must not register the handlers twice. A different
    // manager passes this test and is listened to as well.
    if (!manager || _listenedManager.lock() == manager) return;
    _listenedManager = manager;
    manager->addChildChangedHandler(kRootPath, shared_from_this(), collaborationIdChangedSelector());
    manager->addValueChangedHandler(kRootPath, shared_from_this(), collaborationIdChangedSelector());
}

void TOVAudioVideoModel::ztCollaborationIdChanged(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    // Read in a later pass: a clear calls this inside the state manager's monitor, where reading the tree through the
    // application state would take the locks in the wrong order. Every change of the tree comes here; one reading
    // answers all those of a pass.
    if (_followPending) return;
    // Stays set until followCollaborationId begins. The posted block holds the model weakly, so a
    // waiting pass does not prolong its life.
    _followPending = true;
    std::weak_ptr<TOVAudioVideoModel> weak = std::static_pointer_cast<TOVAudioVideoModel>(shared_from_this());
    base::RunLoop::main().post([weak] {
        if (const auto model = weak.lock()) model->followCollaborationId();
    });
}

void TOVAudioVideoModel::followCollaborationId() {
    // Cleared before any return below; left set, it would make ztCollaborationIdChanged ignore
    // every later change.
    _followPending = false;
    const auto imaging = imagingServiceController();
    const auto state = stateOf(imaging);
    if (!state || !_baseEndpoint) return;
    const auto collaborationId = storedCollaborationId(state);
    // Two missing identifiers are equal, and so is the value the model has just written itself.
    // With "A" followed, a stored "A" stops here, while "B" or no identifier goes on.
    if (collaborationId == _collaborationId) return;
    // While a new collaboration is asked for, a missing identifier ends nothing: the answer will name the call.
    if (!collaborationId && _awaitingNewCollaboration) return;
    // The old credentials go before the mark is taken away, so whoever reacts to the mark finds
    // them already empty.
    dropCredentials();
    if (imaging->isAudioVideoSessionStarted()) imaging->setIsAudioVideoSessionStarted(false);
    if (!collaborationId) {
        Logger::logInfo("The session no longer names an audio-video collaboration; its call ends");
        _collaborationId.reset();
        return;
    }
    Logger::logInfo("The session names another audio-video collaboration: " + *collaborationId);
    requestCollaborationDetails(*collaborationId);
}

// With "B" followed and nothing new awaited, an answer naming "A" is refused and one naming "B" is
// taken. While a new collaboration is awaited its name cannot be known beforehand, so any name
// passes.
bool TOVAudioVideoModel::acceptsCollaboration(const std::string& collaborationId) const {
    return _awaitingNewCollaboration || !_collaborationId || *_collaborationId == collaborationId;
}

// Leaves _collaborationId alone; followCollaborationId decides separately whether to clear or
// replace it.
void TOVAudioVideoModel::dropCredentials() {
    _avApiKey.clear();
    _avToken.clear();
    _avSessionId.clear();
}

void TOVAudioVideoModel::getNewAudioVideoSessionId() {
    // Against the empty address the request names no server: it is sent all the same and fails.
    std::optional<net::URL> endpoint;
    if (_baseEndpoint) {
        endpoint = net::URL::parse(kAudioVideoCollaborationIDRelativeURL, *_baseEndpoint);
        if (!endpoint) {
            Logger::logError("Could not create endpoint URL.");
            return;
        }
    }
    // Set only once the address could be formed, because without a request no answer would come to
    // clear it. Until then it keeps followCollaborationId from treating a missing identifier as
    // the end of a call.
    _awaitingNewCollaboration = true;
    requestAudioVideoInfo(endpoint, _baseEndpoint);
}

void TOVAudioVideoModel::requestAudioVideoInfo(const std::optional<net::URL>& endpoint,
                                               const std::optional<net::URL>& baseEndpoint) {
    base::Dictionary request = {{OperationTypeKey, static_cast<unsigned long long>(OrvixOperation::AudioVideoInfo)}};
    // An absent address is left out of the request altogether rather than entered as an empty
    // value.
    if (endpoint) request.set("Endpoint", endpoint->value());
    if (baseEndpoint) request.set("BaseEndpoint", baseEndpoint->value());
    OrvixOperationService::getSharedInstance()->performOperationWithParams(
        request, std::static_pointer_cast<TOVAudioVideoModel>(shared_from_this()));
}

void TOVAudioVideoModel::onCollaborationIDAvailableWithCollaborationID(const std::string& collaborationId) {
    Logger::logInfo("Dovra Client Joined - CollaborationID: " + collaborationId);
    // Recorded along with the write below, which changes the tree and so brings about a pass of
    // followCollaborationId; that pass finds both values equal and asks for nothing.
    _collaborationId = collaborationId;
    _awaitingNewCollaboration = false;
    // Written into the local state only: it reaches the server with the next state update the application sends.
    if (const auto state = stateOf(imagingServiceController()))
        state->setAppStatePathWithValue(kAudioVideoCollaborationIdPath, collaborationId);
}

void TOVAudioVideoModel::onSessionDescriptionAvailableWithToken(const std::string& token, const std::string& apiKey,
                                                                const std::string& sessionId) {
    _avSessionId = sessionId;
    _avApiKey = apiKey;
    _avToken = token;
    // Marked last, because an observer of the mark may fetch the credentials at once.
    if (const auto imaging = imagingServiceController()) imaging->setIsAudioVideoSessionStarted(true);
}

std::string TOVAudioVideoModel::description() const {
    // The address is given without its query, and "held" appears as soon as one of the three texts
    // is not empty.
    return std::string("<TOVAudioVideoModel enabled: ") + (_audioVideoEnabled ? "YES" : "NO") +
           ", base endpoint: " + (_baseEndpoint ? _baseEndpoint->stringWithoutQuery() : std::string("(empty)")) +
           ", credentials: " + (_avToken.empty() && _avApiKey.empty() && _avSessionId.empty() ? "none" : "held") + ">";
}

}  // namespace orvix
