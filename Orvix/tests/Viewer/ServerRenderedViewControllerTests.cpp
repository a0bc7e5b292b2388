// The server-rendered view controller on a client state that the test writes: a view of no known kind, its modes
// made on demand, the key-object listener, input transmission and what the controller leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/TovUIElements/KOIconImageView.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Orvix/Viewer/InteractionModeController.h"
#include "Orvix/Viewer/InteractionModeRegistry.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "ViewerTestSupport.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using viewertest::guidText;

class ServerRenderedViewControllerStateTest : public viewertest::ViewerStateTest {
protected:
    void SetUp() override {
        ViewerStateTest::SetUp();
        imaging = ImagingServiceController::create(session);
        // The fixture's own framework is the session's here.
        framework = imaging->framework();
        window = ui::Window::create({0, 0, 1000, 800});
        window->setHidden(false);
    }
    void TearDown() override {
        window.reset();
        imaging.reset();
        ViewerStateTest::TearDown();
    }
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ServerRenderedViewControllerStateTest, AViewOfNoKnownKindFollowsOnlyItsKeyObjectsAndMakesModesWhenAsked) {
    const std::string guid = guidText(7);
    loadState("<Single2DView><InteractionMode>Measure</InteractionMode></Single2DView><ViewList><GUID-" + guid +
              "><CurrentSopInstanceUid>1.2.3</CurrentSopInstanceUid></GUID-" + guid + "></ViewList>");
    auto info = TOVViewInfo::create(ZTGuid::guidWithString(guid), "2D", "");
    auto controller = ServerRenderedViewController::create(info, nullptr, imaging);
    auto view = controller->serverRenderedView();
    EXPECT_EQ(view->viewType(), 0u);
    EXPECT_EQ(view->viewName(), std::nullopt);
    EXPECT_EQ(controller->viewGuid()->stringValue(), guid);
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(view->autoresizingMask(), ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    EXPECT_EQ(controller->koIconImageView()->autoresizingMask(),
              ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);

    controller->setKoSopInstanceUids({"1.2.3"});
    view->setFrame({0, 0, 500, 400});
    window->addSubview(view);
    EXPECT_FALSE(controller->koIconImageView()->isHidden());
    // No right to interact yet: the view sends no mouse input.
    EXPECT_FALSE(view->inputTransmissionEnabled());

    serverSets(controller->koAppStatePath(), "4.5.6");
    EXPECT_TRUE(controller->koIconImageView()->isHidden());
    serverSets(controller->koAppStatePath(), "1.2.3");
    EXPECT_FALSE(controller->koIconImageView()->isHidden());

    // The first call that needs the modes makes them, navigating; the state's mode is not this view's.
    controller->setIsAudioVideoVisible(true);
    auto navigate = controller->interactionModeControllerNamed(NavigateInteractionModeName);
    auto measure = std::dynamic_pointer_cast<MeasureInteractionModeController>(
        controller->interactionModeControllerNamed(MeasureInteractionModeName));
    ASSERT_TRUE(navigate && measure);
    EXPECT_EQ(controller->activeInteractionModeController(), navigate);
    EXPECT_TRUE(measure->isAudioVideoVisible());
    serverSets("/Single2DView/InteractionMode", "Navigate");
    serverSets("/Single2DView/InteractionMode", "Measure");
    EXPECT_EQ(controller->activeInteractionModeController(), navigate);
    controller->cancelCurrentInteractions();
    EXPECT_EQ(controller->activeInteractionModeController(), navigate);

    imaging->collaborationModel()->setCollaborationCanInteract(true);
    controller->updateInputTransmissionEnabled();
    EXPECT_TRUE(view->inputTransmissionEnabled());

    // Gone, the controller takes its view out of the window and leaves no listener behind.
    std::weak_ptr<ServerRenderedView> weakView = view;
    view.reset();
    controller.reset();
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_TRUE(weakView.expired());
    serverSets("/ViewList/GUID-" + guid + "/CurrentSopInstanceUid", "7.8.9");
    serverSets("/Single2DView/InteractionMode", "Navigate");
}

// The view makes the modes its rooms registered, by rank, one per name; navigating is where it starts whatever
// its rank, and a maker that makes nothing leaves its mode out.
TEST_F(ServerRenderedViewControllerStateTest, TheViewMakesTheRegisteredModesByRankAndStartsNavigating) {
    auto namesOf = [](const auto& modes) {
        std::vector<std::string> names;
        for (const auto& mode : modes) {
            if constexpr (requires { mode.name; }) names.push_back(mode.name);
            else names.push_back(mode.first);
        }
        return names;
    };
    const auto registered = InteractionModeRegistry::modes();
    ASSERT_EQ(namesOf(registered), (std::vector<std::string>{"Navigate", "Measure"}));
    struct Restore {
        std::vector<InteractionModeRegistry::Mode> modes;
        ~Restore() {
            InteractionModeRegistry::unregisterMode("Probe");
            InteractionModeRegistry::unregisterMode("Absent");
            for (const auto& mode : modes) InteractionModeRegistry::registerMode(mode.name, mode.rank, mode.make);
        }
    } restore{registered};

    std::shared_ptr<InteractionModeController> probe;
    InteractionModeRegistry::registerMode("Probe", -1, [&](const std::shared_ptr<ServerRenderedViewController>& c) {
        return probe = InteractionModeController::create(c);
    });
    InteractionModeRegistry::registerMode("Absent", -3, [](const std::shared_ptr<ServerRenderedViewController>&) {
        return std::shared_ptr<InteractionModeController>();
    });
    // Again under its name: the measure mode moves to the front and is not there twice.
    InteractionModeRegistry::registerMode("Measure", -2, registered[1].make);
    EXPECT_EQ(namesOf(InteractionModeRegistry::modes()),
              (std::vector<std::string>{"Absent", "Measure", "Probe", "Navigate"}));

    auto controller = ServerRenderedViewController::create(
        TOVViewInfo::create(ZTGuid::guidWithString(guidText(9)), "2D", ""), nullptr, imaging);
    const auto& modes = controller->availableInteractionModeControllers();
    EXPECT_EQ(namesOf(modes), (std::vector<std::string>{"Measure", "Probe", "Navigate"}));
    ASSERT_TRUE(probe);
    EXPECT_EQ(controller->interactionModeControllerNamed("Probe"), probe);
    EXPECT_EQ(probe->serverRenderedViewController(), controller);
    EXPECT_TRUE(std::dynamic_pointer_cast<MeasureInteractionModeController>(
        controller->interactionModeControllerNamed(MeasureInteractionModeName)));
    EXPECT_EQ(controller->activeInteractionModeController(),
              controller->interactionModeControllerNamed(NavigateInteractionModeName));
    EXPECT_FALSE(probe->isActive());
    controller->activateInteractionControllerFor("Probe");
    EXPECT_EQ(controller->activeInteractionModeController(), probe);
}

}  // namespace
