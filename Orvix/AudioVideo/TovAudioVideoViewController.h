#pragma once
// The screen of one audio-video call, laid over the whole viewer as a transparent layer with two floating windows
// (TovAudioVideoView): this device's camera (hostView, small, top left, with the publish button until it sends)
// and the remote participant's picture (collaboratorView, large, bottom left, hidden while there is none). It
// connects to the call through the video-call kit, sends this device's camera and microphone (the host as soon as
// it is connected, a participant when pressing the publish button), receives the first stream created while it
// shows none (later streams are ignored, also after the shown one ends), lets the user drag the windows into
// corners and resize them, and reports errors in alerts titled "Message from video session".
//
// Reconnecting: a session that fails is disconnected at once and connected again with the same key, session id
// and token after 1, 2, 4, ... seconds (at most 30), from a timer, never from inside the kit's report; after five
// failures in a row it stops and shows the last error in an alert. A successful connection starts the count
// again; disconnect cancels a pending reconnection.
//
// The key, the session id and the token are kept in memory only; they never reach a log line or an alert. Main
// thread only: the kit's reports and the windows' events arrive there.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/AudioVideo/TovAudioVideoView.h"
#include "platform/kits/VideoPublisher.h"
#include "platform/kits/VideoSession.h"
#include "platform/kits/VideoSubscriber.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace base {
class Timer;
}

namespace orvix {

class TovAudioVideoViewController : public ui::ViewController,
                                    public TovAudioVideoViewDelegate,
                                    public kits::VideoSessionDelegate,
                                    public kits::VideoPublisherDelegate,
                                    public kits::VideoSubscriberDelegate {
public:
    static constexpr const char* kAlertTitle = "Message from video session";
    static constexpr const char* kPublishErrorMessage = "There was an error publishing.";
    static constexpr const char* kSubscribeErrorFormat = "There was an error subscribing to stream %@";
    static constexpr double kBorderWidth = 3;
    static constexpr double kAnimationDuration = 0.5;
    static constexpr double kAnimationDelay = 0.1;
    static constexpr double kFirstReconnectDelay = 1;
    static constexpr double kLongestReconnectDelay = 30;
    static constexpr int kFailuresBeforeGivingUp = 5;

    static std::shared_ptr<TovAudioVideoViewController> create();
    ~TovAudioVideoViewController() override;

    bool isHost() const { return _isHost; }
    void setIsHost(bool host) { _isHost = host; }
    const std::shared_ptr<TovAudioVideoView>& hostView() const { return _hostView; }
    const std::shared_ptr<TovAudioVideoView>& collaboratorView() const { return _collaboratorView; }
    const std::shared_ptr<kits::VideoSession>& session() const { return _session; }
    const std::shared_ptr<kits::VideoPublisher>& publisher() const { return _publisher; }
    const std::shared_ptr<kits::VideoSubscriber>& subscriber() const { return _subscriber; }
    bool hasCredentials() const { return _apiKey && _sessionId && _token; }
    // Whether the screen was given this call's session id (connected or not).
    bool isForSessionId(const std::string& sessionId) const { return _sessionId == sessionId; }
    // Session failures in a row since the last successful connection, and whether a reconnection waits.
    int consecutiveFailures() const { return _consecutiveFailures; }
    bool isReconnectPending() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool prefersStatusBarHidden() const { return true; }

    // Only without a session: keeps the three texts, then connect; otherwise nothing.
    void connectWithApiKey(const std::optional<std::string>& apiKey, const std::optional<std::string>& sessionId,
                           const std::optional<std::string>& token);
    void connect();
    void disconnect();
    void doPublish();
    void cleanupPublisher();
    void doSubscribe(const std::shared_ptr<kits::VideoStream>& stream);
    void cleanupSubscriber();
    void resetSubviews();
    // The corner of a point of the root view; a point on a centre line counts as top or left.
    unsigned long getViewQuadrant(ui::Point point) const;
    // A window's frame for a corner and a size (any other corner: the top left).
    ui::Rect getViewFrame(unsigned long quadrant, bool isLargeSize) const;
    void showAlert(const std::string& message);

    // TovAudioVideoViewDelegate
    bool respondsToPanGesture() const override { return true; }
    bool respondsToDidResizeView() const override { return true; }
    bool respondsToDidPublish() const override { return true; }
    void panGesture(const std::shared_ptr<TovAudioVideoView>& view,
                    const std::shared_ptr<ui::PanGestureRecognizer>& recognizer) override;
    void didResizeView(const std::shared_ptr<TovAudioVideoView>& view) override;
    void didPublish(const std::shared_ptr<TovAudioVideoView>& view) override;

    // The kit's reports.
    void sessionDidConnect(const std::shared_ptr<kits::VideoSession>& session) override;
    void sessionDidDisconnect(const std::shared_ptr<kits::VideoSession>& session) override;
    void sessionDidFailWithError(const std::shared_ptr<kits::VideoSession>& session, const base::Error& error) override;
    void streamCreated(const std::shared_ptr<kits::VideoSession>& session,
                       const std::shared_ptr<kits::VideoStream>& stream) override;
    void streamDestroyed(const std::shared_ptr<kits::VideoSession>& session,
                         const std::shared_ptr<kits::VideoStream>& stream) override;
    void connectionCreated(const std::shared_ptr<kits::VideoSession>& session,
                           const std::shared_ptr<kits::VideoConnection>& connection) override;
    void connectionDestroyed(const std::shared_ptr<kits::VideoSession>& session,
                             const std::shared_ptr<kits::VideoConnection>& connection) override;
    void subscriberDidConnectToStream(const std::shared_ptr<kits::VideoSubscriber>& subscriber) override;
    void subscriberDidFailWithError(const std::shared_ptr<kits::VideoSubscriber>& subscriber,
                                    const base::Error& error) override;
    void publisherDidFailWithError(const std::shared_ptr<kits::VideoPublisher>& publisher,
                                   const base::Error& error) override;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    TovAudioVideoViewController() = default;
    std::shared_ptr<TovAudioVideoViewController> me() {
        return std::static_pointer_cast<TovAudioVideoViewController>(shared_from_this());
    }
    std::shared_ptr<TovAudioVideoView> makeWindow();
    // Moves a window to the frame of its corner and size, its picture filling it, animated.
    void animateIntoCorner(const std::shared_ptr<TovAudioVideoView>& window, const std::shared_ptr<ui::View>& picture);
    // A failure of the session (reported, or of a reconnection at once): counted, then a later reconnection or,
    // at the limit, the alert.
    void sessionFailed(const base::Error& error);
    void reconnect();
    void cancelReconnect();
    // Connects; false (and the error) when the kit refuses at once.
    bool startSession(base::Error* error);

    bool _isHost = false;
    std::shared_ptr<TovAudioVideoView> _hostView;
    std::shared_ptr<TovAudioVideoView> _collaboratorView;
    std::optional<std::string> _apiKey;
    std::optional<std::string> _sessionId;
    std::optional<std::string> _token;
    std::shared_ptr<kits::VideoSession> _session;
    std::shared_ptr<kits::VideoPublisher> _publisher;
    std::shared_ptr<kits::VideoSubscriber> _subscriber;

    int _consecutiveFailures = 0;
    std::shared_ptr<base::Timer> _reconnectTimer;
};

}  // namespace orvix
