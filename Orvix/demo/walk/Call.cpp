#include "Walk.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Orvix/AudioVideo/TOVAudioVideoModel.h"
#include "Orvix/AudioVideo/TovAudioVideoViewController.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/RunLoop.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoPublisher.h"
#include "platform/kits/VideoSession.h"
#include "platform/kits/VideoSubscriber.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace demo {

namespace {

// A second member of the call in this process, through the real kit and the reference server's video service: it
// sends the kit's test pattern, which reaches the host's remote window over WebRTC.
class RemoteParticipant : public kits::VideoSessionDelegate {
public:
    void join(const TOVAudioVideoModel& model, std::shared_ptr<RemoteParticipant> self) {
        session = kits::VideoSession::create(model.avApiKey(), model.avSessionId(), self);
        session->connectWithToken(model.avToken());
    }
    void sessionDidConnect(const std::shared_ptr<kits::VideoSession>& connected) override {
        // Only this member's camera is the test pattern; the host's stays what the machine has.
        ::setenv("ZT_VIDEO_TEST_SOURCES", "1", 1);
        publisher = kits::VideoPublisher::create({}, "Dr. Remote");
        ::unsetenv("ZT_VIDEO_TEST_SOURCES");
        connected->publish(publisher);
    }
    void leave() {
        if (session && session->state() != kits::VideoSession::State::Disconnected) session->disconnect();
    }
    std::shared_ptr<kits::VideoSession> session;
    std::shared_ptr<kits::VideoPublisher> publisher;
};

}  // namespace

// The host's call from the share screen's "Audio/Video": the call screen over the viewer with this device's
// camera (or the card that says there is none) in the local window and a second member's test pattern, received
// over WebRTC, in the remote one, dragged into the top right.
int Walk::walkAudioVideoCall() {
    const auto& app = _delegate->orvixAppController();
    const auto viewer = app->imagingViewController();
    const auto imaging = viewer ? viewer->imagingServiceController() : nullptr;
    if (!imaging) return 1;
    std::shared_ptr<TOVAudioVideoModel> model;
    if (!base::RunLoop::main().runUntil(
            [&] {
                model = viewer->featuresManager()->audioVideoModel();
                return imaging->isAudioVideoSessionStarted() && model && !model->avSessionId().empty();
            },
            kBound)) {
        std::fprintf(stderr, "orvix-demo: the call's details did not come\n");
        return 1;
    }
    ui::Device::currentDevice()->setName("Reading room");  // the local window's caption
    app->showCollaborationInfoView();
    const auto share = app->collaborationInfoViewController();
    std::shared_ptr<ui::BarButtonItem> audioVideo;
    base::RunLoop::main().runUntil(
        [&] {
            // Shown for the first time, the screen starts the collaboration that makes this user its host.
            if (!share || !share->presentingViewController() ||
                imaging->collaborationModel()->collaboratingType() != CollaboratingTypeHost)
                return false;
            share->resetToolBar();
            for (const auto& item : share->bottomToolbar()->items())
                if (!item->isSpace() && item->title() == "Audio/Video") audioVideo = item;
            return audioVideo != nullptr;
        },
        kBound);
    layout();
    auto button = audioVideo ? share->bottomToolbar()->buttonForItem(audioVideo.get()) : nullptr;
    if (!button) {
        std::fprintf(stderr, "orvix-demo: the share screen offers no \"Audio/Video\"\n");
        return 1;
    }
    _touches->tapView(button);
    const auto participant = std::make_shared<RemoteParticipant>();
    participant->join(*model, participant);
    std::shared_ptr<TovAudioVideoViewController> call;
    if (!base::RunLoop::main().runUntil(
            [&] {
                call = viewer->featuresManager()->audioVideoViewController();
                return call && call->publisher() && call->subscriber() && !call->collaboratorView()->isHidden() &&
                       call->subscriber()->view()->framesShown() > 10 && !share->presentingViewController();
            },
            kBound)) {
        std::fprintf(stderr, "orvix-demo: the call did not show both windows\n");
        return 1;
    }
    base::RunLoop::main().runFor(1.0);  // the windows' move into their corners
    const auto remote = call->collaboratorView();
    const ui::Rect area = call->view()->bounds();
    const ui::Point from = remote->convertPointToView(remote->bounds().center(), _delegate->window().get());
    const ui::Point to{area.width() * 0.75, area.height() * 0.25};  // the remote window's centre, top right
    _touches->drag(from, {from.x + to.x - remote->center().x, from.y + to.y - remote->center().y}, 8);
    base::RunLoop::main().runFor(1.0);
    const bool pictured = picture("orvix-av-call");
    participant->leave();
    if (!pictured) return 1;
    std::printf("orvix-demo: the call showed this device's camera and the participant's picture\n");
    return 0;
}

}  // namespace demo
