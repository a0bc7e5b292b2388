/*
 * Runs one call from connection to picture. A connect builds the session, the kit's reports then
 * lead to doPublish and doSubscribe, and resetSubviews fits both windows to whichever publisher
 * and subscriber exist at that moment. The session pointer is the shared state that most steps
 * check: it blocks a second connection, lets publishing and subscribing go ahead, and tells
 * reports of the current session from late ones of an earlier session. Failures go through
 * sessionFailed, which tears everything down and sets a timer that leads back to startSession.
 */
#include "Orvix/AudioVideo/TovAudioVideoViewController.h"

#include <algorithm>
#include <cmath>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Conversions/OrvixLocalizedStringUtil.h"
#include "Orvix/Services/AppServices.h"
#include "platform/base/Bundle.h"
#include "platform/base/Timer.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/ViewAnimation.h"

namespace orvix {

namespace {

// The English text is itself the lookup key, so rewording one of the header's message constants
// also changes the key that is looked up.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

const ui::Color kBorderColor = ui::Color::rgba(0.3, 0.3, 0.3, 0.5);

}  // namespace

std::shared_ptr<TovAudioVideoViewController> TovAudioVideoViewController::create() {
    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    return std::shared_ptr<TovAudioVideoViewController>(new TovAudioVideoViewController());
}

// The timer callback holds the screen only weakly, so a timer left running would do no more than
// fire for nothing; it is stopped here all the same.
TovAudioVideoViewController::~TovAudioVideoViewController() { cancelReconnect(); }

bool TovAudioVideoViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "TovAudioVideoViewController" || ui::ViewController::isKindOfClassNamed(name);
}

bool TovAudioVideoViewController::isReconnectPending() const { return _reconnectTimer && _reconnectTimer->isValid(); }

// The layer: a window without delegate, so touches on its bare background reach the viewer beneath.
void TovAudioVideoViewController::loadView() {
    auto root = TovAudioVideoView::create(ui::Screen::mainScreen()->bounds());
    root->setIdentifier("audioVideoLayer");
    setView(root);
}

// The part of the setup both windows share. No frame is given here: the windows get their place
// and size from resetSubviews. The window keeps its delegate weakly, so the screen owning the
// window and being its delegate makes no ownership cycle.
std::shared_ptr<TovAudioVideoView> TovAudioVideoViewController::makeWindow() {
    auto window = TovAudioVideoView::create();
    window->layer()->setBorderWidth(kBorderWidth);
    window->layer()->setBorderColor(kBorderColor);
    window->setUserInteractionEnabled(true);
    window->setClipsToBounds(true);
    window->setDelegate(std::static_pointer_cast<TovAudioVideoViewDelegate>(me()));
    view()->addSubview(window);
    return window;
}

// Sets only the starting state, before there is any picture; resetSubviews later switches the
// button and the strip again. Corners 0 and 2 put the two windows on the left, one at the top and
// one at the bottom.
void TovAudioVideoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    _hostView = makeWindow();
    _hostView->setIdentifier("hostView");
    _hostView->publishButton()->setHidden(false);
    _hostView->toolView()->setHidden(true);
    _hostView->setIsLarge(false);
    _hostView->setQuadrant(0);

    _collaboratorView = makeWindow();
    _collaboratorView->setIdentifier("collaboratorView");
    _collaboratorView->publishButton()->setHidden(true);
    _collaboratorView->toolView()->setHidden(false);
    _collaboratorView->setIsLarge(true);
    _collaboratorView->setQuadrant(2);
}

void TovAudioVideoViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Window frames are computed from the root view's bounds, so they are worked out again on each
    // appearance.
    resetSubviews();
}

// ---- connecting

void TovAudioVideoViewController::connectWithApiKey(const std::optional<std::string>& apiKey,
                                                    const std::optional<std::string>& sessionId,
                                                    const std::optional<std::string>& token) {
    // While a reconnection waits there is no session, so new credentials are taken and used at
    // once; the old timer, when it fires, finds the new session and does nothing.
    if (_session) return;
    _apiKey = apiKey;
    _sessionId = sessionId;
    _token = token;
    connect();
}

// Reads the three optionals without a check, so callers must test hasCredentials first. The
// session is stored before it connects, so that a report arriving during connectWithToken already
// matches _session.
bool TovAudioVideoViewController::startSession(base::Error* error) {
    _session = kits::VideoSession::create(*_apiKey, *_sessionId, std::static_pointer_cast<kits::VideoSessionDelegate>(me()));
    return _session->connectWithToken(*_token, error);
}

void TovAudioVideoViewController::connect() {
    if (!hasCredentials()) return;
    base::Error error;
    // A refusal at once is only shown here and not tried again, unlike in reconnect, where it
    // counts as one more failure. Failures the kit reports later do lead to a reconnection.
    if (!startSession(&error)) showAlert(error.localizedDescription);
}

// Also the first step of sessionFailed, which is why the failure count is left alone: clearing it
// here would keep the waits at one second and the limit of five would never be reached. The
// windows exist only once the view is loaded, hence the check before hiding them.
void TovAudioVideoViewController::disconnect() {
    cancelReconnect();
    if (_session) _session->disconnect();  // an error (not connected) changes nothing here
    _session.reset();
    cleanupSubscriber();
    cleanupPublisher();
    if (isViewLoaded()) {
        _hostView->setHidden(true);
        _collaboratorView->setHidden(true);
    }
}

// A failed session is disconnected at once and connected again later, each time after twice the wait (1, 2, 4 ...
// seconds, at most 30); the fifth failure in a row ends the attempts with an alert.
void TovAudioVideoViewController::sessionFailed(const base::Error& error) {
    // Comes first because it clears _session; reconnect gives up when it still finds one.
    disconnect();
    ++_consecutiveFailures;
    // Counts 1 to 4 wait 1, 2, 4 and 8 seconds and count 5 ends the attempts, so with these
    // constants the cap of 30 is not reached; it would first apply at count 6, where 2^5 gives 32.
    // The count goes back to zero only in sessionDidConnect.
    if (_consecutiveFailures >= kFailuresBeforeGivingUp) {
        Logger::logWarning("The video session failed " + std::to_string(_consecutiveFailures) +
                           " times in a row; not connecting again");
        showAlert(error.localizedDescription);
        return;
    }
    const double delay =
        std::min(kLongestReconnectDelay, kFirstReconnectDelay * std::pow(2.0, _consecutiveFailures - 1));
    // The screen owns the timer, so a strong reference in the callback would keep the screen alive
    // for the whole wait.
    std::weak_ptr<TovAudioVideoViewController> weak = me();
    _reconnectTimer = base::Timer::scheduledTimer(delay, false, [weak](base::Timer&) {
        if (auto screen = weak.lock()) screen->reconnect();
    });
}

void TovAudioVideoViewController::reconnect() {
    // This timer has fired and is dropped first; a refusal below goes to sessionFailed, which may
    // store a new one with a longer wait.
    _reconnectTimer.reset();
    if (_session || !hasCredentials()) return;
    Logger::logInfo("Connecting to the video session again");
    base::Error error;
    if (!startSession(&error)) sessionFailed(error);
}

// Does nothing harmful when no timer is waiting, so disconnect can call it every time.
void TovAudioVideoViewController::cancelReconnect() {
    if (_reconnectTimer) _reconnectTimer->invalidate();
    _reconnectTimer.reset();
}

// ---- sending and receiving

void TovAudioVideoViewController::doPublish() {
    // Reached from sessionDidConnect for the host and from the publish button for a participant; a
    // press without a session has no effect.
    if (!_session) return;
    _publisher = kits::VideoPublisher::create(std::static_pointer_cast<kits::VideoPublisherDelegate>(me()),
                                              ui::Device::currentDevice()->name());
    base::Error error;
    if (!_session->publish(_publisher, &error)) showAlert(error.localizedDescription);
    if (isViewLoaded()) {
        auto picture = _publisher->view();
        picture->setFrame(_hostView->bounds());
        picture->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        // Index 0 puts the picture behind the tool strip and the publish button, which would
        // otherwise be covered by it.
        _hostView->insertSubview(picture, 0);
    }
    // Finds the picture inside the host window and therefore swaps the publish button for the tool
    // strip.
    resetSubviews();
}

void TovAudioVideoViewController::cleanupPublisher() {
    if (!_publisher) return;
    // The window holds the picture as a subview, so dropping the publisher alone would leave the
    // picture in place.
    if (auto picture = _publisher->view()) picture->removeFromSuperview();
    _publisher.reset();
}

void TovAudioVideoViewController::doSubscribe(const std::shared_ptr<kits::VideoStream>& stream) {
    if (!stream || !_session) return;
    // Stored before the subscription is made, so a further stream created meanwhile is already
    // ignored by streamCreated. The picture is placed only when subscriberDidConnectToStream
    // reports.
    _subscriber = kits::VideoSubscriber::create(stream, std::static_pointer_cast<kits::VideoSubscriberDelegate>(me()));
    base::Error error;
    if (!_session->subscribe(_subscriber, &error)) showAlert(error.localizedDescription);
}

// With _subscriber empty, the next stream created is taken again. The window itself is hidden by
// the caller, through resetSubviews or in disconnect.
void TovAudioVideoViewController::cleanupSubscriber() {
    if (!_subscriber) return;
    if (auto picture = _subscriber->view()) picture->removeFromSuperview();
    _subscriber.reset();
}

// ---- layout

void TovAudioVideoViewController::animateIntoCorner(const std::shared_ptr<TovAudioVideoView>& window,
                                                    const std::shared_ptr<ui::View>& picture) {
    // The picture's frame is in the window's own coordinates, so it starts at 0, 0 and takes only
    // the size. The window must be typed as TovAudioVideoView here, because its setFrame is not
    // virtual and the base one would not lay out the strip.
    const ui::Rect frame = getViewFrame(window->quadrant(), window->isLarge());
    ui::ViewAnimation::animateWithDuration(kAnimationDuration, kAnimationDelay, {ui::AnimationCurve::EaseIn}, [&] {
        window->setFrame(frame);
        picture->setFrame({0, 0, frame.size.width, frame.size.height});
    });
}

// Derives the layout afresh from the publisher, the subscriber and each window's corner and size,
// so it can be called after any change, however often.
void TovAudioVideoViewController::resetSubviews() {
    if (!isViewLoaded()) return;
    auto localPicture = _publisher ? std::static_pointer_cast<ui::View>(_publisher->view()) : nullptr;
    // A publisher alone is not enough: one made before the view was loaded has no picture in the
    // window, and the publish button then stays.
    if (localPicture && localPicture->superview() == _hostView) {
        _hostView->publishButton()->setHidden(true);
        _hostView->toolView()->setHidden(false);
        animateIntoCorner(_hostView, localPicture);
    } else {
        _hostView->bringSubviewToFront(_hostView->publishButton());
        _hostView->publishButton()->setHidden(false);
        _hostView->toolView()->setHidden(true);
        _hostView->setFrame(getViewFrame(_hostView->quadrant(), _hostView->isLarge()));
    }
    auto remotePicture = _subscriber ? std::static_pointer_cast<ui::View>(_subscriber->view()) : nullptr;
    if (remotePicture && remotePicture->superview() == _collaboratorView) {
        _collaboratorView->setHidden(false);
        _collaboratorView->publishButton()->setHidden(true);
        _collaboratorView->toolView()->setHidden(false);
        animateIntoCorner(_collaboratorView, remotePicture);
    } else {
        _collaboratorView->setHidden(true);
    }
}

// With bounds of 1024 x 768 the centre is 512, 384: the point 512, 500 counts as left and lies
// below the centre, which gives corner 2.
unsigned long TovAudioVideoViewController::getViewQuadrant(ui::Point point) const {
    const ui::Point c = viewIfLoaded() ? viewIfLoaded()->bounds().center() : ui::Point{};
    const bool top = point.y <= c.y;
    const bool left = point.x <= c.x;
    if (top) return left ? 0 : 1;
    return left ? 2 : 3;
}

// In an area of 1024 x 768, corner 3 with the large size gives x 1024 - 240 = 784 and y 768 - 180
// = 588. Asking viewIfLoaded keeps a mere calculation from loading the view.
ui::Rect TovAudioVideoViewController::getViewFrame(unsigned long quadrant, bool isLargeSize) const {
    const ui::Size area = viewIfLoaded() ? viewIfLoaded()->bounds().size : ui::Size{};
    const double w = isLargeSize ? TovAudioVideoView::kLargeWidth : TovAudioVideoView::kSmallWidth;
    const double h = isLargeSize ? TovAudioVideoView::kLargeHeight : TovAudioVideoView::kSmallHeight;
    switch (quadrant) {
        case 1: return {area.width - w, 0, w, h};
        case 2: return {0, area.height - h, w, h};
        case 3: return {area.width - w, area.height - h, w, h};
        default: return {0, 0, w, h};
    }
}

void TovAudioVideoViewController::showAlert(const std::string& message) {
    // The title is translated here, the message is shown as passed, so callers translate their own
    // texts. Without an application delegate no alert appears.
    if (auto services = AppServices::applicationDelegate()) services->showModalAlert(localized(kAlertTitle), message);
}

// ---- the windows

void TovAudioVideoViewController::panGesture(const std::shared_ptr<TovAudioVideoView>& window,
                                             const std::shared_ptr<ui::PanGestureRecognizer>& recognizer) {
    const ui::Point translation = recognizer->translationInView(window.get());
    const ui::Point centre{window->center().x + translation.x, window->center().y + translation.y};
    if (recognizer->state() == ui::GestureRecognizerState::Ended) {
        // The corner follows from the window's centre, not from the finger, and includes the last
        // bit of movement.
        const unsigned long quadrant = getViewQuadrant(centre);
        ui::ViewAnimation::animateWithDuration(kAnimationDuration, kAnimationDelay, {ui::AnimationCurve::EaseIn}, [&] {
            // The corner goes in before the frame, because setFrame lays out the tool strip and
            // the strip's edge depends on the corner.
            window->setQuadrant(quadrant);
            window->setFrame(getViewFrame(quadrant, window->isLarge()));
        });
        return;
    }
    window->setCenter(centre);
    // Zeroing the translation makes each event carry only the movement since the one before.
    // Otherwise a drag reported as 10 and then 15 points would move the window by 25 instead of
    // 15.
    recognizer->setTranslation({0, 0}, window.get());
}

// isLarge has already been switched when this arrives, so a new layout is enough to apply the
// size.
void TovAudioVideoViewController::didResizeView(const std::shared_ptr<TovAudioVideoView>&) { resetSubviews(); }

void TovAudioVideoViewController::didPublish(const std::shared_ptr<TovAudioVideoView>&) { doPublish(); }

// ---- the kit's reports

void TovAudioVideoViewController::sessionDidConnect(const std::shared_ptr<kits::VideoSession>& session) {
    // A late report from a session already dropped must not clear the count or start publishing.
    if (session != _session) return;
    Logger::logInfo("Video session connected");
    _consecutiveFailures = 0;
    if (_isHost) doPublish();
}

// Only logs, since disconnect does its own clean-up without waiting for this report.
void TovAudioVideoViewController::sessionDidDisconnect(const std::shared_ptr<kits::VideoSession>&) {
    Logger::logInfo("Video session disconnected");
}

void TovAudioVideoViewController::sessionDidFailWithError(const std::shared_ptr<kits::VideoSession>& session,
                                                          const base::Error& error) {
    // Without this check a late failure of an old session would tear down the one that replaced
    // it.
    if (session != _session) return;
    Logger::logInfo("Video session failed: " + error.localizedDescription);
    sessionFailed(error);
}

void TovAudioVideoViewController::streamCreated(const std::shared_ptr<kits::VideoSession>&,
                                                const std::shared_ptr<kits::VideoStream>& stream) {
    Logger::logInfo("Video session stream created: " + stream->streamId());
    if (!_subscriber) doSubscribe(stream);
}

void TovAudioVideoViewController::streamDestroyed(const std::shared_ptr<kits::VideoSession>&,
                                                  const std::shared_ptr<kits::VideoStream>& stream) {
    Logger::logInfo("Video session stream destroyed: " + stream->streamId());
    // Compared by id, so the end of a stream that was never shown leaves the picture alone. The
    // clean-up precedes resetSubviews, which then hides the empty window.
    if (_subscriber && _subscriber->stream() && _subscriber->stream()->streamId() == stream->streamId())
        cleanupSubscriber();
    resetSubviews();
}

void TovAudioVideoViewController::connectionCreated(const std::shared_ptr<kits::VideoSession>&,
                                                    const std::shared_ptr<kits::VideoConnection>& connection) {
    Logger::logInfo("Video session connection created: " + connection->connectionId());
}

void TovAudioVideoViewController::connectionDestroyed(const std::shared_ptr<kits::VideoSession>&,
                                                      const std::shared_ptr<kits::VideoConnection>& connection) {
    Logger::logInfo("Video session connection destroyed: " + connection->connectionId());
    // A participant who leaves may be reported here and in streamDestroyed; whichever comes first
    // cleans up, and the other finds no subscriber. The stream and its connection may be null, so
    // each is tested before the ids are compared.
    if (_subscriber && _subscriber->stream() && _subscriber->stream()->connection() &&
        _subscriber->stream()->connection()->connectionId() == connection->connectionId())
        cleanupSubscriber();
    resetSubviews();
}

void TovAudioVideoViewController::subscriberDidConnectToStream(const std::shared_ptr<kits::VideoSubscriber>& subscriber) {
    const auto& connection = subscriber->stream()->connection();
    Logger::logInfo("Video subscriber connected to the stream of connection " +
                    (connection ? connection->connectionId() : std::string()));
    _subscriber = subscriber;
    if (isViewLoaded()) {
        auto picture = subscriber->view();
        picture->setFrame(_collaboratorView->bounds());
        picture->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        // Must happen before resetSubviews, which shows the collaborator window only if the
        // picture is already inside it.
        _collaboratorView->insertSubview(picture, 0);
    }
    resetSubviews();
}

void TovAudioVideoViewController::subscriberDidFailWithError(const std::shared_ptr<kits::VideoSubscriber>& subscriber,
                                                             const base::Error& error) {
    const std::string streamId = subscriber->stream() ? subscriber->stream()->streamId() : std::string();
    Logger::logInfo("Video subscriber of stream " + streamId + " failed: " + error.localizedDescription);
    // The alert names just the stream; the kit's own description goes to the log.
    showAlert(OrvixLocalizedStringUtil::fillFormat(localized(kSubscribeErrorFormat), {streamId}));
}

void TovAudioVideoViewController::publisherDidFailWithError(const std::shared_ptr<kits::VideoPublisher>&,
                                                            const base::Error& error) {
    Logger::logInfo("Video publisher failed: " + error.localizedDescription);
    // The user sees a fixed, translated sentence in place of the kit's error text.
    showAlert(localized(kPublishErrorMessage));
}

}  // namespace orvix
