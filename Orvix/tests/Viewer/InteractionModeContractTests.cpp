// What every interaction mode the composition registers does the same way, run against each (the navigate and the
// measure mode), made through the registry as a view makes them: active exactly between its activation and its
// deactivation, its gestures on the view once however often it is activated and none left behind, nothing changed
// by a cancel or the audio-video panel while inactive, nothing sent to the server once deactivated, and no harm
// when its view controller has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/Viewer/InteractionModeController.h"
#include "Orvix/Viewer/InteractionModeRegistry.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "Viewer/ViewerTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "support/ScopedUiState.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

const std::string kGuid = viewertest::guidText(3);

using Gestures = std::vector<const ui::GestureRecognizer*>;

class InteractionModeContract : public viewertest::ViewerStateTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ViewerStateTest::SetUp();
        window = orvixtest::ScopedUiState::keyWindow({0, 0, 375, 667});
        imaging = ImagingServiceController::create(session);
        imaging->collaborationModel()->setCollaborationCanInteract(true);
        imaging->framework()->state()->initialize(viewertest::xml(
            "<ApplicationState><Single2DView><InteractionMode>Navigate</InteractionMode><Annotation><Type>"
            "LinearMeasurement</Type></Annotation></Single2DView><ViewList><GUID-" +
            kGuid + "><Cursor>Arrow</Cursor></GUID-" + kGuid + "></ViewList></ApplicationState>"));
        imaging->framework()->state()->clearChanges();
        viewertest::drainMainLoop();
        controller = makeController();
    }
    void TearDown() override {
        if (controller) controller->view()->removeFromSuperview();
        controller.reset();
        imaging.reset();
        ViewerStateTest::TearDown();
    }

    ServerRenderedViewController::Ref makeController() {
        auto info = TOVViewInfo::create(ZTGuid::guidWithString(kGuid), "2d", "Single2DView");
        auto made = ServerRenderedViewController::create(info, nullptr, imaging);
        made->view()->setFrame({0, 0, 375, 600});
        window->addSubview(made->view());
        made->serverRenderedView()->setIsViewConnected(true);
        made->updateInputTransmissionEnabled();
        return made;
    }
    // The mode of the parameter's name, made by its registered maker for the controller, as a view makes it.
    std::shared_ptr<InteractionModeController> make(const ServerRenderedViewController::Ref& forController) {
        for (const auto& mode : InteractionModeRegistry::modes())
            if (mode.name == GetParam()) return mode.make(forController);
        ADD_FAILURE() << GetParam() << " is not registered";
        return nullptr;
    }
    Gestures gestures() const {
        Gestures out;
        for (const auto& g : controller->serverRenderedView()->gestureRecognizers()) out.push_back(g.get());
        return out;
    }
    std::size_t queued() const { return imaging->framework()->client()->queuedCommands().size(); }

    orvixtest::ScopedUiState ui;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ImagingServiceController> imaging;
    ServerRenderedViewController::Ref controller;
};

TEST(InteractionModeRegistrations, EveryRegisteredModeIsUnderTheContract) {
    std::set<std::string> names;
    for (const auto& mode : InteractionModeRegistry::modes()) names.insert(mode.name);
    EXPECT_EQ(names, (std::set<std::string>{NavigateInteractionModeName, MeasureInteractionModeName}))
        << "a mode registered by the composition belongs in the contract's list below";
}

TEST_P(InteractionModeContract, ItsGesturesAreOnTheViewOnceWhileActiveAndNoneAreLeftBehind) {
    // The view's own modes let go of the view first: what remains is the view's own.
    for (const auto& [name, mode] : controller->availableInteractionModeControllers()) mode->deactivateController();
    const Gestures before = gestures();
    auto mode = make(controller);
    ASSERT_TRUE(mode);
    EXPECT_FALSE(mode->isActive()) << "made inactive";
    mode->activateController();
    EXPECT_TRUE(mode->isActive());
    const Gestures active = gestures();
    EXPECT_GT(active.size(), before.size()) << "an active mode has gestures on its view";
    mode->activateController();
    EXPECT_TRUE(mode->isActive());
    // The table may be built afresh, but no gesture is on the view twice nor are there more.
    const Gestures again = gestures();
    EXPECT_EQ(again.size(), active.size()) << "activated again, no second set";
    EXPECT_EQ(std::set<const ui::GestureRecognizer*>(again.begin(), again.end()).size(), again.size());
    mode->deactivateController();
    EXPECT_FALSE(mode->isActive());
    EXPECT_EQ(gestures(), before) << "deactivated, none of its gestures stays";
    mode->deactivateController();
    EXPECT_FALSE(mode->isActive());
    EXPECT_EQ(gestures(), before);
    // And again: a second round leaves the same.
    mode->activateController();
    EXPECT_EQ(gestures().size(), active.size());
    mode->deactivateController();
    EXPECT_EQ(gestures(), before);
}

TEST_P(InteractionModeContract, WhileInactiveACancelOrThePanelChangesNothingAndNothingIsSent) {
    for (const auto& [name, mode] : controller->availableInteractionModeControllers()) mode->deactivateController();
    const Gestures before = gestures();
    auto mode = make(controller);
    ASSERT_TRUE(mode);
    mode->activateController();
    mode->deactivateController();
    viewertest::drainMainLoop();
    const std::size_t sent = queued();
    mode->cancelInteractions();
    mode->setIsAudioVideoVisible(true);
    mode->setIsAudioVideoVisible(false);
    // What the viewer's controls post to the views in a mode.
    auto center = base::NotificationCenter::defaultCenter();
    center->postNotification(kPlacedMeasurementNotification, controller);
    center->postNotification(kDeleteSelectedMeasurementNotification);
    viewertest::drainMainLoop();
    EXPECT_FALSE(mode->isActive());
    EXPECT_EQ(gestures(), before);
    EXPECT_EQ(queued(), sent) << "an inactive mode sends nothing";
}

TEST_P(InteractionModeContract, AModeWhoseViewControllerHasGoneIsHarmless) {
    auto other = makeController();
    auto mode = make(other);
    ASSERT_TRUE(mode);
    other->view()->removeFromSuperview();
    other.reset();
    EXPECT_FALSE(mode->serverRenderedViewController());
    mode->activateController();
    EXPECT_TRUE(mode->isActive());
    mode->cancelInteractions();
    mode->setIsAudioVideoVisible(true);
    mode->deactivateController();
    EXPECT_FALSE(mode->isActive());
    viewertest::drainMainLoop();
}

INSTANTIATE_TEST_SUITE_P(RegisteredModes, InteractionModeContract,
                         ::testing::Values(NavigateInteractionModeName, MeasureInteractionModeName),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
