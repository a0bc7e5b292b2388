/*
 * Connects the client to the imaging server, or joins a shared session, and turns what the web
 * client and the application state report into notifications and delegate calls. connect and
 * joinSession both go through prepareSession; state changes then arrive on any thread, hop to the
 * main queue and are handled by handleSessionState. Once the state is initialized, the session's
 * defaults are written to it. A few flags tie each started network activity to one end, and
 * disconnectSynchronously settles whatever is still open. Commands and state writes go out through
 * the same web client.
 */
#include "Orvix/ImagingSession/ImagingServiceController.h"

#include <cmath>
#include <cstdio>

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/URLs/URLHelpers.h"
#include "Orvix/Device/NetworkActivityNotifier.h"
#include "Orvix/ImagingSession/ImagingDataLoadNotifications.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ClientEngineQualityModel.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "Orvix/ImagingSession/TOVMetadataDisplayUtil.h"
#include "Orvix/ImagingSession/TOVTaskManager.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/Services/AppServices.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/base/TextValues.h"
#include "platform/base/Thread.h"
#include "platform/net/URLCredential.h"
#include "platform/graphics/Screen.h"

namespace orvix {

using namespace zentile;

namespace {

// Used to add the handler and to remove it in the destructor, so both must keep the same name.
constexpr const char* kSessionManagerStatePart = "SessionManagerState";
constexpr const char* kAppStatusPath = "/AppStatus";
constexpr const char* kMetadataPath = "/Metadata";
constexpr const char* kMetadataFontSizePath = "/MetadataFontSize";
constexpr const char* kApplicationPath = "/Application";
// Written when the state is initialized and again by applicationChanged, so the path keeps this
// name while the listener is registered.
constexpr const char* kApplicationName = "OrvixMobile";

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// Text for the log; the connected state is written as "Active", the word the comments here use as
// well.
std::string stateName(std::int64_t state) {
    switch (state) {
        case ZTSessionStateDisconnected: return "Disconnected";
        case ZTSessionStateConnecting: return "Connecting";
        case ZTSessionStateConnected: return "Active";
        case ZTSessionStateStalled: return "Stalled";
        case ZTSessionStateFailed: return "Failed";
        default: return "Unknown";
    }
}

// The "ErrorCode" of the web client's last acquisition failure, 0 when there is none.
std::int64_t acquireErrorCode(const ZTWebClient& client) {
    const auto exception = client.acquireException();
    if (!exception) return 0;
    // An exception without an "ErrorCode" also gives 0, so 0 does not prove that nothing failed.
    return exception->userInfo()["ErrorCode"].integerValue(0);
}

}  // namespace

// A controller cannot work without a session, so the creation without one throws instead of
// returning a half-built object.
std::shared_ptr<ImagingServiceController> ImagingServiceController::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[ImagingServiceController init] not supported");
}

std::shared_ptr<ImagingServiceController> ImagingServiceController::create(const std::shared_ptr<Session>& session) {
    // Initialization runs after the shared pointer exists, because initWithSession calls
    // shared_from_this, which a constructor could not do.
    std::shared_ptr<ImagingServiceController> controller(new ImagingServiceController());
    controller->initWithSession(session);
    return controller;
}

// Sets up what lasts as long as the controller: framework, models and the essential listeners.
// What belongs to a single connection, such as the task manager, is made by prepareSession.
void ImagingServiceController::initWithSession(const std::shared_ptr<Session>& session) {
    _session = session;
    std::weak_ptr<ImagingServiceController> weak = std::static_pointer_cast<ImagingServiceController>(shared_from_this());
    // The block holds the controller weakly; a strong capture would let the notification centre
    // keep it alive.
    base::NotificationCenter::defaultCenter()->addObserver(
        weak, LayoutManagerUpdatedLayoutNotification, nullptr, [weak](const base::Notification& notification) {
            if (auto self = weak.lock()) self->onLayoutManagerUpdatedLayout(notification);
        });
    _framework = ZTFramework::create();
    // prepareSession sets the delegate again for each connection, since a disconnect takes it
    // away.
    _framework->client()->setDelegate(std::static_pointer_cast<ImagingServiceController>(shared_from_this()));
    _isAudioVideoSessionStarted = false;
    _zt4Connecting = false;
    _canInteract = true;
    _qualityModel = ClientEngineQualityModel::create(_framework);
    _collaborationModel = ClientEngineCollaborationModel::create(_framework);
    // Needs the framework created above, as it registers with its state manager and web client.
    registerEssentialListeners();
    _collaborationModel->setCollaborationStartedPublisher(ZTEventPublisher::eventPublisher());
    // Of the levels that updateMetadata knows, 1 is the one sent as "Limited".
    _metadataState = 1;
    _currentLoadingTaskState = 4;
}

// The state manager and the web client hold their targets weakly: a gone controller is skipped there.
ImagingServiceController::~ImagingServiceController() {
    // Observers are removed by the raw pointer: shared_from_this can no longer be used in a
    // destructor.
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    // The framework is missing when initialization did not get that far.
    if (_framework && _framework->client()) {
        _framework->client()->setDelegate(nullptr);
        _framework->client()->removeMultipartHandler(kSessionManagerStatePart);
        _framework->isStateInitializedChanged()->removeSubscribersForTarget(this);
    }
    _delegate.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// Listeners

void ImagingServiceController::registerEssentialListeners() {
    // These listeners are registered once, at initialization, and a disconnect leaves them in
    // place, in contrast to the non-collaboration ones.
    auto manager = _framework->state()->stateManager();
    auto self = shared_from_this();
    manager->addValueChangedHandler(kAppStatusPath, self, base::Selector(&ImagingServiceController::appStatusChanged));
    // The 2D and 3D presets share one handler, which posts the same notification for both.
    manager->addValueChangedHandler("/Presets2D/SelectedIndex", self,
                                    base::Selector(&ImagingServiceController::presetSelectedIndexChanged));
    manager->addValueChangedHandler("/Presets3D/SelectedIndex", self,
                                    base::Selector(&ImagingServiceController::presetSelectedIndexChanged));
    manager->addValueChangedHandler("/StudyManager/PatientListChangedAndDataLoadComplete", self,
                                    base::Selector(&ImagingServiceController::studyManagerChanged));
    _framework->client()->addMultipartHandler(kSessionManagerStatePart, self,
                                              base::Selector(&ImagingServiceController::parseSessionManagerState));
    std::weak_ptr<ImagingServiceController> weak = std::static_pointer_cast<ImagingServiceController>(self);
    // Counterpart of cmdSelectClientData: the viewer's completion notification ends the activity
    // that the command started.
    base::NotificationCenter::defaultCenter()->addObserver(
        weak, ClientDataLoadCompleteNotification, nullptr, [weak](const base::Notification& notification) {
            if (auto controller = weak.lock()) controller->selectClientDataDidLoad(notification);
        });
}

// Listeners for a session of one's own; prepareSession skips them for a joined one. The flag makes
// repeated calls harmless, as a second connect without a removal in between would otherwise
// register each handler twice.
void ImagingServiceController::registerNonCollaborationListeners() {
    if (_nonCollaborationListeners) return;
    _nonCollaborationListeners = true;
    auto manager = _framework->state()->stateManager();
    auto self = shared_from_this();
    manager->addChildChangedHandler(kMetadataPath, self, base::Selector(&ImagingServiceController::metadataChanged));
    manager->addValueChangedHandler(kMetadataFontSizePath, self,
                                    base::Selector(&ImagingServiceController::metadataFontSizeChanged));
    manager->addValueChangedHandler(kApplicationPath, self,
                                    base::Selector(&ImagingServiceController::applicationChanged));
}

// Mirrors the registration path by path: a handler added there must be removed here with the same
// path, kind and selector.
void ImagingServiceController::unregisterNonCollaborationListeners() {
    if (!_nonCollaborationListeners) return;
    _nonCollaborationListeners = false;
    auto manager = _framework->state()->stateManager();
    auto self = shared_from_this();
    manager->removeChildChangedHandler(kMetadataPath, self, base::Selector(&ImagingServiceController::metadataChanged));
    manager->removeValueChangedHandler(kMetadataFontSizePath, self,
                                       base::Selector(&ImagingServiceController::metadataFontSizeChanged));
    manager->removeValueChangedHandler(kApplicationPath, self,
                                       base::Selector(&ImagingServiceController::applicationChanged));
}

// Called for each connection and undone by a failed connect or a disconnect; the flag keeps it to
// one subscription at a time.
void ImagingServiceController::subscribeStateInitialized() {
    if (_stateInitializedSubscribed) return;
    _stateInitializedSubscribed = true;
    _framework->isStateInitializedChanged()->addSubscriber(
        weak_from_this(), base::Selector(&ImagingServiceController::stateInitializedChanged));
}

void ImagingServiceController::unsubscribeStateInitialized() {
    if (!_stateInitializedSubscribed) return;
    _stateInitializedSubscribed = false;
    _framework->isStateInitializedChanged()->removeSubscriber(
        this, base::Selector(&ImagingServiceController::stateInitializedChanged));
}

void ImagingServiceController::appStatusChanged(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    postNotificationName(ApplicationStatusChangedNotification, shared_from_this());
}

void ImagingServiceController::presetSelectedIndexChanged(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    // Posted without an object, so an observer cannot tell from it whether the 2D or the 3D preset
    // changed.
    postNotificationName(PresetSelectedIndexChangeNotification, nullptr);
}

void ImagingServiceController::studyManagerChanged(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    // Refreshed first, since the notification carries the study manager as its object; that object
    // is null when the state has no "/StudyManager" tree.
    updateStudyManager();
    postNotificationName(StudyManagerUpdateCompletedNotification, _studyManager);
}

void ImagingServiceController::metadataChanged(const std::shared_ptr<ZTValueChangedEventArgs>&) { updateMetadata(); }

// Scales the metadata font size for the screen and writes it back to the path it listens to. On a
// screen of scale 1.5, "11" gives 16.5, cut to 16, and "16" is written; the change this causes is
// recognized by _writtenFontSize and left alone. At scale 2 or more the factor is 1, so "14" stays
// as it is.
void ImagingServiceController::metadataFontSizeChanged(const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    const auto text = args ? args->getNewValue() : std::nullopt;
    if (!text) return;
    // A size this handler wrote is the scaled one already: scaling it again would grow it at every pass.
    if (_writtenFontSize && *_writtenFontSize == *text) {
        // Forgotten after one match, so that the same size arriving later from elsewhere is scaled
        // again.
        _writtenFontSize.reset();
        return;
    }
    const double scale = ui::Screen::mainScreen()->scale();
    const double factor = scale >= 2.0 ? 1.0 : scale;
    // Text that holds no number counts as 0 and is dropped by the next check.
    const double scaled = std::trunc(static_cast<double>(base::textIntegerValue(*text).value_or(0)) * factor);
    // The negated comparison also catches a result that is not a number, and the upper bound keeps
    // the cast to an integer within range.
    if (!(scaled > 0) || scaled > 1e15) return;
    const std::string written = std::to_string(static_cast<std::uint64_t>(scaled));
    // Unchanged text needs no write and so causes no further change event.
    if (written == *text) return;
    // Remembered before the write, in case the change is reported while the write is still
    // running.
    _writtenFontSize = written;
    setAppStatePathWithValue(std::string(kMetadataFontSizePath), written);
}

void ImagingServiceController::applicationChanged(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    // Whatever value arrived, the path is set back to this client's name.
    setAppStatePathWithValue(std::string(kApplicationPath), std::string(kApplicationName));
}

void ImagingServiceController::parseSessionManagerState(const std::shared_ptr<ZTMimePart>& part) {
    // A missing part and a part without a content type are refused just like a wrong type, because
    // the comparison is with a filled optional.
    if (!part || part->contentType() != std::optional<std::string>("text/xml")) {
        throw base::Exception("UnexpectedMimeType", "parseSessionManagerState: mimeType must be text/xml!");
    }
    // The parse serves as a check alone: data that gives no document throws.
    if (!ZTXmlDocument::createWithData(part->data())) {
        throw base::Exception("ArgumentNullException", "parseSessionManagerState: NULL doc");
    }
    // Nothing of the document is used.
}

void ImagingServiceController::onLayoutManagerUpdatedLayout(const base::Notification&) {
    // Added to the other status bits; connect and disconnectSynchronously clear them all.
    _imagingServiceStatus |= kImagingServiceLayoutUpdated;
}

void ImagingServiceController::selectClientDataDidLoad(const base::Notification&) { endNetworkActivity(); }

// ---------------------------------------------------------------------------------------------------------------
// Connecting

bool ImagingServiceController::isJoiningSharedSession() const {
    // joinSession sets the info and a disconnect drops the whole model with it, so this is false
    // again afterwards.
    return _collaborationModel && _collaborationModel->collaborationInfo() != nullptr;
}

std::uint64_t ImagingServiceController::collaboratingType() const {
    return _collaborationModel ? _collaborationModel->collaboratingType() : CollaboratingTypeNone;
}

// Common groundwork for connect and joinSession. For a join the collaboration info must be set
// beforehand, since it decides here whether the non-collaboration listeners are registered.
void ImagingServiceController::prepareSession() {
    auto server = _session ? _session->server() : nullptr;
    // Made anew for each connection; disconnectSynchronously drops it, which turns the task-based
    // commands off.
    _taskManager = TOVTaskManager::create(_framework, server);
    // Commands still queued from before are dropped, so that they do not run in the new session.
    _framework->client()->clearCommands();
    // A participant does not react to metadata or application changes of the session it joins.
    if (!isJoiningSharedSession()) registerNonCollaborationListeners();
    _framework->client()->setDelegate(std::static_pointer_cast<ImagingServiceController>(shared_from_this()));
    // Must be in place before the connection starts, or the first initialization of the state
    // could be missed.
    subscribeStateInitialized();
    // The signed-in user's credentials open the session, and a joined one as well; without them (a sign-in through
    // the identity provider) no authorization is sent and the sign-in cookie opens it.
    auto credentials = _session ? _session->credentials() : nullptr;
    if (credentials && !credentials->user().empty()) {
        _framework->client()->setAuthorizationInfo(
            ZTBasicAuthorizationInfo::basicAuthorizationWithName(credentials->user(), credentials->password()));
    } else {
        // The web client is kept across connections, so credentials from an earlier one have to be
        // taken away explicitly.
        _framework->client()->setAuthorizationInfo(nullptr);
    }
}

// Starts a session of one's own. The outcome is not known on return: it reaches the delegate
// through ztDidConnect, or through disconnectSynchronously if the attempt is cancelled.
void ImagingServiceController::connect() {
    // One web client serves both sessions, so a new one cannot start while the old one is still
    // closing; the delegate is not called in this case.
    if (ztClientDisconnectionInProgress()) {
        Logger::logWarning("Cannot connect. Still trying to disconnect previous session.");
        return;
    }
    Logger::logInfo("Connecting imaging session");
    _imagingServiceStatus = 0;
    // A disconnect dropped the model, and with it any earlier collaboration info.
    if (!_collaborationModel) _collaborationModel = ClientEngineCollaborationModel::create(_framework);
    prepareSession();

    auto server = _session ? _session->server() : nullptr;
    const auto url = server ? server->url() : std::nullopt;
    // The platform writes a server address without a path with a "/" already ("http://host:port/"), where the
    // address text has none; one slash joins the two parts.
    std::string base = url ? url->absoluteString() : std::string();
    if (!base.empty() && base.back() == '/') base.pop_back();
    const std::string address = base + "/" + "zentile/app?name=imageviewer";

    std::string languages;
    // Joins the preferred localizations in order and turns underscores into hyphens: "en_US" and
    // "de" give "en-US,de".
    for (const auto& language : base::Bundle::mainBundle()->preferredLocalizations()) {
        if (!languages.empty()) languages += ",";
        for (char c : language) languages += c == '_' ? '-' : c;
    }
    base::Dictionary parameters;
    parameters.set("AcceptLanguage", languages);

    // Ended by ztDidConnect or, for a cancelled attempt, by disconnectSynchronously. It is
    // separate from the activity that the "Connecting" state starts.
    startNetworkActivity();
    // Set before the call, so that a "Connecting" announced during it is already counted as part
    // of an attempt.
    _connectAttempt = true;
    _framework->client()->connect(address, parameters);
    setZt4Connecting(true);
    // Marks that the next fall of zt4Connecting has to report an outcome. joinSession leaves it
    // false, so a join that fails is told to the collaboration delegate and not as a connection
    // status.
    _settlingConnect = true;
}

void ImagingServiceController::joinSession(const std::shared_ptr<CollaborationInfo>& info) {
    if (!_collaborationModel) _collaborationModel = ClientEngineCollaborationModel::create(_framework);
    // Comes before prepareSession, which asks isJoiningSharedSession.
    _collaborationModel->setCollaborationInfo(info);
    prepareSession();
    _connectAttempt = true;
    // Unlike connect, no activity is started here; a join gets the one that the "Connecting" state
    // starts.
    _collaborationModel->joinSession(info);
}

// Tells key observers of real changes and, when a connect was under way, settles it as the value
// falls to false. Setting the same value again does nothing, so the several paths that end an
// attempt may all call it.
void ImagingServiceController::setZt4Connecting(bool connecting) {
    if (connecting == _zt4Connecting) return;
    willChangeValueForKey("zt4Connecting");
    _zt4Connecting = connecting;
    didChangeValueForKey("zt4Connecting");
    if (!connecting && _settlingConnect) {
        // Cleared before the call, because the delegate informed by ztDidConnect may start or end
        // a connection itself.
        _settlingConnect = false;
        ztDidConnect();
    }
}

// Reports the end of one connect: it ends the activity, works out the status code and then tells
// the delegate. The session state is read afresh, so an attempt that ended without a connection
// takes the failure branch.
void ImagingServiceController::ztDidConnect() {
    endNetworkActivity();
    auto client = _framework->client();
    if (client->sessionState() != ZTSessionStateConnected) {
        // The code of the acquisition failure, or 0 if the web client recorded none.
        _ztConnectionStatusCode = acquireErrorCode(*client);
        unsubscribeStateInitialized();
    } else {
        _ztConnectionStatusCode = 200;
        auto server = _session ? _session->server() : nullptr;
        const auto url = server ? server->url() : std::nullopt;
        // The cookie is looked up after connecting and handed to the web client; without one, the
        // client receives an empty optional.
        if (url) client->setJSessionId(tovJSessionID(*url));
    }
    // Last, so that the delegate finds the status code stored and the activity ended.
    if (auto delegate = _delegate.lock()) delegate->imagingServiceDidConnectWithStatusCode(_ztConnectionStatusCode);
}

void ImagingServiceController::sessionStateChanged() {
    // Read on the announcing thread, so that each change is handled with the state it announced.
    const std::int64_t state = _framework ? _framework->client()->sessionState() : 0;
    Logger::logInfo("Session state changed to " + stateName(state));
    std::weak_ptr<ImagingServiceController> weak = std::static_pointer_cast<ImagingServiceController>(shared_from_this());
    // The handlers change flags and call delegates, which belongs on the main queue; the captured
    // state keeps a quick second change from hiding this one.
    base::DispatchQueue::main()->async([weak, state] {
        if (auto self = weak.lock()) self->handleSessionState(state);
    });
}

void ImagingServiceController::connectedChanged() {
    // Taken here for the same reason as the session state: the block handles the value that was
    // announced.
    const bool connected = _framework && _framework->client()->isConnected();
    Logger::logInfo(std::string("Connection status changed to ") + (connected ? "Connected" : "Disconnected"));
    std::weak_ptr<ImagingServiceController> weak = std::static_pointer_cast<ImagingServiceController>(shared_from_this());
    base::DispatchQueue::main()->async([weak, connected] {
        if (auto self = weak.lock()) self->handleConnectedChanged(connected);
    });
}

void ImagingServiceController::handleConnectedChanged(bool connected) {
    // A lost connection does not clear the bit; the next connect or disconnectSynchronously does.
    if (connected) _imagingServiceStatus |= kImagingServiceConnected;
}

void ImagingServiceController::handleSessionState(std::int64_t state) {
    switch (state) {
        case ZTSessionStateDisconnected:
            // If a connect was still unsettled, this also reports its end through ztDidConnect.
            setZt4Connecting(false);
            if (_collaborationModel) _collaborationModel->setCollaboratingType(CollaboratingTypeNone);
            break;
        case ZTSessionStateConnecting:
            // Heard late, after a disconnect ended the attempt, it starts nothing that no one would end.
            if (!_connectionActivity && _connectAttempt) {
                // The flag is set with the start, so that a repeated "Connecting" adds no second
                // activity and endConnectionActivity ends this one once.
                _connectionActivity = true;
                startNetworkActivity();
            }
            break;
        case ZTSessionStateConnected:
            // Settles a connect first, so the delegate gets its status before
            // ClientEngineConnectedNotification goes out.
            setZt4Connecting(false);
            // The role is taken once the joined session is active, not when the join is requested.
            if (isJoiningSharedSession()) _collaborationModel->setCollaboratingType(CollaboratingTypeParticipant);
            endConnectionActivity();
            postNotificationName(ClientEngineConnectedNotification, shared_from_this());
            break;
        case ZTSessionStateFailed: {
            if (isJoiningSharedSession()) {
                _collaborationModel->setCollaboratingType(CollaboratingTypeNone);
                // The text "404" in the reason or the error code 404 counts as a withdrawn share;
                // anything else gets the general message.
                const auto exception = _framework->client()->acquireException();
                // A withdrawn share is told by its status or by the server's text.
                const bool gone = (exception && exception->reason().find("404") != std::string::npos) ||
                                  acquireErrorCode(*_framework->client()) == 404;
                if (auto delegate = _collaborationModel->delegate()) {
                    delegate->collaborationFailedWithMessage(
                        localized(gone ? "This collaboration session is no longer available."
                                       : "Failed to join the collaboration session."));
                }
            } else if (!_zt4Connecting) {
                // Reached when an established session of one's own fails: zt4Connecting is false
                // by then. A failure while connecting skips this, as the delegate hears of it
                // through ztDidConnect. The layout and view handlers are removed before the
                // application is asked to end the session.
                auto manager = _framework->state()->stateManager();
                manager->removeAllHandlers("/Layout/Changed");
                manager->removeAllHandlers("/ViewList");
                if (auto app = AppServices::applicationDelegate()) {
                    app->endSessionWithTitle(localized("Network Error"), localized("Unable to contact server"));
                }
            }
            endConnectionActivity();
            // Must stay behind the test of _zt4Connecting above; earlier, a failed connect would
            // look like a lost session and would end it with a network error.
            setZt4Connecting(false);
            break;
        }
        default:
            break;
    }
}

// The activity that the web client's "Connecting" started ends once, at the first of "Active" and "Failed": a
// session that fails after having been active has no activity left to end.
void ImagingServiceController::endConnectionActivity() {
    if (!_connectionActivity) return;
    _connectionActivity = false;
    endNetworkActivity();
}

void ImagingServiceController::stateInitializedChanged(const base::Value&) {
    // The event also comes when the state stops being initialized; nothing is to be done then.
    if (!_framework->isStateInitialized()) return;
    Logger::logInfo("App State Initialized");
    // Kept until a disconnect of a live session clears it.
    _sessionID = _framework->sessionId();
    if (isJoiningSharedSession()) {
        auto manager = _framework->collaborationManager();
        auto info = _collaborationModel->collaborationInfo();
        manager->setOwnCursorVisible(true);
        // The participant's own session may not have an identifier yet, in which case there is no
        // markup to hide.
        if (auto own = manager->sessionId()) manager->setMarkupVisible(own, false);
        // Published under the names that CollaborationParticipantInfo reads from a "UserInfo"
        // element.
        manager->updateUserInfo("name", info->name());
        manager->updateUserInfo("email", info->email());
    }
    willChangeValueForKey("initialAppStateLoaded");
    // Raised before the defaults below are written, and for participants as well.
    _initialAppStateLoaded = true;
    didChangeValueForKey("initialAppStateLoaded");
    // 0.03 s is the web client's floor; it refuses less once that is in force.
    const bool interactive = _collaborationModel && _collaborationModel->collaborationCanInteract();
    _framework->client()->setMinimumRequestInterval(interactive ? 0.06 : 0.03);
    // The values below go into the session's state, so a participant leaves them as they are in
    // the session it joined.
    if (collaboratingType() == CollaboratingTypeParticipant) return;
    setAppStatePathWithValue(std::string("/MetadataDisplay"), std::string("0"));
    setAppStatePathWithValue(std::string("/ResponseWaitTime"), std::to_string(2000u));
    setAppStatePathWithValue(std::string(kApplicationPath), std::string(kApplicationName));
    // Writes "0" to "/Single2DView/CompassRose" and to the same entry of the other two views.
    for (const char* view : {"/Single2DView", "/MipMprView", "/Single3DView"}) {
        setAppStatePathWithValue(std::string(view) + "/CompassRose", std::string("0"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Disconnecting

void ImagingServiceController::disconnectSynchronously(bool synchronously) {
    _imagingServiceStatus = 0;
    // From here on the commands that need a task return without effect.
    _taskManager.reset();
    unsubscribeStateInitialized();
    // Without the model collaboratingType gives None and isJoiningSharedSession gives false, so
    // nothing below is treated as part of a collaboration.
    _collaborationModel.reset();
    // An attempt still under way is settled here, as the web client's delegate goes below and hears no more of it:
    // the activity of the web client's "Connecting" (also a join's) and that of a connect end, and the viewer hears
    // of an end it asked for.
    const bool settling = _settlingConnect;
    // Cleared before setZt4Connecting(false), which would otherwise call ztDidConnect and report
    // and end the same attempt twice.
    _settlingConnect = false;
    setZt4Connecting(false);
    // A "Connecting" that is still waiting in the main queue then starts no activity.
    _connectAttempt = false;
    endConnectionActivity();
    if (settling) {
        // Ends the activity that connect started; the one of the "Connecting" state was ended just
        // above by its own flag.
        endNetworkActivity();
        _ztConnectionStatusCode = ImagingServiceConnectionCancelledStatusCode;
        if (auto delegate = _delegate.lock()) delegate->imagingServiceDidConnectWithStatusCode(_ztConnectionStatusCode);
    }
    auto client = _framework->client();
    // The web client has nothing to close, so the rest is skipped. The non-collaboration listeners
    // then stay registered, and their flag keeps the next connect from adding them twice.
    if (client->sessionState() == ZTSessionStateDisconnected) return;
    startNetworkActivity();
    // The states announced while closing no longer reach this controller; prepareSession sets the
    // delegate again.
    client->setDelegate(nullptr);
    if (synchronously) {
        // The caller chooses between the client's two ways of closing; the clean-up below follows
        // either call directly.
        client->disconnectSynchronous();
    } else {
        client->disconnect();
    }
    unregisterNonCollaborationListeners();
    endNetworkActivity();
    _sessionID.reset();
    _studyManager.reset();
    // Key observers learn that the state is no longer usable; stateInitializedChanged raises the
    // value again in the next session.
    willChangeValueForKey("initialAppStateLoaded");
    _initialAppStateLoaded = false;
    didChangeValueForKey("initialAppStateLoaded");
}

// ---------------------------------------------------------------------------------------------------------------
// Queries and writes

bool ImagingServiceController::ztClientIsConnected() const { return _framework->client()->isConnected(); }

bool ImagingServiceController::ztClientDisconnectionInProgress() const {
    // Read under the controller's lock; connect asks this before it touches the web client.
    std::lock_guard guard(_lock);
    return _framework->client()->disconnectionInProgress();
}

bool ImagingServiceController::isSecureConnection() const { return _framework->client()->isSecureURL(); }

bool ImagingServiceController::supportsReifiedLayout() const {
    auto server = _session ? _session->server() : nullptr;
    auto compatibility = server ? server->versionCompatibility() : nullptr;
    // False without a session, a server or its compatibility data, so the commands then fall back
    // to "ViewGuid".
    return compatibility && compatibility->serverSupportsReifiedLayouts();
}

bool ImagingServiceController::isAllowedToInteract() const {
    if (collaboratingType() != CollaboratingTypeParticipant) return true;
    // The model is there at this point, as the participant role was read from it.
    return _collaborationModel->collaborationCanInteract();
}

bool ImagingServiceController::isInSplitViewMode() const {
    auto delegate = _delegate.lock();
    // Without a delegate the answer is false, as in the queries that follow.
    return delegate && delegate->isInSplitViewMode();
}
bool ImagingServiceController::isInFullScreenMode() const {
    auto delegate = _delegate.lock();
    return delegate && delegate->isInFullScreenMode();
}
bool ImagingServiceController::isDictationEnabled() const {
    auto delegate = _delegate.lock();
    return delegate && delegate->dictationIsAvailable();
}
bool ImagingServiceController::isDictationActive() const {
    auto delegate = _delegate.lock();
    return delegate && delegate->dictationIsActive();
}
bool ImagingServiceController::isImageExchangeEnabled() const {
    auto delegate = _delegate.lock();
    return delegate && delegate->imageExchangeEnabled();
}

std::optional<std::string> ImagingServiceController::appStatus() const {
    return _framework->state()->getValueWithAppStatePath(kAppStatusPath);
}

void ImagingServiceController::setIsAudioVideoSessionStarted(bool started) {
    // Key observers are told at each call, even when the value stays the same.
    willChangeValueForKey("isAudioVideoSessionStarted");
    _isAudioVideoSessionStarted = started;
    didChangeValueForKey("isAudioVideoSessionStarted");
}

void ImagingServiceController::setAppStatePathWithValue(const std::optional<std::string>& path,
                                                        const std::optional<std::string>& value) {
    // An empty value is allowed, an empty path is not. A refused write is logged and changes
    // nothing.
    if (!path || path->empty() || !value) {
        Logger::logError("Internal Error: Path and Value must be specified for app state changes");
        return;
    }
    _framework->state()->setAppStatePathWithValue(*path, *value);
    // Each write also asks the web client to send the state, so callers need no further step.
    queueServerStateUpdate();
}

void ImagingServiceController::queueServerStateUpdate() { _framework->client()->queueServerStateUpdate(); }

void ImagingServiceController::queueCommand(const std::string& command,
                                            const std::optional<base::Dictionary>& parameters) {
    _framework->client()->queueCommand(command, parameters, false, nullptr);
}

void ImagingServiceController::postNotificationName(const std::string& name,
                                                    const std::shared_ptr<base::Object>& object) {
    base::NotificationCenter::defaultCenter()->postNotification(name, object);
}

void ImagingServiceController::setLayoutViewControllerForTaskManager(
    const std::shared_ptr<TovLayoutViewController>& controller) {
    // Has an effect after prepareSession; before it there is no task manager to take the layout
    // controller.
    if (_taskManager) _taskManager->setLayoutViewController(controller);
    if (_collaborationModel) _collaborationModel->setCollaborationCanInteract(true);
}

void ImagingServiceController::setCurrentMetadataDisplay(std::uint64_t state) {
    // Kept as well as applied, since a later change of the metadata tree calls updateMetadata,
    // which applies this level again.
    _metadataState = state;
    updateMetadata();
}

void ImagingServiceController::updateMetadata() {
    // A participant does not change the metadata of the session it joined.
    if (collaboratingType() == CollaboratingTypeParticipant) return;
    // A server without the level commands gets the level by a change to the metadata tree itself;
    // the others get one command.
    if (!OrvixVersionCompatibility::serverUsesMetdataLevelCommands()) {
        auto manager = _framework->state()->stateManager();
        auto tree = manager->getTree(kMetadataPath, false);
        if (!tree) return;
        // The tree is written back and sent when the helper says it changed something. As
        // metadataChanged listens to this tree, writing it each time could set off another round.
        if (TOVMetadataDisplayUtil::updateMetadataRequestForState(_metadataState, tree,
                                                                  collaboratingType() == CollaboratingTypeNone)) {
            manager->setTree(kMetadataPath, tree);
            queueServerStateUpdate();
        }
        return;
    }
    switch (_metadataState) {
        case 2: cmdMetaDataDisplayLevel("Full"); break;
        case 1: cmdMetaDataDisplayLevel("Limited"); break;
        case 0: cmdMetaDataDisplayLevel("Off"); break;
        // A level outside 0 to 2 sends no command.
        default: break;
    }
}

// Brings the study manager in step with the "/StudyManager" tree: dropped without a tree, created
// at the first one and refreshed in place afterwards, so that those who hold the object see the
// new content.
void ImagingServiceController::updateStudyManager() {
    auto tree = _framework->state()->stateManager()->getTree("/StudyManager", false);
    if (!tree) {
        _studyManager.reset();
    } else if (_studyManager) {
        _studyManager->resetWithXMLElement(*tree);
    } else {
        _studyManager = StudyManager::create(*tree);
    }
}

// Counts the activity, informs the notifier and locks the navigation bar. Each call needs one
// endNetworkActivity on every way the work can end, including failure and cancellation.
void ImagingServiceController::startNetworkActivity() {
    ++_networkActivity;
    NetworkActivityNotifier::taskResumed();
    if (auto delegate = _delegate.lock()) delegate->enableNavigationBar(false);
}

// Must match one earlier start. _connectionActivity, _settlingConnect and _selectActivityEnded
// keep that pairing where the end can be reached by several ways; a new path should use such a
// mark too, or the counter drifts.
void ImagingServiceController::endNetworkActivity() {
    --_networkActivity;
    NetworkActivityNotifier::taskCompleted();
    if (auto delegate = _delegate.lock()) delegate->enableNavigationBar(true);
}

}  // namespace orvix
