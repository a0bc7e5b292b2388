/*
 * Keeps an application state tree in step with the parts a web client delivers: a full state
 * document initializes the tree, a diff script is merged into it. Construction registers the part
 * handlers by name and subscribes to the client's connection event, and destruction takes both
 * back. One value flows the other way, from a change handler on the tree to the client as its
 * request interval. Framework and client are held weakly, so they are locked before use and the
 * client's share of the work is skipped once they are gone. The session id is the one field
 * guarded by a lock.
 */
#include "Zentile/Session/ZTClientStateManager.h"

#include <cstdlib>
#include <mutex>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Session/ZTFrameworkProtocol.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Session/ZTStateDumpRedaction.h"
#include "Zentile/Session/ZTSessionSupport.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"

namespace zentile {

namespace {

constexpr const char* kMinimumRequestIntervalPath = "/MinimumRequestIntervalMilliseconds";

}  // namespace

std::shared_ptr<ZTClientStateManager> ZTClientStateManager::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTClientStateManager init] not supported. Use initWithFramework instead!");
}

std::shared_ptr<ZTClientStateManager> ZTClientStateManager::create(
    const std::shared_ptr<ZTFrameworkProtocol>& framework) {
    auto manager = std::shared_ptr<ZTClientStateManager>(new ZTClientStateManager());
    // Initialization is a second step because it calls weak_from_this() and shared_from_this(),
    // which work only once a shared_ptr owns the object; inside the constructor they would not.
    manager->initWithFramework(framework);
    return manager;
}

void ZTClientStateManager::initWithFramework(const std::shared_ptr<ZTFrameworkProtocol>& framework) {
    ZTLogVerbose("Initializing Client State Manager");
    // The tree must exist before any handler is registered, since the part handlers and the
    // interval handler below all use it.
    _appState = ZTApplicationState::create();
    _framework = framework;
    auto self = weak_from_this();
    if (auto client = framework ? framework->client() : nullptr) {
        // Remembered apart from the framework, so that the destructor unregisters from the very
        // client used here even if setFramework() has since put another framework in place.
        _client = client;
        client->addMultipartHandler("ApplicationState", self,
                                    base::Selector(&ZTClientStateManager::_parseApplicationState));
        client->addMultipartHandler("DiffScript", self, base::Selector(&ZTClientStateManager::_parseDiffScript));
        client->isConnectedChanged()->addSubscriber(self, base::Selector(&ZTClientStateManager::isConnectedChanged));
    }
    // Registered even without a framework or client; the handler looks the client up at each
    // change.
    _appState->stateManager()->addValueChangedHandler(kMinimumRequestIntervalPath, shared_from_this(),
                                                      base::Selector(&ZTClientStateManager::minimumRequestIntervalHandler));
}

ZTClientStateManager::~ZTClientStateManager() {
    if (auto client = std::static_pointer_cast<ZTWebClient>(_client.lock())) {
        client->removeMultipartHandler("ApplicationState");
        client->removeMultipartHandler("DiffScript");
        // Takes the raw pointer because the weak and shared references to this object have already
        // expired when its destructor runs.
        client->isConnectedChanged()->removeSubscriber(this, base::Selector(&ZTClientStateManager::isConnectedChanged));
    }
    // The "/MinimumRequestIntervalMilliseconds" handler goes with the application state, which this manager
    // owns; its entry holds the manager weakly meanwhile.
}

std::optional<std::string> ZTClientStateManager::sessionID() const {
    std::lock_guard guard(_sessionIDLock);
    // The copy is made while the guard is held, so a caller never reads a string that
    // setSessionID() is replacing.
    return _sessionID;
}

void ZTClientStateManager::setSessionID(std::optional<std::string> sessionID) {
    std::lock_guard guard(_sessionIDLock);
    _sessionID = std::move(sessionID);
}

// ---------------------------------------------------------------------------------------------------------------
// Parts (main thread)

void ZTClientStateManager::_parseApplicationState(std::shared_ptr<ZTMimePart> part) {
    if (!part) return;
    // An absent content type differs from "text/xml" too and raises just the same.
    if (part->contentType() != std::optional<std::string>("text/xml")) {
        throw base::Exception("UnexpectedMimeType", "_parseApplicationState: mimeType must be text/xml!");
    }
    _parseApplicationStateData(part->data());
}

void ZTClientStateManager::_parseApplicationStateData(const base::Data& data) {
    ZTLogAppState("Parsing Application State");
    base::Error error;
    auto document = ZTXmlDocument::createWithData(data, &error);
    if (!document) {
        ZTLogWarn("The application state does not parse: {}", error.localizedDescription);
        throw base::Exception("ArgumentNullException", "_parseApplicationState: NULL session");
    }
    // Replaced by every document that parses, even one that turns out to hold no
    // "ApplicationState" below.
    _session = document;
    auto root = document->root();
    auto state = root ? root->childForName("ApplicationState") : nullptr;
    if (!state) {
        ZTLogAppState("No Application State found");
        return;
    }
    // Read only from a document that also has an "ApplicationState"; without a "SessionID" element
    // the former id stays.
    if (auto sessionElement = root->childForName("SessionID")) setSessionID(sessionElement->stringValue());
    // Tokens and patient data stay out of the log (the redacted copy is made only when the line is).
    ZTLogAppState("Incoming AppState:\n{}", ZTStateDumpRedaction::redactedState(state)->description());

    // startChanges() and finishChanges() must stay paired: the catch block closes the bracket
    // before passing the exception on, so a failing initialize() does not leave it open.
    _appState->startChanges();
    try {
        _appState->initialize(state);
    } catch (...) {
        _appState->finishChanges();
        throw;
    }
    _appState->finishChanges();
    // Reached only when initialize() succeeded; after an exception neither this call nor the
    // notification happens.
    _appState->clearChanges();
    base::NotificationCenter::defaultCenter()->postNotification("ZTInternalStateInitialized", shared_from_this());
}

void ZTClientStateManager::_parseDiffScript(std::shared_ptr<ZTMimePart> part) {
    ZTLogAppState("Parsing Diff Script");
    if (!part) return;
    ztsession::internalCheckFailed(part->contentDescription() == std::optional<std::string>("DiffScript"),
                                   this, "_parseDiffScript:", "Internal Error", "_parseDiffScript called with wrong Mime Part");
    base::Error error;
    auto document = ZTXmlDocument::createWithData(part->data(), &error);
    if (!document) {
        ZTLogWarn("The diff script does not parse: {}", error.localizedDescription);
        throw base::Exception("ArgumentNullException", "_parseDiffScript: NULL Document");
    }
    auto root = document->root();
    auto script = root ? root->childForName("DiffScript") : nullptr;
    // Leaves before the client's updates are suppressed, so this return has nothing to resume.
    if (!script) return;
    ZTLogAppState("Incoming Diffscript:\n{}", ZTStateDumpRedaction::redactedDiffScript(script)->description());

    // The two local shared pointers keep framework and client alive through the merge and make
    // sure that the client resumed is the one that was suppressed.
    auto owner = framework();
    auto client = owner ? owner->client() : nullptr;
    // The merge must not be sent back: the server already has it.
    if (client) client->suppressServerUpdate();
    // Both ways out of the merge resume the client; without the catch block a script that fails to
    // merge would leave its updates suppressed.
    try {
        _appState->merge(script);
    } catch (...) {
        if (client) client->resumeServerUpdate();
        throw;
    }
    if (client) client->resumeServerUpdate();
}

// ---------------------------------------------------------------------------------------------------------------
// The minimum request interval

void ZTClientStateManager::minimumRequestIntervalHandler(std::shared_ptr<ZTValueChangedEventArgs> args) {
    // The server names the shortest time between two command posts, in milliseconds; the client follows it (the
    // client's own floor still applies).
    if (!args || args->isDeletion() || !args->getNewValue()) return;
    const std::string& text = *args->getNewValue();
    char* end = nullptr;
    const double milliseconds = std::strtod(text.c_str(), &end);
    // No leading number leaves end at the start of the text. The negated comparison turns away
    // zero, negative values and NaN alike. Text after the number is ignored, so "250 x" counts as
    // 250.
    if (end == text.c_str() || !(milliseconds > 0)) return;
    auto owner = framework();
    // The client takes seconds: "250" becomes 0.25.
    if (auto client = owner ? owner->client() : nullptr) client->setMinimumRequestInterval(milliseconds / 1000.0);
}

// ---------------------------------------------------------------------------------------------------------------
// Connection

void ZTClientStateManager::isConnectedChanged() {
    auto client = std::static_pointer_cast<ZTWebClient>(_client.lock());
    // The event brings no value, so the client itself is asked; becoming connected needs no action
    // here.
    if (!client || client->isConnected()) return;
    // The clear calls every state handler synchronously, and those touch views: it belongs on the main thread.
    if (base::isMainThread()) {
        connectionLost();
        return;
    }
    // The queued block holds the manager weakly, so a manager destroyed before the main queue gets
    // to it is neither kept alive nor touched.
    std::weak_ptr<ZTClientStateManager> weak = std::static_pointer_cast<ZTClientStateManager>(shared_from_this());
    base::DispatchQueue::main()->async([weak] {
        if (auto manager = weak.lock()) manager->connectionLost();
    });
}

void ZTClientStateManager::connectionLost() {
    ZTLogAppState("Connection lost: clearing the application state");
    // setState() can have put a null state here.
    if (_appState) _appState->clear();
}

}  // namespace zentile
