// The command queue of the web client: command elements, the regular and deferred lists, batches posted from the
// serial queue "request", the keep-alive, command responses and resource retrieval.
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Diagnostics/ZTRateProfiler.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Session/ZTFrameworkProtocol.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Session/ZTCommandFilterProtocol.h"
#include "Zentile/Session/ZTCommandResponseEventArgs.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Session/ZTSessionSupport.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Session/ZTWebClientDelegate.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/Transport/ZTHTTPRequest.h"
#include "Zentile/Transport/ZTRetrieveResourceRequest.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Timer.h"
#include "platform/net/URL.h"

namespace zentile {

namespace {

constexpr double kMinimumRequestIntervalFloor = 0.03;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Queuing

void ZTWebClient::queueCommand(const std::string& type) { queueCommand(type, std::nullopt, false, nullptr); }

void ZTWebClient::queueCommand(const std::string& type, CommandCompletion onComplete) {
    queueCommand(type, std::nullopt, false, std::move(onComplete));
}

void ZTWebClient::queueCommandIsDeferredCommand(const std::string& type, bool isDeferredCommand) {
    queueCommand(type, std::nullopt, isDeferredCommand, nullptr);
}

void ZTWebClient::queueCommand(const std::string& type, const base::Dictionary& parameters) {
    queueCommand(type, parameters, false, nullptr);
}

void ZTWebClient::queueCommand(const std::string& type, const base::Dictionary& parameters,
                               CommandCompletion onComplete) {
    queueCommand(type, parameters, false, std::move(onComplete));
}

void ZTWebClient::queueCommandWithParametersIsDeferredCommand(const std::string& type,
                                                              const base::Dictionary& parameters,
                                                              bool isDeferredCommand) {
    queueCommand(type, parameters, isDeferredCommand, nullptr);
}

void ZTWebClient::queueCommand(const std::string& type, const std::optional<base::Dictionary>& parameters,
                               bool isDeferredCommand, CommandCompletion onComplete) {
    std::optional<std::string> responseId;
    if (onComplete) {
        responseId = ZTGuid::createGuid()->stringValue();
        std::lock_guard guard(_commandResponseCallbacksLock);
        _commandResponseCallbacks[*responseId] = std::move(onComplete);
    }
    auto command = createCommand(type, responseId, parameters);
    if (isDeferredCommand) {
        std::lock_guard guard(_deferredCommandsLock);
        _deferredCommands.push_back(std::move(command));
    } else {
        std::lock_guard guard(_commandsLock);
        _commands.push_back(std::move(command));
    }
    processQueue();
}

std::shared_ptr<ZTXmlElement> ZTWebClient::createCommand(const std::string& type) {
    return createCommand(type, std::nullopt, std::nullopt);
}

std::shared_ptr<ZTXmlElement> ZTWebClient::createCommand(const std::string& type,
                                                         const std::optional<std::string>& responseId,
                                                         const std::optional<base::Dictionary>& parameters) {
    if (type.empty()) {
        throw base::Exception("ArgumentException", "createCommand: Xml Command type may not be null or empty");
    }
    if (parameters) {
        for (const auto& [key, value] : *parameters) {
            (void)value;
            if (key == "__Type" || key == "response-id") {
                throw base::Exception("Invalid Operation",
                                      "'" + key + "' is a reserved keyword and cannot be used as a parameter key");
            }
        }
    }
    auto command = ZTXmlElement::elementWithName("command");
    command->addChild(ZTXmlElement::elementWithName("__Type", type));
    if (responseId) command->addChild(ZTXmlElement::elementWithName("response-id", *responseId));
    if (parameters) {
        for (const auto& [key, value] : *parameters) {
            if (auto text = value.text()) {
                command->addChild(ZTXmlElement::elementWithName(key, *text));
            } else if (auto element = value.objectAs<ZTXmlElement>()) {
                // addChild copies an element that already belongs to another tree.
                command->addChild(element);
            }
        }
    }
    appendSequence(command);
    return command;
}

void ZTWebClient::appendSequence(const std::shared_ptr<ZTXmlElement>& command) {
    if (!command) throw base::Exception("ArgumentNullException", "appendSequence: null command");
    const std::int64_t sequence = ++_sequence;
    command->addChild(ZTXmlElement::elementWithName("sequence", std::to_string(sequence)));
}

std::optional<std::string> ZTWebClient::formatRequestString(const CommandList* commands) {
    if (!commands) throw base::Exception("ArgumentNullException", "FormatRequestString: Null commands");
    if (commands->empty()) return std::nullopt;
    auto root = ZTXmlElement::elementWithName("commands");
    for (const auto& command : *commands) root->addChild(command);
    return root->XMLString();
}

void ZTWebClient::clearCommands() {
    {
        std::lock_guard guard(_commandsLock);
        _commands.clear();
    }
    {
        std::lock_guard guard(_deferredCommandsLock);
        _deferredCommands.clear();
    }
    _lastPostCommands = base::monotonicNow();
}

void ZTWebClient::takeAllCommands(CommandList& into, std::mutex& lock, CommandList& from) {
    std::lock_guard guard(lock);
    for (auto& command : from) into.push_back(std::move(command));
    from.clear();
}

std::size_t ZTWebClient::queuedCommandCount() const {
    std::lock_guard guard(_commandsLock);
    return _commands.size();
}

ZTWebClient::CommandList ZTWebClient::queuedCommands() const {
    std::lock_guard guard(_commandsLock);
    return _commands;
}

std::size_t ZTWebClient::deferredCommandCount() const {
    std::lock_guard guard(_deferredCommandsLock);
    return _deferredCommands.size();
}

std::size_t ZTWebClient::pendingCompletionCount() const {
    std::lock_guard guard(_commandResponseCallbacksLock);
    return _commandResponseCallbacks.size();
}

// ---------------------------------------------------------------------------------------------------------------
// State changes

void ZTWebClient::queueServerStateUpdate() {
    if (_suppressServerUpdate.load() == 1) return;
    _updateServerStateFlag.store(1);
    processQueue();
}

void ZTWebClient::suppressServerUpdate() { _suppressServerUpdate.store(1); }

void ZTWebClient::resumeServerUpdate() {
    _suppressServerUpdate.store(0);
    processQueue();
}

// ---------------------------------------------------------------------------------------------------------------
// Posting

void ZTWebClient::startRequestThread() {
    std::lock_guard guard(_fieldsLock);
    if (!_requestPostingQueue) {
        _requestPostingQueue = base::DispatchQueue::serial("request");
        // A delayed attempt of the previous queue died with it.
        _processQueuePending = false;
    }
}

void ZTWebClient::stopRequestThread() {
    std::shared_ptr<base::DispatchQueue> queue;
    {
        std::lock_guard guard(_fieldsLock);
        queue = std::move(_requestPostingQueue);
        _requestPostingQueue.reset();
    }
    // The queue lets the attempts already posted run (they stop at once: the client is not connected).
}

bool ZTWebClient::hasWorkToPost() const {
    {
        std::lock_guard guard(_commandsLock);
        if (!_commands.empty()) return true;
    }
    {
        std::lock_guard guard(_deferredCommandsLock);
        if (!_deferredCommands.empty()) return true;
    }
    return _updateServerStateFlag.load() == 1;
}

void ZTWebClient::processQueue() {
    // A batch in flight and a delayed attempt each lead to another attempt when they end (the answer's completion
    // and the attempt itself look at the queue after clearing their flag), so waking the posting thread now
    // would find nothing to do. The commands are queued before this is read, so that later attempt sees them.
    if (isRequestInProgress() || _processQueuePending.load()) return;
    // Nor is there anything to do with nothing to send; whoever queues a command or raises the state flag comes
    // here after doing so.
    if (!hasWorkToPost()) return;
    std::shared_ptr<base::DispatchQueue> queue;
    {
        std::lock_guard guard(_fieldsLock);
        queue = _requestPostingQueue;
    }
    if (!queue) return;
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    queue->async([weak] {
        if (auto client = weak.lock()) client->processQueueAsync();
    });
}

void ZTWebClient::processQueueAsync() {
    {
        // An attempt left over on the queue of an earlier connection must not post beside the current queue.
        std::lock_guard guard(_fieldsLock);
        if (!_requestPostingQueue || !_requestPostingQueue->isCurrent()) return;
    }
    if (_processQueuePending || !isConnected() || disconnectionInProgress() || isRequestInProgress()) return;
    if (!hasWorkToPost()) return;

    const double now = base::monotonicNow();
    const double elapsed = now - _lastPostCommands.load();
    const double interval = minimumRequestInterval();
    if (elapsed >= interval) {
        postCommands();
    } else {
        processQueueAsyncAfter(interval - elapsed);
    }
}

void ZTWebClient::processQueueAsyncAfter(double seconds) {
    std::shared_ptr<base::DispatchQueue> queue;
    {
        std::lock_guard guard(_fieldsLock);
        queue = _requestPostingQueue;
    }
    if (!queue) return;
    _processQueuePending = true;
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    queue->after(seconds, [weak] {
        if (auto client = weak.lock()) {
            client->_processQueuePending = false;
            client->processQueueAsync();
        }
    });
}

void ZTWebClient::postCommands() {
    auto timing = _requestBuilding ? _requestBuilding->begin() : nullptr;
    struct EndTiming {
        std::shared_ptr<ZTTimedEventProfiler>& event;
        ~EndTiming() {
            if (event) event->end();
        }
    } endTiming{timing};

    CommandList batch;
    takeAllCommands(batch, _commandsLock, _commands);
    // The flag is taken before the difference is read: a change made on the main thread while this batch is built
    // raises it again and goes out with the next batch. Clearing it after the read would lose such a change until
    // some later change happened to raise the flag.
    _updateServerState = _updateServerStateFlag.exchange(0) == 1;
    if (!_updateServerState && batch.empty()) return;

    auto owner = framework();
    if (filterCommands() && owner) {
        if (auto filter = owner->commandFilter()) {
            // The batch already left the list: a filter that fails must not cost its commands.
            CommandList unfiltered = batch;
            try {
                filter->filterCommands(batch);
            } catch (const std::exception& failure) {
                ZTLogError("The command filter failed, the batch goes unfiltered: {}", failure.what());
                batch = std::move(unfiltered);
            }
        }
    }

    if (_updateServerState) {
        auto state = owner ? owner->state() : nullptr;
        auto difference = state ? state->tryDifference() : nullptr;
        if (difference && difference->hasElements()) {
            auto changeState = createCommand("ChangeState");
            changeState->addChild(difference);
            batch.insert(batch.begin(), changeState);
        }
        _updateServerState = false;
    }

    takeAllCommands(batch, _deferredCommandsLock, _deferredCommands);
    const auto text = formatRequestString(&batch);
    if (!text) return;

    // "<length>\r\n<commands>\r\n", written once into the body.
    const std::string length = std::to_string(text->size());
    std::vector<std::uint8_t> body;
    body.reserve(length.size() + text->size() + 4);
    const auto append = [&body](std::string_view part) { body.insert(body.end(), part.begin(), part.end()); };
    append(length);
    append("\r\n");
    append(*text);
    append("\r\n");
    addTraffic(static_cast<double>(text->size()));

    // The address was read when the front channel opened; only the authorization is asked for every batch (its
    // holder may change it).
    std::shared_ptr<const CommandEndpoint> endpoint;
    {
        std::lock_guard guard(_fieldsLock);
        endpoint = _commandEndpoint;
    }
    if (!endpoint || !endpoint->url) {
        ZTLogError("Unable to create a command request for {}",
                       ZTSessionAddress::forLog(endpoint ? endpoint->address : std::string()));
        return;
    }
    auto request = ZTHTTPRequest::create(
        *endpoint->url, _credentialScope.allows(endpoint->origin) ? authorizationInfo() : nullptr);
    request->setFollowRedirects(false);
    request->setHTTPMethod("POST");
    request->setValue("text/xml; charset=utf-8", "Content-Type");
    request->setHTTPBody(base::Data(std::move(body)));

    // Only a batch that goes out counts for the minimum interval: a round that found nothing to send (a raised
    // state flag whose difference was empty) must not hold back the command queued right after it.
    _lastPostCommands = base::monotonicNow();
    setIsRequestInProgress(true);
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    sendOnFrontChannel(
        *request, [weak] {
            if (auto client = weak.lock()) client->setIsRequestInProgress(false);
        },
        _generation.load());
    // The next batch may go one interval from now. The attempt for it is armed here, on the posting thread's own
    // loop, which wakes nobody: what is queued meanwhile (a stream of acknowledgements, one per picture) finds the
    // attempt pending and leaves the posting thread asleep, and the thread wakes once per batch, when it is due.
    // An attempt that finds nothing to send ends there; the next command wakes the thread as before.
    processQueueAsyncAfter(minimumRequestInterval());
}

void ZTWebClient::setIsRequestInProgress(bool value) {
    if (_isRequestInProgress.exchange(value) == value) return;
    announce(&ZTWebClientDelegate::requestInProgressChanged, _isRequestInProgressChanged);
}

void ZTWebClient::setMinimumRequestInterval(double seconds) {
    if (seconds < kMinimumRequestIntervalFloor) {
        ZTLogWarn("Cannot set minimum request interval below: {:f}",
                       kMinimumRequestIntervalFloor);
    } else if (seconds != _minimumRequestInterval.load()) {
        _minimumRequestInterval = seconds;
        announce(&ZTWebClientDelegate::minimumRequestIntervalChanged, _minimumRequestIntervalChanged);
    }
    ZTLogError("Mimimum Request Interval set to {:f}", _minimumRequestInterval.load());
}

void ZTWebClient::reset() {
    _sequence = -1;
    _isConnected = false;
    _isStalled = false;
    _isRequestInProgress = false;
    _disconnectionInProgress = false;
    _filterCommands = true;
    _minimumRequestInterval = 0.03;
    _updateServerStateFlag = 0;
    _suppressServerUpdate = 0;
    _lastPostCommands = base::monotonicNow();
    setSessionId(nullptr);
    _logoutOnClose = false;
    _isSecureURL = false;
    _processQueuePending = false;
    std::lock_guard guard(_commandResponseCallbacksLock);
    _commandResponseCallbacks.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Keep-alive (main thread)

void ZTWebClient::keepAliveTimer(const base::Value&) {
    if (isConnected()) {
        bool empty;
        {
            std::lock_guard guard(_commandsLock);
            empty = _commands.empty();
        }
        if (!empty) return;
        if (_latency) _latency->begin();
        std::weak_ptr<ZTTimedEventProfiler> latency = _latency;
        queueCommand("Ping", [latency](const std::shared_ptr<ZTCommandResponseEventArgs>&) {
            if (auto event = latency.lock()) event->end();
        });
        return;
    }
    std::shared_ptr<base::Timer> timer;
    {
        std::lock_guard guard(_fieldsLock);
        timer = std::move(_keepAliveTimer);
        _keepAliveTimer.reset();
    }
    if (timer) timer->invalidate();
    setIsStalled(true);
    setSessionState(ZTSessionStateStalled);
}

// ---------------------------------------------------------------------------------------------------------------
// Command responses (main thread)

void ZTWebClient::commandResponseHandler(std::shared_ptr<ZTMimePart> part) {
    ZTLogNetwork("Handling Command Response");
    if (!part) return;
    ztsession::internalCheckFailed(part->contentDescription() == std::optional<std::string>("CommandResponses"),
                                   this, "commandResponseHandler:", "Internal Error", "commandResponseHandler called with wrong Mime Part");

    auto document = ZTXmlDocument::createWithData(part->data());
    auto root = document ? document->root() : nullptr;
    if (!root) {
        ZTLogError("Dropping a command response that is not XML");
        return;
    }
    std::string responseId;
    if (auto idElement = root->childForName("response-id")) {
        responseId = idElement->stringValue().value_or("");
        root->removeChild(idElement.get());
    }

    CommandCompletion completion;
    {
        std::lock_guard guard(_commandResponseCallbacksLock);
        auto entry = _commandResponseCallbacks.find(responseId);
        if (entry != _commandResponseCallbacks.end()) {
            completion = std::move(entry->second);
            _commandResponseCallbacks.erase(entry);
        }
    }
    if (!completion) {
        ZTLogError("Unable to find callback for Command Response: {}", responseId);
        return;
    }

    std::shared_ptr<ZTExceptionDetail> detail;
    if (auto exception = root->childForName("response-exception")) {
        root->removeChild(exception.get());
        detail = ZTExceptionDetail::create(exception->getChildText("RuntimeType"), exception->getChildText("Message"),
                                           exception->getChildText("StackTrace"));
    }
    completion(ZTCommandResponseEventArgs::create(root, detail));
}

// ---------------------------------------------------------------------------------------------------------------
// Stored resources

std::string ZTWebClient::resourceURLForGuid(const ZTGuid& resourceId) const {
    return ZTSessionAddress::resourceAddress(sessionUrl(), resourceId.stringValue());
}

void ZTWebClient::retrieveObject(const std::shared_ptr<ZTGuid>& resourceId, ResourceCompletion onComplete) {
    if (!resourceId) {
        ZTLogError("resourceId cannot be nil, request not being sent");
        return;
    }
    const std::string address = resourceURLForGuid(*resourceId);
    auto request = ZTRetrieveResourceRequest::createWithSessionURLString(sessionUrl(), jSessionId().value_or(""),
                                                                         authorizationFor(address));
    const auto url = net::URL::parse(address);
    if (!url) {
        if (onComplete) onComplete(nullptr, ZTRetrieveResourceRequest::errorForStatusCode(400));
        return;
    }
    request->retrieveResource(*url, std::move(onComplete));
}

// ---------------------------------------------------------------------------------------------------------------
// Diagnostics without a caller in the system

void ZTWebClient::pingTimerFireMethod(const base::Value&) {
    if (queuedCommandCount() == 0) queueCommand("Ping");
}

void ZTWebClient::responseTimerFireMethod(const base::Value&) {
    if (!_responseComplete) ZTLogWarn("Missed a response");
}

void ZTWebClient::resetResponseComplete() { _responseComplete = true; }

void ZTWebClient::logError(const base::Error& error) {
    const auto* detailed = error.userInfo.find("NSDetailedErrors");
    if (detailed && detailed->array()) {
        for (const auto& entry : *detailed->array()) {
            ZTLogError("  DetailedError: {}", entry.description());
        }
    } else {
        ZTLogError("  {}", base::Value(error.userInfo).description());
    }
}

}  // namespace zentile
