#pragma once
// The one remote session through which the viewer drives the server-side application "imageviewer": it owns the
// session's framework, connects it (or joins another user's shared session), follows the web client's session
// state, writes the defaults the application expects once the state tree has arrived, listens to a handful of
// state paths, keeps the study manager built from "/StudyManager", sends the loading commands and follows their
// tasks, and disconnects.
//
// Threads: a main-thread object. The web client may announce its session state and connection on a background
// queue; each announcement is handled on the main thread, in order, with the state it announced. Network
// activity is counted in pairs: every start has exactly one end.
//
// Ownership: the viewer is its delegate (weak); the app workflow controller owns it for one application session.
// After a disconnect it is not connected again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceControllerDelegate.h"
#include "Zentile/Session/ZTWebClientDelegate.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace zentile {
class ZTFramework;
class ZTGuid;
class ZTMimePart;
class ZTValueChangedEventArgs;
class ZTXmlElement;
}  // namespace zentile

namespace orvix {

class ClientEngineQualityModel;
class CollaborationInfo;
class NonDicomInstance;
class OrvixLayoutController;
class Series;
class Session;
class Study;
class StudyManager;
class TOVTask;
class TOVTaskManager;
class TovLayoutViewController;

inline constexpr const char* ClientEngineConnectedNotification = "com.tovanelabs.orvix.ClientEngineConnected";
inline constexpr const char* ApplicationStatusChangedNotification = "com.tovanelabs.orvix.ApplicationStatusChanged";
inline constexpr const char* StudyManagerUpdateCompletedNotification =
    "com.tovanelabs.orvix.StudyManagerUpdateCompleted";
inline constexpr const char* PresetSelectedIndexChangeNotification = "PresetSelectedIndexChangeNotification";
inline constexpr const char* LayoutManagerUpdatedLayoutNotification = "com.tovanelabs.orvix.LayoutManagerUpdatedLayout";

// Bits of imagingServiceStatus.
inline constexpr std::uint64_t kImagingServiceConnected = 1;
inline constexpr std::uint64_t kImagingServiceLayoutUpdated = 2;

class ImagingServiceController : public base::Object, public zentile::ZTWebClientDelegate {
public:
    // Plain init is not supported (raises "-[ImagingServiceController init] not supported").
    static std::shared_ptr<ImagingServiceController> create();
    // initWithSession:
    static std::shared_ptr<ImagingServiceController> create(const std::shared_ptr<Session>& session);
    ~ImagingServiceController() override;

    // ---- connecting and disconnecting
    void connect();
    void joinSession(const std::shared_ptr<CollaborationInfo>& info);
    void disconnect() { disconnectSynchronously(false); }
    void disconnectSynchronously(bool synchronously);

    // ZTWebClientDelegate (any thread).
    void connectedChanged() override;
    void sessionStateChanged() override;

    // ---- queries
    bool ztClientIsConnected() const;
    bool ztClientDisconnectionInProgress() const;
    bool imagingServiceReadyToLoad() const { return _imagingServiceStatus == 3; }
    bool isSecureConnection() const;
    bool supportsReifiedLayout() const;
    bool isAppInLoadingState() const { return _currentLoadingTaskState != 0 && _currentLoadingTaskState != 4; }
    bool isAllowedToInteract() const;
    std::uint64_t currentMetadataState() const { return _metadataState; }
    bool isInSplitViewMode() const;
    bool isInFullScreenMode() const;
    bool isDictationEnabled() const;
    bool isDictationActive() const;
    bool isImageExchangeEnabled() const;

    // ---- writes
    void setAppStatePathWithValue(const std::optional<std::string>& path, const std::optional<std::string>& value);
    void queueServerStateUpdate();
    void queueCommand(const std::string& command, const std::optional<base::Dictionary>& parameters);
    void postNotificationName(const std::string& name, const std::shared_ptr<base::Object>& object);
    void setCurrentMetadataDisplay(std::uint64_t state);
    void updateMetadata();
    void updateStudyManager();

    // ---- commands (ImagingServiceController+Commands.cpp)
    void cmdLoadData(const std::shared_ptr<Series>& series, const std::optional<base::Dictionary>& params,
                     const std::shared_ptr<zentile::ZTGuid>& intoCell);
    void cmdSelectVolume(const std::optional<std::string>& volumeName, const base::Dictionary& params,
                         const std::shared_ptr<zentile::ZTGuid>& intoCell);
    void cmdSelectClientData(const std::shared_ptr<NonDicomInstance>& item, const std::shared_ptr<zentile::ZTGuid>& intoCell);
    void cmdUnLoadData(const std::shared_ptr<Study>& study);
    void cmdUpdateClientViewPositionWithParams(const base::Dictionary& params, const std::shared_ptr<zentile::ZTGuid>& forViewGuid);
    void cmdMetaDataDisplayLevel(const std::string& level);
    void moveToNextImageStack(bool next, const zentile::ZTGuid& guid);
    void cmdLogTtfs(float seconds);
    void cmdMetaDataDisplay(bool display);
    void cmdRenameApplication(const std::string& name);
    // Sets "SessionCookie" to "JSESSIONID=<value>" when the cookie store holds that cookie for the URL; leaves it
    // out otherwise.
    static void addJSessionIdForUri(const net::URL& uri, base::Dictionary& params);
    // "Parameters" with one "Parameter" ("Name", "Value") per entry.
    static std::shared_ptr<zentile::ZTXmlElement> createXmlElementWithParams(const std::optional<base::Dictionary>& params);

    // Task handlers.
    void loadDataTaskUpdate(const std::shared_ptr<TOVTask>& task);
    void selectVolumeTaskUpdate(const std::shared_ptr<TOVTask>& task);
    void unLoadDataTaskUpdate(const std::shared_ptr<TOVTask>& task);
    void processLoadDataTaskCompletion(const std::shared_ptr<TOVTask>& task);

    // ---- state listeners and part handler
    void stateInitializedChanged(const base::Value& ignored);
    void appStatusChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void presetSelectedIndexChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void studyManagerChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void metadataChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void metadataFontSizeChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void applicationChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void parseSessionManagerState(const std::shared_ptr<zentile::ZTMimePart>& part);

    // ---- properties
    const std::shared_ptr<zentile::ZTFramework>& framework() const { return _framework; }
    const std::shared_ptr<Session>& session() const { return _session; }
    const std::shared_ptr<TOVTaskManager>& taskManager() const { return _taskManager; }
    std::uint64_t currentLoadingTaskState() const { return _currentLoadingTaskState; }
    void setCurrentLoadingTaskState(std::uint64_t state) { _currentLoadingTaskState = state; }
    std::uint64_t metadataState() const { return _metadataState; }
    bool initialAppStateLoaded() const { return _initialAppStateLoaded; }
    bool zt4Connecting() const { return _zt4Connecting; }
    void setZt4Connecting(bool connecting);
    std::uint64_t imagingServiceStatus() const { return _imagingServiceStatus; }
    std::int64_t ztConnectionStatusCode() const { return _ztConnectionStatusCode; }
    std::optional<std::string> appStatus() const;
    const std::optional<std::string>& sessionID() const { return _sessionID; }
    const std::shared_ptr<StudyManager>& studyManager() const { return _studyManager; }
    bool linkScrollingEnabled() const { return false; }
    bool linkScrollingBySliceNumberEnabled() const { return false; }
    bool canInteract() const { return _canInteract; }
    void setCanInteract(bool canInteract) { _canInteract = canInteract; }
    bool isAudioVideoSessionStarted() const { return _isAudioVideoSessionStarted; }
    void setIsAudioVideoSessionStarted(bool started);
    const std::shared_ptr<ClientEngineCollaborationModel>& collaborationModel() const { return _collaborationModel; }
    const std::shared_ptr<ClientEngineQualityModel>& qualityModel() const { return _qualityModel; }
    std::shared_ptr<ImagingServiceControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<ImagingServiceControllerDelegate>& delegate) { _delegate = delegate; }
    // The viewer's layout controller, set by the viewer; held weakly.
    std::shared_ptr<OrvixLayoutController> layoutController() const { return _layoutController.lock(); }
    void setLayoutController(const std::shared_ptr<OrvixLayoutController>& controller) { _layoutController = controller; }
    // Hands the layout's view controller to the task manager (for its progress bars); this client may interact.
    void setLayoutViewControllerForTaskManager(const std::shared_ptr<TovLayoutViewController>& controller);

    // Network activity in pairs (the notifier and the delegate's navigation bar).
    void startNetworkActivity();
    void endNetworkActivity();

private:
    ImagingServiceController() = default;
    void initWithSession(const std::shared_ptr<Session>& session);
    void prepareSession();
    void registerEssentialListeners();
    void registerNonCollaborationListeners();
    void unregisterNonCollaborationListeners();
    void subscribeStateInitialized();
    void unsubscribeStateInitialized();
    void ztDidConnect();
    void handleSessionState(std::int64_t state);
    void handleConnectedChanged(bool connected);
    void endConnectionActivity();
    void onLayoutManagerUpdatedLayout(const base::Notification& notification);
    void selectClientDataDidLoad(const base::Notification& notification);
    bool isJoiningSharedSession() const;
    std::uint64_t collaboratingType() const;

    std::shared_ptr<zentile::ZTFramework> _framework;
    std::shared_ptr<Session> _session;
    std::shared_ptr<TOVTaskManager> _taskManager;
    std::uint64_t _currentLoadingTaskState = 4;
    std::uint64_t _metadataState = 1;
    bool _initialAppStateLoaded = false;
    bool _zt4Connecting = false;
    std::uint64_t _imagingServiceStatus = 0;
    std::int64_t _ztConnectionStatusCode = 0;
    std::optional<std::string> _sessionID;
    std::shared_ptr<StudyManager> _studyManager;
    bool _canInteract = true;
    bool _isAudioVideoSessionStarted = false;
    std::shared_ptr<ClientEngineCollaborationModel> _collaborationModel;
    std::shared_ptr<ClientEngineQualityModel> _qualityModel;
    std::weak_ptr<ImagingServiceControllerDelegate> _delegate;
    std::weak_ptr<OrvixLayoutController> _layoutController;

    bool _connectionActivity = false;    // the web client's "Connecting" started network activity
    bool _settlingConnect = false;        // the connect attempt waits for zt4Connecting to fall
    bool _connectAttempt = false;         // a connect or a join was made and no disconnect has followed
    bool _stateInitializedSubscribed = false;
    bool _nonCollaborationListeners = false;
    // The font size this session wrote last, so that its own write is not scaled again.
    std::optional<std::string> _writtenFontSize;
    // Starts minus ends of network activity, for the pairing and for tests.
    std::int64_t _networkActivity = 0;
    // Select tasks whose network activity has ended already (at NotStarted), by task identifier.
    std::vector<std::string> _selectActivityEnded;
    mutable std::mutex _lock;

public:
    std::int64_t networkActivityCount() const { return _networkActivity; }
};

}  // namespace orvix
