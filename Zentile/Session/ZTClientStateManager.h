#pragma once
// Connects the application state to the session: applies the response channel's "ApplicationState" parts (the
// whole tree) and "DiffScript" parts (changes, merged into the client tree and the server's copy with the
// client's own sending suppressed, so they are not echoed back), keeps the session id the server reports, posts
// "ZTInternalStateInitialized" once a state document has been applied, and clears the state when the session is
// no longer connected.
//
// Threads: parts are handled on the main thread. A lost connection is reported on whatever thread noticed it;
// the state is cleared on the main thread (the clear calls every state handler synchronously, and handlers
// touch views), queued in the order the client's connection subscribers were called.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTApplicationState;
class ZTFrameworkProtocol;
class ZTMimePart;
class ZTValueChangedEventArgs;
class ZTXmlDocument;

class ZTClientStateManager : public base::Object {
public:
    // Raises: the manager belongs to a framework.
    static std::shared_ptr<ZTClientStateManager> create();
    static std::shared_ptr<ZTClientStateManager> create(const std::shared_ptr<ZTFrameworkProtocol>& framework);
    ~ZTClientStateManager() override;

    void _parseApplicationStateData(const base::Data& data);
    void _parseApplicationState(std::shared_ptr<ZTMimePart> part);
    void _parseDiffScript(std::shared_ptr<ZTMimePart> part);
    void minimumRequestIntervalHandler(std::shared_ptr<ZTValueChangedEventArgs> args);
    void isConnectedChanged();

    std::shared_ptr<ZTFrameworkProtocol> framework() const { return _framework.lock(); }
    void setFramework(const std::shared_ptr<ZTFrameworkProtocol>& framework) { _framework = framework; }
    const std::shared_ptr<ZTApplicationState>& state() const { return _appState; }
    void setState(std::shared_ptr<ZTApplicationState> state) { _appState = std::move(state); }
    std::optional<std::string> sessionID() const;
    void setSessionID(std::optional<std::string> sessionID);

private:
    ZTClientStateManager() = default;
    void initWithFramework(const std::shared_ptr<ZTFrameworkProtocol>& framework);
    void connectionLost();

    std::shared_ptr<ZTApplicationState> _appState;
    std::optional<std::string> _sessionID;
    std::shared_ptr<ZTXmlDocument> _session;
    std::weak_ptr<ZTFrameworkProtocol> _framework;
    std::weak_ptr<base::Object> _client;
    mutable std::mutex _sessionIDLock;  // the web client the handlers were registered with
};

}  // namespace zentile
