#include "kits/VideoPublisher.h"

#include "kits/VideoPictureView.h"
#include "kits/VideoSession.h"

namespace kits {

std::shared_ptr<VideoPublisher> VideoPublisher::create(std::weak_ptr<VideoPublisherDelegate> delegate,
                                                       const std::string& name) {
    auto publisher = std::shared_ptr<VideoPublisher>(new VideoPublisher());
    publisher->_delegate = std::move(delegate);
    publisher->_name = name;
    publisher->_view = VideoPictureView::create(name, VideoPictureView::Look::Live);
    return publisher;
}

VideoPublisher::~VideoPublisher() = default;

std::string VideoPublisher::description() const {
    return std::string("<VideoPublisher ") + (_stream ? "publishing>" : "not publishing>");
}

}  // namespace kits
