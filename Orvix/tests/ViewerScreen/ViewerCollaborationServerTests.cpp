// Two viewers in one process on one shared session of the reference server: a host, and a participant that joins
// through a share link when its screen appears. The rights decide each one's collaboration button and navigation
// state, and a participant's own toggle never grants what the host did not (the server drops its input as well);
// the participant sees the notice while the host shares no images, the layout fading back in after, and takes
// the host view's shape; a removal, the host's end and a withdrawn share each end with their alert; the host hides
// the confidential metadata and only the host shows it again, never a participant that goes.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/HostNotSharingImagesViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Zentile/State/ZTApplicationState.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "support/WindowScreenshot.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PropertyAnimation.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// One side of the shared session: its imaging session, the viewer on it, shown in a window of its own with a
// navigation bar's item controller.
struct Side {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> parent = ui::ViewController::create();
    std::shared_ptr<OrvixMainNavigationItemController> items =
        OrvixMainNavigationItemController::create(parent->navigationItem());
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<ImagingViewController> viewer;

    std::shared_ptr<ClientEngineCollaborationModel> model() const { return imaging->collaborationModel(); }
    std::shared_ptr<ZTCollaborationManager> manager() const { return imaging->framework()->collaborationManager(); }
    ZTGuid::Ref sessionId() const { return manager()->sessionId(); }
    // The button on the bar under the collaboration key, if the bar shows one.
    std::shared_ptr<ui::BarButtonItem> barButton() const {
        for (const auto& item : parent->navigationItem()->rightBarButtonItems())
            if (item == viewer->interactionEnabledButton() || item == viewer->interactionDisabledButton()) return item;
        return nullptr;
    }
    bool built() const {
        const auto& layout = viewer->layoutViewController();
        const auto& cells = layout ? layout->orderedCellViewControllers() : nullptr;
        return viewer->firstNonDicomLoadComplete() && cells && !cells->empty();
    }
};

bool shows(const std::shared_ptr<ui::BarButtonItem>& item, const char* imageName) {
    const auto expected = ui::Image::imageNamed(imageName);
    return item && item->image() && expected && item->image()->pngData() == expected->pngData();
}

class ViewerCollaborationTest : public ImagingSessionTest {
protected:
    void SetUp() override {
        copyShippedResources(bundle);
        ImagingSessionTest::SetUp();
    }
    void TearDown() override {
        for (Side* side : {&host, &participant}) close(*side);
        ImagingSessionTest::TearDown();
    }
    static void close(Side& side) {
        if (side.viewer && side.viewer->parentViewController()) dismissContentViewController(*side.parent, side.viewer);
        side.viewer.reset();
        if (side.window) side.window->setRootViewController(nullptr);
        side.window.reset();
    }

    void show(Side& side, const ui::Rect& frame, const std::shared_ptr<CollaborationInfo>& info,
              const std::shared_ptr<Series>& series = nullptr) {
        side.window = ScopedUiState::keyWindow(frame);
        side.window->setRootViewController(side.parent);
        auto session = makeSession();
        side.imaging = ImagingServiceController::create(session);
        controllers.push_back(side.imaging);
        side.viewer = ImagingViewController::create(session, side.imaging, configuration, side.items);
        side.viewer->setCollaborationInfo(info);
        side.viewer->setSeries(series);
        // Without a share the viewer is connected as the app controller connects it; with one it joins as it appears.
        if (!info) side.imaging->connect();
        showContentViewController(*side.parent, side.viewer);
    }

    // The host's viewer, connected and built with a series shown, hosting a started collaboration whose share
    // link it keeps.
    void openHost() {
        auto series = Series::create();
        series->setStudyInstanceUID(kChestStudy);
        series->setSeriesInstanceUID(kLungSeries);
        show(host, {0, 0, 1024, 768}, nullptr, series);
        // Its bar is enabled again once the load's network activity has ended.
        ASSERT_TRUE(pumpUntil([&] {
            return host.built() && host.sessionId() && !firstViewName().empty() && host.items->enabled() &&
                   host.imaging->appStatus() == std::optional<std::string>("Ready");
        }));
        // The load and the stack's selection have both finished (each task acknowledged), so no later step of
        // theirs resets the view.
        ASSERT_EQ(waitForCommands("AcknowledgeTask", 2).size(), 2u);
        drainMainLoop();
        host.model()->setCollaboratingType(CollaboratingTypeHost);
        serverDiff(modified("/Collaboration/Started", "true") + modified("/Collaboration/HostSharingImages", "true"));
        ASSERT_TRUE(pumpUntil([&] { return host.imaging->framework()->state()->getValueWithAppStatePath(
                                               "/Collaboration/Started") == std::optional<std::string>("true"); }));
        drainMainLoop();
        share = createShare(host.imaging, "secret");
        ASSERT_FALSE(share.empty());
    }

    std::shared_ptr<CollaborationInfo> linkInfo(const std::string& address) const {
        return invitation(address, "secret");
    }

    // A participant's viewer that joined the host's share through the link and built its cells.
    void openParticipant() {
        show(participant, {0, 0, 375, 667}, linkInfo(share));
        ASSERT_TRUE(pumpUntil([&] {
            return participant.model()->collaboratingType() == CollaboratingTypeParticipant && participant.built() &&
                   participant.sessionId() && host.manager()->getSessionUserInfo(*participant.sessionId()) &&
                   participant.items->enabled();
        }));
        drainMainLoop();
    }

    // The host writes a right into the participant's user information; it reaches the participant.
    void hostGrants(bool canInteract) {
        setSessionCanInteract(*host.manager(), *participant.sessionId(), canInteract);
        host.imaging->queueServerStateUpdate();
        ASSERT_TRUE(pumpUntil([&] {
            return getSessionCanInteract(*participant.manager(), *participant.sessionId()) == canInteract &&
                   participant.model()->collaborationCanInteract() == canInteract;
        }));
        drainMainLoop();
    }

    // The zoom of the session's first view, as the server holds it.
    std::string serverZoom() {
        auto sessions = controlXml(*server, "/_control/sessions");
        auto list = sessions ? sessions->elementsForName("session") : std::vector<std::shared_ptr<ZTXmlElement>>{};
        if (list.empty()) return {};
        auto views = list[0]->elementsForName("view");
        if (views.empty()) return {};
        auto zoom = views[0]->attributeForName("zoom");
        return zoom ? zoom->stringValue().value_or("") : std::string();
    }
    std::string firstViewName() {
        auto sessions = controlXml(*server, "/_control/sessions");
        auto list = sessions ? sessions->elementsForName("session") : std::vector<std::shared_ptr<ZTXmlElement>>{};
        auto views = list.empty() ? std::vector<std::shared_ptr<ZTXmlElement>>{} : list[0]->elementsForName("view");
        auto name = views.empty() ? nullptr : views[0]->attributeForName("name");
        return name ? name->stringValue().value_or("") : std::string();
    }
    // The participant asks the server to zoom the shared view, past any check of its own, and waits until the
    // server has taken the batch.
    void participantZooms(const std::string& viewName) {
        const auto pings = commandsOfType(controlXml(*server, "/_control/batches"), "Ping").size();
        participant.imaging->queueCommand("ZoomImage", base::Dictionary{{"Path", viewName},
                                                                        {"X", "10"},
                                                                        {"Y", "10"},
                                                                        {"Zoom", "4"},
                                                                        {"UseInteractiveQuality", "false"}});
        participant.imaging->queueCommand("Ping", std::nullopt);
        waitForCommands("Ping", pings + 1);
    }
    std::size_t connections() {
        auto sessions = controlXml(*server, "/_control/sessions");
        auto list = sessions ? sessions->elementsForName("session") : std::vector<std::shared_ptr<ZTXmlElement>>{};
        return list.empty() ? 0 : list[0]->elementsForName("connection").size();
    }
    // The alert actions the participant's viewer handed on.
    std::vector<base::Dictionary> alertActions() const {
        std::vector<base::Dictionary> out;
        for (const auto& call : app->callsNamed("performAction"))
            if (const auto* action = call.arguments["action"].dictionary()) out.push_back(*action);
        return out;
    }

    ScopedAppBundle bundle;
    ScopedUiState state;
    StudyBrowserConfiguration::Ref configuration = StudyBrowserConfiguration::create();
    Side host;
    Side participant;
    std::string share;
};

TEST_F(ViewerCollaborationTest, RightsDecideButtonAndStateAndOnlyTheHostsGrantLetsAParticipantsInputThrough) {
    ASSERT_NO_FATAL_FAILURE(openHost());
    // The host: "Gestures" and OrvixNavigationStateCollaborationHost, its input on once the share started; its toggle
    // turns it off and on.
    EXPECT_EQ(host.items->navigationState(), OrvixNavigationStateCollaborationHost);
    EXPECT_TRUE(shows(host.barButton(), "Gestures"));
    EXPECT_TRUE(host.model()->collaborationCanInteract());
    host.barButton()->performAction();
    EXPECT_FALSE(host.model()->collaborationCanInteract());
    EXPECT_TRUE(shows(host.barButton(), "CollaborationCursorOff"));
    host.barButton()->performAction();
    EXPECT_TRUE(host.model()->collaborationCanInteract());
    EXPECT_TRUE(shows(host.barButton(), "Gestures"));
    EXPECT_EQ(host.items->navigationState(), OrvixNavigationStateCollaborationHost);

    ASSERT_NO_FATAL_FAILURE(openParticipant());
    // Without a grant: "CollaborationCursorOff", OrvixNavigationStateCollaborationParticipant (no bar button shows it
    // there).
    EXPECT_FALSE(participant.model()->collaborationCanInteract());
    EXPECT_EQ(participant.items->navigationState(), OrvixNavigationStateCollaborationParticipant);
    EXPECT_EQ(participant.viewer->interactionDisabledButton()->image()->pngData(),
              ui::Image::imageNamed("CollaborationCursorOff")->pngData());
    // Its own toggle grants nothing.
    participant.viewer->toggleCollaborationAcetate();
    EXPECT_FALSE(participant.model()->collaborationCanInteract());
    EXPECT_EQ(participant.items->navigationState(), OrvixNavigationStateCollaborationParticipant);
    // And the server drops what it sends all the same: the shared view keeps its zoom.
    const std::string view = firstViewName();
    ASSERT_FALSE(view.empty()) << server->control("GET", "/_control/sessions").body;
    const std::string before = serverZoom();
    ASSERT_FALSE(before.empty());
    ASSERT_NO_FATAL_FAILURE(participantZooms(view));
    EXPECT_EQ(serverZoom(), before);

    // Granted: "Gestures", OrvixNavigationStateCollaborationParticipantWithAcetate, and the same request now zooms.
    ASSERT_NO_FATAL_FAILURE(hostGrants(true));
    EXPECT_EQ(participant.items->navigationState(), OrvixNavigationStateCollaborationParticipantWithAcetate);
    EXPECT_TRUE(shows(participant.barButton(), "Gestures"));
    ASSERT_NO_FATAL_FAILURE(participantZooms(view));
    EXPECT_TRUE(pumpUntil([&] { return serverZoom() != before; })) << before;
    // With the grant its toggle turns its input off and on again.
    participant.barButton()->performAction();
    EXPECT_FALSE(participant.model()->collaborationCanInteract());
    EXPECT_TRUE(shows(participant.barButton(), "CollaborationCursorOff"));
    participant.barButton()->performAction();
    EXPECT_TRUE(participant.model()->collaborationCanInteract());
    EXPECT_TRUE(shows(participant.barButton(), "Gestures"));

    // Revoked: back to OrvixNavigationStateCollaborationParticipant, and the toggle cannot take the right back.
    ASSERT_NO_FATAL_FAILURE(hostGrants(false));
    EXPECT_EQ(participant.items->navigationState(), OrvixNavigationStateCollaborationParticipant);
    participant.viewer->toggleCollaborationAcetate();
    EXPECT_FALSE(participant.model()->collaborationCanInteract());
    // The host's state never changed with the participant's.
    EXPECT_EQ(host.items->navigationState(), OrvixNavigationStateCollaborationHost);
}

TEST_F(ViewerCollaborationTest, AParticipantSeesTheNoticeWhileTheHostSharesNoImagesAndTakesTheHostViewsShape) {
    ASSERT_NO_FATAL_FAILURE(openHost());
    ASSERT_NO_FATAL_FAILURE(openParticipant());
    const auto layoutView = participant.viewer->layoutViewController()->view();
    EXPECT_FALSE(participant.viewer->hostNotSharingImagesMessage());

    // The host's view is 1024 x 768: the participant's layout takes 4:3 as its target.
    host.viewer->layoutViewController()->resize();
    host.imaging->queueServerStateUpdate();
    EXPECT_TRUE(pumpUntil([&] {
        return std::abs(participant.viewer->layoutViewController()->targetAspectRatio() - 1024.0 / 768.0) < 1e-9;
    })) << participant.viewer->layoutViewController()->targetAspectRatio();

    // The host stops sharing: the notice instead of the layout.
    host.model()->setCollaborationHostIsSharingImages(false);
    host.imaging->queueServerStateUpdate();
    ASSERT_TRUE(pumpUntil([&] { return participant.viewer->hostNotSharingImagesMessage() != nullptr; }));
    const auto notice = participant.viewer->hostNotSharingImagesMessage();
    EXPECT_EQ(notice->parentViewController(), participant.viewer);
    EXPECT_EQ(notice->view()->superview(), participant.viewer->view());
    EXPECT_EQ(notice->label()->text(), "The presenter is currently not sharing images.");
    EXPECT_TRUE(layoutView->isHidden());
    EXPECT_FALSE(host.viewer->hostNotSharingImagesMessage()) << "the host sees its own images";
    participant.window->layoutIfNeeded();
    // On a phone's narrow screen the line wraps instead of running off both edges.
    const ui::Rect line = notice->label()->frame();
    EXPECT_GE(line.x(), 0.0);
    EXPECT_LE(line.x() + line.width(), participant.viewer->view()->bounds().width());
    EXPECT_FALSE(notice->label()->isTruncated());
    writeWindowScreenshot(*participant.window, "participant-notice");

    // Sharing again: the notice goes and the layout fades in from 0 to 1 over 0.5 s.
    host.model()->setCollaborationHostIsSharingImages(true);
    host.imaging->queueServerStateUpdate();
    ASSERT_TRUE(pumpUntil([&] { return participant.viewer->hostNotSharingImagesMessage() == nullptr; }));
    EXPECT_FALSE(notice->parentViewController());
    EXPECT_FALSE(notice->view()->superview());
    EXPECT_FALSE(layoutView->isHidden());
    EXPECT_DOUBLE_EQ(layoutView->alpha(), 1.0);
    std::shared_ptr<ui::PropertyAnimation> fade;
    for (const auto& animation : layoutView->layer()->runningAnimations())
        if (animation->key() == "opacity") fade = animation;
    ASSERT_TRUE(fade) << "the fade is still running";
    EXPECT_DOUBLE_EQ(fade->duration(), 0.5);
    EXPECT_DOUBLE_EQ(std::get<double>(fade->fromValue()), 0.0);
    EXPECT_DOUBLE_EQ(std::get<double>(fade->toValue()), 1.0);
}

TEST_F(ViewerCollaborationTest, ARemovalTheHostsEndAndAWithdrawnShareEachEndTheParticipantWithTheirAlert) {
    ASSERT_NO_FATAL_FAILURE(openHost());
    enum class End { Removed, EndedByHost, WithdrawnShare };
    struct Case {
        const char* name;
        End end;
        std::int64_t tag;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {"removed", End::Removed, 1, "Session Ended", "The host has removed you from the collaboration session."},
        {"ended by the host", End::EndedByHost, 1, "Session Ended",
         "The collaboration session has been ended by the host."},
        {"withdrawn share", End::WithdrawnShare, 2, "Collaboration Failed",
         "This collaboration session is no longer available."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->clearCalls();
        if (c.end == End::WithdrawnShare) {
            const std::string withdrawn = createShare(host.imaging, "secret");
            const auto at = withdrawn.find("/zentile/share/");
            ASSERT_NE(at, std::string::npos);
            httplib::Client http("127.0.0.1", server->port());
            http.set_basic_auth(server->user(), server->password());
            auto answer = http.Delete(withdrawn.substr(withdrawn.find('/', withdrawn.find("//") + 2)));
            ASSERT_TRUE(answer);
            ASSERT_EQ(answer->status, 200);
            show(participant, {0, 0, 375, 667}, linkInfo(withdrawn));
        } else {
            ASSERT_NO_FATAL_FAILURE(openParticipant());
            ASSERT_EQ(connections(), 2u);
            if (c.end == End::Removed) {
                removeSession(*host.manager(), *participant.sessionId());
                host.imaging->queueServerStateUpdate();
            } else {
                serverDiff(modified("/Collaboration/Started", "false"));
            }
        }
        ASSERT_TRUE(pumpUntil([&] { return !alertActions().empty(); }));
        drainMainLoop();
        const auto actions = alertActions();
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0], (base::Dictionary{{"WorkflowActionType", 21},
                                                {"AlertTag", c.tag},
                                                {"AlertTitle", c.title},
                                                {"AlertMessage", c.message},
                                                {"AlertPositiveActionTitle", "OK"}}));
        if (c.end != End::WithdrawnShare) {
            // The participant's screen is cleaned up and its connection ends; the host's screen stays.
            EXPECT_FALSE(participant.viewer->layoutViewController());
            EXPECT_TRUE(pumpUntil([&] { return !participant.imaging->ztClientIsConnected(); }));
            EXPECT_TRUE(pumpUntil([&] { return connections() == 1u; }));
            EXPECT_TRUE(host.viewer->layoutViewController());
        }
        if (c.end == End::EndedByHost) {
            // The host hears the end on its own stream, which may come after the participant's.
            EXPECT_TRUE(pumpUntil([&] { return host.items->navigationState() == OrvixNavigationStateNormal; }));
            serverDiff(modified("/Collaboration/Started", "true"));
            ASSERT_TRUE(pumpUntil([&] { return host.items->navigationState() == OrvixNavigationStateCollaborationHost; }));
        }
        close(participant);
        participant = Side{};
    }
}

TEST_F(ViewerCollaborationTest, OnlyTheHostShowsTheConfidentialMetadataAgainNoParticipantThatGoes) {
    auto visibilities = [&](const char* visible) {
        std::size_t count = 0;
        for (const auto& command :
             commandsOfType(controlXml(*server, "/_control/batches"), "SetConfidentialMetadataVisibility"))
            count += command->getChildText("Visible") == std::optional<std::string>(visible);
        return count;
    };
    ASSERT_NO_FATAL_FAILURE(openHost());
    ASSERT_TRUE(pumpUntil([&] { return visibilities("0") == 1; })) << "the host hides it as its share starts";
    ASSERT_NO_FATAL_FAILURE(openParticipant());
    // Granted, so that nothing it would send is refused for want of the right.
    ASSERT_NO_FATAL_FAILURE(hostGrants(true));
    Side second;
    show(second, {0, 0, 375, 667}, linkInfo(share));
    ASSERT_TRUE(pumpUntil([&] {
        return second.model()->collaboratingType() == CollaboratingTypeParticipant && second.built() &&
               second.sessionId() && second.items->enabled();
    }));
    ASSERT_EQ(connections(), 3u);

    // The first participant's type falls to none, as when it leaves or is removed, while its connection still
    // runs: what it sends after that reaches the shared session, and it sends nothing about the visibility.
    participant.model()->setCollaboratingType(CollaboratingTypeNone);
    drainMainLoop();
    const auto pings = commandsOfType(controlXml(*server, "/_control/batches"), "Ping").size();
    participant.imaging->queueCommand("Ping", std::nullopt);
    waitForCommands("Ping", pings + 1);
    EXPECT_EQ(visibilities("1"), 0u);

    // The host removes it; the others go on with the metadata hidden.
    removeSession(*host.manager(), *participant.sessionId());
    host.imaging->queueServerStateUpdate();
    ASSERT_TRUE(pumpUntil([&] { return connections() == 2u; }));
    const auto hostPings = commandsOfType(controlXml(*server, "/_control/batches"), "Ping").size();
    host.imaging->queueCommand("Ping", std::nullopt);
    waitForCommands("Ping", hostPings + 1);
    EXPECT_EQ(visibilities("1"), 0u);
    EXPECT_EQ(visibilities("0"), 1u);
    EXPECT_EQ(second.model()->collaboratingType(), CollaboratingTypeParticipant);

    // Its collaboration over, the host shows it again.
    host.model()->setCollaboratingType(CollaboratingTypeNone);
    EXPECT_TRUE(pumpUntil([&] { return visibilities("1") == 1; }));
    close(second);
}

}  // namespace
}  // namespace orvixtest::imaging
