// Acquisition, session states, disconnect, cookies, failure records and service requests of the web client.
#include "Zentile/Session/ZTWebClient.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTRateProfiler.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Events/ZTMainThreadCall.h"
#include "Zentile/Events/ZTMultipartSelectors.h"
#include "Zentile/Mime/ZTMimeParser.h"
#include "Zentile/Session/ZTAcquisitionRedirect.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "Zentile/Session/ZTSessionStorage.h"
#include "Zentile/Session/ZTWebClient+BackChannel.h"
#include "Zentile/Session/ZTWebClientDelegate.h"
#include "Zentile/Transport/ZTAuthorizationInfo.h"
#include "Zentile/Transport/ZTBlockingQueue.h"
#include "Zentile/Transport/ZTDisconnectRequest.h"
#include "Zentile/Transport/ZTHTTPClient.h"
#include "Zentile/Transport/ZTHTTPRequest.h"
#include "Zentile/Transport/ZTHTTPResponse.h"
#include "Zentile/Transport/ZTServiceRequest.h"
#include "Zentile/Utility/ZTUtility.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/Timer.h"
#include "platform/net/CookieStore.h"
#include "platform/net/Redirect.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

namespace zentile {

namespace {

// Key in the user info of a failure record. failureRecord stores the code under it as a 64-bit
// integer, so a reader has to fetch that type.
constexpr const char* kErrorCode = "ErrorCode";
// Upper bound on how long disconnectSynchronous holds its caller while the session still reads as
// connected.
constexpr double kDisconnectWaitSeconds = 30.0;
// Length of one turn of the run loop inside that wait; the state and the deadline are looked at
// again between turns.
constexpr double kDisconnectPumpSeconds = 0.1;

// The platform's reading of a text as a boolean: after blanks, an optional sign and leading zeros, "Y", "y", "T",
// "t" or a digit from 1 to 9.
bool textReadsAsTrue(const std::string& text) {
    // The index moves past the blanks, then one sign, then the zeros, in that order. " +007" stops
    // at '7' and is true; "-0" runs off the end and is false; "0x1" stops at 'x' and is false.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // One sign at most is skipped, so "--1" stops at the second '-' and reads as false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    // Only this one character decides and the rest of the text is not looked at: "10", "true" and
    // "yes" are true, while "on" and "no" are false.
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Accepts both forms in which an application may give a flag, as text or as a number. A value of
// another type counts as false instead of raising.
bool valueReadsAsTrue(const base::Value& value) {
    if (value.isText()) return textReadsAsTrue(*value.text());
    if (value.isNumber()) return value.boolValue();
    return false;
}

// An empty result means that the bytes could not be turned into text. locationOfAnswer treats that
// as a failure of its own, while nextStep falls back to an empty reason.
std::optional<std::string> utf8Text(const base::Data& data) { return ZTHTTPClient::stringFromData(data); }

}  // namespace

// One answer of the front channel, as the shared URL session delivered it.
struct ZTWebClient::FrontChannelAnswer {
    // Set when the transport itself failed; nextStep looks at it before the status and the body.
    std::optional<base::Error> error;
    // Stays 0 when the task ended without an HTTP response.
    long statusCode = 0;
    base::Data body;
    std::optional<std::string> locationHeader;
    std::shared_ptr<const net::URLRequest> request;  // the request answered; never null
    // The generation the request was sent under. An answer whose number differs from the client's
    // current one is dropped.
    std::uint64_t generation = 0;

    // Used for log lines only; a request without a URL gives the empty text.
    std::string address() const { return request->url() ? request->url()->absoluteString() : std::string(); }
};

// ---------------------------------------------------------------------------------------------------------------
// Creation

std::shared_ptr<ZTWebClient> ZTWebClient::create() {
    // A client cannot work without its framework, so the plain factory raises and leaves the
    // overload below as the way in.
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTWebClient init] not supported. Use initWithFramework instead!");
}

// Creation takes two steps because initWithFramework calls shared_from_this, which needs a shared
// pointer that already owns the object. Doing that work in the constructor would fail.
std::shared_ptr<ZTWebClient> ZTWebClient::create(const std::shared_ptr<ZTFrameworkProtocol>& framework) {
    auto client = std::shared_ptr<ZTWebClient>(new ZTWebClient());
    client->initWithFramework(framework);
    return client;
}

void ZTWebClient::initWithFramework(const std::shared_ptr<ZTFrameworkProtocol>& framework) {
    ZTLogNetwork("Initializing Web Client");
    _framework = framework;
    _backChannelParser = ZTMimeParser::newParser();
    _serviceRequestQueue = ZTBlockingQueue::create();
    auto self = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    // The storage must exist before it is registered below as the handler of the "SessionStorage"
    // parts.
    _session = ZTSessionStorage::create(self);

    // The publishers are made before the notification observers are registered, so that an early
    // notification finds them. announce skips a publisher that is null.
    _isConnectedChanged = ZTEventPublisher::eventPublisher();
    _isStalledChanged = ZTEventPublisher::eventPublisher();
    _isRequestInProgressChanged = ZTEventPublisher::eventPublisher();
    _sessionStateChanged = ZTEventPublisher::eventPublisher();
    _minimumRequestIntervalChanged = ZTEventPublisher::eventPublisher();

    _mbps = ZTRateProfiler::create();
    _requestBuilding = ZTEventTimerProfiler::create();
    _responseHandlers = ZTEventTimerProfiler::create();
    _responseParsing = ZTEventTimerProfiler::create();
    _latency = ZTTimedEventProfiler::create();

    // The budget is tested with "greater than", before a redirect is followed. With 5, an
    // acquisition answer at depth 5 may still name the session; at depth 6 an answer at stage 0 or
    // 1 fails whatever it names.
    _maximumRedirectDepth = 5;
    // The stage tells nextStep how to read an answer: 0 an application address was posted, 1 a
    // session location was posted, 2 the command channel is set up, 3 idle, 4 a share is being
    // resolved, 5 the share's location was posted, 6 the share has named its session.
    _frontChannelConnectionStage = 3;
    _backChannelConnectionStage = 3;

    // Parts of the response stream are routed by name: command answers come to the client itself,
    // storage updates go to the session storage.
    addMultipartHandler("CommandResponses", self, base::Selector(&ZTWebClient::commandResponseHandler));
    addMultipartHandler("SessionStorage", _session,
                        base::Selector(&ZTSessionStorage::storageUpdateResponseHandler));
    reset();

    auto center = base::NotificationCenter::defaultCenter();
    // The observers hold the client weakly. A strong pointer kept by the notification center would
    // keep the client alive, and the destructor that removes the observers would not run.
    std::weak_ptr<ZTWebClient> weak = self;
    // Binds a notification name to a member function. The weak pointer is locked for the length of
    // the call, so the client cannot be destroyed in the middle of its own handler.
    auto observe = [&](const char* name, void (ZTWebClient::*answer)(const base::Notification&)) {
        center->addObserver(self, name, nullptr, [weak, answer](const base::Notification& notification) {
            if (auto client = weak.lock()) ((*client).*answer)(notification);
        });
    };
    observe("ZTInternalIsConnectedChanged", &ZTWebClient::isConnectedChanged);
    observe("ZTInternalIsStalledChanged", &ZTWebClient::isStalledChanged);
    observe("ZTInternalIsRequestInProgressChanged", &ZTWebClient::isRequestInProgressChanged);
    observe("ZTInternalSessionStateChanged", &ZTWebClient::sessionStateChanged);
    observe("ZTInternalMinimumRequestIntervalChanged", &ZTWebClient::minimumRequestIntervalChanged);

    // This sets the policy of the shared cookie store, so it reaches other users of that store in
    // the process as well.
    net::CookieStore::shared()->setCookieAcceptPolicy(net::CookieAcceptPolicy::Always);
}

// Undoes what outlives the object: the observers, the repeating timer and the back channel. The
// pending callbacks hold weak pointers, so those that still fire find no client.
ZTWebClient::~ZTWebClient() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    if (_keepAliveTimer) _keepAliveTimer->invalidate();
    std::shared_ptr<BackChannel> channel;
    {
        // The channel is moved out under the lock and cancelled after it, so that nothing the
        // cancellation triggers runs while _fieldsLock is held.
        std::lock_guard guard(_fieldsLock);
        channel = std::move(_backChannelConnection);
    }
    if (channel) channel->invalidateAndCancel();
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

std::shared_ptr<ZTWebClientDelegate> ZTWebClient::delegate() const {
    std::lock_guard guard(_fieldsLock);
    // The delegate is held weakly. The caller gets a strong pointer that keeps it alive for the
    // call, or null once its owner has let it go.
    return _delegate.lock();
}

void ZTWebClient::setDelegate(const std::shared_ptr<ZTWebClientDelegate>& delegate) {
    std::lock_guard guard(_fieldsLock);
    _delegate = delegate;
}

std::shared_ptr<ZTAuthorizationInfo> ZTWebClient::authorizationInfo() const {
    std::lock_guard guard(_fieldsLock);
    return _authorizationInfo;
}

void ZTWebClient::setAuthorizationInfo(std::shared_ptr<ZTAuthorizationInfo> authorizationInfo) {
    std::lock_guard guard(_fieldsLock);
    _authorizationInfo = std::move(authorizationInfo);
}

// Gives the credentials for a request to this address, or null when the credential scope does not
// allow it; the request is then built without them. Code that sends to an address named by a
// server should ask here and not call authorizationInfo directly.
std::shared_ptr<ZTAuthorizationInfo> ZTWebClient::authorizationFor(const std::string& address) const {
    if (!_credentialScope.allows(address)) return nullptr;
    return authorizationInfo();
}

// Each getter returns a copy taken under _fieldsLock, so the result is a snapshot that another
// thread may already have replaced. Two getters called in a row can therefore describe different
// sessions; code that needs several fields to agree takes the lock once and reads them together.
#define ZT_LOCKED_ACCESSORS(Type, getter, setter, field)   \
    Type ZTWebClient::getter() const {                     \
        std::lock_guard guard(_fieldsLock);                \
        return field;                                      \
    }                                                      \
    void ZTWebClient::setter(Type value) {                 \
        std::lock_guard guard(_fieldsLock);                \
        field = std::move(value);                          \
    }

// The setters take _fieldsLock themselves, so they must be called outside a block that already
// holds it. They may be called under _transitionLock, which is taken first wherever both are held.
ZT_LOCKED_ACCESSORS(std::shared_ptr<ZTGuid>, sessionId, setSessionId, _sessionId)
ZT_LOCKED_ACCESSORS(std::string, sessionUrl, setSessionUrl, _sessionUrl)
ZT_LOCKED_ACCESSORS(std::string, href, setHref, _href)
ZT_LOCKED_ACCESSORS(std::string, url, setUrl, _url)
ZT_LOCKED_ACCESSORS(base::Dictionary, parameters, setParameters, _parameters)
ZT_LOCKED_ACCESSORS(std::optional<base::Exception>, acquireException, setAcquireException, _acquireException)
ZT_LOCKED_ACCESSORS(std::optional<base::Exception>, requestException, setRequestException, _requestException)
ZT_LOCKED_ACCESSORS(std::optional<base::Exception>, responseException, setResponseException, _responseException)
ZT_LOCKED_ACCESSORS(std::optional<base::Dictionary>, connectDictParameters, setConnectDictParameters,
                    _connectDictParameters)
ZT_LOCKED_ACCESSORS(std::shared_ptr<ZTXmlElement>, connectXmlParameters, setConnectXmlParameters,
                    _connectXmlParameters)
ZT_LOCKED_ACCESSORS(std::shared_ptr<ZTHTTPResponse>, frontChannelResponse, setFrontChannelResponse,
                    _frontChannelResponse)
ZT_LOCKED_ACCESSORS(std::shared_ptr<ZTServiceRequest>, currentServiceRequest, setCurrentServiceRequest,
                    _currentServiceRequest)

#undef ZT_LOCKED_ACCESSORS

std::string ZTWebClient::getParameter(const std::string& name, const std::string& defaultValue) const {
    std::lock_guard guard(_fieldsLock);
    // A missing name, a value that is not text and an empty text all give the default, so a query
    // with "x=" reads the same as one without x.
    const auto* value = _parameters.find(name);
    if (!value || !value->isText() || value->text()->empty()) return defaultValue;
    return *value->text();
}

// ---------------------------------------------------------------------------------------------------------------
// Observable changes

void ZTWebClient::announce(void (ZTWebClientDelegate::*call)(), const std::shared_ptr<ZTEventPublisher>& publisher) {
    // Announcements run code of the framework's users in the middle of a transition: one that raises must not
    // leave the transition half-done.
    if (auto listener = delegate()) ZTRunContained([&] { ((*listener).*call)(); }, "The web client's delegate");
    // The publisher's listeners hear of the change after the delegate, also when the delegate
    // raised.
    if (publisher) publisher->fireEventContained(base::Value());
}

// The exchange hands the old value to exactly one caller: if two threads set the same new value,
// one announces the change and the other returns.
void ZTWebClient::setIsStalled(bool value) {
    if (_isStalled.exchange(value) == value) return;
    announce(&ZTWebClientDelegate::stalledChanged, _isStalledChanged);
}

// Sets the state without asking for a generation, so it suits code that speaks for the current
// session. Work that may finish late goes through setSessionStateIn.
void ZTWebClient::setSessionState(std::int64_t state) {
    if (_sessionState.exchange(state) == state) return;
    announceSessionState();
}

// The state is read again here, after the change. If another thread has moved on meanwhile, the
// log and the listeners see the newer state.
void ZTWebClient::announceSessionState() {
    ZTLogNetwork("Session state {}", sessionState());
    announce(&ZTWebClientDelegate::sessionStateChanged, _sessionStateChanged);
}

// Returns whether the generation is still the current one, not whether the state changed: setting
// the state it already has gives true without an announcement.
bool ZTWebClient::setSessionStateIn(std::uint64_t generation, std::int64_t state) {
    bool changed = false;
    {
        std::lock_guard transition(_transitionLock);
        if (generation != _generation.load()) return false;
        changed = _sessionState.exchange(state) != state;
    }
    // Announced after the lock is let go, because a listener may call connect or disconnect, which
    // take the same lock.
    if (changed) announceSessionState();
    return true;
}

// The five handlers from here on only pass an internal notification to the delegate and the
// publisher; they leave the client's own flags untouched.
void ZTWebClient::isConnectedChanged(const base::Notification&) {
    announce(&ZTWebClientDelegate::connectedChanged, _isConnectedChanged);
}

void ZTWebClient::isStalledChanged(const base::Notification&) {
    announce(&ZTWebClientDelegate::stalledChanged, _isStalledChanged);
}

void ZTWebClient::isRequestInProgressChanged(const base::Notification&) {
    announce(&ZTWebClientDelegate::requestInProgressChanged, _isRequestInProgressChanged);
}

void ZTWebClient::sessionStateChanged(const base::Notification&) {
    announce(&ZTWebClientDelegate::sessionStateChanged, _sessionStateChanged);
}

void ZTWebClient::minimumRequestIntervalChanged(const base::Notification&) {
    announce(&ZTWebClientDelegate::minimumRequestIntervalChanged, _minimumRequestIntervalChanged);
}

// Converts bytes to megabits of 2^20 bits: 131072 bytes count as 1.0.
void ZTWebClient::addTraffic(double bytes) {
    // Answers and posts come from background queues; the rate profiler takes their share without a hop to the
    // main thread (which would wake it for every batch) and folds it in when its timer reads the rate.
    if (_mbps) _mbps->appendRelativeChangeFromAnyThread(bytes * 8.0 / 1048576.0);
}

// ---------------------------------------------------------------------------------------------------------------
// Failure records

base::Exception ZTWebClient::failureRecord(const std::string& reason, std::int32_t errorCode) const {
    base::Dictionary userInfo;
    userInfo.set(kErrorCode, static_cast<std::int64_t>(errorCode));
    return base::Exception(base::NSInvalidArgumentException, reason, userInfo);
}

// Fails whichever acquisition is current at the moment of the call. Code that works for a
// particular session passes its own generation to failAcquisition instead.
bool ZTWebClient::acquisitionFailed(const std::string& reason, std::int32_t errorCode) {
    failAcquisition(_generation.load(), reason, errorCode);
    return true;
}

// Records the failure, announces the failed state and then ends the session, so listeners hear
// Failed first and Disconnected after it. Returns false without touching anything when the
// generation is no longer current.
bool ZTWebClient::failAcquisition(std::uint64_t generation, const std::string& reason, std::int32_t errorCode) {
    bool changed = false;
    {
        std::lock_guard transition(_transitionLock);
        if (generation != _generation.load()) return false;
        // The record is stored before the state changes, both under the transition lock, so a
        // listener that hears Failed finds the reason in place. completeDisconnect does not clear
        // it; the next connect does.
        setAcquireException(failureRecord(reason, errorCode));
        changed = _sessionState.exchange(ZTSessionStateFailed) != ZTSessionStateFailed;
    }
    ZTLogError("Acquisition failed ({}): {}", errorCode, reason);
    if (changed) announceSessionState();
    // Passes the generation on, because a listener may have started a new connect during the
    // announcement. The number then no longer matches and the new session is left alone.
    completeDisconnect(generation);
    return true;
}

bool ZTWebClient::responseFailed(const std::string& reason, std::int32_t errorCode) {
    failResponse(_generation.load(), reason, errorCode);
    return true;
}

// The counterpart of failAcquisition for the response stream. It stores the record and the failed
// state but does not complete a disconnect, so the generation, the timer and the connected flag
// stay as they are.
bool ZTWebClient::failResponse(std::uint64_t generation, const std::string& reason, std::int32_t errorCode) {
    bool changed = false;
    {
        std::lock_guard transition(_transitionLock);
        if (generation != _generation.load()) return false;
        setResponseException(failureRecord(reason, errorCode));
        changed = _sessionState.exchange(ZTSessionStateFailed) != ZTSessionStateFailed;
    }
    ZTLogError("Response stream failed ({}): {}", errorCode, reason);
    if (changed) announceSessionState();
    return true;
}

// Works without a generation. The record is set before the state, so that those who hear the
// change can read the reason.
bool ZTWebClient::requestFailed(const std::string& reason, std::int32_t errorCode) {
    ZTLogError("Request failed ({}): {}", errorCode, reason);
    setRequestException(failureRecord(reason, errorCode));
    setSessionState(ZTSessionStateFailed);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Connect

void ZTWebClient::connect(const std::string& address) { connectWith(address, std::nullopt, nullptr, std::nullopt); }

// The dictionary travels with the acquisition and becomes the parameters of the "ConnectSession"
// command once the response channel stands.
void ZTWebClient::connect(const std::string& address, const base::Dictionary& parameters) {
    connectWith(address, parameters, nullptr, std::nullopt);
}

void ZTWebClient::connect(const std::string& address, const std::shared_ptr<ZTXmlElement>& parameters) {
    connectWith(address, std::nullopt, parameters, std::nullopt);
}

// The common path of every connect. Without a generation the application started it: a new
// generation begins and the redirect budget and credential scope start afresh. With one it
// continues a running acquisition, which keeps its budget and scope.
void ZTWebClient::connectWith(const std::string& address, std::optional<base::Dictionary> dictionary,
                              std::shared_ptr<ZTXmlElement> xml, std::optional<std::uint64_t> generation) {
    const bool startedByApplication = !generation;
    if (startedByApplication && disconnectionInProgress()) {
        // The previous session's "DELETE" is still under way: that session ends here, and the late answer finds
        // a newer generation and leaves the new session alone.
        ZTLogNetwork("Completing the previous session's disconnect before connecting");
        completeDisconnect(std::nullopt);
    }

    // The changes are noted under the lock and announced after it, so that listeners run without
    // the lock and see all fields already set.
    bool stalledChanged = false;
    bool stateChanged = false;
    std::uint64_t current = 0;
    ZTSessionAddress::Kind kind;
    {
        std::lock_guard transition(_transitionLock);
        if (startedByApplication) {
            // A new acquisition: earlier answers and channels no longer speak for this client, and only the given
            // address's origin may see the credentials.
            current = ++_generation;
            _redirectDepth = 0;
            _credentialScope.reset(address);
        } else {
            // A redirect or the end of a share resolution: only while its session has not ended meanwhile.
            if (*generation != _generation.load()) return;
            // The generation is kept, so later answers of the same acquisition still count and the
            // redirects go on adding up.
            current = *generation;
        }

        // 1. Connect parameters.
        if (dictionary) {
            // The flag is meant for the client and is taken out of the dictionary, so that it is
            // not sent along with "ConnectSession". For example, "yes" or the number 1 switches it
            // on and removes the entry.
            if (const auto* logout = dictionary->find("logoutOnClose"); logout && valueReadsAsTrue(*logout)) {
                setLogoutOnClose(true);
                dictionary->remove("logoutOnClose");
            }
        }
        // 3. The address and its query.
        const auto parameters = ZTSessionAddress::queryParameters(address);
        kind = ZTSessionAddress::classify(address);
        {
            std::lock_guard guard(_fieldsLock);
            _connectXmlParameters = xml;
            _connectDictParameters = dictionary;
            // 2. A fresh start.
            _acquireException.reset();
            _requestException.reset();
            _responseException.reset();
            // The full address must be in _href before the cookie is set further down, since
            // setJSessionId takes the cookie's host from it.
            _href = address;
            _url = ZTSessionAddress::withoutQuery(address);
            _parameters = parameters;
            // Only a complete session address is known to be the session's address now. For the
            // other kinds openFrontChannel fills the field in once the server has named the
            // location.
            if (kind == ZTSessionAddress::Kind::CompleteSession) _sessionUrl = address;
        }
        clearCommands();
        stalledChanged = _isStalled.exchange(false);
        stateChanged = _sessionState.exchange(ZTSessionStateConnecting) != ZTSessionStateConnecting;
        _isSecureURL = ZTSessionAddress::hasSecurePrefix(ZTSessionAddress::withoutQuery(address));
        // An address may bring its own session cookie in the query. The call stands outside the
        // block above because setJSessionId takes _fieldsLock itself.
        if (const auto* cookie = parameters.find("JSESSIONID"); cookie && cookie->isText()) {
            setJSessionId(*cookie->text());
        }
        // Stage 0 makes sessionLocationAcquired post this location before it opens the channel. A
        // complete session address leaves the stage alone, so from the idle stage 3 the channel is
        // opened at once.
        if (kind == ZTSessionAddress::Kind::SessionLocation) _frontChannelConnectionStage = 0;
    }
    if (stalledChanged) announce(&ZTWebClientDelegate::stalledChanged, _isStalledChanged);
    if (stateChanged) announceSessionState();

    // 4. What kind of address it is.
    switch (kind) {
        case ZTSessionAddress::Kind::CompleteSession:
        case ZTSessionAddress::Kind::SessionLocation:
            // Both kinds go the same way; the stage, not the kind, decides there between a post
            // and opening the channel.
            sessionLocationAcquired(address, current);
            break;
        case ZTSessionAddress::Kind::Share:
            // Share addresses need joinSession, which resolves them and takes the password. Here
            // they end the acquisition, also when a redirect led to one.
            failAcquisition(current,
                            "To join a collaborative session programmatically, use the JoinSession API. " +
                                ZTSessionAddress::forLog(address),
                            -1);
            break;
        case ZTSessionAddress::Kind::Application:
            postAcquisitionAddress(address, 0, current);
            break;
    }
}

// Sends one acquisition step. The stage is set before the request goes out, because nextStep reads
// it to interpret the answer, and under the same lock as the generation check, so that an ended
// session cannot change the stage of a newer one.
void ZTWebClient::postAcquisitionAddress(const std::string& address, std::int32_t stage, std::uint64_t generation) {
    {
        std::lock_guard transition(_transitionLock);
        if (generation != _generation.load()) return;
        _frontChannelConnectionStage = stage;
    }
    ZTLogNetwork("Acquisition stage {}: POST {}", stage, ZTSessionAddress::forLog(address));
    // The credentials are chosen anew for each address, so a step to another address does not
    // inherit them from the one before.
    auto request = ZTHTTPRequest::requestWithURLString(address, authorizationFor(address));
    if (!request) {
        failAcquisition(generation, "Unable to create a request for " + ZTSessionAddress::forLog(address), -1);
        return;
    }
    // The client follows locations and HTTP redirects itself.
    request->setFollowRedirects(false);
    request->setHTTPMethod("POST");
    sendOnFrontChannel(*request, nullptr, generation);
}

// A location is posted once before its channel opens. From an application address: the post at
// stage 0 names a session location, which is posted at stage 1; the answer to that brings a
// location here again, and as the stage is now 1 the channel is opened.
void ZTWebClient::sessionLocationAcquired(const std::string& location, std::uint64_t generation) {
    if (_frontChannelConnectionStage.load() == 0) {
        postAcquisitionAddress(location, 1, generation);
    } else {
        openFrontChannel(location, generation);
    }
}

// Ends the acquisition proper: derives the command channel from the session location, publishes
// both and starts the back channel.
void ZTWebClient::openFrontChannel(const std::string& location, std::uint64_t generation) {
    const std::string commandChannel = ZTSessionAddress::commandChannelAddress(location);
    // The endpoint is filled in before it is published, so whoever picks it up finds address, URL
    // and origin belonging together.
    auto endpoint = std::make_shared<CommandEndpoint>();
    endpoint->address = commandChannel;
    endpoint->url = net::URL::parse(commandChannel);
    endpoint->origin = ZTSessionAddress::origin(commandChannel);
    {
        std::lock_guard transition(_transitionLock);
        if (generation != _generation.load()) return;
        {
            // Address, endpoint and session id change in one block, so a reader holding
            // _fieldsLock does not see the parts of two sessions mixed.
            std::lock_guard guard(_fieldsLock);
            _sessionUrl = location;
            _frontChannelUrl = commandChannel;
            _commandEndpoint = std::move(endpoint);
            _sessionId = makeSessionId(extractConnectionId(location));
        }
        // From stage 2 on, answers belong to command posts: an empty body is normal and no
        // location is expected.
        _frontChannelConnectionStage = 2;
    }
    ZTLogNetwork("front channel connecting to {}", ZTSessionAddress::forLog(commandChannel));
    acquireBackChannel(location, generation);
}

std::int32_t ZTWebClient::extractConnectionId(const std::string& sessionAddress) {
    return ZTSessionAddress::extractConnectionId(sessionAddress);
}

std::shared_ptr<ZTGuid> ZTWebClient::makeSessionId(std::int32_t connectionId) {
    // The cast through 32 unsigned bits keeps a negative id from being sign-extended on 64-bit
    // platforms: -1 becomes 4294967295 and not a number with all 64 bits set.
    return ZTGuid::guidWithInt(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(connectionId)));
}

// ---------------------------------------------------------------------------------------------------------------
// The front channel

// What one answer of the front channel leads to, decided under the transition lock and done after it.
struct ZTWebClient::FrontChannelStep {
    enum class Kind {
        Nothing,
        Fail,             // acquisition failure with `text` and `code`
        FollowRedirect,   // an HTTP redirect: send `request` at the same stage
        Connect,          // a location that is no session location: connect to `text`
        SessionLocation,  // the session location `text` was acquired
        PostShareLocation,  // the share resolution named `text`: POST it with authorization
        JoinShare,        // the share's join named the session location `text`: connect to it
    };
    Kind kind = Kind::Nothing;
    std::string text;
    // -1 stands for failures that have neither an HTTP status nor a platform error code.
    std::int32_t code = -1;
    // Set for FollowRedirect only and null for the other kinds, which carry their target in the
    // text.
    std::shared_ptr<ZTHTTPRequest> request;

    static FrontChannelStep fail(std::string reason, std::int32_t code = -1) {
        return {Kind::Fail, std::move(reason), code, nullptr};
    }
};

// The location an answer names, or why it names none.
struct ZTWebClient::Location {
    // Callers test this field first. When it is empty, the failure text holds the reason that goes
    // into the acquisition record.
    std::optional<std::string> address;
    std::string failure;
};

// Sends one request and brings its answer back together with the generation it was sent under.
// Acquisition posts pass no completion.
void ZTWebClient::sendOnFrontChannel(const net::URLRequest& sent, std::function<void()> completion,
                                     std::uint64_t generation) {
    // The task holds the client weakly, so a request under way does not keep a released client
    // alive.
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    // Held, not copied, by the answer: a batch goes out several times a second.
    auto request = std::make_shared<const net::URLRequest>(sent);
    auto task = net::URLSession::shared()->dataTask(
        *request, [weak, generation, request, completion](const base::Data& body,
                                                          const std::optional<net::HTTPURLResponse>& response,
                                                          const std::optional<base::Error>& error) {
            // Locked once for the whole callback, so the client stays alive from the answer
            // through to processQueue.
            auto client = weak.lock();
            if (client) {
                FrontChannelAnswer answer;
                answer.error = error;
                answer.body = body;
                answer.request = request;
                answer.generation = generation;
                // Without a response the status stays 0 and the header empty, and nextStep then
                // goes by the error.
                if (response) {
                    answer.statusCode = response->statusCode();
                    answer.locationHeader = response->valueForHTTPHeaderField("Location");
                }
                client->handleFrontChannelAnswer(answer);
            }
            // Runs whether or not the client still exists and also when the answer was ignored as
            // late, so the sender can release what it holds. It comes after the answer's handling
            // and before processQueue, which therefore sees what the completion changed.
            if (completion) completion();
            if (client) client->processQueue();
        });
    task->resume();
}

void ZTWebClient::handleFrontChannelAnswer(const FrontChannelAnswer& answer) {
    FrontChannelStep step;
    {
        // The decision and the counting of redirects belong to the generation: a disconnect (or a new connect)
        // on another thread either comes before, and the answer is ignored, or after, and the step finds its
        // generation ended.
        std::lock_guard transition(_transitionLock);
        if (answer.generation != _generation.load()) {
            ZTLogNetwork("Ignoring a late answer from {}", ZTSessionAddress::forLog(answer.address()));
            return;
        }
        step = nextStep(answer);
    }

    const std::uint64_t generation = answer.generation;
    // The step is carried out after the lock is released: the calls below take the transition lock
    // themselves and may announce to listeners. Each of them gets the generation and checks it
    // again.
    switch (step.kind) {
        case FrontChannelStep::Kind::Nothing:
            break;
        case FrontChannelStep::Kind::Fail:
            failAcquisition(generation, step.text, step.code);
            break;
        case FrontChannelStep::Kind::FollowRedirect:
            ZTLogNetwork("Following an HTTP redirect to {}",
                         ZTSessionAddress::forLog(step.request->url()->absoluteString()));
            // The stage is left as it was, so the redirected answer is read just as the original
            // one would have been.
            sendOnFrontChannel(*step.request, nullptr, generation);
            break;
        case FrontChannelStep::Kind::Connect:
            // The redirect keeps the application's connect parameters, so they reach the server behind a load
            // balancer too.
            connectWith(step.text, connectDictParameters(), connectXmlParameters(), generation);
            break;
        case FrontChannelStep::Kind::SessionLocation:
            sessionLocationAcquired(step.text, generation);
            break;
        case FrontChannelStep::Kind::PostShareLocation:
            // Stage 5 posts the location that the resolution named. Unlike the resolution, this
            // post carries credentials where the scope allows them.
            postAcquisitionAddress(step.text, 5, generation);
            break;
        case FrontChannelStep::Kind::JoinShare:
            connectWith(step.text, connectDictParameters(), connectXmlParameters(), generation);
            break;
    }
}

// Decides what an answer leads to without sending or announcing anything. It must run under the
// transition lock, because it counts redirects, notes locations in the credential scope and may
// change the stage.
ZTWebClient::FrontChannelStep ZTWebClient::nextStep(const FrontChannelAnswer& answer) {
    using Kind = FrontChannelStep::Kind;
    const std::int32_t stage = _frontChannelConnectionStage.load();
    // Only at these stages must an answer name a location. At the others it answers a command
    // post.
    const bool acquiring = stage == 0 || stage == 1 || stage == 4 || stage == 5;

    // 1. A transport error.
    if (answer.error) {
        // The text a server or proxy sent is preferred as the reason; the platform's message is
        // used when there is none.
        auto reason = utf8Text(answer.body).value_or("");
        if (reason.empty()) reason = answer.error->localizedDescription;
        return FrontChannelStep::fail(reason, static_cast<std::int32_t>(answer.error->code));
    }

    // An HTTP redirect of an acquisition post (a proxy or load balancer in front of the server) is followed within
    // the same budget as the locations the server names.
    if (acquiring && net::isRedirectStatus(answer.statusCode) && answer.locationHeader) {
        // HTTP redirects and the locations named by the server share this counter, so a chain that
        // mixes both is bounded too.
        if (_redirectDepth.load() > _maximumRedirectDepth.load()) {
            return FrontChannelStep::fail(
                "Reached the maximum number of redirects while attempting to acquire a session!");
        }
        // There are three outcomes. Refuse and Follow are dealt with here; otherwise the answer
        // falls through to the checks below, where a 302 without a body fails with code 302 and
        // one with a body fails with that body as the reason.
        auto redirect = ZTAcquisitionRedirect::follow(*answer.request, answer.statusCode, answer.locationHeader,
                                                      _credentialScope, authorizationInfo());
        if (redirect.kind == ZTAcquisitionRedirect::Outcome::Kind::Refuse) {
            return FrontChannelStep::fail(redirect.error->localizedDescription,
                                          static_cast<std::int32_t>(redirect.error->code));
        }
        if (redirect.kind == ZTAcquisitionRedirect::Outcome::Kind::Follow) {
            ++_redirectDepth;
            return {Kind::FollowRedirect, {}, 0, std::move(redirect.next)};
        }
    }

    // 2. No body: the normal answer to a command post. An acquisition step needs a location, so there it is a
    //    failure unless a 200 names its location in a header.
    if (answer.body.empty()) {
        if (!acquiring) return {};
        // A 200 without a body goes on, since its location may be in the header. A 204, for
        // instance, fails here with code 204.
        if (answer.statusCode != 200) {
            return FrontChannelStep::fail("Xml response was empty!", static_cast<std::int32_t>(answer.statusCode));
        }
    } else if (answer.statusCode != 200) {
        // 3. A body with a status other than 200.
        return FrontChannelStep::fail(utf8Text(answer.body).value_or(""),
                                      static_cast<std::int32_t>(answer.statusCode));
    } else {
        // 4. Status 200 with a body.
        addTraffic(static_cast<double>(answer.body.length()));
    }

    // The answer to a command post has nothing more to say; what follows looks for a location.
    if (!acquiring) return {};
    // Stages 4 and 5 are left out, because each of them leads to one fixed next step and cannot
    // loop through locations.
    if ((stage == 0 || stage == 1) && _redirectDepth.load() > _maximumRedirectDepth.load()) {
        return FrontChannelStep::fail("Reached the maximum number of redirects while attempting to acquire a session!");
    }
    const auto location = locationOfAnswer(answer);
    if (!location.address) return FrontChannelStep::fail(location.failure);
    // Noted before the step is carried out, because the post to this location will ask
    // authorizationFor whether it may carry credentials.
    _credentialScope.noteLocation(*location.address);
    switch (stage) {
        case 0:
        case 1:
            // A session location ends the search and costs nothing from the budget. Another
            // address starts a new connect under the same generation, and that is counted.
            if (ZTSessionAddress::isSessionLocation(*location.address)) {
                return {Kind::SessionLocation, *location.address, 0, nullptr};
            }
            ++_redirectDepth;
            return {Kind::Connect, *location.address, 0, nullptr};
        case 4:
            return {Kind::PostShareLocation, *location.address, 0, nullptr};
        default:  // 5
            // At stage 6 a complete session address opens its channel directly. If the share named
            // a plain session location instead, connectWith sets the stage back to 0 and the
            // location is posted first.
            _frontChannelConnectionStage = 6;
            return {Kind::JoinShare, *location.address, 0, nullptr};
    }
}

// Looks for the location in the header first and reads the body only when the header is missing or
// empty. Each way of finding none has its own failure text.
ZTWebClient::Location ZTWebClient::locationOfAnswer(const FrontChannelAnswer& answer) {
    Location location;
    if (answer.locationHeader && !answer.locationHeader->empty()) {
        location.address = answer.locationHeader;
    } else {
        ZTLogNetwork("Unable to find location in headers.  Checking payload.");
        // Reached by a 200 without a body whose header named nothing either.
        if (answer.body.empty()) {
            location.failure = "Xml response was empty!";
            return location;
        }
        const auto text = utf8Text(answer.body);
        if (!text) {
            location.failure = "Unable to convert response data to string!";
            return location;
        }
        base::Error error;
        auto element = ZTXmlElement::createWithXMLString(*text, &error);
        if (!element) {
            location.failure = "Error parsing xml. Error was: " + error.description();
            return location;
        }
        // The value is taken from the root's child element "location"; a missing child and an
        // empty one are the same failure.
        auto child = element->childForName("location");
        auto value = child ? child->stringValue() : std::nullopt;
        if (!value || value->empty()) {
            location.failure = "Unable to get location from xml response!";
            return location;
        }
        location.address = value;
    }
    // A location relative to the request is read against the request's address.
    if (location.address->find("://") == std::string::npos && answer.request->url()) {
        // A text that cannot be resolved stays as it came and is judged by the caller.
        if (auto resolved = net::URL::parse(*location.address, *answer.request->url())) {
            location.address = resolved->absoluteString();
        }
    }
    return location;
}

// ---------------------------------------------------------------------------------------------------------------
// Joining a shared session

void ZTWebClient::joinSession(const std::string& shareAddress, const std::string& sharePassword) {
    // A connected client keeps its session; the call then does nothing and records no failure.
    if (isConnected()) return;
    if (!ZTSessionAddress::isShareAddress(shareAddress)) {
        acquisitionFailed("Specified href does not appear to be a valid share url. " +
                          ZTSessionAddress::forLog(shareAddress));
        return;
    }
    ZTLogInfo("Acquiring Session URL from: {}", ZTSessionAddress::forLog(shareAddress));
    const auto resolution = ZTSessionAddress::shareResolutionAddress(shareAddress);
    // The resolution is built without the account's credentials; the share's password in the body
    // stands in for them.
    auto request = resolution ? ZTHTTPRequest::requestWithURLString(*resolution, nullptr) : nullptr;
    if (!request) {
        acquisitionFailed("Error parsing share url!: " + ZTSessionAddress::forLog(shareAddress));
        return;
    }
    ZTLogInfo("Resolving URL: {}", ZTSessionAddress::forLog(*resolution));
    // A share without a password takes the empty text, whose base64 form is the empty text.
    const std::string encoded = ZTUtility::base64Encode(sharePassword);

    std::uint64_t generation = 0;
    {
        // Begins a new acquisition as connectWith does. Generation, budget, scope and stage change
        // under one lock, so a late answer of the previous attempt is either handled before them
        // or dropped.
        std::lock_guard transition(_transitionLock);
        generation = ++_generation;
        _redirectDepth = 0;
        _credentialScope.reset(shareAddress);
        setHref(shareAddress);
        _frontChannelConnectionStage = 4;
    }
    request->setFollowRedirects(false);
    request->setHTTPMethod("POST");
    request->setValue("application/xml", "Content-Type");
    // The body is the bare base64 text, not an XML document: the password "abc" is sent as "YWJj".
    request->setHTTPBody(base::Data(encoded));
    request->setUseFullPath(true);
    sendOnFrontChannel(*request, nullptr, generation);
}

// ---------------------------------------------------------------------------------------------------------------
// The response channel's first answer and the keep-alive (main thread)

void ZTWebClient::responseChannelEstablished(std::uint64_t generation) {
    std::optional<base::Dictionary> parameters;
    {
        std::lock_guard transition(_transitionLock);
        if (generation != _generation.load() || disconnectionInProgress()) return;
        _backChannelConnectionStage = 2;
        std::lock_guard guard(_fieldsLock);
        // The parameters are moved out and the field is cleared, so that they are sent once only.
        parameters = std::move(_connectDictParameters);
        _connectDictParameters.reset();
        _connectXmlParameters.reset();
    }
    // Queued before the connected flag is raised and announced, so commands that listeners add on
    // hearing of the connection come after it.
    queueCommand("ConnectSession", parameters, false, nullptr);

    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    // The timer is made outside the lock and only installed below if the session still stands. Its
    // block holds the client weakly and stops the timer itself once the client is gone.
    auto timer = base::Timer::scheduledTimer(5.0, true, [weak, generation](base::Timer& t) {
        if (auto client = weak.lock()) {
            client->keepAliveTick(generation, t);
        } else {
            t.invalidate();
        }
    });
    std::shared_ptr<base::Timer> previous;
    bool connectedChanged = false;
    {
        std::lock_guard transition(_transitionLock);
        if (generation != _generation.load()) {
            timer->invalidate();
            return;
        }
        {
            std::lock_guard guard(_fieldsLock);
            // A timer from an earlier call is swapped out here and stopped after the lock, so two
            // keep-alives do not run side by side.
            previous = std::exchange(_keepAliveTimer, timer);
        }
        connectedChanged = !_isConnected.exchange(true);
        // Started only on the change from not connected to connected, so a repeated call does not
        // start it twice. It happens under the transition lock because completeDisconnect takes
        // the posting queue away under the same lock.
        if (connectedChanged) startRequestThread();
    }
    if (previous) previous->invalidate();
    if (connectedChanged) announce(&ZTWebClientDelegate::connectedChanged, _isConnectedChanged);
    processQueue();
    // A listener may have disconnected during the announcement above. The generation check then
    // keeps the ended session from being marked as connected.
    setSessionStateIn(generation, ZTSessionStateConnected);
}

void ZTWebClient::keepAliveTick(std::uint64_t generation, base::Timer& timer) {
    if (generation != _generation.load()) {
        // The timer of a session that has ended or been replaced.
        timer.invalidate();
        return;
    }
    // The silence is checked first, so a stream that has died is noticed on the same tick that
    // does the keep-alive.
    watchResponseChannel(generation);
    keepAliveTimer(base::Value(std::static_pointer_cast<base::Object>(timer.shared_from_this())));
}

// Gives the seconds since the last activity on the response channel. Without a channel, with a
// closing one or while not connected it is 0, so an idle client does not look stalled.
double ZTWebClient::responseChannelSilence() const {
    std::shared_ptr<BackChannel> channel;
    {
        std::lock_guard guard(_fieldsLock);
        channel = _backChannelConnection;
    }
    if (!channel || channel->isClosing() || !isConnected()) return 0;
    return std::max(0.0, base::monotonicNow() - channel->lastActivity());
}

void ZTWebClient::watchResponseChannel(std::uint64_t generation) {
    const double timeout = responseChannelTimeout();
    // A timeout of zero or less switches the watch off.
    if (timeout <= 0) return;
    std::shared_ptr<BackChannel> channel;
    {
        std::lock_guard guard(_fieldsLock);
        channel = _backChannelConnection;
    }
    if (!channel || channel->isClosing() || channel->generation() != generation) return;
    // The check runs on the 5-second keep-alive, so the loss is noticed up to one tick late: with
    // a timeout of 30 s, about 30 to 35 s after the last activity.
    if (base::monotonicNow() - channel->lastActivity() < timeout) return;

    // A server that stopped (or a connection that died without a word) sends nothing at all, not even its
    // keep-alive parts: the stream is lost. It is reported as any lost stream is, on the channel's own queue.
    ZTLogWarn("No byte on the response channel for {} s: the stream counts as lost", timeout);
    // The channel is cancelled before the loss is reported; later ticks then skip it if it counts
    // as closing.
    channel->invalidateAndCancel();
    const auto error = net::urlError(net::NSURLErrorTimedOut);
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    channel->queue()->async([weak, generation, error] {
        if (auto client = weak.lock()) {
            client->failResponse(generation, error.localizedDescription, static_cast<std::int32_t>(error.code));
        }
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Disconnect

void ZTWebClient::disconnect() {
    // Set before anything else, because responseChannelEstablished gives up when it sees the flag
    // and a new connect uses it to finish the old session first.
    setDisconnectionInProgress(true);
    if (!isConnected()) {
        completeDisconnect(std::nullopt);
        return;
    }
    // Taken now, so that a completion arriving after a newer connect cannot end that newer
    // session.
    const std::uint64_t generation = _generation.load();
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    auto request =
        ZTDisconnectRequest::create(sessionUrl(), [weak, generation](const std::optional<base::Error>& error) {
            // An error is only logged. The client's side of the session ends either way, so a
            // server that cannot be reached does not keep it open.
            if (error) ZTLogError("disconnect failed with {}", error->description());
            if (auto client = weak.lock()) client->completeDisconnect(generation);
            ZTLogNetwork("The disconnect request completed");
        });
    queueRequest(request);
}

void ZTWebClient::disconnectSynchronous() {
    disconnect();
    const double start = base::monotonicNow();
    // The run loop is pumped instead of blocking the thread, so that timers and callbacks due on
    // it can still run and move the state. After the limit the call returns even though the
    // disconnect may still be under way.
    while (sessionState() == ZTSessionStateConnected && base::monotonicNow() - start < kDisconnectWaitSeconds) {
        base::RunLoop::current().runFor(kDisconnectPumpSeconds);
    }
}

// Ends a session on the client's side. With a generation it acts only if that session is still
// current; without one it ends whatever is current. State is taken apart under the transition
// lock, while releasing and announcing follow outside it.
void ZTWebClient::completeDisconnect(std::optional<std::uint64_t> generation) {
    // These take over what the fields held, so that timers, threads and completions are let go
    // after the lock and their code does not run under it.
    std::shared_ptr<base::Timer> timer;
    std::shared_ptr<BackChannel> channel;
    std::shared_ptr<base::DispatchQueue> postingQueue;
    std::map<std::string, CommandCompletion> dropped;
    bool connectedChanged = false;
    std::uint64_t ended = 0;
    {
        std::lock_guard transition(_transitionLock);
        if (generation && *generation != _generation.load()) {
            // The "DELETE" of a session that a newer connect has already ended: the client belongs to the newer one.
            ZTLogNetwork("The disconnect of an earlier session completed; the current session stays");
            return;
        }
        // Whatever is still under way belongs to the session that ends here.
        ended = ++_generation;
        {
            std::lock_guard guard(_fieldsLock);
            timer = std::move(_keepAliveTimer);
            _keepAliveTimer.reset();
            _sessionId.reset();
            channel = _backChannelConnection;
        }
        {
            std::lock_guard guard(_commandsLock);
            // Commands not yet sent are dropped together with the session, so they do not reach
            // the next one.
            _commands.clear();
        }
        {
            std::lock_guard guard(_deferredCommandsLock);
            _deferredCommands.clear();
        }
        if (_serviceRequestQueue) _serviceRequestQueue->clear();
        // Commands that were never answered (every unanswered "Ping") would otherwise keep their completions for
        // the client's whole life. They are released below, outside the lock.
        {
            std::lock_guard guard(_commandResponseCallbacksLock);
            dropped.swap(_commandResponseCallbacks);
        }
        connectedChanged = _isConnected.exchange(false);
        if (connectedChanged) {
            // The posting queue is dropped (its thread joined) below, once the lock is let go: a batch still being
            // built there may announce, and its listeners may use the client.
            std::lock_guard guard(_fieldsLock);
            postingQueue = std::move(_requestPostingQueue);
            _requestPostingQueue.reset();
        }
        // Needs _href to hold the address of the ending session still, since the cookie is found
        // by its host. It takes _fieldsLock itself, so it stands outside the blocks above.
        removeSessionCookie();
        // Back to the idle stage, at which the next complete session address opens its channel
        // without a post.
        _frontChannelConnectionStage = 3;
        _backChannelConnectionStage = 3;
        _redirectDepth = 0;
    }
    if (timer) timer->invalidate();
    postingQueue.reset();
    dropped.clear();

    // Announced also when a disconnect that the application asked for completes: the facade and the state rely
    // on hearing that the session has ended.
    if (connectedChanged) announce(&ZTWebClientDelegate::connectedChanged, _isConnectedChanged);
    bool stateChanged = false;
    {
        std::lock_guard transition(_transitionLock);
        // A connect that came while the end was announced owns the state now.
        if (ended == _generation.load()) {
            _disconnectionInProgress = false;
            stateChanged = _sessionState.exchange(ZTSessionStateDisconnected) != ZTSessionStateDisconnected;
        }
    }
    if (stateChanged) announceSessionState();
    // Closed last, after the listeners have heard of the end, and by finishing its tasks instead
    // of the cancel that the destructor and the silence watch use.
    if (channel) channel->finishTasksAndInvalidate();
}

// ---------------------------------------------------------------------------------------------------------------
// The session cookie

std::optional<std::string> ZTWebClient::jSessionId() const {
    std::lock_guard guard(_fieldsLock);
    return _jSessionId;
}

// Keeps the id and mirrors it as a cookie for the host of _href, so the address has to be set
// first. An empty optional clears the field only; removeSessionCookie deletes the stored cookie.
void ZTWebClient::setJSessionId(const std::optional<std::string>& jSessionId) {
    std::string host;
    {
        std::lock_guard guard(_fieldsLock);
        // An unchanged id returns early and the cookie is not written again.
        if (_jSessionId == jSessionId) return;
        _jSessionId = jSessionId;
        host = ZTSessionAddress::host(_href);
    }
    if (!jSessionId || host.empty()) return;
    net::Cookie cookie;
    cookie.name = "JSESSIONID";
    cookie.value = *jSessionId;
    cookie.domain = host;
    // The root path makes the cookie apply to every address on the host, whatever path the session
    // uses.
    cookie.path = "/";
    cookie.creationDate = base::wallNow();
    cookie.lastAccessDate = cookie.creationDate;
    net::CookieStore::shared()->setCookie(cookie);
}

// Forgets the id and deletes the cookie by name and host, so that the next connect to the same
// host does not present the ended session.
void ZTWebClient::removeSessionCookie() {
    std::string host;
    {
        std::lock_guard guard(_fieldsLock);
        _jSessionId.reset();
        host = ZTSessionAddress::host(_href);
    }
    if (!host.empty()) net::CookieStore::shared()->deleteCookie("JSESSIONID", host);
}

// Gives a whole header line with its line end, such as "Cookie: a=b" followed by CR and LF.
// Without a cookie or with an unreadable address it gives the bare line end, so the caller must
// not add another.
std::string ZTWebClient::getCookieHeaders(const std::string& url) const {
    const auto parsed = net::URL::parse(url);
    const auto header = parsed ? net::CookieStore::shared()->cookieHeaderForURL(*parsed) : std::nullopt;
    return header ? "Cookie: " + *header + "\r\n" : std::string("\r\n");
}

// Takes the value of one cookie header from a response. A missing header or an address that does
// not parse leaves the store unchanged.
void ZTWebClient::setCookie(const std::string& url, const std::optional<std::string>& cookieHeader) {
    if (!cookieHeader) return;
    const auto parsed = net::URL::parse(url);
    if (!parsed) return;
    net::CookieStore::shared()->setCookiesFromResponse({*cookieHeader}, *parsed);
}

// ---------------------------------------------------------------------------------------------------------------
// Service requests

void ZTWebClient::queueRequest(const std::shared_ptr<ZTServiceRequest>& request) {
    if (!request) return;
    const std::string base = href();
    request->setBaseAddress(base);
    // The credentials depend on the scope of the base address, as for the acquisition posts;
    // outside it the request gets null.
    request->setAuthorizationInfo(authorizationFor(base));
    request->setConnectionURL(sessionUrl());
    // Comes last, because the request may be sent as soon as it is queued and must have its
    // addresses and credentials by then.
    request->queueServiceRequest();
}

}  // namespace zentile
