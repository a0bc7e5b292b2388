// The measure mode on the two views of "1x2" against the reference server's imaging application: measurements
// placed by hold and drag, the loupe showing the server's values, the crosshair following the server's cursor,
// delete reaching the server through the view that placed last, and the session's qualities at their highest for
// the length of a touch (in the server's state and in its pictures). Everything runs in real time: a hold waits
// until the button went down, a hover keeps its finger moving so that it never presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Measurements/LoupeCrosshairView.h"
#include "Orvix/Measurements/LoupeViewController.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Orvix/Measurements/MeasurementBarViewController.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/Clock.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Label.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

std::string format(const char* pattern, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

class MeasureModeServerTest : public ImagingSessionTest {
protected:
    void SetUp() override {
        ImagingSessionTest::SetUp();
        ui::Screen::mainScreen()->setScale(2.0);  // one picture pixel per point
        auto session = makeSession();
        app->setCurrentSession(session);
        imaging = makeController(session);
        imaging->connect();
        ASSERT_TRUE(pumpUntil([&] { return imaging->initialAppStateLoaded(); }));
        imaging->collaborationModel()->setCollaborationCanInteract(true);
        window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
        window->setHidden(false);
        layoutView = makeWiredLayoutView(imaging, session, window);
        touches = std::make_unique<ui::TouchSimulator>(window);

        ASSERT_EQ(server->control("POST", "/_control/layout?name=1x2", {}, "text/plain").status, 200);
        ASSERT_TRUE(pumpUntil([&] { return layoutView->orderedCellViewControllers()->size() == 2; }));
        drainMainLoop();
        ASSERT_NO_FATAL_FAILURE(showTheLungSeriesInBothCells());
        for (const auto& cell : *layoutView->orderedCellViewControllers()) {
            auto content = cell->serverRenderedContent();
            ASSERT_TRUE(content);
            ASSERT_TRUE(pumpUntil([&] {
                return cell->isConnected() && content->serverRenderedView()->activeRenderer() != nullptr;
            }));
            views.push_back(content);
            names.push_back(*content->viewName());
        }
        useTool("LinearMeasurement");
        for (const auto& view : views) ASSERT_TRUE(pumpUntil([&] { return mode(view) != nullptr; }));
    }
    void TearDown() override {
        touches.reset();
        views.clear();
        if (layoutView) layoutView->view()->removeFromSuperview();
        layoutView.reset();
        window.reset();
        ImagingSessionTest::TearDown();
    }

    void showTheLungSeriesInBothCells() {
        auto cells = *layoutView->orderedCellViewControllers();
        auto series = Series::create();
        series->setStudyInstanceUID(kChestStudy);
        series->setSeriesInstanceUID(kLungSeries);
        series->setAccessionNumber(std::string());
        ASSERT_TRUE(pumpUntil([&] { return imaging->imagingServiceReadyToLoad(); }));
        imaging->cmdLoadData(series, std::nullopt, cells[0]->cellGuid());
        ASSERT_TRUE(pumpUntil([&] {
            return imaging->studyManager() && imaging->studyManager()->volumesForSeriesUID(kLungSeries);
        }));
        auto stack = imaging->studyManager()->volumesForSeriesUID(kLungSeries)->at(0);
        base::Dictionary select{{"startSlice", "0"},
                                {"endSlice", std::to_string(stack->depth())},
                                {"SeriesInstanceUID", kLungSeries}};
        for (const auto& cell : cells) imaging->cmdSelectVolume(stack->volumeName(), select, cell->cellGuid());
        ASSERT_TRUE(pumpUntil([&] {
            auto sessions = controlXml(*server, "/_control/sessions");
            if (!sessions) return false;
            int shown = 0;
            for (const auto& view : sessions->elementsForName("session").back()->elementsForName("view")) {
                auto stackName = view->attributeForName("selectedStack");
                if (stackName && !stackName->stringValue().value_or("").empty()) ++shown;
            }
            return shown == 2;
        }));
    }

    // The viewer's measure tool, through the layout controller; both views are in measure mode once the server has it.
    void useTool(const std::string& type) {
        layoutView->viewLayoutController()->cmdSetInteractionMode("Measure", type);
        ASSERT_TRUE(pumpUntil([&] {
            return serverValue("/Single2DView/InteractionMode") == "Measure" &&
                   serverValue("/Single2DView/Annotation/Type") == type;
        })) << type;
    }
    static std::shared_ptr<MeasureInteractionModeController> mode(const ServerRenderedViewController::Ref& view) {
        auto active = std::dynamic_pointer_cast<MeasureInteractionModeController>(view->activeInteractionModeController());
        return active && active->isActive() ? active : nullptr;
    }
    ui::Point inWindow(std::size_t view, ui::Point p) const {
        return views[view]->serverRenderedView()->convertPointToView(p, window.get());
    }
    // A finger down on the view, once its pointer gesture has begun (after the two-finger window).
    std::shared_ptr<ui::Touch> touch(std::size_t view, ui::Point p) {
        auto finger = touches->touchDown(inWindow(view, p));
        EXPECT_TRUE(pumpUntil([&] { return mode(views[view])->loupeRefreshTimer() != nullptr; }));
        return finger;
    }
    // The input events the server has received for the view, as "EventType Buttons", up to a marker queued now.
    std::vector<std::string> inputEventsOf(std::size_t view) {
        static int markers = 0;
        const std::string n = std::to_string(++markers);
        imaging->queueCommand("GestureMarker", base::Dictionary{{"N", n}});
        std::vector<std::string> events;
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& marker : commandsOfType(controlXml(*server, "/_control/batches"), "GestureMarker"))
                if (marker->getChildText("N") == n) return true;
            return false;
        }));
        for (const auto& command : commandsOfType(controlXml(*server, "/_control/batches"), "InputEvent"))
            if (command->getChildText("Path") == names[view])
                events.push_back(command->getChildText("EventType").value_or("-") + " " +
                                 command->getChildText("Buttons").value_or(command->getChildText("KeyCode").value_or("")));
        return events;
    }
    // A hold at the first point until the button went down, then a drag through the others; the finger stays down.
    std::shared_ptr<ui::Touch> holdAndDrag(std::size_t view, const std::vector<ui::Point>& points) {
        auto finger = touch(view, points.front());
        EXPECT_TRUE(pumpUntil([&] { return mode(views[view])->mouseButtonState() == 1; })) << "pressed after the hold";
        for (std::size_t i = 1; i < points.size(); ++i) {
            touches->touchMove(finger, inWindow(view, points[i]));
            drainMainLoop();
        }
        return finger;
    }
    // Moves the finger to the point and keeps it moving there (a fifth of a point, five times a second, well within
    // the hold) until the condition holds.
    bool hoverUntil(std::size_t view, const std::shared_ptr<ui::Touch>& finger, ui::Point p,
                    const std::function<bool()>& condition) {
        auto real = base::Clock::real();
        double moved = -1;
        bool jiggle = false;
        return pumpUntil([&] {
            if (real->monotonicSeconds() - moved >= 0.2) {
                jiggle = !jiggle;
                touches->touchMove(finger, inWindow(view, {p.x + (jiggle ? 0.2 : 0), p.y}));
                moved = real->monotonicSeconds();
            }
            return condition();
        });
    }
    void lift(const std::shared_ptr<ui::Touch>& finger) {
        touches->touchUp(finger);
        drainMainLoop();
    }
    std::string label(std::size_t view) { return mode(views[view])->loupeViewController()->measurementTooltip()->text(); }
    std::uint64_t crosshair(std::size_t view) {
        return mode(views[view])->loupeViewController()->crosshairView()->crosshairState();
    }
public:
    std::string measured(const std::string& child) {
        return serverValue("/Single2DView/Annotation/Measurement/" + child).value_or("-");
    }
protected:
    // The measurements the server lists for the view.
    std::size_t measurementsOf(std::size_t view) {
        auto sessions = controlXml(*server, "/_control/sessions");
        if (!sessions) return 0;
        for (const auto& v : sessions->elementsForName("session").back()->elementsForName("view")) {
            auto name = v->attributeForName("name");
            if (name && name->stringValue() == names[view]) return v->elementsForName("measurement").size();
        }
        return 0;
    }
    std::string serverQualities() {
        return serverValue("/Zentile/FullQuality").value_or("-") + "/" +
               serverValue("/Zentile/InteractiveQuality").value_or("-");
    }

    ScopedUiState ui;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<TovLayoutViewController> layoutView;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchSimulator> touches;
    std::vector<ServerRenderedViewController::Ref> views;
    std::vector<std::string> names;
};

TEST_F(MeasureModeServerTest, EachToolPlacesItsMeasurementAndTheLoupeShowsTheServersValues) {
    // The cell is 500 x 800 points, its picture as many pixels; the 256-pixel slice fills its width, so 100
    // points are 51.2 slice pixels of 1.5 mm.
    struct Case {
        const char* tool;
        std::vector<std::vector<ui::Point>> drags;
        std::function<std::string(MeasureModeServerTest&)> expected;  // the label, from the server's values
    } cases[] = {
        {"LinearMeasurement", {{{150, 300}, {200, 300}, {250, 300}}}, [](auto&) { return std::string("76.80mm"); }},
        {"ROIMeasurement",
         {{{390, 190}, {470, 230}}},  // in the air of the slice's corner
         [](MeasureModeServerTest& t) {
             // The area reaches the state with the drag: until then nothing can match.
             const auto area = t.measured("ROI/Area");
             char* end = nullptr;
             const double value = std::strtod(area.c_str(), &end);
             if (end == area.c_str()) return std::string("(no area yet)");
             return format("Mean: %.3f\nStd. Dev.: %.3f\nArea: %.2fmm²", -1000.0, 0.0, value);
         }},
        {"PointMeasurement", {{{100, 400}, {120, 420}}},
         [](MeasureModeServerTest& t) { return t.measured("Point/Value"); }},
        // One arm to the vertex, then one from it: a right angle.
        {"AngleMeasurement", {{{150, 500}, {250, 500}}, {{260, 600}, {250, 400}}},
         [](auto&) { return std::string("Angle: 90.00"); }},
    };
    std::size_t placed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        ASSERT_NO_FATAL_FAILURE(useTool(c.tool));
        for (const auto& drag : c.drags) {
            auto finger = holdAndDrag(0, drag);
            EXPECT_EQ(crosshair(0), 2u);
            if (&drag == &c.drags.back()) {
                // While the finger is down the loupe follows what the server measures.
                std::string expected;
                EXPECT_TRUE(pumpUntil([&] {
                    expected = c.expected(*this);
                    return label(0) == expected;
                })) << label(0) << " vs " << expected;
            } else {
                EXPECT_EQ(label(0), "") << "half an angle has no value";
            }
            lift(finger);
        }
        ++placed;
        EXPECT_TRUE(pumpUntil([&] { return measurementsOf(0) == placed; }));
    }
    EXPECT_EQ(measured("Linear/Length"), "76.80");
    EXPECT_NE(measured("Point/Value").find(" HU"), std::string::npos);
    EXPECT_EQ(measurementsOf(1), 0u) << "the other view measured nothing";
}

TEST_F(MeasureModeServerTest, AHoveredHandleTurnsTheCrosshairYellow) {
    lift(holdAndDrag(0, {{150, 300}, {250, 300}}));
    ASSERT_TRUE(pumpUntil([&] { return measurementsOf(0) == 1; }));
    struct Case {
        ui::Point at;
        std::uint64_t crosshair;  // 1 yellow over a handle, 0 red elsewhere
    } cases[] = {{{252, 302}, 1}, {{200, 450}, 0}, {{148, 299}, 1}};
    // One touch without a press, moving from place to place.
    auto finger = touch(0, {400, 600});
    for (const auto& c : cases) {
        SCOPED_TRACE(format("%.0f,%.0f", c.at.x, c.at.y));
        EXPECT_TRUE(hoverUntil(0, finger, c.at, [&] { return crosshair(0) == c.crosshair; }));
        EXPECT_EQ(mode(views[0])->mouseButtonState(), 0u);
    }
    lift(finger);
    EXPECT_EQ(measurementsOf(0), 1u) << "hovering placed nothing";
}

TEST_F(MeasureModeServerTest, DeleteFromTheBarReachesTheServerOnlyThroughTheViewThatPlacedLast) {
    lift(holdAndDrag(0, {{150, 300}, {250, 300}}));
    lift(holdAndDrag(1, {{150, 300}, {250, 300}}));
    ASSERT_TRUE(pumpUntil([&] { return measurementsOf(0) == 1 && measurementsOf(1) == 1; }));
    EXPECT_FALSE(mode(views[0])->didPlaceLastMeasurment());
    EXPECT_TRUE(mode(views[1])->didPlaceLastMeasurment());

    auto bar = MeasurementBarViewController::create();
    bar->postNotificationToChangeToDeleteMeasurement();
    ASSERT_TRUE(pumpUntil([&] { return measurementsOf(1) == 0; }));
    EXPECT_EQ(measurementsOf(0), 1u);
    std::vector<std::string> deletedOn;
    for (const auto& command : waitForCommands("InputEvent"))
        if (command->getChildText("EventType") == "KeyDown" && command->getChildText("KeyCode") == "46")
            deletedOn.push_back(command->getChildText("Path").value_or("-"));
    EXPECT_EQ(deletedOn, std::vector<std::string>{names[1]});
}

// A mouse gives no touch before its first press: the loupe tells how to start from the mode's start on, in one of
// the split layout's views only.
TEST_F(MeasureModeServerTest, TheLoupesHintShowsBeforeTheFirstPressInOneViewOnly) {
    std::size_t shown = 0;
    for (std::size_t view = 0; view < views.size(); ++view) {
        if (mode(views[view])->loupeViewController()->view()->isHidden()) continue;
        ++shown;
        EXPECT_EQ(label(view), "Hold to start measurement") << view;
    }
    EXPECT_EQ(shown, 1u) << "a loupe of about 200 x 200 points over every view";
}

// Only the view being measured shows a loupe: a touch on the other view hands it over, and a loupe never shows what
// the other view measures, though views of one kind share their measurement paths (each step's length differs from
// the one the other view measured before).
TEST_F(MeasureModeServerTest, OnlyTheViewBeingMeasuredShowsALoupeAndNeverTheOtherViewsLength) {
    ASSERT_NO_FATAL_FAILURE(useTool("LinearMeasurement"));
    auto hidden = [&](std::size_t view) { return mode(views[view])->loupeViewController()->view()->isHidden(); };
    struct Step {
        std::size_t view;
        std::vector<ui::Point> drag;
        const char* length;
    } steps[] = {
        {0, {{150, 300}, {200, 300}, {250, 300}}, "76.80mm"},
        {1, {{150, 500}, {200, 500}}, "38.40mm"},
        {0, {{150, 600}, {200, 600}, {250, 600}}, "76.80mm"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.view);
        const std::size_t other = 1 - step.view;
        auto finger = holdAndDrag(step.view, step.drag);
        EXPECT_TRUE(pumpUntil([&] { return label(step.view) == step.length; })) << label(step.view);
        EXPECT_FALSE(hidden(step.view));
        EXPECT_TRUE(hidden(other)) << "the other view's loupe covers its picture";
        lift(finger);
        EXPECT_TRUE(hidden(step.view)) << "lifted";
        EXPECT_TRUE(hidden(other));
        EXPECT_NE(label(other), step.length) << "the other view's loupe shows this view's length";
    }
}

// A press on the other view takes the loupe at once: the hint shown from the mode's start over the first view goes
// (no lift of the first view's would ever hide it), and after that press only the view being measured shows one.
TEST_F(MeasureModeServerTest, APressOnTheOtherViewHidesTheFirstViewsHint) {
    auto hidden = [&](std::size_t view) { return mode(views[view])->loupeViewController()->view()->isHidden(); };
    const std::size_t hinted = hidden(0) ? 1 : 0, other = 1 - hinted;
    ASSERT_FALSE(hidden(hinted));
    ASSERT_EQ(label(hinted), "Hold to start measurement");
    ASSERT_TRUE(hidden(other));

    auto finger = touch(other, {150, 300});
    EXPECT_FALSE(hidden(other));
    EXPECT_EQ(label(other), "Hold to start measurement");
    EXPECT_TRUE(hidden(hinted)) << "the hint stays over a view nobody measures";
    lift(finger);
    EXPECT_TRUE(hidden(other));
    EXPECT_TRUE(hidden(hinted));
}

// A press released where it went down measures nothing: neither a hold without a move nor a drag that rested
// for the hold at its end before the release.
TEST_F(MeasureModeServerTest, APressReleasedWhereItWentDownPlacesNoMeasurement) {
    lift(holdAndDrag(0, {{150, 300}}));
    auto finger = touch(0, {150, 300});
    touches->touchMove(finger, inWindow(0, {250, 300}));
    ASSERT_TRUE(pumpUntil([&] { return mode(views[0])->mouseButtonState() == 1; })) << "the rest at the end is a hold";
    lift(finger);
    const auto events = inputEventsOf(0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "MouseDown 1"), 0) << "the button went down";
    EXPECT_EQ(measurementsOf(0), 0u);
    // A move after the hold still measures.
    lift(holdAndDrag(0, {{150, 300}, {250, 300}}));
    EXPECT_TRUE(pumpUntil([&] { return measurementsOf(0) == 1; }));
    // The server can list the line at its first point before the drag's end reaches it.
    EXPECT_TRUE(pumpUntil([&] { return measured("Linear/Length") == "76.80"; })) << measured("Linear/Length");
}

// A participant whose right is withdrawn deletes nothing through the measure mode's own remote input.
TEST_F(MeasureModeServerTest, WithoutTheRightToInteractDeleteSendsNoKey) {
    lift(holdAndDrag(0, {{150, 300}, {250, 300}}));
    ASSERT_TRUE(pumpUntil([&] { return measurementsOf(0) == 1; }));
    imaging->collaborationModel()->setCollaborationCanInteract(false);
    MeasurementBarViewController::create()->postNotificationToChangeToDeleteMeasurement();
    const auto events = inputEventsOf(0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "KeyDown 46"), 0);
    EXPECT_EQ(measurementsOf(0), 1u);
}

TEST_F(MeasureModeServerTest, TheServersQualitiesAreAtTheirHighestForTheTouchAndBackAfter) {
    ASSERT_EQ(serverQualities(), "90/50");
    auto view = views[0]->serverRenderedView();
    ASSERT_TRUE(pumpUntil([&] { return view->encodingQuality() == 90; }));
    auto finger = holdAndDrag(0, {{150, 300}, {200, 320}});
    EXPECT_TRUE(pumpUntil([&] { return serverQualities() == "100/100"; })) << serverQualities();
    EXPECT_TRUE(pumpUntil([&] { return view->encodingQuality() == 100; })) << view->encodingQuality();
    lift(finger);
    EXPECT_TRUE(pumpUntil([&] { return serverQualities() == "90/50"; })) << serverQualities();
    EXPECT_TRUE(pumpUntil([&] { return view->encodingQuality() == 90; })) << view->encodingQuality();
}

}  // namespace
}  // namespace orvixtest::imaging
