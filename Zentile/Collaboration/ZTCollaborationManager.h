#pragma once
// The only reader and writer of the collaboration subtree "/Zentile/Collaboration" of a framework's application
// state: the participants' sessions (user information, colour, switches), the owner's session id, and per view
// the markup every participant has drawn, with the view's "UpdateFlag" that every markup change replaces so that
// each participant's collaboration layer redraws. Writes are ordinary local changes of the state: they reach the
// server and the other participants like every other change. Rights are the server's to enforce.
//
// Lifecycle: made by the facade (which owns it; the manager holds the facade weakly). It takes the web client's
// session id at each connection change and, when the facade reports the state initialised, computes its paths,
// registers its state handlers and becomes initialised; when the state is lost it removes the handlers and is no
// longer initialised. isInitializedChanged fires after both. The markup and session-information operations need
// the initialised manager and raise "InvalidOperationException" otherwise.
//
// Threads: a main-thread object: the facade's events, the state's handlers, the tools, the layers and the
// application call it there. Only clientConnectedChanged may come on the thread that saw the connection change;
// it only replaces the session id, which is guarded. Each state operation is serialised by the state manager; a
// read-modify-write here is not atomic as a whole, except removeAcetateMarkupWithSessionId, which holds the state
// lock for its whole loop.
//
// Readers never create state: asking about a session or a view that has no element gives an empty, detached
// element (or nothing), and leaves the tree as it was.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Geometry/ZTColor.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTEventPublisher;
class ZTFrameworkProtocol;
class ZTXmlStateManager;

inline constexpr const char* kCollaborationManagerAppStateRoot = "/Zentile/Collaboration";
inline constexpr const char* kCollaborationManagerSessionsRoot = "/Zentile/Collaboration/Sessions";
inline constexpr const char* kCollaborationManagerOwnerSessionPath = "/Zentile/Collaboration/OwnerSession";
inline constexpr const char* kCollaborationManagerViewsRoot = "/Zentile/Collaboration/Views";
inline constexpr const char* kCollaborationManagerUserInfoName = "UserInfo";

class ZTCollaborationManager : public base::Object {
public:
    // Raises NSInternalInconsistencyException: a manager belongs to a framework.
    static std::shared_ptr<ZTCollaborationManager> create();
    // initWithFramework:; a null framework raises NSInvalidArgumentException "A valid Framework is required".
    static std::shared_ptr<ZTCollaborationManager> create(const std::shared_ptr<ZTFrameworkProtocol>& framework);
    ~ZTCollaborationManager() override;

    // ---- the two subscriptions
    void clientConnectedChanged();
    void frameworkIsStateInitializedChanged();

    // ---- state access
    void updateUserInfoAppState();
    void updateDefaultColorAppState();
    void onSessionsChanged();
    void onOwnerSessionChanged();
    void onUserInfoChanged();
    // The participants listed under the sessions root, in document order; names without a session id and the
    // empty guid are skipped.
    std::vector<ZTGuid::Ref> activeSessions();
    void onDefaultColorValueChanged();
    std::string markupVisiblePath(const ZTGuid& sessionId) const;
    // A null id raises "ArgumentException".
    bool getMarkupVisible(const ZTGuid::Ref& sessionId);
    // Writes "True" or "False" and replaces the update flag of every view; a null id raises "ArgumentException".
    void setMarkupVisible(const ZTGuid::Ref& sessionId, bool markupVisible);
    // Sets one entry of the local user information; nothing before state initialisation.
    void updateUserInfo(const std::string& name, const std::string& value);
    void broadcastViewUpdates(const std::string& viewName, bool isNameEscaped);
    ZTXmlElement::Ref userInfo();
    void setUserInfo(const ZTXmlElement::Ref& userInfo);
    // The empty guid when there is no owner or its text is no guid.
    ZTGuid::Ref ownerSession();
    const std::optional<ZTColor>& defaultColor() const { return _defaultColor; }
    // Stores and writes a colour that differs (as a colour) from the stored one and fires defaultColorChanged.
    void setDefaultColor(std::optional<ZTColor> defaultColor);
    // Meant for after state initialisation; before it, false and a no-op.
    bool ownCursorVisible();
    void setOwnCursorVisible(bool ownCursorVisible);

    // These six raise "InvalidOperationException" while the manager is not initialised.
    // A copy of the participant's session element; an empty detached one when the participant has none.
    ZTXmlElement::Ref getSessionCollaborationInfo(const ZTGuid& sessionId);
    // The participant's "DefaultColor"; red when it has none.
    ZTColor getSessionDefaultColor(const ZTGuid& sessionId);
    ZTXmlElement::Ref getSessionUserInfo(const ZTGuid& sessionId);
    void setSessionUserInfo(const ZTGuid& sessionId, const ZTXmlElement::Ref& userInfo);
    // A copy of the view's element; an empty detached one when the view has none.
    ZTXmlElement::Ref getViewCollaborationInfo(const std::string& viewName);
    void setViewCollaborationInfo(const std::string& viewName, const ZTXmlElement::Ref& info);

    // ---- markup instances of the local participant
    // A new (or, without newInstance, the type's last) instance holding the markup; the empty guid, and nothing
    // written, when there is no local session id or the local markup is not visible.
    ZTGuid::Ref startupAcetateMarkup(const std::string& viewName, const std::string& markupType,
                                     const ZTXmlElement::Ref& markup, bool newInstance);
    // Replaces the instance's markup when the instance still exists; the view's flag changes in either case.
    void updateAcetateMarkup(const std::string& viewName, const std::string& markupType,
                             const ZTGuid::Ref& instanceId, const ZTXmlElement::Ref& markup);
    void removeAcetateMarkup(const std::string& viewName, const std::string& markupType,
                             const ZTGuid::Ref& instanceId);
    void removeAcetateMarkup(const std::string& viewName, const std::string& markupType);
    void removeAcetateMarkup(const std::string& viewName);
    // One participant's markup on the view (another participant's too: the server decides whether it may go).
    void removeAcetateMarkup(const std::string& viewName, const ZTGuid::Ref& sessionId);
    // One participant's markup on every view, under the state lock.
    void removeAcetateMarkupWithSessionId(const ZTGuid::Ref& sessionId);

    // ---- path builders (an empty view name or markup type raises; see the implementation for the texts)
    static std::string getViewUpdateBroadcastPath(const std::string& viewName, bool isNameEscaped);
    static std::string getViewRootName(const std::string& viewName, bool isNameEscaped);
    static std::string getMarkupViewPath(const std::string& viewName, const ZTGuid& sessionId);
    static std::string getMarkupTypePath(const std::string& viewName, const ZTGuid& sessionId,
                                         const std::string& markupType);
    static std::string getMarkupInstancePath(const std::string& viewName, const ZTGuid& sessionId,
                                             const std::string& markupType, const ZTGuid& instanceId);
    // The guid after a leading "_" of the element's name; the empty guid otherwise.
    static ZTGuid::Ref getInstanceIdFromElement(const ZTXmlElement::Ref& element);

    // ---- accessors
    // The local participant's id: the empty guid at creation, then the web client's (null while it has none).
    ZTGuid::Ref sessionId() const;
    void setSessionId(ZTGuid::Ref sessionId);
    const std::string& localSessionRootName() const { return _localSessionRootName; }
    void setLocalSessionRootName(std::string name) { _localSessionRootName = std::move(name); }
    const std::string& userInfoRootName() const { return _userInfoRootName; }
    void setUserInfoRootName(std::string name) { _userInfoRootName = std::move(name); }
    const std::string& defaultColorRootName() const { return _defaultColorRootName; }
    void setDefaultColorRootName(std::string name) { _defaultColorRootName = std::move(name); }
    const std::string& ownCursorVisibleRootName() const { return _ownCursorVisibleRootName; }
    void setOwnCursorVisibleRootName(std::string name) { _ownCursorVisibleRootName = std::move(name); }
    bool isInitialized() const { return _isInitialized.load(); }
    void setIsInitialized(bool initialized) { _isInitialized.store(initialized); }
    std::shared_ptr<ZTFrameworkProtocol> framework() const { return _framework.lock(); }

    const std::shared_ptr<ZTEventPublisher>& sessionsChanged() const { return _sessionsChanged; }
    void setSessionsChanged(std::shared_ptr<ZTEventPublisher> p) { _sessionsChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& userInfoChanged() const { return _userInfoChanged; }
    void setUserInfoChanged(std::shared_ptr<ZTEventPublisher> p) { _userInfoChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& defaultColorChanged() const { return _defaultColorChanged; }
    void setDefaultColorChanged(std::shared_ptr<ZTEventPublisher> p) { _defaultColorChanged = std::move(p); }
    // Offered to subscribers; never fired.
    const std::shared_ptr<ZTEventPublisher>& updatesAvailable() const { return _updatesAvailable; }
    void setUpdatesAvailable(std::shared_ptr<ZTEventPublisher> p) { _updatesAvailable = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& ownerSessionChanged() const { return _ownerSessionChanged; }
    void setOwnerSessionChanged(std::shared_ptr<ZTEventPublisher> p) { _ownerSessionChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& isInitializedChanged() const { return _isInitializedChanged; }
    void setIsInitializedChanged(std::shared_ptr<ZTEventPublisher> p) { _isInitializedChanged = std::move(p); }

private:
    ZTCollaborationManager() = default;
    void initWithFramework(const std::shared_ptr<ZTFrameworkProtocol>& framework);
    // The framework's state manager, or null once the framework has gone.
    std::shared_ptr<ZTXmlStateManager> stateManager() const;
    std::shared_ptr<ZTXmlStateManager> requireInitialized(const char* reason) const;
    void registerStateHandlers(const std::shared_ptr<ZTXmlStateManager>& manager);
    void removeStateHandlers(const std::shared_ptr<ZTXmlStateManager>& manager);

    std::string _localSessionRootName;
    std::string _userInfoRootName;
    std::string _defaultColorRootName;
    std::atomic<bool> _isInitialized{false};
    ZTGuid::Ref _sessionId;
    std::optional<ZTColor> _defaultColor;
    [[maybe_unused]] bool _ownCursorVisible = false;  // unused: ownCursorVisible reads and writes the state
    std::shared_ptr<ZTEventPublisher> _sessionsChanged;
    std::shared_ptr<ZTEventPublisher> _userInfoChanged;
    std::shared_ptr<ZTEventPublisher> _defaultColorChanged;
    std::shared_ptr<ZTEventPublisher> _updatesAvailable;
    std::shared_ptr<ZTEventPublisher> _ownerSessionChanged;
    std::shared_ptr<ZTEventPublisher> _isInitializedChanged;
    std::weak_ptr<ZTFrameworkProtocol> _framework;
    std::string _ownCursorVisibleRootName;

    mutable std::mutex _sessionIdLock;  // the session id changes on the thread that saw the connection change
    // The manager the handlers were registered with, so they are removed from the same one.
    std::weak_ptr<ZTXmlStateManager> _handlerStateManager;
};

}  // namespace zentile
