/*
 * Keeps one participant's share of a collaboration in step with the application state. The
 * framework's state event drives setup: the paths are built from the session id, the colour is
 * read, the handlers are registered and only then is the manager marked initialised. From there
 * local setters write to the state, while state handlers turn changes into events for subscribers.
 * Markup calls build a path, rewrite or delete the tree under it, then replace the view's update
 * flag. Paths stay empty until the first setup, and several methods use that as their test for
 * doing nothing.
 */
#include "Zentile/Collaboration/ZTCollaborationManager.h"

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Session/ZTFrameworkProtocol.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateLock.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/TextHelpers.h"
#include "platform/base/Exception.h"
#include "platform/base/Selector.h"

namespace zentile {

namespace {

// Two reasons for the same failed check: this one serves the session and view information calls,
// the next one the markup calls.
constexpr const char* kNotInitialized = "The CollaborationManager instance is not initialized.";
constexpr const char* kMarkupNotInitialized = "The collaboration instance is not initialized.";

// Each selector is a function-local static, built on first use and then shared, so adding and
// removing a handler name the same target method.
const base::Selector& clientConnectedChangedSelector() {
    static const base::Selector s(&ZTCollaborationManager::clientConnectedChanged, "clientConnectedChanged");
    return s;
}
const base::Selector& frameworkIsStateInitializedChangedSelector() {
    static const base::Selector s(&ZTCollaborationManager::frameworkIsStateInitializedChanged,
                                  "frameworkIsStateInitializedChanged");
    return s;
}
const base::Selector& onDefaultColorValueChangedSelector() {
    static const base::Selector s(&ZTCollaborationManager::onDefaultColorValueChanged, "onDefaultColorValueChanged");
    return s;
}
const base::Selector& onSessionsChangedSelector() {
    static const base::Selector s(&ZTCollaborationManager::onSessionsChanged, "onSessionsChanged");
    return s;
}
const base::Selector& onOwnerSessionChangedSelector() {
    static const base::Selector s(&ZTCollaborationManager::onOwnerSessionChanged, "onOwnerSessionChanged");
    return s;
}
const base::Selector& onUserInfoChangedSelector() {
    static const base::Selector s(&ZTCollaborationManager::onUserInfoChanged, "onUserInfoChanged");
    return s;
}

// Marked noreturn so that callers can use a pointer straight after their null check without a
// return of their own.
[[noreturn]] void raise(const char* name, const std::string& reason) { throw base::Exception(name, reason); }

const char* booleanText(bool value) { return value ? "True" : "False"; }

// "SessionId-<guid>": the last component of a session element's path.
std::string sessionElementLocalName(const ZTGuid& sessionId) { return "SessionId-" + sessionId.stringValue(); }

// Both unknown forms count: the empty guid set at creation, and the null that the web client gives
// while it has no id. Callers may dereference the pointer once this is true.
bool isLocalSessionKnown(const ZTGuid::Ref& sessionId) { return sessionId && !sessionId->isGuidEmpty(); }

}  // namespace

// ---- creation

std::shared_ptr<ZTCollaborationManager> ZTCollaborationManager::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTCollaborationManager init] not supported. Use initWithFramework instead!");
}

// Works in two steps because weak_from_this yields a usable pointer only once a shared_ptr owns
// the object; subscribing from the constructor would hand out an empty one. The private
// constructor also rules out make_shared.
std::shared_ptr<ZTCollaborationManager> ZTCollaborationManager::create(
    const std::shared_ptr<ZTFrameworkProtocol>& framework) {
    if (!framework) throw base::Exception(base::NSInvalidArgumentException, "A valid Framework is required");
    auto manager = std::shared_ptr<ZTCollaborationManager>(new ZTCollaborationManager());
    manager->initWithFramework(framework);
    return manager;
}

void ZTCollaborationManager::initWithFramework(const std::shared_ptr<ZTFrameworkProtocol>& framework) {
    _framework = framework;
    setSessionId(ZTGuid::emptyGuid());
    // The publishers must exist before the subscriptions below, since the handlers fire them
    // without a null check.
    _sessionsChanged = ZTEventPublisher::eventPublisher();
    _userInfoChanged = ZTEventPublisher::eventPublisher();
    _defaultColorChanged = ZTEventPublisher::eventPublisher();
    _updatesAvailable = ZTEventPublisher::eventPublisher();
    _ownerSessionChanged = ZTEventPublisher::eventPublisher();
    _isInitializedChanged = ZTEventPublisher::eventPublisher();
    // Passed as a weak pointer, so the reference made here does not keep the manager alive.
    auto self = weak_from_this();
    if (auto client = framework->client()) client->isConnectedChanged()->addSubscriber(self, clientConnectedChangedSelector());
    if (auto publisher = framework->isStateInitializedChanged())
        publisher->addSubscriber(self, frameworkIsStateInitializedChangedSelector());
}

ZTCollaborationManager::~ZTCollaborationManager() {
    // Only while the framework is still there (the manager was replaced, not released with it).
    auto framework = _framework.lock();
    if (!framework) return;
    // Unsubscribes by raw pointer: during destruction the last shared owner is gone, so
    // weak_from_this and shared_from_this no longer give a usable pointer.
    if (auto client = framework->client()) client->isConnectedChanged()->removeSubscriber(this, clientConnectedChangedSelector());
    if (auto publisher = framework->isStateInitializedChanged())
        publisher->removeSubscriber(this, frameworkIsStateInitializedChangedSelector());
    setUserInfo(nullptr);
    setDefaultColor(std::nullopt);
}

// Looked up afresh on each call rather than cached, because the framework can replace its state.
// Null when any link is absent: the framework, its state or that state's manager. Callers
// therefore test the result each time.
std::shared_ptr<ZTXmlStateManager> ZTCollaborationManager::stateManager() const {
    auto framework = _framework.lock();
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

// Gives the strict calls a manager that is not null. The flag alone is not enough: it raises too
// when the flag is set but the state manager can no longer be reached.
std::shared_ptr<ZTXmlStateManager> ZTCollaborationManager::requireInitialized(const char* reason) const {
    auto manager = _isInitialized.load() ? stateManager() : nullptr;
    if (!manager) raise("InvalidOperationException", reason);
    return manager;
}

// Returns a copy of the pointer made under the lock, so the id stays valid for the caller even if
// another thread replaces it at once. Callers take it once into a local, so the check and the use
// see the same id.
ZTGuid::Ref ZTCollaborationManager::sessionId() const {
    std::lock_guard guard(_sessionIdLock);
    return _sessionId;
}

void ZTCollaborationManager::setSessionId(ZTGuid::Ref sessionId) {
    std::lock_guard guard(_sessionIdLock);
    _sessionId = std::move(sessionId);
}

// ---- the two subscriptions

void ZTCollaborationManager::clientConnectedChanged() {
    auto framework = _framework.lock();
    auto client = framework ? framework->client() : nullptr;
    if (client) setSessionId(client->sessionId());
}

void ZTCollaborationManager::frameworkIsStateInitializedChanged() {
    auto framework = _framework.lock();
    auto manager = stateManager();
    if (!framework || !manager) return;

    if (framework->isStateInitialized()) {
        // A second state document while initialised moves the handlers rather than registering them twice.
        if (_isInitialized.load()) removeStateHandlers(manager);
        const auto id = sessionId();
        // A missing id falls back to the empty guid, so the paths can still be built;
        // activeSessions leaves such an entry out.
        const ZTGuid& local = id ? *id : *ZTGuid::emptyGuid();
        // Joined without a slash, here and in the other session paths, so the session element name
        // has to bring its own leading separator.
        _localSessionRootName = std::string(kCollaborationManagerAppStateRoot) + ZTXmlElement::getSessionElementName(local);
        _userInfoRootName = _localSessionRootName + "/" + kCollaborationManagerUserInfoName;
        // Needs the user info path set just above, and would return without doing anything if that
        // were still empty.
        updateUserInfoAppState();
        _defaultColorRootName = _localSessionRootName + "/DefaultColor";
        _ownCursorVisibleRootName = _localSessionRootName + "/OwnCursorVisible";
        // Takes over the colour held by the state. With no stored colour and green in the state,
        // green is stored, the write is skipped because the state already has it, and
        // defaultColorChanged fires.
        setDefaultColor(ZTColor::fromHexString(manager->getValue(_defaultColorRootName)));
        updateDefaultColorAppState();
        // Registered after the setup writes above, so those do not come back through the handlers
        // as changes.
        registerStateHandlers(manager);
        // Set last, just before the event, so subscribers that call the strict methods from their
        // handler are not refused.
        _isInitialized.store(true);
    } else {
        // Cleared before the handlers go, so the strict calls are already refused when
        // isInitializedChanged fires.
        _isInitialized.store(false);
        removeStateHandlers(manager);
    }
    _isInitializedChanged->fireEvent();
}

// Relies on the paths already being built. The four registrations here must match the four
// removals in removeStateHandlers, in path, kind and selector; add or change them in pairs.
void ZTCollaborationManager::registerStateHandlers(const std::shared_ptr<ZTXmlStateManager>& manager) {
    auto self = shared_from_this();
    manager->addValueChangedHandler(_defaultColorRootName, self, onDefaultColorValueChangedSelector());
    manager->addChildChangedHandler(kCollaborationManagerSessionsRoot, self, onSessionsChangedSelector());
    manager->addValueChangedHandler(kCollaborationManagerOwnerSessionPath, self, onOwnerSessionChangedSelector());
    manager->addChildChangedHandler(_userInfoRootName, self, onUserInfoChangedSelector());
    // Remembered weakly, because by the time of removal the framework may be holding a different
    // state manager.
    _handlerStateManager = manager;
}

void ZTCollaborationManager::removeStateHandlers(const std::shared_ptr<ZTXmlStateManager>& current) {
    auto manager = _handlerStateManager.lock();
    // The current manager is used only when the remembered one has gone or was never set.
    if (!manager) manager = current;
    // An empty colour path means setup has never run, so there is nothing to remove.
    if (!manager || _defaultColorRootName.empty()) return;
    auto self = shared_from_this();
    manager->removeValueChangedHandler(_defaultColorRootName, self, onDefaultColorValueChangedSelector());
    manager->removeChildChangedHandler(kCollaborationManagerSessionsRoot, self, onSessionsChangedSelector());
    manager->removeValueChangedHandler(kCollaborationManagerOwnerSessionPath, self, onOwnerSessionChangedSelector());
    manager->removeChildChangedHandler(_userInfoRootName, self, onUserInfoChangedSelector());
    _handlerStateManager.reset();
}

// ---- state access

void ZTCollaborationManager::updateUserInfoAppState() {
    auto framework = _framework.lock();
    auto manager = stateManager();
    if (!framework || !manager || !framework->isStateInitialized() || _userInfoRootName.empty()) return;
    // The local session always has its "UserInfo" element from here on.
    manager->setTree(_userInfoRootName, manager->getTree(_userInfoRootName));
}

void ZTCollaborationManager::updateDefaultColorAppState() {
    auto manager = stateManager();
    // An absent colour is not written: clearing the stored colour leaves the text in the state as
    // it was.
    if (!manager || _defaultColorRootName.empty() || !_defaultColor) return;
    // A colour the state already holds, in whatever spelling, is not written again: rewriting the text (its letter
    // case, say) would answer a peer that normalises it back, and the two would loop for ever.
    if (ZTColor::fromHexString(manager->getValue(_defaultColorRootName)) == _defaultColor) return;
    manager->setAppStatePathWithValue(_defaultColorRootName, _defaultColor->colorString());
}

void ZTCollaborationManager::onSessionsChanged() { _sessionsChanged->fireEvent(); }

void ZTCollaborationManager::onOwnerSessionChanged() { _ownerSessionChanged->fireEvent(); }

void ZTCollaborationManager::onUserInfoChanged() { _userInfoChanged->fireEvent(); }

// Reads the tree at each call, so nothing has to be refreshed when sessionsChanged fires. Without
// a state or a sessions root the list is empty, and nothing is raised.
std::vector<ZTGuid::Ref> ZTCollaborationManager::activeSessions() {
    std::vector<ZTGuid::Ref> sessions;
    auto manager = stateManager();
    auto root = manager ? manager->getTree(kCollaborationManagerSessionsRoot, false) : nullptr;
    if (!root) return sessions;
    for (const auto& child : root->children()) {
        auto id = ZTXmlElement::getSessionId(child->name());
        if (id && !id->isGuidEmpty()) sessions.push_back(id);
    }
    return sessions;
}

void ZTCollaborationManager::onDefaultColorValueChanged() {
    auto manager = stateManager();
    if (!manager || _defaultColorRootName.empty()) return;
    // Compared as colours: "#00ff00" and "#00FF00" are the same colour and change nothing.
    const auto color = ZTColor::fromHexString(manager->getValue(_defaultColorRootName));
    // A local change ends here: setDefaultColor stores the colour before writing it, so when the
    // write is reported back both sides are equal. Only a colour that differs from the stored one
    // goes on.
    if (color == _defaultColor) return;
    setDefaultColor(color);
    _defaultColorChanged->fireEvent();
}

std::string ZTCollaborationManager::markupVisiblePath(const ZTGuid& sessionId) const {
    return std::string(kCollaborationManagerAppStateRoot) + ZTXmlElement::getSessionElementName(sessionId) +
           "/MarkupVisible";
}

// The null check comes before the state lookup, so a null id raises even when there is no state.
// With a valid id and no state the answer is false.
bool ZTCollaborationManager::getMarkupVisible(const ZTGuid::Ref& sessionId) {
    if (!sessionId) raise("ArgumentException", "getMarkupVisible: sessionId should not be nil");
    auto manager = stateManager();
    return manager && textBoolValue(manager->getValue(markupVisiblePath(*sessionId)));
}

void ZTCollaborationManager::setMarkupVisible(const ZTGuid::Ref& sessionId, bool markupVisible) {
    if (!sessionId) raise("ArgumentException", "setMarkupVisible: sessionId should not be nil");
    auto manager = stateManager();
    if (!manager) return;
    // The switch is written before any flag is replaced, so a layer that redraws on the flag
    // already reads the new visibility.
    manager->setValue(markupVisiblePath(*sessionId), std::string(booleanText(markupVisible)));
    if (auto views = manager->getTree(kCollaborationManagerViewsRoot, false)) {
        // Local names come from the tree and are already escaped, hence true; encoding them again
        // could address another element. With three views, three flags are replaced.
        for (const auto& view : views->children()) broadcastViewUpdates(view->localName(), true);
    }
}

// Reads the whole user info element, sets one entry and writes the whole element back, so the
// other entries survive. Another change made between the read and the write would be overwritten.
void ZTCollaborationManager::updateUserInfo(const std::string& name, const std::string& value) {
    if (_userInfoRootName.empty()) return;
    auto info = userInfo();
    if (!info) return;
    info->setText(name, value);
    setUserInfo(info);
}

// The value means nothing in itself. A fresh guid differs from the last one, so each call is a
// real change of value, which writing a constant would not be. The path is built first, so an
// empty view name raises even without a state.
void ZTCollaborationManager::broadcastViewUpdates(const std::string& viewName, bool isNameEscaped) {
    const std::string path = getViewUpdateBroadcastPath(viewName, isNameEscaped);
    if (auto manager = stateManager()) manager->setAppStatePathWithValue(path, ZTGuid::createGuid()->stringValue());
}

// Null means there is no state or no path yet. A missing element instead gives an empty detached
// one, which becomes part of the state only when passed to setUserInfo.
ZTXmlElement::Ref ZTCollaborationManager::userInfo() {
    auto manager = stateManager();
    if (!manager || _userInfoRootName.empty()) return nullptr;
    auto info = manager->getTree(_userInfoRootName, false);
    return info ? info : ZTXmlElement::elementWithName(kCollaborationManagerUserInfoName);
}

// Tests the path rather than the initialised flag, so it already works during setup, before the
// flag is set.
void ZTCollaborationManager::setUserInfo(const ZTXmlElement::Ref& userInfo) {
    auto manager = stateManager();
    if (!manager || _userInfoRootName.empty()) return;
    manager->setTree(_userInfoRootName, userInfo);
}

ZTGuid::Ref ZTCollaborationManager::ownerSession() {
    auto manager = stateManager();
    // Starts as the empty guid, so that is the answer when there is no state to read.
    ZTGuid::Ref owner = ZTGuid::emptyGuid();
    if (manager) ZTGuid::tryParseGuid(manager->getValueWithAppStatePath(kCollaborationManagerOwnerSessionPath), owner);
    return owner;
}

void ZTCollaborationManager::setDefaultColor(std::optional<ZTColor> defaultColor) {
    if (defaultColor == _defaultColor) return;
    // Stored before the write, so that onDefaultColorValueChanged finds an equal colour and does
    // not treat this change as one from elsewhere.
    _defaultColor = defaultColor;
    updateDefaultColorAppState();
    _defaultColorChanged->fireEvent();
}

bool ZTCollaborationManager::ownCursorVisible() {
    auto manager = stateManager();
    return manager && !_ownCursorVisibleRootName.empty() && textBoolValue(manager->getValue(_ownCursorVisibleRootName));
}

void ZTCollaborationManager::setOwnCursorVisible(bool ownCursorVisible) {
    auto manager = stateManager();
    if (!manager || _ownCursorVisibleRootName.empty()) return;
    manager->setValue(_ownCursorVisibleRootName, std::string(booleanText(ownCursorVisible)));
}

ZTXmlElement::Ref ZTCollaborationManager::getSessionCollaborationInfo(const ZTGuid& sessionId) {
    auto manager = requireInitialized(kNotInitialized);
    const std::string path = std::string(kCollaborationManagerAppStateRoot) + ZTXmlElement::getSessionElementName(sessionId);
    // Not created when missing: an element made by a read would list a participant that is not there.
    auto info = manager->getTree(path, false);
    // The stand-alone element gets the name it would have in the tree, so callers can handle both
    // cases alike.
    return info ? info : ZTXmlElement::elementWithName(sessionElementLocalName(sessionId));
}

// Red covers both a missing colour and text that cannot be read as one. Raises through
// getSessionCollaborationInfo when not initialised.
ZTColor ZTCollaborationManager::getSessionDefaultColor(const ZTGuid& sessionId) {
    auto color = ZTColor::fromHexString(getSessionCollaborationInfo(sessionId)->getChildText("DefaultColor"));
    return color ? *color : ZTColor::fromKnownColor(ZTKnownColorRed);
}

// Looks inside a copy of the session element, so editing the result changes nothing in the state;
// pass it to setSessionUserInfo for that.
ZTXmlElement::Ref ZTCollaborationManager::getSessionUserInfo(const ZTGuid& sessionId) {
    return getSessionCollaborationInfo(sessionId)->elementForName(kCollaborationManagerUserInfoName);
}

void ZTCollaborationManager::setSessionUserInfo(const ZTGuid& sessionId, const ZTXmlElement::Ref& userInfo) {
    auto manager = requireInitialized(kNotInitialized);
    manager->setTree(std::string(kCollaborationManagerAppStateRoot) + ZTXmlElement::getSessionElementName(sessionId) +
                         "/" + kCollaborationManagerUserInfoName,
                     userInfo);
}

ZTXmlElement::Ref ZTCollaborationManager::getViewCollaborationInfo(const std::string& viewName) {
    auto manager = requireInitialized(kNotInitialized);
    auto info = manager->getTree(getViewRootName(viewName, false), false);
    // The view name is encoded as in the path, so the detached element is named like the last part
    // of the path that was looked up.
    return info ? info : ZTXmlElement::elementWithName(ZTXmlElement::encodeZTXmlElementName(viewName));
}

void ZTCollaborationManager::setViewCollaborationInfo(const std::string& viewName, const ZTXmlElement::Ref& info) {
    auto manager = requireInitialized(kNotInitialized);
    manager->setTree(getViewRootName(viewName, false), info);
}

// ---- markup instances

ZTGuid::Ref ZTCollaborationManager::startupAcetateMarkup(const std::string& viewName, const std::string& markupType,
                                                         const ZTXmlElement::Ref& markup, bool newInstance) {
    auto manager = requireInitialized(kMarkupNotInitialized);
    const auto local = sessionId();
    // Comes before any path is built or tree touched, so hidden markup leaves no trace. Callers
    // must expect the empty guid, which updateAcetateMarkup rejects.
    if (!isLocalSessionKnown(local) || !getMarkupVisible(local)) return ZTGuid::emptyGuid();

    ZTGuid::Ref id = ZTGuid::emptyGuid();
    if (!newInstance) {
        if (auto type = manager->getTree(getMarkupTypePath(viewName, *local, markupType), false)) {
            // The last child is the one reused: with instances "_A" and "_B" under the type, the
            // id is taken from "_B".
            auto instances = type->children();
            if (!instances.empty()) id = getInstanceIdFromElement(instances.back());
        }
    }
    // Reached with an empty id when a new instance was asked for, the type has no instances yet,
    // or the last element's name holds no guid.
    if (id->isGuidEmpty()) id = ZTGuid::createGuid();

    const std::string path = getMarkupInstancePath(viewName, *local, markupType, *id);
    auto instance = manager->getTree(path, false);
    if (!instance) instance = ZTXmlElement::elementWithName("_" + id->stringValue());
    // Emptied first, so a reused instance holds just the new markup and not the earlier one beside
    // it. A null markup leaves the instance empty.
    instance->removeAll();
    // A copy: the tool goes on changing its own element in place.
    if (markup) instance->addChild(markup->copyElement());
    manager->setTree(path, instance);
    // Follows the write, so a layer redrawing on the flag finds the new markup. The other markup
    // calls keep this order too.
    broadcastViewUpdates(viewName, false);
    return id;
}

// The checks run in a fixed order: a null id raises first, then a manager that is not initialised,
// then the empty guid. Without a known local session nothing is written, yet the flag is still
// replaced.
void ZTCollaborationManager::updateAcetateMarkup(const std::string& viewName, const std::string& markupType,
                                                 const ZTGuid::Ref& instanceId, const ZTXmlElement::Ref& markup) {
    if (!instanceId) raise("ArgumentNullException", "Nil instanceId");
    auto manager = requireInitialized(kMarkupNotInitialized);
    if (instanceId->isGuidEmpty()) raise("ArgumentException", "Markup instance id is invalid.");
    const auto local = sessionId();
    if (isLocalSessionKnown(local)) {
        const std::string path = getMarkupInstancePath(viewName, *local, markupType, *instanceId);
        // An instance removed in the meantime stays removed.
        if (auto instance = manager->getTree(path, false)) {
            instance->removeAll();
            if (markup) instance->addChild(markup->copyElement());
            manager->setTree(path, instance);
        }
    }
    broadcastViewUpdates(viewName, false);
}

void ZTCollaborationManager::removeAcetateMarkup(const std::string& viewName, const std::string& markupType,
                                                 const ZTGuid::Ref& instanceId) {
    if (!instanceId) raise("ArgumentNullException", "Nil instanceId");
    auto manager = requireInitialized(kMarkupNotInitialized);
    const auto local = sessionId();
    if (isLocalSessionKnown(local))
        manager->deleteTree(getMarkupInstancePath(viewName, *local, markupType, *instanceId));
    broadcastViewUpdates(viewName, false);
}

// Uses the plain state lookup, so unlike the call for a single instance it does not raise before
// initialisation. An empty markup type raises only when a path is built, that is with a state and
// a known local session.
void ZTCollaborationManager::removeAcetateMarkup(const std::string& viewName, const std::string& markupType) {
    auto manager = stateManager();
    const auto local = sessionId();
    if (manager && isLocalSessionKnown(local)) manager->deleteTree(getMarkupTypePath(viewName, *local, markupType));
    broadcastViewUpdates(viewName, false);
}

// Without a known local session only the flag is replaced. With one, the overload for a session
// does the deletion and raises if the manager is not initialised.
void ZTCollaborationManager::removeAcetateMarkup(const std::string& viewName) {
    if (const auto local = sessionId(); isLocalSessionKnown(local)) removeAcetateMarkup(viewName, local);
    broadcastViewUpdates(viewName, false);
}

void ZTCollaborationManager::removeAcetateMarkup(const std::string& viewName, const ZTGuid::Ref& sessionId) {
    auto manager = requireInitialized(kMarkupNotInitialized);
    if (!sessionId) raise("ArgumentNullException", "removeAcetateMarkup: sessionId should not be nil");
    manager->deleteTree(getMarkupViewPath(viewName, *sessionId));
    broadcastViewUpdates(viewName, false);
}

void ZTCollaborationManager::removeAcetateMarkupWithSessionId(const ZTGuid::Ref& sessionId) {
    auto manager = requireInitialized(kMarkupNotInitialized);
    if (!sessionId) raise("ArgumentNullException", "removeAcetateMarkupWithSessionId: sessionId should not be nil");
    // Taken before the views are listed, so the list cannot go stale while the loop deletes from
    // it.
    auto token = manager->acquireLock();
    // Releases the lock on each way out: the early return when there are no views, the normal end,
    // and an exception thrown inside the loop.
    struct Release {
        std::shared_ptr<ZTXmlStateLock> token;
        ~Release() { token->releaseLock(); }
    } release{token};
    auto views = manager->getTree(kCollaborationManagerViewsRoot, false);
    if (!views) return;
    for (const auto& view : views->children()) {
        const std::string name = view->localName();
        // Built by hand because getMarkupViewPath would encode the name, and this one is already
        // escaped.
        manager->deleteTree(getViewRootName(name, true) + ZTXmlElement::getSessionElementName(*sessionId));
        broadcastViewUpdates(name, true);
    }
}

// ---- path builders

std::string ZTCollaborationManager::getViewUpdateBroadcastPath(const std::string& viewName, bool isNameEscaped) {
    return getViewRootName(viewName, isNameEscaped) + "/UpdateFlag";
}

// The flag must tell the truth about the name: false encodes a plain name, true uses it as it
// stands. An escaped "Axial" gives "/Zentile/Collaboration/Views/Axial", to which the update flag
// path adds "/UpdateFlag".
std::string ZTCollaborationManager::getViewRootName(const std::string& viewName, bool isNameEscaped) {
    if (viewName.empty()) raise("ArgumentException", "getViewRootName: View name may not be null or empty.");
    return std::string(kCollaborationManagerViewsRoot) + "/" +
           (isNameEscaped ? viewName : ZTXmlElement::encodeZTXmlElementName(viewName));
}

std::string ZTCollaborationManager::getMarkupViewPath(const std::string& viewName, const ZTGuid& sessionId) {
    // Checked here although getViewRootName checks too, so that markup callers get
    // "ArgumentNullException" and not "ArgumentException".
    if (viewName.empty()) raise("ArgumentNullException", "Viewname may not be null or empty ");
    return getViewRootName(viewName, false) + ZTXmlElement::getSessionElementName(sessionId);
}

std::string ZTCollaborationManager::getMarkupTypePath(const std::string& viewName, const ZTGuid& sessionId,
                                                      const std::string& markupType) {
    if (viewName.empty()) raise("ArgumentNullException", "Viewname may not be null or empty");
    if (markupType.empty()) raise("ArgumentNullException", "Markup type may not be null or empty");
    // The markup type goes into the path without encoding, so it has to be a valid element name
    // already.
    return getMarkupViewPath(viewName, sessionId) + "/" + markupType;
}

std::string ZTCollaborationManager::getMarkupInstancePath(const std::string& viewName, const ZTGuid& sessionId,
                                                          const std::string& markupType, const ZTGuid& instanceId) {
    // The underscore is needed because an XML name may not begin with a digit, as a guid can.
    // getInstanceIdFromElement takes it off again.
    return getMarkupTypePath(viewName, sessionId, markupType) + "/_" + instanceId.stringValue();
}

// The reverse of the last step of getMarkupInstancePath. A null element, an empty name and a name
// without the underscore each give the empty guid, which startupAcetateMarkup takes as a sign to
// create a new id.
ZTGuid::Ref ZTCollaborationManager::getInstanceIdFromElement(const ZTXmlElement::Ref& element) {
    ZTGuid::Ref id = ZTGuid::emptyGuid();
    if (!element) return id;
    const std::string& name = element->name();
    if (name.empty() || name[0] != '_') return id;
    ZTGuid::tryParseGuid(name.substr(1), id);
    return id;
}

}  // namespace zentile
