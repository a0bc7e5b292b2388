/*
 * Builds a subscriber around a stream and a waiting picture view, and ties its engine handle to
 * the object's life: the destructor gives the handle back, and the sound figures are looked up
 * with it.
 */
#include "platform/kits/VideoSubscriber.h"

#include "platform/kits/VideoKitEngine.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoSession.h"

namespace kits {

std::shared_ptr<VideoSubscriber> VideoSubscriber::create(std::shared_ptr<VideoStream> stream,
                                                         std::weak_ptr<VideoSubscriberDelegate> delegate) {
    auto subscriber = std::shared_ptr<VideoSubscriber>(new VideoSubscriber());
    subscriber->_delegate = std::move(delegate);
    // Read before the stream is moved into the field below, which leaves the parameter null;
    // without a stream the view's name is empty.
    const std::string name = stream ? stream->name() : std::string();
    subscriber->_stream = std::move(stream);
    subscriber->_view = VideoPictureView::create(name, VideoPictureView::Look::Waiting);
    return subscriber;
}

VideoSubscriber::~VideoSubscriber() {
    if (_engineHandle) VideoKitEngine::shared().remove(_engineHandle);
}

video::AudioStatistics VideoSubscriber::audioStatistics() const {
    // Handle 0 means none: then, or without an engine, default figures are returned.
    auto* engine = _engineHandle ? VideoKitEngine::shared().engine() : nullptr;
    return engine ? engine->audioStatistics(_engineHandle) : video::AudioStatistics{};
}

std::string VideoSubscriber::description() const {
    return "<VideoSubscriber " + (_stream ? _stream->streamId() : std::string("no stream")) +
           (_connected ? ", connected>" : ">");
}

}  // namespace kits
