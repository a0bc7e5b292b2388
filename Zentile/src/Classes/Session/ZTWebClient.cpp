// Acquisition, session states, disconnect, cookies, failure records and service requests of the web client.
#include "Session/ZTWebClient.h"

#include <cctype>
#include <cstdlib>

#include "Diagnostics/ZTEventTimerProfiler.h"
#include "Diagnostics/ZTRateProfiler.h"
#include "Diagnostics/ZTTimedEventProfiler.h"
#include "Events/ZTEventPublisher.h"
#include "Events/ZTMultipartSelectors.h"
#include "Mime/ZTMimeParser.h"
#include "Session/ZTSessionAddress.h"
#include "Diagnostics/ZTLog.h"
#include "Session/ZTSessionStorage.h"
#include "Session/ZTWebClient+BackChannel.h"
#include "Session/ZTWebClientDelegate.h"
#include "Transport/ZTAuthorizationInfo.h"
#include "Transport/ZTBlockingQueue.h"
#include "Transport/ZTDisconnectRequest.h"
#include "Transport/ZTHTTPClient.h"
#include "Transport/ZTHTTPRequest.h"
#include "Transport/ZTHTTPResponse.h"
#include "Transport/ZTServiceRequest.h"
#include "Utility/NSString+ZTUtils.h"
#include "Xml/ZTXmlDocument.h"
#include "Xml/ZTXmlElement.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/Selector.h"
#include "base/Timer.h"
#include "net/CookieStore.h"
#include "net/URL.h"
#include "net/URLSession.h"

namespace {

constexpr const char* kErrorCode = "ErrorCode";
constexpr double kDisconnectWaitSeconds = 30.0;
constexpr double kDisconnectPumpSeconds = 0.1;

// The platform's reading of a text as a boolean: after blanks, an optional sign and leading zeros, "Y", "y", "T",
// "t" or a digit from 1 to 9.
bool textReadsAsTrue(const std::string& text) {
    // For example " +007" skips the blank, the sign and two zeros and stops at 7, which is true.
    // "000" runs off the end and "0.5" stops at the point; both are false.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Lets a connect parameter be given as text or as a number; a value of another kind counts as
// false instead of raising an error.
bool valueReadsAsTrue(const base::Value& value) {
    if (value.isText()) return textReadsAsTrue(*value.text());
    if (value.isNumber()) return value.boolValue();
    return false;
}

std::optional<std::string> utf8Text(const base::Data& data) { return ZTHTTPClient::stringFromData(data); }

}  // namespace

// One answer of the front channel, as the shared URL session delivered it.
struct ZTWebClient::FrontChannelAnswer {
    // Without an HTTP response the status stays 0 and there is no location header. The request
    // address serves to resolve a relative location, and the generation tells whether the answer
    // still belongs to the current session.
    std::optional<base::Error> error;
    long statusCode = 0;
    base::Data body;
    std::optional<std::string> locationHeader;
    std::string requestAddress;
    std::uint64_t generation = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Creation

std::shared_ptr<ZTWebClient> ZTWebClient::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTWebClient init] not supported. Use initWithFramework instead!");
}

std::shared_ptr<ZTWebClient> ZTWebClient::create(const std::shared_ptr<ZTFramework>& framework) {
    auto client = std::shared_ptr<ZTWebClient>(new ZTWebClient());
    // Initialisation is a second step because it calls shared_from_this, which works once a
    // shared_ptr owns the object and so can't be done in the constructor.
    client->initWithFramework(framework);
    return client;
}

void ZTWebClient::initWithFramework(const std::shared_ptr<ZTFramework>& framework) {
    ZTLogNetwork("Initializing Web Client");
    _framework = framework;
    _backChannelParser = ZTMimeParser::newParser();
    _serviceRequestQueue = ZTBlockingQueue::create();
    auto self = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    _session = ZTSessionStorage::create(self);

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

    _maximumRedirectDepth = 5;
    // Front channel stages: 0 is the post to an application address, 1 the post to a session
    // location, 2 an open channel, 3 idle, 4 the resolution of a share address, 5 the post to the
    // location it named, 6 a resolved share. The back channel goes from 3 to 2 with its first
    // answer.
    _frontChannelConnectionStage = 3;
    _backChannelConnectionStage = 3;

    addMultipartHandler("CommandResponses", self, base::Selector(&ZTWebClient::commandResponseHandler));
    addMultipartHandler("SessionStorage", _session,
                        base::Selector(&ZTSessionStorage::storageUpdateResponseHandler));
    reset();

    auto center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<ZTWebClient> weak = self;
    // Ties one notification name to one member function. The stored callback holds a weak pointer,
    // so it doesn't keep the client alive and does nothing once the client is gone.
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

    // The cookie store is shared, so this policy applies to its other users too, not just to this
    // client.
    net::CookieStore::shared()->setCookieAcceptPolicy(net::CookieAcceptPolicy::Always);
}

ZTWebClient::~ZTWebClient() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    if (_keepAliveTimer) _keepAliveTimer->invalidate();
    // The channel is taken out under the lock and cancelled after its release, so none of the
    // channel's code runs while _fieldsLock is held.
    std::shared_ptr<BackChannel> channel;
    {
        std::lock_guard guard(_fieldsLock);
        channel = std::move(_backChannelConnection);
    }
    if (channel) channel->invalidateAndCancel();
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

std::shared_ptr<ZTWebClientDelegate> ZTWebClient::delegate() const {
    std::lock_guard guard(_fieldsLock);
    // The delegate is held weakly: the result is null once its owner has let it go, and callers
    // have to test for that.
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

// Decides whether a request may carry the credentials: an address outside the scope gets null, and
// the request is then made without them. The scope starts afresh with each connect or join by the
// application and is told of the locations received during acquisition.
std::shared_ptr<ZTAuthorizationInfo> ZTWebClient::authorizationFor(const std::string& address) const {
    if (!_credentialScope.allows(address)) return nullptr;
    return authorizationInfo();
}

// Getters return a copy taken under the lock, so the caller's value stays intact when another
// thread replaces the field. Two fields that must agree need one guard around both, as in
// connectWith. A type with a comma outside parentheses would split the macro's arguments.
#define ZT_LOCKED_ACCESSORS(Type, getter, setter, field)   \
    Type ZTWebClient::getter() const {                     \
        std::lock_guard guard(_fieldsLock);                \
        return field;                                      \
    }                                                      \
    void ZTWebClient::setter(Type value) {                 \
        std::lock_guard guard(_fieldsLock);                \
        field = std::move(value);                          \
    }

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
    const auto* value = _parameters.find(name);
    // An absent parameter, one that isn't text and one with empty text all yield the default, so a
    // query holding "a=" reads like one without "a".
    if (!value || !value->isText() || value->text()->empty()) return defaultValue;
    return *value->text();
}

// ---------------------------------------------------------------------------------------------------------------
// Observable changes

void ZTWebClient::announce(void (ZTWebClientDelegate::*call)(), const std::shared_ptr<ZTEventPublisher>& publisher) {
    // The delegate hears of a change before the event's subscribers do. delegate() has released
    // the lock by the time the call is made, so the listener may use this client's locked
    // accessors from inside it.
    if (auto listener = delegate()) ((*listener).*call)();
    if (publisher) publisher->fireEvent(base::Value());
}

void ZTWebClient::setIsConnected(bool value) {
    // exchange returns the previous value in one atomic step, so when two threads set the same new
    // value one of them acts and the other returns. Starting or stopping the request thread
    // therefore happens once per change.
    if (_isConnected.exchange(value) == value) return;
    if (value) {
        startRequestThread();
    } else {
        stopRequestThread();
    }
    // Announced also when a disconnect that the application asked for completes: the facade and the state rely
    // on hearing that the session has ended.
    announce(&ZTWebClientDelegate::connectedChanged, _isConnectedChanged);
    // Comes after the announcement, so commands that a listener queues while hearing of the
    // connection are already waiting when the queue is processed.
    if (value) processQueue();
}

void ZTWebClient::setIsStalled(bool value) {
    if (_isStalled.exchange(value) == value) return;
    announce(&ZTWebClientDelegate::stalledChanged, _isStalledChanged);
}

void ZTWebClient::setSessionState(std::int64_t state) {
    // Repeating the current state is silent: neither the log nor the listeners see it twice in a
    // row.
    if (_sessionState.exchange(state) == state) return;
    ZTLogNetwork("Session state {}", state);
    announce(&ZTWebClientDelegate::sessionStateChanged, _sessionStateChanged);
}

// This and the four handlers below answer internal notifications. They pass the announcement on
// without comparing or changing a field, so a posted notification reaches the listeners even when
// the value is the same as before.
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

void ZTWebClient::addTraffic(double bytes) {
    // The rate profiler is fed on the main thread, where its timer reads it; answers and posts come from
    // background queues.
    std::weak_ptr<ZTRateProfiler> weak = _mbps;
    // Bytes become megabits of 1048576 bits: 131072 bytes are 1048576 bits and count as 1.0.
    const double megabits = bytes * 8.0 / 1048576.0;
    base::DispatchQueue::main()->async([weak, megabits] {
        if (auto profiler = weak.lock()) profiler->appendRelativeChange(megabits);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Failure records

base::Exception ZTWebClient::failureRecord(const std::string& reason, std::int32_t errorCode) const {
    // The record is an exception used as a plain value: it is stored for the application to read
    // and not thrown here. The number travels in the user info under "ErrorCode".
    base::Dictionary userInfo;
    userInfo.set(kErrorCode, static_cast<std::int64_t>(errorCode));
    return base::Exception(base::NSInvalidArgumentException, reason, userInfo);
}

// Ends an acquisition attempt. The reason is stored before the state changes, so a listener that
// hears of the failure can already read it. completeDisconnect then moves the state on from failed
// to disconnected and makes outstanding answers stale; the stored exception stays until the next
// connectWith clears it.
bool ZTWebClient::acquisitionFailed(const std::string& reason, std::int32_t errorCode) {
    ZTLogError("Acquisition failed ({}): {}", errorCode, reason);
    setAcquireException(failureRecord(reason, errorCode));
    setSessionState(ZTSessionStateFailed);
    completeDisconnect();
    return true;
}

// Unlike acquisitionFailed, records the failure without ending the session: timer, queues and
// channels are left as they are.
bool ZTWebClient::responseFailed(const std::string& reason, std::int32_t errorCode) {
    ZTLogError("Response stream failed ({}): {}", errorCode, reason);
    setResponseException(failureRecord(reason, errorCode));
    setSessionState(ZTSessionStateFailed);
    return true;
}

// Same course as responseFailed, with the reason kept in the request exception, so the application
// can tell which direction failed.
bool ZTWebClient::requestFailed(const std::string& reason, std::int32_t errorCode) {
    ZTLogError("Request failed ({}): {}", errorCode, reason);
    setRequestException(failureRecord(reason, errorCode));
    setSessionState(ZTSessionStateFailed);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Connect

void ZTWebClient::connect(const std::string& address) { connectWith(address, std::nullopt, nullptr, true); }

// Dictionary and XML parameters are alternatives: each overload passes the other form on as
// absent.
void ZTWebClient::connect(const std::string& address, const base::Dictionary& parameters) {
    connectWith(address, parameters, nullptr, true);
}

void ZTWebClient::connect(const std::string& address, const std::shared_ptr<ZTXmlElement>& parameters) {
    connectWith(address, std::nullopt, parameters, true);
}

// Entry for the application's connects and for the locations that answers lead to. In the second
// case startedByApplication is false, and generation, redirect depth and credential scope carry
// over; resetting them there would let a chain of redirects run without end.
void ZTWebClient::connectWith(const std::string& address, std::optional<base::Dictionary> dictionary,
                              std::shared_ptr<ZTXmlElement> xml, bool startedByApplication) {
    if (startedByApplication) {
        // A new acquisition: earlier answers and channels no longer speak for this client, and only the given
        // address's origin may see the credentials.
        ++_generation;
        _redirectDepth = 0;
        _credentialScope.reset(address);
    }

    // 1. Connect parameters.
    if (dictionary) {
        // logoutOnClose is a setting of this client, so a true value is taken out and doesn't go
        // to the server with ConnectSession. After a redirect the stored dictionary lacks the key,
        // but the flag set here remains.
        if (const auto* logout = dictionary->find("logoutOnClose"); logout && valueReadsAsTrue(*logout)) {
            setLogoutOnClose(true);
            dictionary->remove("logoutOnClose");
        }
    }
    {
        std::lock_guard guard(_fieldsLock);
        // Kept until the response channel answers, because a redirect has to pass the same
        // parameters into connectWith again.
        _connectXmlParameters = xml;
        _connectDictParameters = dictionary;
    }

    // 2. A fresh start.
    setAcquireException(std::nullopt);
    setRequestException(std::nullopt);
    setResponseException(std::nullopt);
    clearCommands();
    setIsStalled(false);
    setSessionState(ZTSessionStateConnecting);

    // 3. The address and its query.
    const auto parameters = ZTSessionAddress::queryParameters(address);
    {
        std::lock_guard guard(_fieldsLock);
        _href = address;
        _url = ZTSessionAddress::withoutQuery(address);
        _parameters = parameters;
    }
    _isSecureURL = ZTSessionAddress::hasSecurePrefix(ZTSessionAddress::withoutQuery(address));
    // A session id in the query becomes the session cookie. This has to follow the update of _href
    // above, since setJSessionId takes the cookie's host from there.
    if (const auto* cookie = parameters.find("JSESSIONID"); cookie && cookie->isText()) setJSessionId(*cookie->text());

    // 4. What kind of address it is.
    switch (ZTSessionAddress::classify(address)) {
        // The stage is left alone: from 3 (idle) or 6 (resolved share), sessionLocationAcquired
        // opens the channels without a further post.
        case ZTSessionAddress::Kind::CompleteSession:
            setSessionUrl(address);
            sessionLocationAcquired(address);
            break;
        case ZTSessionAddress::Kind::Share:
            acquisitionFailed("To join a collaborative session programmatically, use the JoinSession API. " +
                              ZTSessionAddress::forLog(address));
            break;
        case ZTSessionAddress::Kind::SessionLocation:
            // Stage 0 makes sessionLocationAcquired post to this address as stage 1 first; the
            // channels open on the location that the answer names.
            _frontChannelConnectionStage = 0;
            sessionLocationAcquired(address);
            break;
        case ZTSessionAddress::Kind::Application:
            // The answer either names a session location, which moves on to stage 1, or another
            // address, which is followed as a redirect.
            postAcquisitionAddress(address, 0);
            break;
    }
}

void ZTWebClient::postAcquisitionAddress(const std::string& address, std::int32_t stage) {
    // Set before sending, because handleFrontChannelAnswer chooses how to read the answer by the
    // stage it finds on arrival.
    _frontChannelConnectionStage = stage;
    ZTLogNetwork("Acquisition stage {}: POST {}", stage, ZTSessionAddress::forLog(address));
    auto request = ZTHTTPRequest::requestWithURLString(address, authorizationFor(address));
    // No request could be made from the address. Ending the attempt here matters, since without a
    // request no answer would ever move the state on from connecting.
    if (!request) {
        acquisitionFailed("Unable to create a request for " + ZTSessionAddress::forLog(address));
        return;
    }
    // The client follows locations itself.
    request->setFollowRedirects(false);
    request->setHTTPMethod("POST");
    sendOnFrontChannel(request, nullptr);
}

// Called with each session location found. From an application address the path is: post at stage
// 0, location received, post at stage 1, location received, channels opened. Any stage other than
// 0 opens them at once.
void ZTWebClient::sessionLocationAcquired(const std::string& location) {
    if (_frontChannelConnectionStage.load() == 0) {
        postAcquisitionAddress(location, 1);
    } else {
        openFrontChannel(location);
    }
}

void ZTWebClient::openFrontChannel(const std::string& location) {
    const std::string commandChannel = ZTSessionAddress::commandChannelAddress(location);
    {
        std::lock_guard guard(_fieldsLock);
        _sessionUrl = location;
        _frontChannelUrl = commandChannel;
    }
    ZTLogNetwork("front channel connecting to {}", ZTSessionAddress::forLog(commandChannel));
    // The id is derived from the connection id in the location, so the same connection id leads to
    // the same value passed to guidWithInt.
    setSessionId(makeSessionId(extractConnectionId(location)));
    // From stage 2 on, an empty answer is the normal reply to a command post. Left at an
    // acquisition stage, the first such reply would be read as a missing location.
    _frontChannelConnectionStage = 2;
    acquireBackChannel(location);
}

std::int32_t ZTWebClient::extractConnectionId(const std::string& sessionAddress) {
    return ZTSessionAddress::extractConnectionId(sessionAddress);
}

std::shared_ptr<ZTGuid> ZTWebClient::makeSessionId(std::int32_t connectionId) {
    // The step through uint32_t prevents sign extension: -1 becomes 4294967295 where a pointer has
    // 64 bits, instead of a number with all 64 bits set.
    return ZTGuid::guidWithInt(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(connectionId)));
}

// ---------------------------------------------------------------------------------------------------------------
// The front channel

void ZTWebClient::sendOnFrontChannel(const std::shared_ptr<ZTHTTPRequest>& request, std::function<void()> completion) {
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    // The generation is captured when the request is sent. By the time the answer arrives it may
    // have moved on, and the difference marks the answer as late.
    const std::uint64_t generation = _generation.load();
    const std::string address = request->url() ? request->url()->absoluteString() : std::string();
    auto task = net::URLSession::shared()->dataTask(
        *request, [weak, generation, address, completion](const base::Data& body,
                                                          const std::optional<net::HTTPURLResponse>& response,
                                                          const std::optional<base::Error>& error) {
            // Holding the client for the whole callback keeps it alive through all three steps
            // below. If it is already gone, the completion still runs, so whoever waits for it
            // isn't left hanging.
            auto client = weak.lock();
            if (client) {
                FrontChannelAnswer answer;
                answer.error = error;
                answer.body = body;
                answer.requestAddress = address;
                answer.generation = generation;
                if (response) {
                    answer.statusCode = response->statusCode();
                    answer.locationHeader = response->valueForHTTPHeaderField("Location");
                }
                client->handleFrontChannelAnswer(answer);
            }
            if (completion) completion();
            // Comes after the completion and also follows a failed or late answer, so one bad post
            // doesn't hold up the commands still waiting.
            if (client) client->processQueue();
        });
    task->resume();
}

void ZTWebClient::handleFrontChannelAnswer(const FrontChannelAnswer& answer) {
    // A request sent in generation 7 is ignored once a disconnect has made it 8. Without this test
    // its error would fail, or its location would redirect, the session that came after.
    if (answer.generation != _generation.load()) {
        // An answer to a request of a session that has since ended or been replaced.
        ZTLogNetwork("Ignoring a late answer from {}",
                       ZTSessionAddress::forLog(answer.requestAddress));
        return;
    }
    const std::int32_t stage = _frontChannelConnectionStage.load();
    // The stages whose answer has to name a location; at 2, 3 and 6 nothing further is expected
    // from it.
    const bool acquiring = stage == 0 || stage == 1 || stage == 4 || stage == 5;

    // 1. A transport error.
    if (answer.error) {
        // Text sent by the server is preferred as the reason, with the error's own description as
        // fallback. This holds at every stage, so a failed command post on an open channel ends
        // the session as well.
        auto reason = utf8Text(answer.body).value_or("");
        if (reason.empty()) reason = answer.error->localizedDescription;
        acquisitionFailed(reason, static_cast<std::int32_t>(answer.error->code));
        return;
    }

    // 2. No body: the normal answer to a command post. An acquisition step needs a location, so there it is a
    //    failure unless a 200 names its location in a header.
    if (answer.body.empty()) {
        if (!acquiring) return;
        if (answer.statusCode != 200) {
            acquisitionFailed("Xml response was empty!", static_cast<std::int32_t>(answer.statusCode));
            return;
        }
    } else if (answer.statusCode != 200) {
        // 3. A body with a status other than 200.
        acquisitionFailed(utf8Text(answer.body).value_or(""), static_cast<std::int32_t>(answer.statusCode));
        return;
    } else {
        // 4. Status 200 with a body.
        addTraffic(static_cast<double>(answer.body.length()));
    }

    switch (stage) {
        case 0:
        case 1: {
            // The depth counts followed redirects, not the step from stage 0 to 1. With a maximum
            // of 5, answers at depths 0 to 5 are followed and one arriving at depth 6 ends the
            // attempt.
            if (_redirectDepth.load() > _maximumRedirectDepth.load()) {
                acquisitionFailed("Reached the maximum number of redirects while attempting to acquire a session!");
                return;
            }
            const auto location = locationOfAnswer(answer);
            // An empty result needs no handling here: locationOfAnswer has already reported the
            // failure and ended the attempt.
            if (!location) return;
            // The scope hears of the location before the next post, because that post asks it
            // whether the credentials may go along.
            _credentialScope.noteLocation(*location);
            if (ZTSessionAddress::isSessionLocation(*location)) {
                sessionLocationAcquired(*location);
            } else {
                ++_redirectDepth;
                // The redirect keeps the application's connect parameters, so they reach the server behind a
                // load balancer too.
                connectWith(*location, connectDictParameters(), connectXmlParameters(), false);
            }
            break;
        }
        case 4: {
            const auto location = locationOfAnswer(answer);
            if (!location) return;
            _credentialScope.noteLocation(*location);
            // The share address has been resolved; its location is posted to in turn, and that
            // answer leads to the session.
            postAcquisitionAddress(*location, 5);
            break;
        }
        case 5: {
            const auto location = locationOfAnswer(answer);
            if (!location) return;
            _credentialScope.noteLocation(*location);
            // Leaves the acquisition stages before connecting: a complete session address then
            // opens the channels directly, while the other kinds of address set a stage of their
            // own in connectWith.
            _frontChannelConnectionStage = 6;
            connectWith(*location, connectDictParameters(), connectXmlParameters(), false);
            break;
        }
        // A body received outside acquisition has been counted as traffic above and isn't read any
        // further.
        default:
            break;
    }
}

// Takes the location from the header, or else from the child element named location in the XML
// body. Each path that returns nothing has called acquisitionFailed first, so callers just return
// and must not report the failure again.
std::optional<std::string> ZTWebClient::locationOfAnswer(const FrontChannelAnswer& answer) {
    std::optional<std::string> location;
    if (answer.locationHeader && !answer.locationHeader->empty()) {
        location = answer.locationHeader;
    } else {
        ZTLogNetwork("Unable to find location in headers.  Checking payload.");
        if (answer.body.empty()) {
            acquisitionFailed("Xml response was empty!");
            return std::nullopt;
        }
        const auto text = utf8Text(answer.body);
        if (!text) {
            acquisitionFailed("Unable to convert response data to string!");
            return std::nullopt;
        }
        base::Error error;
        auto element = ZTXmlElement::createWithXMLString(*text, &error);
        if (!element) {
            acquisitionFailed("Error parsing xml. Error was: " + error.description());
            return std::nullopt;
        }
        auto child = element->childForName("location");
        auto value = child ? child->stringValue() : std::nullopt;
        if (!value || value->empty()) {
            acquisitionFailed("Unable to get location from xml response!");
            return std::nullopt;
        }
        location = value;
    }
    // A location relative to the request is read against the request's address.
    if (location && location->find("://") == std::string::npos) {
        // A location of "/two" answering a post to "/one" becomes the address of "/two" on the
        // same host. If either address can't be parsed, the location stays as received.
        if (auto base = net::URL::parse(answer.requestAddress)) {
            if (auto resolved = net::URL::parse(*location, *base)) location = resolved->absoluteString();
        }
    }
    return location;
}

// ---------------------------------------------------------------------------------------------------------------
// Joining a shared session

void ZTWebClient::joinSession(const std::string& shareAddress, const std::string& sharePassword) {
    // A join during a live session is ignored without an error; the application has to disconnect
    // first.
    if (isConnected()) return;
    if (!ZTSessionAddress::isShareAddress(shareAddress)) {
        acquisitionFailed("Specified href does not appear to be a valid share url. " +
                          ZTSessionAddress::forLog(shareAddress));
        return;
    }
    ZTLogInfo("Acquiring Session URL from: {}", ZTSessionAddress::forLog(shareAddress));
    const auto resolution = ZTSessionAddress::shareResolutionAddress(shareAddress);
    if (!resolution) {
        acquisitionFailed("Error parsing share url!: " + ZTSessionAddress::forLog(shareAddress));
        return;
    }
    ZTLogInfo("Resolving URL: {}", ZTSessionAddress::forLog(*resolution));
    const auto encoded = encodeBase64WithString(sharePassword);
    if (!encoded) {
        acquisitionFailed("Error encoding share password!");
        return;
    }

    // The same reset that connectWith makes for a new connect. It has to happen here, because a
    // join reaches connectWith from stage 5 as a continuation, which skips it.
    ++_generation;
    _redirectDepth = 0;
    _credentialScope.reset(shareAddress);
    setHref(shareAddress);
    _frontChannelConnectionStage = 4;
    // The resolution post carries no authorization, just the encoded share password as its body.
    // Credentials come into play from stage 5 on, and then through authorizationFor.
    auto request = ZTHTTPRequest::requestWithURLString(*resolution, nullptr);
    if (!request) {
        acquisitionFailed("Error parsing share url!: " + ZTSessionAddress::forLog(shareAddress));
        return;
    }
    request->setFollowRedirects(false);
    request->setHTTPMethod("POST");
    request->setValue("application/xml", "Content-Type");
    request->setHTTPBody(base::Data(*encoded));
    request->setUseFullPath(true);
    sendOnFrontChannel(request, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// The response channel's first answer (main thread)

void ZTWebClient::responseChannelEstablished(std::uint64_t generation) {
    // Drops the first answer of a channel that belongs to an earlier session, or that arrives
    // while a disconnect is running; either would otherwise report a connection that is about to
    // end.
    if (generation != _generation.load() || disconnectionInProgress()) return;
    _backChannelConnectionStage = 2;

    std::optional<base::Dictionary> parameters;
    {
        std::lock_guard guard(_fieldsLock);
        // The parameters are used up here, so they go out with one ConnectSession. The reset is
        // needed because a moved-from optional still counts as holding a value.
        parameters = std::move(_connectDictParameters);
        _connectDictParameters.reset();
        _connectXmlParameters.reset();
    }
    // Queued before the client counts as connected, so the command is already waiting when
    // setIsConnected(true) processes the queue.
    queueCommand("ConnectSession", parameters, false, nullptr);

    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    // Fires every five seconds until invalidated. The callback holds the client weakly, and if the
    // client is gone the timer stops itself.
    auto timer = base::Timer::scheduledTimer(5.0, true, [weak](base::Timer& t) {
        if (auto client = weak.lock()) {
            client->keepAliveTimer(base::Value(std::static_pointer_cast<base::Object>(t.shared_from_this())));
        } else {
            t.invalidate();
        }
    });
    std::shared_ptr<base::Timer> previous;
    {
        std::lock_guard guard(_fieldsLock);
        // Swapped under the lock and invalidated after it, so an earlier timer can't go on running
        // beside the new one.
        previous = std::exchange(_keepAliveTimer, timer);
    }
    if (previous) previous->invalidate();

    setIsConnected(true);
    setSessionState(ZTSessionStateConnected);
}

// ---------------------------------------------------------------------------------------------------------------
// Disconnect

void ZTWebClient::disconnect() {
    // The flag goes up first, so a response channel that answers from now on is turned away by
    // responseChannelEstablished.
    setDisconnectionInProgress(true);
    if (!isConnected()) {
        completeDisconnect();
        return;
    }
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    auto request = ZTDisconnectRequest::create(sessionUrl(), [weak](const std::optional<base::Error>& error) {
        if (error) ZTLogError("disconnect failed with {}", error->description());
        // The session ends on this side whether or not the server accepted the request; an error
        // is just logged.
        if (auto client = weak.lock()) client->completeDisconnect();
    });
    queueRequest(request);
}

void ZTWebClient::disconnectSynchronous() {
    disconnect();
    const double start = base::monotonicNow();
    // disconnect returns before the server has answered, so the run loop is pumped in slices of
    // 0.1 seconds to let callbacks run meanwhile. The loop ends once the state leaves connected,
    // or after 30 seconds with the disconnect possibly still pending. The monotonic clock keeps
    // changes of the wall clock out of the limit.
    while (sessionState() == ZTSessionStateConnected && base::monotonicNow() - start < kDisconnectWaitSeconds) {
        base::RunLoop::current().runFor(kDisconnectPumpSeconds);
    }
}

// The common end of a session, reached from a disconnect without a connection, from the answer to
// a disconnect request and from a failed acquisition. It can run without a session ever having
// been up, so the timer, the queue and the channel are tested before use.
void ZTWebClient::completeDisconnect() {
    // Whatever is still under way belongs to the session that ends here.
    ++_generation;

    std::shared_ptr<base::Timer> timer;
    {
        std::lock_guard guard(_fieldsLock);
        timer = std::move(_keepAliveTimer);
        _keepAliveTimer.reset();
    }
    if (timer) timer->invalidate();
    setSessionId(nullptr);

    {
        // The three locks in this method are taken one after another and never nested, so it adds
        // no lock order that other code would have to follow.
        std::lock_guard guard(_commandsLock);
        _commands.clear();
    }
    {
        std::lock_guard guard(_deferredCommandsLock);
        _deferredCommands.clear();
    }
    if (_serviceRequestQueue) _serviceRequestQueue->clear();
    // Commands that were never answered (every unanswered "Ping") would otherwise keep their completions for the
    // client's whole life.
    dropWaitingCompletions();

    // After a failed acquisition the client was usually not connected yet; this call then returns
    // at once, and listeners learn of the end through the state change below.
    setIsConnected(false);
    setDisconnectionInProgress(false);
    setSessionState(ZTSessionStateDisconnected);
    removeSessionCookie();
    // Back to idle, so the next complete session address opens its channels without a post.
    _frontChannelConnectionStage = 3;
    _backChannelConnectionStage = 3;

    std::shared_ptr<BackChannel> channel;
    {
        std::lock_guard guard(_fieldsLock);
        // Copied, not moved: the field keeps pointing at the channel, unlike in the destructor.
        channel = _backChannelConnection;
    }
    if (channel) channel->finishTasksAndInvalidate();
    _redirectDepth = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The session cookie

std::optional<std::string> ZTWebClient::jSessionId() const {
    std::lock_guard guard(_fieldsLock);
    return _jSessionId;
}

void ZTWebClient::setJSessionId(const std::optional<std::string>& jSessionId) {
    std::string host;
    {
        std::lock_guard guard(_fieldsLock);
        // Setting the same id again doesn't touch the cookie store, so the cookie keeps its dates.
        if (_jSessionId == jSessionId) return;
        _jSessionId = jSessionId;
        host = ZTSessionAddress::host(_href);
    }
    // Clearing the id, or having no host to bind it to, changes the field alone;
    // removeSessionCookie is what deletes the stored cookie.
    if (!jSessionId || host.empty()) return;
    net::Cookie cookie;
    cookie.name = "JSESSIONID";
    cookie.value = *jSessionId;
    cookie.domain = host;
    // The root path makes the cookie go along with requests to any path of the host.
    cookie.path = "/";
    cookie.creationDate = base::wallNow();
    cookie.lastAccessDate = cookie.creationDate;
    net::CookieStore::shared()->setCookie(cookie);
}

void ZTWebClient::removeSessionCookie() {
    std::string host;
    {
        std::lock_guard guard(_fieldsLock);
        _jSessionId.reset();
        // The host comes from the current _href, so the cookie has to be removed before another
        // address is stored, or the deletion would look under the wrong host.
        host = ZTSessionAddress::host(_href);
    }
    if (!host.empty()) net::CookieStore::shared()->deleteCookie("JSESSIONID", host);
}

std::string ZTWebClient::getCookieHeaders(const std::string& url) const {
    const auto parsed = net::URL::parse(url);
    const auto header = parsed ? net::CookieStore::shared()->cookieHeaderForURL(*parsed) : std::nullopt;
    // The result is a whole header line including its line end. Without a cookie, or with an
    // address that can't be parsed, it is the bare line end, never an empty string.
    return header ? "Cookie: " + *header + "\r\n" : std::string("\r\n");
}

// Stores the cookies of one response header for the given address; a missing header or an address
// that can't be parsed leaves the store unchanged.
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
    // Read once, so the base address and the decision about the credentials rest on the same
    // address even if another thread connects meanwhile.
    const std::string base = href();
    request->setBaseAddress(base);
    request->setAuthorizationInfo(authorizationFor(base));
    request->setConnectionURL(sessionUrl());
    // Comes last: the request needs its address, credentials and session address in place before
    // it is queued.
    request->queueServiceRequest();
}
