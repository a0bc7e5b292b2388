// The audio-video call of the whole application against the reference server, with the stand-in video-call kit:
// after sign-in the viewer's model obtains the call's credentials, the host's share screen offers "Audio/Video",
// which opens the call screen over the viewer connected to that call's session; pressed again it stops the call;
// "End Session" asks the server for a new call and closes the screen; a participant's viewer starts its call by
// itself when the credentials arrive, moves to another call when the session names one and ends when the session
// names none; and a call screen that is replaced is disconnected first.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Orvix/AudioVideo/TOVAudioVideoModel.h"
#include "Orvix/AudioVideo/TovAudioVideoViewController.h"
#include "Orvix/Sharing/OrvixCollaborationInfoViewController.h"
#include "Orvix/Operations/LoadAVInfoOperation.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "platform/ui/NavigationController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Framework/ZTFramework.h"
#include "platform/kits/VideoService.h"
#include "support/LogCapture.h"
#include "support/OpeningInTheViewer.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Toolbar.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

constexpr double kPatience = 30;

bool waitFor(const std::function<bool()>& condition) { return base::RunLoop::main().runUntil(condition, kPatience); }

class AudioVideoCallTest : public ::testing::Test {
protected:
    // These tests read the call's room and add participants to it: its sessions meet inside the process.
    void SetUp() override {
        service.setInProcess(true);
        service.reset();
        ui::Device::currentDevice()->setName("Host Tablet");
        copyShippedResources(bundle);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultPromptForServer);
        running.start();
    }
    void TearDown() override {
        running.stop();
        service.reset();
        service.setInProcess(false);
        ui::Device::currentDevice()->setName("");
    }
    OrvixAppController& app() const { return *running.delegate->orvixAppController(); }

    // Signed in, the series open in the viewer, and the viewer's model holding the call's credentials.
    void openViewerWithCredentials() {
        ASSERT_NO_FATAL_FAILURE(running.signInTo(server));
        // The search panel comes over the main screen after sign-in; its "Cancel" shows what is under it.
        std::shared_ptr<OrvixSearchPanelViewController> panel;
        ASSERT_TRUE(waitFor([&] {
            panel = std::dynamic_pointer_cast<OrvixSearchPanelViewController>(
                app().orvixMainNavigationController()->presentedViewController());
            return panel != nullptr;
        }));
        panel->dismissSearchPanelVC(nullptr);
        ASSERT_TRUE(waitFor([&] { return !panel->presentingViewController(); }));
        ASSERT_NO_FATAL_FAILURE(openStudySeries(app(), running.delegate->window()));
        viewer = app().imagingViewController();
        ASSERT_TRUE(viewer);
        imaging = viewer->imagingServiceController();
        ASSERT_TRUE(waitFor([&] {
            model = viewer->featuresManager()->audioVideoModel();
            return imaging->isAudioVideoSessionStarted() && model && !model->avSessionId().empty();
        })) << "the model obtained the call's credentials";
        // The stacks notice and the search panel leave first, so the share screen can come.
        ASSERT_TRUE(waitFor([&] {
            return !viewer->textViewController() && !app().orvixMainNavigationController()->presentedViewController();
        }));
    }
    // The share screen shown; for the first time it starts the collaboration and makes this user its host.
    std::shared_ptr<OrvixCollaborationInfoViewController> showShareScreen() {
        app().showCollaborationInfoView();
        auto screen = app().collaborationInfoViewController();
        EXPECT_TRUE(waitFor([&] {
            return imaging->collaborationModel()->collaboratingType() == CollaboratingTypeHost &&
                   screen->presentingViewController();
        }));
        return screen;
    }
    // Presses the share screen's toolbar item of that title.
    void press(const std::shared_ptr<OrvixCollaborationInfoViewController>& screen, const std::string& title) {
        for (const auto& item : screen->bottomToolbar()->items())
            if (!item->isSpace() && item->title() == title) {
                item->performAction();
                return;
            }
        ADD_FAILURE() << "the share screen offers no " << title;
    }
    std::shared_ptr<TovAudioVideoViewController> call() const { return viewer->featuresManager()->audioVideoViewController(); }
    bool callConnected() const {
        auto screen = call();
        return screen && screen->session() && screen->session()->state() == kits::VideoSession::State::Connected;
    }
    // How often the server was asked for a new audio-video collaboration.
    int collaborationsMade() const {
        const std::string document = server.control("GET", "/_control/configuration").body;
        int count = 0;
        for (auto at = document.find("route=\"avcollaborations\""); at != std::string::npos;
             at = document.find("route=\"avcollaborations\"", at + 1))
            ++count;
        return count;
    }

    // Another call of the signed-in user, made past the application, as a host's second call is.
    std::string newCallOfTheUser() const {
        httplib::Client http("127.0.0.1", server.port());
        auto login = http.Post("/login", httplib::Params{{"j_username", server.user()}, {"j_password", server.password()}});
        std::smatch cookie;
        const std::string field = login ? login->get_header_value("Set-Cookie") : std::string();
        EXPECT_TRUE(std::regex_search(field, cookie, std::regex("JSESSIONID=[^;]+"))) << "the form login signs in";
        auto made = http.Get("/zentile/av/collaborations", {{"Cookie", cookie.empty() ? std::string() : cookie[0].str()}});
        EXPECT_TRUE(made && made->status == 200) << (made ? made->status : 0);
        const auto values = made ? LoadAVInfoOperation::mapEntryValues(base::Data(made->body), 1)
                                 : std::vector<std::optional<std::string>>{};
        EXPECT_TRUE(!values.empty() && values[0]);
        return values.empty() ? std::string() : values[0].value_or("");
    }

    ScopedAppBundle bundle;
    ScopedDocumentsDirectory documents;
    ScopedUiState state;
    LogCapture log;
    zentile::test::ReferenceServer server{{"--viewer"}};
    RunningApplication running;
    kits::VideoService& service = kits::VideoService::shared();
    std::shared_ptr<ImagingViewController> viewer;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<TOVAudioVideoModel> model;
};

TEST_F(AudioVideoCallTest, TheShareScreensAudioVideoRunsTheCallOfTheModelsCredentials) {
    ASSERT_NO_FATAL_FAILURE(openViewerWithCredentials());
    const std::string callSession = model->avSessionId();
    auto share = showShareScreen();
    ASSERT_TRUE(waitFor([&] {
        share->resetToolBar();
        return share->bottomToolbar()->items().size() == 3;
    }));
    press(share, "Audio/Video");
    ASSERT_TRUE(call()) << "the call screen is made";
    EXPECT_EQ(call()->parentViewController(), viewer) << "shown over the viewer";
    EXPECT_EQ(call()->view()->frame(), viewer->view()->bounds());
    EXPECT_TRUE(call()->isHost());
    EXPECT_TRUE(viewer->layoutViewController()->isAudioVideoVisible());
    ASSERT_TRUE(waitFor([&] { return callConnected() && call()->publisher(); })) << "the host sends at once";
    EXPECT_TRUE(call()->session()->hasSessionId(callSession)) << "the call's session is the model's";
    EXPECT_EQ(service.streamNames(callSession), (std::vector<std::string>{"Host Tablet"}));
    EXPECT_TRUE(waitFor([&] { return !app().orvixMainNavigationController()->presentedViewController(); }))
        << "the share screen leaves";

    // Someone else in the call: the remote window shows them.
    auto guest = service.addParticipant(callSession, "Guest");
    ASSERT_TRUE(waitFor([&] { return call()->subscriber() && !call()->collaboratorView()->isHidden(); }));

    // A change of mode moves the call's windows into the viewer's bounds as they are now.
    const ui::Rect shown = viewer->view()->frame();
    for (const bool measuring : {true, false}) {
        viewer->view()->setFrame({0, 0, measuring ? 300.0 : 320.0, 500});
        if (measuring) viewer->changeInteractionModeToMeasurement();
        else viewer->changeInteractionModeToNavigation();
        EXPECT_EQ(call()->view()->frame(), viewer->view()->bounds()) << (measuring ? "measuring" : "navigating");
    }
    viewer->view()->setFrame(shown);
    viewer->changeInteractionModeToNavigation();

    // Pressed again, the button stops the call.
    share = showShareScreen();
    share->resetToolBar();
    press(share, "Audio/Video");
    EXPECT_FALSE(call());
    EXPECT_FALSE(viewer->layoutViewController()->isAudioVideoVisible());
    EXPECT_TRUE(waitFor([&] { return service.connectionCount(callSession) == 1; })) << "only the guest is left";

    // End Session while a call runs: a new call is asked for and the screen closes.
    app().didPushAudioVideo();
    ASSERT_TRUE(waitFor([&] { return callConnected(); }));
    const int made = collaborationsMade();
    app().didEndSession();
    EXPECT_FALSE(call());
    EXPECT_TRUE(waitFor([&] { return collaborationsMade() == made + 1 && model->avSessionId() != callSession; }))
        << "the server was asked for a new call and its credentials came";
    EXPECT_TRUE(waitFor([&] { return service.connectionCount(callSession) == 1; }));
    app().didEndSession();
    EXPECT_EQ(collaborationsMade(), made + 1) << "without a call, End Session renews nothing";
}

TEST_F(AudioVideoCallTest, AParticipantsCallStartsWhenTheCredentialsArriveAndAReplacedCallIsDisconnected) {
    ASSERT_NO_FATAL_FAILURE(openViewerWithCredentials());
    const std::string callSession = model->avSessionId();
    EXPECT_FALSE(call()) << "the host starts calls from the share screen only";

    imaging->collaborationModel()->setCollaboratingType(CollaboratingTypeParticipant);
    model->onSessionDescriptionAvailableWithToken(model->avToken(), model->avApiKey(), callSession);
    ASSERT_TRUE(call()) << "a participant's call starts by itself";
    EXPECT_FALSE(call()->isHost());
    ASSERT_TRUE(waitFor([&] { return callConnected(); }));
    EXPECT_FALSE(call()->publisher()) << "a participant sends only on its button";
    EXPECT_FALSE(call()->hostView()->publishButton()->isHidden());

    // The features manager asked for a call while one runs: the earlier one leaves the call first.
    const auto earlier = call();
    const auto earlierSession = earlier->session();
    viewer->featuresManager()->startAudioVideoAsHost(true, viewer->view()->bounds());
    EXPECT_NE(call(), earlier);
    EXPECT_EQ(earlierSession->state(), kits::VideoSession::State::Disconnected);
    ASSERT_TRUE(waitFor([&] { return callConnected() && call()->publisher(); }));
    EXPECT_EQ(service.connectionCount(callSession), 1u) << "one device, one connection";

    // Clearing the session's screens ends the call.
    const auto last = call()->session();
    app().clearViewAndWorkflowControllers();
    EXPECT_EQ(last->state(), kits::VideoSession::State::Disconnected);
    EXPECT_TRUE(waitFor([&] { return service.connectionCount(callSession) == 0; }));
}

// In the process's own meeting place, and over the wire to the reference server's video service with the real kit.
class AudioVideoCallMovingTest : public AudioVideoCallTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (overTheWire()) {
            ::setenv("ZT_VIDEO_TEST_SOURCES", "1", 1);
            ::setenv("ZT_VIDEO_SOUND", "0", 1);
        }
        AudioVideoCallTest::SetUp();
        service.setInProcess(!overTheWire());
    }
    void TearDown() override {
        AudioVideoCallTest::TearDown();
        ::unsetenv("ZT_VIDEO_TEST_SOURCES");
        ::unsetenv("ZT_VIDEO_SOUND");
    }
    static bool overTheWire() { return GetParam(); }
    // The members of that call: over the wire the service counts those of all calls together.
    std::size_t members(const std::string& callSession) const {
        if (!overTheWire()) return service.connectionCount(callSession);
        static const std::regex kMembers(R"re("members":([0-9]+))re");
        const std::string document = server.control("GET", "/_control/video").body;
        std::smatch found;
        return std::regex_search(document, found, kMembers) ? std::stoul(found[1].str()) : 99;
    }
};

TEST_P(AudioVideoCallMovingTest, AParticipantsCallMovesToTheCallTheSessionNamesNextAndEndsWhenItNamesNone) {
    ASSERT_NO_FATAL_FAILURE(openViewerWithCredentials());
    const std::string firstSession = model->avSessionId();
    imaging->collaborationModel()->setCollaboratingType(CollaboratingTypeParticipant);
    model->onSessionDescriptionAvailableWithToken(model->avToken(), model->avApiKey(), firstSession);
    ASSERT_TRUE(waitFor([&] { return callConnected(); }));
    const auto first = call();
    const auto firstKitSession = first->session();

    // The same credentials once more: the call goes on as it is.
    model->onSessionDescriptionAvailableWithToken(model->avToken(), model->avApiKey(), firstSession);
    EXPECT_EQ(call(), first);
    EXPECT_EQ(call()->session(), firstKitSession);

    const std::string second = newCallOfTheUser();
    ASSERT_FALSE(second.empty());
    const auto state = imaging->framework()->state();
    state->setAppStatePathWithValue(TOVAudioVideoModel::kAudioVideoCollaborationIdPath, second);
    ASSERT_TRUE(waitFor([&] {
        return callConnected() && !model->avSessionId().empty() && model->avSessionId() != firstSession;
    })) << "the participant joined the next call";
    EXPECT_NE(call(), first);
    EXPECT_TRUE(call()->session()->hasSessionId(model->avSessionId()));
    EXPECT_FALSE(call()->isHost());
    EXPECT_EQ(call()->parentViewController(), viewer);
    EXPECT_EQ(firstKitSession->state(), kits::VideoSession::State::Disconnected) << "it left the earlier call";
    if (!overTheWire()) {
        EXPECT_TRUE(waitFor([&] { return members(firstSession) == 0; }));
    }
    EXPECT_TRUE(waitFor([&] { return members(model->avSessionId()) == 1; })) << "one device, one connection";
    EXPECT_TRUE(viewer->layoutViewController()->isAudioVideoVisible());

    const std::string secondSession = model->avSessionId();
    const auto secondKitSession = call()->session();
    state->stateManager()->deleteTree(TOVAudioVideoModel::kAudioVideoCollaborationIdPath);
    EXPECT_TRUE(waitFor([&] { return !call(); })) << "with no call named the call screen goes";
    EXPECT_EQ(secondKitSession->state(), kits::VideoSession::State::Disconnected);
    EXPECT_TRUE(waitFor([&] { return members(secondSession) == 0; }));
    EXPECT_FALSE(viewer->layoutViewController()->isAudioVideoVisible());
    EXPECT_FALSE(imaging->isAudioVideoSessionStarted());
}

INSTANTIATE_TEST_SUITE_P(Kits, AudioVideoCallMovingTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "OverTheWire" : "InProcess"); });

}  // namespace
}  // namespace orvixtest
