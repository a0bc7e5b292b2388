// The response channel of the web client: the streamed POST, its parser, the hand-over of part batches to the
// main thread and the routing of each part by its content description.
#include <exception>

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Events/ZTMultipartSelectors.h"
#include "Zentile/Mime/ZTMime.h"
#include "Zentile/Mime/ZTMimeParser.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "Zentile/Session/ZTWebClient+BackChannel.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Transport/ZTHTTPRequest.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Selector.h"
#include "platform/net/URLSession.h"

namespace zentile {

// ---------------------------------------------------------------------------------------------------------------
// Opening the channel

void ZTWebClient::acquireBackChannel(const std::string& sessionLocation) {
    acquireBackChannel(sessionLocation, _generation.load());
}

void ZTWebClient::acquireBackChannel(const std::string& sessionLocation, std::uint64_t generation) {
    const std::string address = ZTSessionAddress::responseChannelAddress(sessionLocation);
    auto request = ZTHTTPRequest::requestWithURLString(address, authorizationFor(address));
    auto channel = BackChannel::create(std::static_pointer_cast<ZTWebClient>(shared_from_this()), generation);
    std::shared_ptr<BackChannel> previous;
    {
        std::lock_guard transition(_transitionLock);
        if (generation != _generation.load()) return;
        _backChannelConnectionStage = 0;
        std::lock_guard guard(_fieldsLock);
        previous = std::exchange(_backChannelConnection, channel);
        _backChannelParser = channel->parser();
    }
    // A replaced channel belongs to a session that no longer exists: its stream is of no use.
    if (previous) previous->invalidateAndCancel();

    if (request) {
        request->setFollowRedirects(false);
        request->setHTTPMethod("POST");
        request->setValue("text/xml; charset=utf-8", "Content-Type");
    }
    if (!request || !channel->start(request)) {
        failResponse(generation, "Unable to connect to back channel!: " + ZTSessionAddress::forLog(address), -1);
    }
}

bool ZTWebClient::isCurrentBackChannel(const std::shared_ptr<BackChannel>& channel) const {
    std::lock_guard guard(_fieldsLock);
    return channel == _backChannelConnection;
}

// ---------------------------------------------------------------------------------------------------------------
// Channel callbacks (the answer and its bytes on the URL session's worker, the end on the channel's queue)

void ZTWebClient::backChannelDidReceiveResponse(const std::shared_ptr<BackChannel>& channel) {
    channel->noteActivity();
    if (_backChannelConnectionStage.load() == 2 || !isCurrentBackChannel(channel)) return;
    if (channel->isClosing() || channel->generation() != _generation.load()) return;
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());
    const std::uint64_t generation = channel->generation();
    base::DispatchQueue::main()->async([weak, generation] {
        if (auto client = weak.lock()) client->responseChannelEstablished(generation);
    });
}

void ZTWebClient::backChannelDidReceiveData(const std::shared_ptr<BackChannel>& channel, const char* bytes,
                                            std::size_t length) {
    channel->noteActivity();
    // Parts of a channel that a newer one has replaced would land in the new session's state.
    if (!isCurrentBackChannel(channel)) return;
    std::optional<base::Error> error;
    auto mime = channel->parser()->appendData(bytes, length, error);
    const bool hasParts = mime && !mime->parts().empty();
    if (!error && mime && !hasParts) return;  // most chunks lie inside a body
    std::weak_ptr<ZTWebClient> weak = std::static_pointer_cast<ZTWebClient>(shared_from_this());

    if (!error && mime) {
        base::DispatchQueue::main()->async([weak, mime = std::move(mime)] {
            if (auto client = weak.lock()) client->_parseResponse(mime);
        });
        return;
    }

    // A failure: the parts completed before it are routed first, then the failure is reported on the channel's
    // queue (where failures of the stream are announced).
    std::string reason = error ? error->localizedDescription : std::string("Unable to parse mime input!");
    const std::int32_t code = error ? static_cast<std::int32_t>(error->code) : -1;
    std::weak_ptr<BackChannel> weakChannel = channel;
    auto report = [weak, weakChannel, reason, code] {
        auto client = weak.lock();
        auto failed = weakChannel.lock();
        if (!client || !failed || failed->isClosing()) return;
        client->failResponse(failed->generation(), reason, code);
    };
    auto queue = channel->queue();
    if (!hasParts) {
        queue->async(report);
        return;
    }
    base::DispatchQueue::main()->async([weak, mime, queue, report] {
        if (auto client = weak.lock()) client->_parseResponse(mime);
        queue->async(report);
    });
}

void ZTWebClient::backChannelDidComplete(const std::shared_ptr<BackChannel>& channel,
                                         const std::optional<base::Error>& error) {
    if (!error) return;  // the stream ended: the client stays connected until the application disconnects
    if (channel->isClosing() || channel->generation() != _generation.load() || !isCurrentBackChannel(channel)) {
        // The late end of a channel that a disconnect finished or a newer acquisition replaced.
        ZTLogNetwork("Response channel of an ended session closed: {}", error->localizedDescription);
        return;
    }
    failResponse(channel->generation(), error->localizedDescription, static_cast<std::int32_t>(error->code));
}

// ---------------------------------------------------------------------------------------------------------------
// The handler registry and routing

void ZTWebClient::addMultipartHandler(const std::string& name, const std::weak_ptr<base::Object>& target,
                                      const base::Selector& multipartHandlerSelector) {
    if (name.empty()) throw base::Exception("ArgumentNullException", "AddMultipartHandler: Empty Name");
    if (multipartHandlerSelector.isNull()) return;
    auto handler = ZTMultipartSelectors::create(target, multipartHandlerSelector);
    std::lock_guard guard(_handlersLock);
    _handlers[name] = std::move(handler);
}

void ZTWebClient::removeMultipartHandler(const std::string& name) {
    if (name.empty()) throw base::Exception("ArgumentNullException", "RemoveMultipartHandler: Empty Path");
    std::lock_guard guard(_handlersLock);
    _handlers.erase(name);
}

void ZTWebClient::_parseResponse(const std::shared_ptr<ZTMime>& mime) {
    if (!mime) return;
    static const std::string kNoDescription;
    for (const auto& part : mime->parts()) {
        // Each handler's call is timed by its begin and end times alone: no event object per part.
        const double begin = _responseHandlers ? ZTEventTimerProfiler::now() : 0;
        const std::string& description = part->contentDescription() ? *part->contentDescription() : kNoDescription;
        ZTLogNetwork("Parse Response for: {}:{}", part->contentType().value_or("(null)"), description);
        std::shared_ptr<ZTMultipartSelectors> handler;
        {
            std::lock_guard guard(_handlersLock);
            auto entry = _handlers.find(description);
            if (entry != _handlers.end()) handler = entry->second;
        }
        if (handler) {
            // One failing handler must not cost the parts after it.
            try {
                handler->performMultipartHandlerSelector(base::Value(std::static_pointer_cast<base::Object>(part)));
            } catch (const std::exception& failure) {
                ZTLogError("The handler of a \"{}\" part failed: {}", description, failure.what());
            } catch (...) {
                ZTLogError("The handler of a \"{}\" part failed", description);
            }
        }
        if (_responseHandlers) _responseHandlers->addCompletedEvent(begin, ZTEventTimerProfiler::now());
    }
}

}  // namespace zentile
