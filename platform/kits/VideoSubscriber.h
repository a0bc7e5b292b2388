#pragma once
// The video-call kit's subscriber: receives one other participant's stream and shows it in its view once a
// connected session subscribes it (VideoSession::subscribe) and the kit reports it connected (with the stream's
// first picture); its sound plays on the desktop's sound output. In the in-process stand-in (VideoService) the
// picture is the sender's test card. The view shows nothing until connected and an ended picture after the
// stream has gone. Reports to its delegate come on the main thread in a later pass. Main thread only.
#include <cstdint>
#include <memory>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/kits/VideoEngine.h"

namespace kits {

class VideoPictureView;
class VideoSession;
class VideoStream;
class VideoSubscriber;

class VideoSubscriberDelegate {
public:
    virtual ~VideoSubscriberDelegate() = default;
    virtual void subscriberDidConnectToStream(const std::shared_ptr<VideoSubscriber>& /*subscriber*/) {}
    // Receiving has failed; the subscriber shows nothing any more.
    virtual void subscriberDidFailWithError(const std::shared_ptr<VideoSubscriber>& /*subscriber*/,
                                            const base::Error& /*error*/) {}
};

class VideoSubscriber : public base::Object {
public:
    static std::shared_ptr<VideoSubscriber> create(std::shared_ptr<VideoStream> stream,
                                                   std::weak_ptr<VideoSubscriberDelegate> delegate);
    ~VideoSubscriber() override;

    const std::shared_ptr<VideoStream>& stream() const { return _stream; }
    std::shared_ptr<VideoPictureView> view() const { return _view; }
    bool isConnected() const { return _connected; }
    std::shared_ptr<VideoSession> session() const { return _session.lock(); }
    // What of the stream's sound has come so far (nothing in the stand-in).
    video::AudioStatistics audioStatistics() const;

    std::shared_ptr<VideoSubscriberDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VideoSubscriberDelegate> delegate) { _delegate = std::move(delegate); }

    std::string description() const override;

private:
    friend class VideoSession;
    friend class VideoService;
    friend class VideoKitEngine;
    VideoSubscriber() = default;

    std::shared_ptr<VideoStream> _stream;
    std::weak_ptr<VideoSubscriberDelegate> _delegate;
    std::shared_ptr<VideoPictureView> _view;
    std::weak_ptr<VideoSession> _session;
    bool _connected = false;
    std::uint64_t _engineHandle = 0;
};

}  // namespace kits
