#pragma once
// The video-call kit's publisher: this device's camera and microphone, shown in its own view and sent in a call
// once a connected session publishes it (VideoSession::publish). Capture starts when the publisher is made and ends
// when it is let go: the first camera and the default microphone; without a camera a test picture that says so,
// without a microphone silence (or the kit's test sources, VideoKitEngine.h). In the in-process stand-in
// (VideoService) the camera is a moving test card with the display name. Reports to its delegate come on the main
// thread in a later pass. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"

namespace kits {

class VideoPictureView;
class VideoPublisher;
class VideoSession;
class VideoStream;

class VideoPublisherDelegate {
public:
    virtual ~VideoPublisherDelegate() = default;
    // Sending has failed; the publisher sends nothing any more.
    virtual void publisherDidFailWithError(const std::shared_ptr<VideoPublisher>& /*publisher*/,
                                           const base::Error& /*error*/) {}
    virtual void publisherStreamCreated(const std::shared_ptr<VideoPublisher>& /*publisher*/,
                                        const std::shared_ptr<VideoStream>& /*stream*/) {}
    virtual void publisherStreamDestroyed(const std::shared_ptr<VideoPublisher>& /*publisher*/,
                                          const std::shared_ptr<VideoStream>& /*stream*/) {}
};

class VideoPublisher : public base::Object {
public:
    static std::shared_ptr<VideoPublisher> create(std::weak_ptr<VideoPublisherDelegate> delegate,
                                                  const std::string& name);
    ~VideoPublisher() override;

    const std::string& name() const { return _name; }
    // The camera's picture (made with the publisher, shown whether or not it is published).
    std::shared_ptr<VideoPictureView> view() const { return _view; }
    // While published: the stream it sends and the session it sends in.
    const std::shared_ptr<VideoStream>& stream() const { return _stream; }
    std::shared_ptr<VideoSession> session() const { return _session.lock(); }

    std::shared_ptr<VideoPublisherDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VideoPublisherDelegate> delegate) { _delegate = std::move(delegate); }

    std::string description() const override;

private:
    friend class VideoSession;
    friend class VideoService;
    friend class VideoKitEngine;
    VideoPublisher() = default;
    // The engine could not capture: reported as the publisher's failure.
    void engineFailed(const std::string& text);

    std::weak_ptr<VideoPublisherDelegate> _delegate;
    std::string _name;
    std::shared_ptr<VideoPictureView> _view;
    std::shared_ptr<VideoStream> _stream;
    std::weak_ptr<VideoSession> _session;
    std::uint64_t _engineHandle = 0;
};

}  // namespace kits
