#pragma once
// The client of one remote session on the rendering server.
//
// It turns the address the application gives into a session (acquisition, redirects, share resolution), runs the
// session's two HTTP channels, and ends the session:
// - the command channel ("front channel"): batches of command elements POSTed one request at a time from the
//   serial queue "request", at least minimumRequestInterval apart, with the application state's pending change in
//   front as "ChangeState", a "Ping" every 5 s when nothing else is queued, and command responses handed to their
//   completions on the main thread;
// - the response channel ("back channel"): one POST whose answer is an endless multipart stream, split into parts
//   on the channel's own callback queue and routed on the main thread, batch after batch in arrival order, to the
//   handler registered under each part's "Content-Description".
//
// Threads:
// - connect, joinSession, disconnect and disconnectSynchronous are called on the main thread.
// - Answers of the front channel (acquisition, share resolution, command posts) and the completion of the disconnect
//   request arrive on the callback queue of the shared URL session; the response channel's callbacks on its own
//   serial queue; posting runs on the queue "request"; the opening of the response channel, the keep-alive, part
//   routing and command-response completions run on the main thread.
// - Changes of the observable properties (connected, stalled, request in progress, session state, minimum request
//   interval) are announced synchronously on the thread that made them: first the delegate, then the event
//   publisher. Connection on the main thread; acquisition failures, failures of the response stream and the end
//   of a disconnect on the queue that met them.
//
// Session states (sessionState): 0 unknown, 1 disconnected, 2 connecting, 3 connected, 4 stalled, 5 failed. A
// failure is stored as a base::Exception (acquireException, requestException, responseException) whose user info
// holds "ErrorCode".
//
// Generations: every acquisition the application starts and every completed disconnect begins a new generation.
// Answers, channel callbacks, timers and the disconnect's "DELETE" carry the generation they belong to and change
// the client only while it is still current, so a late answer of an ended session never touches the next one. A
// connect while the previous session's "DELETE" is still under way completes that disconnect first.
//
// HTTP redirects (301, 302, 303, 307, 308) of acquisition posts are followed by the client itself, counted with
// the locations it follows against maximumRedirectDepth (see ZTAcquisitionRedirect).
//
// The response channel counts as lost when no byte has arrived on it for responseChannelTimeout seconds (45 by
// default: three of the server's keep-alive intervals); that is reported as a failure of the response stream.
//
// Announcements never run under a lock of the client, and one that raises is logged and contained: a failing
// delegate or subscriber never stops a transition half-way.
//
// Credentials: the authorization goes only to the origin of the address the application gave (and to the first
// location's origin on the same host, never from https down to http); requests elsewhere rely on the session
// cookie. No credential, cookie, session or share token reaches a log line or an error text.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Session/ZTCredentialScope.h"
#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace base {
class DispatchQueue;
struct Notification;
class Selector;
class Timer;
}  // namespace base
namespace net {
class URLSession;
}

namespace net {
class URLRequest;
}

namespace zentile {

class ZTAuthorizationInfo;
class ZTBinaryObject;
class ZTBlockingQueue;
class ZTCommandResponseEventArgs;
class ZTEventPublisher;
class ZTEventTimerProfiler;
class ZTFrameworkProtocol;
class ZTHTTPRequest;
class ZTHTTPResponse;
class ZTMime;
class ZTMimeParser;
class ZTMimePart;
class ZTMultipartSelectors;
class ZTRateProfiler;
class ZTServiceRequest;
class ZTSessionStorage;
class ZTTimedEventProfiler;
class ZTWebClientDelegate;
class ZTXmlElement;

enum ZTSessionState : std::int64_t {
    ZTSessionStateUnknown = 0,
    ZTSessionStateDisconnected = 1,
    ZTSessionStateConnecting = 2,
    ZTSessionStateConnected = 3,
    ZTSessionStateStalled = 4,
    ZTSessionStateFailed = 5,
};

class ZTWebClient : public base::Object {
public:
    using CommandCompletion = std::function<void(const std::shared_ptr<ZTCommandResponseEventArgs>&)>;
    using ResourceCompletion =
        std::function<void(const std::shared_ptr<ZTBinaryObject>&, const std::optional<base::Error>&)>;
    using CommandList = std::vector<std::shared_ptr<ZTXmlElement>>;

    // Raises: a client belongs to a framework.
    static std::shared_ptr<ZTWebClient> create();
    // initWithFramework:
    static std::shared_ptr<ZTWebClient> create(const std::shared_ptr<ZTFrameworkProtocol>& framework);
    ~ZTWebClient() override;

    // ---- acquisition and session states

    void connect(const std::string& address);
    // The dictionary's entries (text, or a ZTXmlElement for nested parameters) become the parameters of
    // "ConnectSession"; "logoutOnClose" reading as true is kept back.
    void connect(const std::string& address, const base::Dictionary& parameters);
    // XML parameters are kept until the response channel opens; "ConnectSession" then goes without parameters.
    void connect(const std::string& address, const std::shared_ptr<ZTXmlElement>& parameters);
    // Resolves a share address with its password and connects to the session it names; nothing while connected.
    void joinSession(const std::string& shareAddress, const std::string& sharePassword);
    void disconnect();
    // disconnect(), then pumps the calling thread's run loop while the state is 3, for at most 30 s.
    void disconnectSynchronous();

    void setJSessionId(const std::optional<std::string>& jSessionId);
    std::optional<std::string> jSessionId() const;
    // The query parameter, or the default when it is missing or empty.
    std::string getParameter(const std::string& name, const std::string& defaultValue) const;
    // "Cookie: %@\r\n" per header the shared cookie store builds for the URL, or "\r\n" when there is none.
    std::string getCookieHeaders(const std::string& url) const;
    void setCookie(const std::string& url, const std::optional<std::string>& cookieHeader);
    static std::int32_t extractConnectionId(const std::string& sessionAddress);
    static std::shared_ptr<ZTGuid> makeSessionId(std::int32_t connectionId);

    bool acquisitionFailed(const std::string& reason, std::int32_t errorCode = -1);
    bool responseFailed(const std::string& reason, std::int32_t errorCode = -1);
    bool requestFailed(const std::string& reason, std::int32_t errorCode = -1);

    // Announce the matching change again (answers to the "ZTInternal...Changed" notifications).
    void isConnectedChanged(const base::Notification& notification);
    void isStalledChanged(const base::Notification& notification);
    void isRequestInProgressChanged(const base::Notification& notification);
    void sessionStateChanged(const base::Notification& notification);
    void minimumRequestIntervalChanged(const base::Notification& notification);

    std::shared_ptr<ZTWebClientDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<ZTWebClientDelegate>& delegate);
    std::shared_ptr<ZTAuthorizationInfo> authorizationInfo() const;
    void setAuthorizationInfo(std::shared_ptr<ZTAuthorizationInfo> authorizationInfo);

    std::int64_t sessionState() const { return _sessionState.load(); }
    bool isConnected() const { return _isConnected.load(); }
    bool isStalled() const { return _isStalled.load(); }
    bool disconnectionInProgress() const { return _disconnectionInProgress.load(); }
    void setDisconnectionInProgress(bool value) { _disconnectionInProgress.store(value); }
    std::shared_ptr<ZTGuid> sessionId() const;
    void setSessionId(std::shared_ptr<ZTGuid> sessionId);
    std::string sessionUrl() const;
    void setSessionUrl(std::string sessionUrl);
    std::string href() const;
    void setHref(std::string href);
    std::string url() const;
    void setUrl(std::string url);
    base::Dictionary parameters() const;
    void setParameters(base::Dictionary parameters);
    bool isSecureURL() const { return _isSecureURL.load(); }
    void setIsSecureURL(bool value) { _isSecureURL.store(value); }
    std::optional<base::Exception> acquireException() const;
    void setAcquireException(std::optional<base::Exception> exception);
    std::optional<base::Exception> requestException() const;
    void setRequestException(std::optional<base::Exception> exception);
    std::optional<base::Exception> responseException() const;
    void setResponseException(std::optional<base::Exception> exception);
    bool logoutOnClose() const { return _logoutOnClose.load(); }
    void setLogoutOnClose(bool value) { _logoutOnClose.store(value); }
    std::uint64_t maximumRedirectDepth() const { return _maximumRedirectDepth.load(); }
    void setMaximumRedirectDepth(std::uint64_t depth) { _maximumRedirectDepth.store(depth); }
    // Seconds without a byte on the response channel after which the stream counts as lost; 0 never.
    double responseChannelTimeout() const { return _responseChannelTimeout.load(); }
    void setResponseChannelTimeout(double seconds) { _responseChannelTimeout.store(seconds); }
    // Seconds since the open response channel last heard from the server (by the installed clock); 0 while no
    // channel is open. The keep-alive's ping is answered on the channel every few seconds, so a healthy stream is
    // never silent for long. Any thread.
    double responseChannelSilence() const;
    std::optional<base::Dictionary> connectDictParameters() const;
    void setConnectDictParameters(std::optional<base::Dictionary> parameters);
    std::shared_ptr<ZTXmlElement> connectXmlParameters() const;
    void setConnectXmlParameters(std::shared_ptr<ZTXmlElement> parameters);

    const std::shared_ptr<ZTEventPublisher>& isConnectedChanged() const { return _isConnectedChanged; }
    const std::shared_ptr<ZTEventPublisher>& isStalledChanged() const { return _isStalledChanged; }
    const std::shared_ptr<ZTEventPublisher>& isRequestInProgressChanged() const { return _isRequestInProgressChanged; }
    const std::shared_ptr<ZTEventPublisher>& sessionStateChanged() const { return _sessionStateChanged; }
    const std::shared_ptr<ZTEventPublisher>& minimumRequestIntervalChanged() const {
        return _minimumRequestIntervalChanged;
    }

    const std::shared_ptr<ZTSessionStorage>& session() const { return _session; }
    void setSession(std::shared_ptr<ZTSessionStorage> session) { _session = std::move(session); }
    const std::shared_ptr<ZTSessionStorage>& getSessionStorage() const { return _session; }

    // Stored only.
    bool isDiagnosticsEnabled() const { return _isDiagnosticsEnabled.load(); }
    void setIsDiagnosticsEnabled(bool value) { _isDiagnosticsEnabled.store(value); }
    std::shared_ptr<ZTHTTPResponse> frontChannelResponse() const;
    void setFrontChannelResponse(std::shared_ptr<ZTHTTPResponse> response);
    std::shared_ptr<ZTServiceRequest> currentServiceRequest() const;
    void setCurrentServiceRequest(std::shared_ptr<ZTServiceRequest> request);

    std::shared_ptr<ZTFrameworkProtocol> framework() const { return _framework.lock(); }

    // ---- command queue and posting

    // Any thread. The completion runs later on the main thread, once, when the response arrives.
    void queueCommand(const std::string& type);
    void queueCommand(const std::string& type, CommandCompletion onComplete);
    // queueCommand:isDeferredCommand: (joined: a completion would convert to bool too)
    void queueCommandIsDeferredCommand(const std::string& type, bool isDeferredCommand);
    void queueCommand(const std::string& type, const base::Dictionary& parameters);
    void queueCommand(const std::string& type, const base::Dictionary& parameters, CommandCompletion onComplete);
    void queueCommandWithParametersIsDeferredCommand(const std::string& type, const base::Dictionary& parameters,
                                                     bool isDeferredCommand);
    void queueCommand(const std::string& type, const std::optional<base::Dictionary>& parameters,
                      bool isDeferredCommand, CommandCompletion onComplete);

    std::shared_ptr<ZTXmlElement> createCommand(const std::string& type);
    std::shared_ptr<ZTXmlElement> createCommand(const std::string& type, const std::optional<std::string>& responseId,
                                                const std::optional<base::Dictionary>& parameters);
    void appendSequence(const std::shared_ptr<ZTXmlElement>& command);
    // The XML text of a "commands" element holding the list; nullopt for an empty list.
    std::optional<std::string> formatRequestString(const CommandList* commands);
    void clearCommands();
    void queueServerStateUpdate();
    void suppressServerUpdate();
    void resumeServerUpdate();
    void processQueue();
    void processQueueAsync();
    void processQueueAsyncAfter(double seconds);
    // A command or deferred command waits, or the state flag is raised.
    bool hasWorkToPost() const;
    void postCommands();
    bool checkForAppStateChanges() const { return true; }
    bool isRequestInProgress() const { return _isRequestInProgress.load(); }
    void setIsRequestInProgress(bool value);
    double minimumRequestInterval() const { return _minimumRequestInterval.load(); }
    void setMinimumRequestInterval(double seconds);
    bool filterCommands() const { return _filterCommands.load(); }
    void setFilterCommands(bool value) { _filterCommands.store(value); }
    void keepAliveTimer(const base::Value& timer);
    void commandResponseHandler(std::shared_ptr<ZTMimePart> part);
    void retrieveObject(const std::shared_ptr<ZTGuid>& resourceId, ResourceCompletion onComplete);
    std::string resourceURLForGuid(const ZTGuid& resourceId) const;
    void startRequestThread();
    void stopRequestThread();
    void reset();
    // Diagnostics without a caller in the system.
    void pingTimerFireMethod(const base::Value& timer);
    void responseTimerFireMethod(const base::Value& timer);
    void resetResponseComplete();
    void logError(const base::Error& error);

    // Sizes of the command lists and of the table of waiting completions (for diagnostics and tests).
    std::size_t queuedCommandCount() const;
    // The regular commands waiting for the next batch, in queue order (copies of the list, the same elements).
    CommandList queuedCommands() const;
    std::size_t deferredCommandCount() const;
    std::size_t pendingCompletionCount() const;
    std::int64_t lastSequence() const { return _sequence.load(); }

    // ---- response channel and part routing

    // Registers the target (held weakly) and selector under the content description, replacing an earlier entry;
    // an empty name raises "ArgumentNullException", a null selector registers nothing. Any thread.
    void addMultipartHandler(const std::string& name, const std::weak_ptr<base::Object>& target,
                             const base::Selector& multipartHandlerSelector);
    void removeMultipartHandler(const std::string& name);
    // Routes a batch of parts on the main thread, in stream order. A handler that raises is logged and routing
    // goes on with the next part.
    void _parseResponse(const std::shared_ptr<ZTMime>& mime);
    void acquireBackChannel(const std::string& sessionLocation);

    const std::shared_ptr<ZTRateProfiler>& mbps() const { return _mbps; }
    const std::shared_ptr<ZTTimedEventProfiler>& latency() const { return _latency; }
    const std::shared_ptr<ZTEventTimerProfiler>& requestBuilding() const { return _requestBuilding; }
    const std::shared_ptr<ZTEventTimerProfiler>& responseHandlers() const { return _responseHandlers; }
    const std::shared_ptr<ZTEventTimerProfiler>& responseParsing() const { return _responseParsing; }

    // ---- service requests

    // Sends a one-shot request beside the session at once, addressed to the client's href, naming its session.
    void queueRequest(const std::shared_ptr<ZTServiceRequest>& request);

    // ---- share links (ZTWebClient+Share.cpp): one-shot service requests, completed on the shared URL session's
    // callback queue. The password travels only in the request body.
    using ShareURLCompletion =
        std::function<void(const std::optional<net::URL>& shareURL, const std::optional<base::Error>& error)>;
    using ShareInvalidationCompletion = std::function<void(const std::optional<base::Error>& error)>;
    // A new share address of this session (ZTCreateAppShareRequest).
    void getSessionShareUrlAsyncWithPassword(const std::optional<std::string>& password,
                                             const std::optional<std::string>& shareDescriptor,
                                             std::int64_t shareTimeout, ShareURLCompletion completion);
    // Withdraws a share address (ZTDeleteAppShareRequest).
    void invalidateSessionShareUrlAsync(const std::string& shareURL, ShareInvalidationCompletion completion);

private:
    class BackChannel;
    struct FrontChannelAnswer;
    // The command channel's address, read once when the front channel opens: every batch goes there.
    struct CommandEndpoint {
        std::string address;
        std::optional<net::URL> url;     // nullopt when the address does not parse
        ZTSessionAddress::Origin origin;  // for the credential scope
    };

    ZTWebClient() = default;
    void initWithFramework(const std::shared_ptr<ZTFrameworkProtocol>& framework);

    struct FrontChannelStep;
    struct Location;

    // Acquisition. Every step after the first names the generation it belongs to and does nothing once that
    // generation has ended. A connect without a generation is the application's and begins a new one.
    void connectWith(const std::string& address, std::optional<base::Dictionary> dictionary,
                     std::shared_ptr<ZTXmlElement> xml, std::optional<std::uint64_t> generation);
    void postAcquisitionAddress(const std::string& address, std::int32_t stage, std::uint64_t generation);
    void sessionLocationAcquired(const std::string& location, std::uint64_t generation);
    void openFrontChannel(const std::string& location, std::uint64_t generation);
    void acquireBackChannel(const std::string& sessionLocation, std::uint64_t generation);
    void sendOnFrontChannel(const net::URLRequest& request, std::function<void()> completion,
                            std::uint64_t generation);
    void handleFrontChannelAnswer(const FrontChannelAnswer& answer);
    FrontChannelStep nextStep(const FrontChannelAnswer& answer);
    Location locationOfAnswer(const FrontChannelAnswer& answer);
    void responseChannelEstablished(std::uint64_t generation);
    // The keep-alive timer's tick: the stall watch of the response channel, then keepAliveTimer.
    void keepAliveTick(std::uint64_t generation, base::Timer& timer);
    void watchResponseChannel(std::uint64_t generation);
    // Both answer whether the generation was still current.
    bool failAcquisition(std::uint64_t generation, const std::string& reason, std::int32_t errorCode);
    bool failResponse(std::uint64_t generation, const std::string& reason, std::int32_t errorCode);
    // Without a generation: whatever session is current ends.
    void completeDisconnect(std::optional<std::uint64_t> generation);
    bool setSessionStateIn(std::uint64_t generation, std::int64_t state);
    void removeSessionCookie();
    std::shared_ptr<ZTAuthorizationInfo> authorizationFor(const std::string& address) const;
    base::Exception failureRecord(const std::string& reason, std::int32_t errorCode) const;
    // Counts bytes into the Mbps figure.
    void addTraffic(double bytes);

    // Observable setters: announce only a real change.
    void setIsStalled(bool value);
    void setSessionState(std::int64_t state);
    void announceSessionState();
    // The delegate's call, then the publisher's firing, each contained.
    void announce(void (ZTWebClientDelegate::*call)(), const std::shared_ptr<ZTEventPublisher>& publisher);

    // Response channel callbacks: the answer and its bytes on the thread that receives them (the URL session's
    // worker), the end on the channel's queue.
    void backChannelDidReceiveResponse(const std::shared_ptr<BackChannel>& channel);
    void backChannelDidReceiveData(const std::shared_ptr<BackChannel>& channel, const char* bytes, std::size_t length);
    void backChannelDidComplete(const std::shared_ptr<BackChannel>& channel, const std::optional<base::Error>& error);
    bool isCurrentBackChannel(const std::shared_ptr<BackChannel>& channel) const;

    void takeAllCommands(CommandList& into, std::mutex& lock, CommandList& from);

    // ---- fields of acquisition and session states
    mutable std::mutex _fieldsLock;  // guards the text, record and pointer fields read across threads
    std::string _frontChannelUrl;
    std::shared_ptr<const CommandEndpoint> _commandEndpoint;  // of _frontChannelUrl
    std::weak_ptr<ZTWebClientDelegate> _delegate;
    std::atomic<bool> _isStalled{false};
    std::string _href;
    std::string _url;
    std::string _sessionUrl;
    base::Dictionary _parameters;
    std::atomic<std::int64_t> _sessionState{ZTSessionStateUnknown};
    std::shared_ptr<ZTEventPublisher> _isConnectedChanged;
    std::shared_ptr<ZTEventPublisher> _isStalledChanged;
    std::shared_ptr<ZTEventPublisher> _isRequestInProgressChanged;
    std::shared_ptr<ZTEventPublisher> _sessionStateChanged;
    std::shared_ptr<ZTEventPublisher> _minimumRequestIntervalChanged;
    std::shared_ptr<ZTGuid> _sessionId;
    std::atomic<bool> _disconnectionInProgress{false};
    std::shared_ptr<ZTBlockingQueue> _serviceRequestQueue;
    std::atomic<bool> _isSecureURL{false};
    std::shared_ptr<base::Timer> _keepAliveTimer;
    std::shared_ptr<ZTAuthorizationInfo> _authorizationInfo;
    std::atomic<std::int32_t> _frontChannelConnectionStage{3};
    std::atomic<std::int32_t> _backChannelConnectionStage{3};
    std::shared_ptr<ZTXmlElement> _connectXmlParameters;
    std::optional<base::Exception> _acquireException;
    std::optional<base::Exception> _requestException;
    std::optional<base::Exception> _responseException;
    std::atomic<std::uint64_t> _redirectDepth{0};
    std::atomic<std::uint64_t> _maximumRedirectDepth{5};
    std::shared_ptr<BackChannel> _backChannelConnection;
    std::atomic<bool> _isConnected{false};
    std::weak_ptr<ZTFrameworkProtocol> _framework;
    std::atomic<bool> _logoutOnClose{false};
    std::optional<base::Dictionary> _connectDictParameters;
    std::optional<std::string> _jSessionId;
    std::shared_ptr<ZTSessionStorage> _session;
    std::atomic<bool> _isDiagnosticsEnabled{false};
    std::shared_ptr<ZTHTTPResponse> _frontChannelResponse;
    std::shared_ptr<ZTServiceRequest> _currentServiceRequest;

    // ---- fields of the command queue
    std::atomic<bool> _isRequestInProgress{false};
    std::atomic<bool> _filterCommands{true};
    std::atomic<double> _minimumRequestInterval{0.03};
    mutable std::mutex _commandsLock;
    CommandList _commands;
    mutable std::mutex _deferredCommandsLock;
    CommandList _deferredCommands;
    mutable std::mutex _commandResponseCallbacksLock;
    std::map<std::string, CommandCompletion> _commandResponseCallbacks;
    std::atomic<std::int64_t> _sequence{-1};
    std::atomic<std::int32_t> _updateServerStateFlag{0};
    bool _updateServerState = false;
    std::atomic<std::int32_t> _suppressServerUpdate{0};
    std::atomic<double> _lastPostCommands{0};
    std::shared_ptr<base::DispatchQueue> _requestPostingQueue;  // under _fieldsLock
    std::atomic<bool> _processQueuePending{false};
    bool _responseComplete = false;

    // ---- fields of the response channel
    std::shared_ptr<ZTMimeParser> _backChannelParser;  // the parser of the current response channel
    mutable std::mutex _handlersLock;
    std::map<std::string, std::shared_ptr<ZTMultipartSelectors>> _handlers;
    std::shared_ptr<ZTRateProfiler> _mbps;
    std::shared_ptr<ZTEventTimerProfiler> _requestBuilding;
    std::shared_ptr<ZTEventTimerProfiler> _responseHandlers;
    std::shared_ptr<ZTEventTimerProfiler> _responseParsing;
    std::shared_ptr<ZTTimedEventProfiler> _latency;

    // ---- our own
    ZTCredentialScope _credentialScope;
    // Advances at every acquisition started by the application and at every completed disconnect; answers and
    // channel callbacks of an earlier generation no longer change the session.
    std::atomic<std::uint64_t> _generation{0};
    // Held while a transition checks its generation and changes the session's fields; never while announcing.
    // Taken before _fieldsLock, never after it.
    std::mutex _transitionLock;
    std::atomic<double> _responseChannelTimeout{45.0};
};

}  // namespace zentile
