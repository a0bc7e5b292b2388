/*
 * Ties the life of a camera capture to a C++ object: create() registers a number and starts the
 * engine's publisher under it, and the destructor stops and unregisters it. With the in-process
 * service, or when no engine loads, the number stays 0 and the view simply shows its test card.
 * Failures come back through engineFailed().
 */
#include "platform/kits/VideoPublisher.h"

#include "platform/base/DispatchQueue.h"
#include "platform/kits/VideoEngine.h"
#include "platform/kits/VideoKitEngine.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoService.h"
#include "platform/kits/VideoSession.h"

namespace kits {

std::shared_ptr<VideoPublisher> VideoPublisher::create(std::weak_ptr<VideoPublisherDelegate> delegate,
                                                       const std::string& name) {
    auto publisher = std::shared_ptr<VideoPublisher>(new VideoPublisher());
    publisher->_delegate = std::move(delegate);
    publisher->_name = name;
    publisher->_view = VideoPictureView::create(name, VideoPictureView::Look::Live);
    if (!VideoService::shared().inProcess()) {
        auto& kit = VideoKitEngine::shared();
        if (auto* engine = kit.engine()) {
            // Registered before the start, so a failure reported at once already finds its
            // publisher.
            publisher->_engineHandle = kit.add(std::weak_ptr<VideoPublisher>(publisher));
            engine->startPublisher(publisher->_engineHandle, VideoKitEngine::mediaOptions(),
                                   VideoKitEngine::frameSinkFor(publisher->_view));
        }
    }
    return publisher;
}

VideoPublisher::~VideoPublisher() {
    if (!_engineHandle) return;
    auto& kit = VideoKitEngine::shared();
    // A nonzero handle means the engine was loaded in create(), so this call does not trigger a
    // load.
    if (auto* engine = kit.engine()) engine->stopPublisher(_engineHandle);
    kit.remove(_engineHandle);
}

void VideoPublisher::engineFailed(const std::string& text) {
    // Unpublishes before telling the delegate. The delegate is called directly because route()
    // already runs in a block of the main queue.
    if (auto session = _session.lock()) session->unpublish(std::static_pointer_cast<VideoPublisher>(shared_from_this()));
    if (auto d = delegate())
        d->publisherDidFailWithError(std::static_pointer_cast<VideoPublisher>(shared_from_this()),
                                     {VideoKitErrorDomain, VideoKitErrorConnectionDropped, text, {}});
}

std::string VideoPublisher::description() const {
    return std::string("<VideoPublisher ") + (_stream ? "publishing>" : "not publishing>");
}

}  // namespace kits
