// The navigate mode's choice of gesture table: by the view's kind, else by the layout; its gestures exist exactly
// while it is active.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Orvix/GestureManagement/TOVGenericGestureRecognizer.h"
#include "Orvix/GestureManagement/TOVGestureManager.h"
#include "Orvix/GestureManagement/TOVTapAndPanGestureRecognizer.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/GestureManagement/NavigateInteractionModeController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "Viewer/ViewerTestSupport.h"
#include "support/ScopedUiState.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

using namespace zentile;
using namespace orvix;

namespace {

using Kinds = std::vector<std::string>;

// The casts are tried from top to bottom and the first match wins, so a class must be asked for
// before any class it derives from. A recognizer that matches no cast gives "?", which stands in
// no expected table and so fails the comparison.
std::string kindOf(const ui::GestureRecognizer& g) {
    // Only the right direction is told apart: a swipe in any other direction reads as "swipe
    // left".
    if (auto* swipe = dynamic_cast<const ui::SwipeGestureRecognizer*>(&g))
        return swipe->direction() == ui::SwipeGestureRecognizerDirectionRight ? "swipe right" : "swipe left";
    if (dynamic_cast<const ui::TapGestureRecognizer*>(&g)) return "tap";
    if (dynamic_cast<const TOVTapAndPanGestureRecognizer*>(&g)) return "tap and pan";
    if (dynamic_cast<const ui::PanGestureRecognizer*>(&g)) return "pan";
    if (dynamic_cast<const TOVGenericGestureRecognizer*>(&g)) return "two fingers";
    return "?";
}

// The order counts here: the tables are compared element by element, and the pairs in the second
// test are indices into them. The 2D and thick-slab tables hold the same six kinds and differ only
// in order.
const Kinds k2D = {"tap", "tap and pan", "pan", "two fingers", "swipe right", "swipe left"};
const Kinds k3D = {"tap and pan", "pan", "two fingers", "tap"};
const Kinds kThickSlab = {"tap", "tap and pan", "two fingers", "pan", "swipe left", "swipe right"};
// Listener names are compared as sets, so the order in which listeners are registered plays no
// part.
const std::set<std::string> k2DNames = {"SingleSliceScroll", "WindowLevel", "SliceScroll", "PanOrZoom",
                                        "NavigateImageStackUp", "NavigateImageStackDown"};
const std::set<std::string> k3DNames = {"WindowLevel", "Rotate", "PanOrZoom", "SingleSliceScroll"};
const std::set<std::string> kThickSlabNames = {"SingleSliceScroll", "WindowLevel", "PanOrZoom", "SliceScroll",
                                               "MIPMPRViewSwitchLeft", "MIPMPRViewSwitchRight"};

class NavigateModeTest : public viewertest::ViewerStateTest {
protected:
    // The imaging controller comes first because the layout is built on its framework. The layout
    // is then handed back to it, which is the link between a mode made by modeFor and the layout
    // mode a test sets.
    void SetUp() override {
        ViewerStateTest::SetUp();
        imaging = ImagingServiceController::create(session);
        layout = OrvixLayoutController::create(imaging->framework(), viewertest::serverWithProtocol("4.1.0"), nullptr);
        imaging->setLayoutController(layout);
    }
    // Released in the reverse order of dependence: the view controllers were created with the
    // imaging controller, and the layout on its framework.
    void TearDown() override {
        controllers.clear();
        layout.reset();
        imaging.reset();
        ViewerStateTest::TearDown();
    }
    // The view controller is also kept in the fixture, so it lives until TearDown whatever the
    // mode itself holds. A null imaging controller is allowed and stands for a view without a
    // session.
    std::shared_ptr<NavigateInteractionModeController> modeFor(const std::string& type,
                                                               const std::shared_ptr<ImagingServiceController>& with) {
        auto info = TOVViewInfo::create(ZTGuid::guidWithString(viewertest::guidText(1)), type, "/View");
        auto controller = ServerRenderedViewController::create(info, nullptr, with);
        controllers.push_back(controller);
        return NavigateInteractionModeController::create(controller);
    }
    static Kinds kinds(const TOVGestureManager& manager) {
        Kinds out;
        for (const auto& g : manager.gestureRecognizers()) out.push_back(kindOf(*g));
        return out;
    }
    static std::set<std::string> names(const TOVGestureManager& manager) {
        std::set<std::string> out;
        for (const auto& [name, listener] : manager.gestureListeners()) out.insert(name);
        return out;
    }

    orvixtest::ScopedUiState ui;
    std::shared_ptr<ImagingServiceController> imaging;
    OrvixLayoutController::Ref layout;
    std::vector<ServerRenderedViewController::Ref> controllers;
};

TEST_F(NavigateModeTest, TheTableFollowsTheViewsKindElseTheLayout) {
    struct Case {
        const char* type;
        OrvixLayoutMode layoutMode;
        Kinds kinds;
        std::set<std::string> names;
    };
    // The "2d", "3d" and "MipMprThickSlab" rows are given a layout that would lead to another
    // table, so they pass only if the view's kind is asked first. "ClientView" has no table of its
    // own: the same type gets three different tables as the layout goes from single3D to
    // mipMprThickSlab to quad.
    const std::vector<Case> cases = {
        {"2d", OrvixLayoutMode::single3D, k2D, k2DNames},
        {"MipMprAcquisition", OrvixLayoutMode::mipMpr, k2D, k2DNames},
        {"MipMprOrtho1", OrvixLayoutMode::mipMpr, k2D, k2DNames},
        {"MipMprOrtho2", OrvixLayoutMode::mipMpr, k2D, k2DNames},
        {"3d", OrvixLayoutMode::single2D, k3D, k3DNames},
        {"MipMprThickSlab", OrvixLayoutMode::single2D, kThickSlab, kThickSlabNames},
        {"ClientView", OrvixLayoutMode::single3D, k3D, k3DNames},
        {"ClientView", OrvixLayoutMode::mipMprThickSlab, kThickSlab, kThickSlabNames},
        {"ClientView", OrvixLayoutMode::quad, k2D, k2DNames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " in layout " + std::to_string(static_cast<int>(c.layoutMode)));
        // Set before the mode is made and activated, so that the choice of table already sees this
        // row's layout.
        layout->setLayoutMode(c.layoutMode);
        auto mode = modeFor(c.type, imaging);
        mode->activateController();
        EXPECT_TRUE(mode->isActive());
        const auto& manager = *mode->gestureManager();
        EXPECT_EQ(kinds(manager), c.kinds);
        EXPECT_EQ(names(manager), c.names);
        // The manager's list alone would not show that the gestures reached the view, so the
        // view's own count is checked too.
        EXPECT_EQ(mode->serverRenderedViewController()->serverRenderedView()->gestureRecognizers().size(),
                  c.kinds.size());
    }
}

TEST_F(NavigateModeTest, TheTablesPairTheirGesturesBothWays) {
    struct Case {
        const char* type;
        // For "2d", {0, 3} is the tap with the two-finger gesture, and {2, 4} and {2, 5} are the
        // pan with each swipe. The thick slab pairs the same kinds, at the places they have in its
        // own order.
        std::vector<std::pair<std::size_t, std::size_t>> pairs;  // by order in the table
    };
    // No layout mode is set here, since these three types are decided by the view's kind.
    for (const auto& c : {Case{"2d", {{0, 3}, {2, 4}, {2, 5}}}, Case{"3d", {}},
                          Case{"MipMprThickSlab", {{0, 2}, {3, 4}, {3, 5}}}}) {
        SCOPED_TRACE(c.type);
        auto mode = modeFor(c.type, imaging);
        mode->activateController();
        auto& manager = *mode->gestureManager();
        const auto& all = manager.gestureRecognizers();
        // Each pair is listed once under either partner, so the sum is twice the number of pairs:
        // 6 for the three pairs of "2d", 0 for "3d". For "3d" this sum is the whole check, as the
        // loop over its pairs is empty.
        std::size_t listed = 0;
        for (const auto& g : all) listed += manager.simultaneousGesturesFor(g.get()).size();
        EXPECT_EQ(listed, 2 * c.pairs.size()) << "no pair but these";
        for (auto [a, b] : c.pairs) {
            EXPECT_TRUE(manager.gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(all[a], all[b]));
            EXPECT_TRUE(manager.gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(all[b], all[a]));
        }
    }
}

TEST_F(NavigateModeTest, GesturesExistExactlyWhileTheModeIsActive) {
    auto mode = modeFor("2d", imaging);
    // Taken once before activation, so that the same view is seen gaining its gestures and losing
    // them.
    auto view = mode->serverRenderedViewController()->serverRenderedView();
    mode->activateController();
    mode->activateController();
    EXPECT_EQ(view->gestureRecognizers().size(), 6u) << "activated twice: one set";
    EXPECT_EQ(mode->gestureManager()->gestureRecognizers().size(), 6u);
    mode->deactivateController();
    EXPECT_FALSE(mode->isActive());
    EXPECT_TRUE(view->gestureRecognizers().empty());
    // Deactivating must clear the manager's listeners as well as the view's recognizers.
    EXPECT_TRUE(mode->gestureManager()->gestureListeners().empty());

    // Without an imaging session: active, with no gesture.
    auto alone = modeFor("2d", nullptr);
    // A null imaging controller must not make activation fail: the mode still counts as active,
    // and its view stays without recognizers.
    alone->activateController();
    EXPECT_TRUE(alone->isActive());
    EXPECT_TRUE(alone->serverRenderedViewController()->serverRenderedView()->gestureRecognizers().empty());
}

}  // namespace
