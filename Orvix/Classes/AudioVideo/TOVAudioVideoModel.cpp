/*
 * Sets up an audio-video session in two requests whose results both come back to
 * processOperationResult. Creation asks for the configuration; when that says audio-video is
 * enabled and names a server, connectAudioVideoWithBaseURL asks for the session details, using the
 * collaboration identifier in the application state or, without one, asking for a new identifier.
 * An identifier in the reply is written to the state, and a full set of credentials is kept and
 * marks the session as started. Steps that need the state give up when stateOf finds none.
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
#include "platform/base/Exception.h"

namespace orvix {

using namespace zentile;

namespace {

// Walks from controller to framework to state and yields null at the first missing link, so a
// caller needs a single check to learn that the session is gone.
std::shared_ptr<ZTApplicationState> stateOf(const std::shared_ptr<ImagingServiceController>& imaging) {
    const auto framework = imaging ? imaging->framework() : nullptr;
    return framework ? framework->state() : nullptr;
}

}  // namespace

// Raises in every case; the overload below sends a null controller here, so both ways of creating
// a model without one fail alike.
TOVAudioVideoModel::Ref TOVAudioVideoModel::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[TOVAudioVideoModel init] not supported");
}

TOVAudioVideoModel::Ref TOVAudioVideoModel::create(const std::shared_ptr<ImagingServiceController>& imagingServiceController) {
    if (!imagingServiceController) return create();
    // A shared pointer must own the model before any request goes out, because
    // requestAudioVideoInfo calls shared_from_this. The controller is set before the request too:
    // a result that finds no controller is dropped.
    auto model = Ref(new TOVAudioVideoModel());
    model->_imagingServiceController = imagingServiceController;
    const base::Dictionary request = {
        {OperationTypeKey, static_cast<unsigned long long>(OrvixOperation::AudioVideoConfiguration)}};
    OrvixOperationService::getSharedInstance()->performOperationWithParams(request, model);
    return model;
}

// Goes by the keys present in the result, not by which of the two requests it answers.
void TOVAudioVideoModel::processOperationResult(const base::Dictionary& result) {
    if (!stateOf(imagingServiceController())) {
        Logger::logInfo("An audio-video result arrived after the imaging session had gone; it is dropped");
        return;
    }
    const base::Value& enabled = result[LoadAVConfigurationOperation::enabledProperty];
    // Only a boolean true counts as enabled; a missing value or one of another type reads as off.
    _audioVideoEnabled = enabled.isBool() && enabled.boolValue();
    if (_audioVideoEnabled) {
        const base::URLValue* serverURL = result[LoadAVConfigurationOperation::serverURLProperty].url();
        connectAudioVideoWithBaseURL(serverURL ? net::URL::fromValue(*serverURL) : std::nullopt);
    }
    if (auto collaborationId = result[LoadAVInfoOperation::collaborationIdProperty].text())
        onCollaborationIDAvailableWithCollaborationID(*collaborationId);
    auto token = result[LoadAVInfoOperation::tokenProperty].text();
    auto apiKey = result[LoadAVInfoOperation::apiKeyProperty].text();
    auto sessionId = result[LoadAVInfoOperation::sessionIdProperty].text();
    // All three texts are needed; if one is missing, the credentials held so far stay and the
    // session is not marked as started.
    if (token && apiKey && sessionId) onSessionDescriptionAvailableWithToken(*token, *apiKey, *sessionId);
}

void TOVAudioVideoModel::connectAudioVideoWithBaseURL(const std::optional<net::URL>& baseURL) {
    if (!baseURL) return;
    // Stored before the branches below, since getNewAudioVideoSessionId takes no argument and
    // resolves its relative address against this field.
    _baseEndpoint = baseURL;
    const auto state = stateOf(imagingServiceController());
    if (!state) return;
    auto collaborationId = state->getValueWithAppStatePath(kAudioVideoCollaborationIdPath);
    // An element without text holds the empty text, which counts as a stored identifier.
    if (!collaborationId && state->stateManager() &&
        state->stateManager()->getTree(kAudioVideoCollaborationIdPath, false))
        collaborationId.emplace();
    if (!collaborationId) {
        getNewAudioVideoSessionId();
        return;
    }
    // An identifier is already stored, so the request asks for the details of that collaboration
    // instead of a new one.
    const auto endpoint = LoadAVInfoOperation::collaborationDetailsURL(baseURL, *collaborationId);
    if (!endpoint) {
        Logger::logError("Could not create endpoint URL.");
        return;
    }
    requestAudioVideoInfo(endpoint, baseURL);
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
    requestAudioVideoInfo(endpoint, _baseEndpoint);
}

void TOVAudioVideoModel::requestAudioVideoInfo(const std::optional<net::URL>& endpoint,
                                               const std::optional<net::URL>& baseEndpoint) {
    base::Dictionary request = {{OperationTypeKey, static_cast<unsigned long long>(OrvixOperation::AudioVideoInfo)}};
    // An absent address leaves its key out of the request altogether.
    if (endpoint) request.set("Endpoint", endpoint->value());
    if (baseEndpoint) request.set("BaseEndpoint", baseEndpoint->value());
    OrvixOperationService::getSharedInstance()->performOperationWithParams(
        request, std::static_pointer_cast<TOVAudioVideoModel>(shared_from_this()));
}

void TOVAudioVideoModel::onCollaborationIDAvailableWithCollaborationID(const std::string& collaborationId) {
    Logger::logInfo("Dovra Client Joined - CollaborationID: " + collaborationId);
    // Written into the local state only: it reaches the server with the next state update the application sends.
    if (const auto state = stateOf(imagingServiceController()))
        state->setAppStatePathWithValue(kAudioVideoCollaborationIdPath, collaborationId);
}

void TOVAudioVideoModel::onSessionDescriptionAvailableWithToken(const std::string& token, const std::string& apiKey,
                                                                const std::string& sessionId) {
    // The credentials are in place before the started flag goes up, so code that reacts to the
    // flag finds them.
    _avSessionId = sessionId;
    _avApiKey = apiKey;
    _avToken = token;
    if (const auto imaging = imagingServiceController()) imaging->setIsAudioVideoSessionStarted(true);
}

std::string TOVAudioVideoModel::description() const {
    // Tells whether credentials are held without printing them, and leaves the query out of the
    // address. One non-empty value of the three is enough for "held".
    return std::string("<TOVAudioVideoModel enabled: ") + (_audioVideoEnabled ? "YES" : "NO") +
           ", base endpoint: " + (_baseEndpoint ? _baseEndpoint->stringWithoutQuery() : std::string("(empty)")) +
           ", credentials: " + (_avToken.empty() && _avApiKey.empty() && _avSessionId.empty() ? "none" : "held") + ">";
}

}  // namespace orvix
