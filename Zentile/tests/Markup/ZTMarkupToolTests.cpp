// The markup tools on a view of 100 x 100 points that shows a picture of 1000 x 1000 pixels (one point is ten
// pixels, and the picture fills the view), fed through the view's own input path, with the toolset's ticks on a
// virtual clock. What they write is read back from the state; what they draw from a bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Collaboration/CollaborationTestSupport.h"
#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Views/ZTCollaborationLayer.h"
#include "Zentile/Markup/ZTClearMarkupTool.h"
#include "Zentile/Markup/ZTCursorPositionTool.h"
#include "Zentile/Markup/ZTPoint.h"
#include "Zentile/Markup/ZTPolylineTool.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "platform/base/Clock.h"
#include "platform/base/Exception.h"

using namespace zentile;

namespace {

using namespace collabtest;

const ZTGuid::Ref kLocal = participant(1);
const ZTGuid::Ref kOther = participant(2);

class MarkupTools : public ::testing::Test {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        clock = base::VirtualClock::create();
        base::Clock::install(clock);
        framework = ZTFramework::create();
        initializeState(framework, kLocal, stateWith({{kLocal}, {kOther}}));
        shown = viewWithPicture(framework, "Main", {0, 0, 100, 100}, 1000, 1000);
        toolset = ZTAcetateToolset::create();
        cursor = ZTCursorPositionTool::create();
        polyline = ZTPolylineTool::create();
        toolset->registerTool(cursor);
        toolset->registerTool(polyline);
        toolset->setDefaultTool(cursor);
        shown.view->setAcetateToolset(toolset);
        ASSERT_EQ(toolset->activatedTools().size(), 1u);
    }
    void TearDown() override {
        shown.view->setAcetateToolset(nullptr);
        toolset->setActiveView(nullptr);
        toolset.reset();
        shown = {};
        framework.reset();
        drainMainLoop();
        base::Clock::install(nullptr);
    }

    // One event at a point given normalised (so 0.5 is the middle of the picture), through the view.
    void event(const std::string& type, double nx, double ny, std::uint64_t buttons = 0) {
        auto e = ZTMouseEventArgs::createWithViewName(std::string("Main"));
        e->setEventType(ZTMouseEventArgs::eventTypeWithEventName(type));
        e->setX(nx * 100);
        e->setY(ny * 100);
        e->setButtons(buttons);
        shown.view->queueMouseEvent(e);
    }
    void tick() {
        clock->advance(0.11);
        drainMainLoop();
        drainMainLoop();
    }
    ZTXmlElement::List instances(const std::string& type) { return instancesOf(framework, "Main", *kLocal, type); }
    static std::string textOf(const ZTXmlElement::Ref& instance, const std::string& child = {}) {
        auto markup = instance->elementForName("Markup");
        if (!markup) return "(none)";
        return (child.empty() ? markup->getText() : markup->getChildText(child)).value_or("(no text)");
    }
    std::vector<std::string> strokes() {
        std::vector<std::string> out;
        for (const auto& instance : instances("Polyline")) out.push_back(textOf(instance));
        return out;
    }

    std::shared_ptr<base::VirtualClock> clock;
    std::shared_ptr<ZTFramework> framework;
    ShownView shown;
    std::shared_ptr<ZTAcetateToolset> toolset;
    std::shared_ptr<ZTCursorPositionTool> cursor;
    std::shared_ptr<ZTPolylineTool> polyline;
};

using Strings = std::vector<std::string>;

TEST_F(MarkupTools, TheCursorSharesWhereThePointerIsAndMovesOncePerTick) {
    event("MouseMove", 0.5, 0.5);
    auto written = instances("CursorPosition");
    ASSERT_EQ(written.size(), 1u) << "a new instance, written at once";
    EXPECT_EQ(textOf(written[0], "X"), "0.500000");
    EXPECT_EQ(textOf(written[0], "Y"), "0.500000");
    EXPECT_EQ(textOf(written[0], "ButtonDown"), "False");
    const std::string first = written[0]->name();

    event("MouseMove", 0.25, 0.75);
    event("MouseDown", 0.3, 0.75, 1);
    EXPECT_EQ(textOf(instances("CursorPosition")[0], "X"), "0.500000") << "pending until the tick";
    tick();
    written = instances("CursorPosition");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]->name(), first);
    EXPECT_EQ(textOf(written[0], "X"), "0.300000");
    EXPECT_EQ(textOf(written[0], "ButtonDown"), "True");

    // Leaving removes it; the next appearance is a new instance.
    event("MouseLeave", 0.3, 0.75);
    EXPECT_TRUE(instances("CursorPosition").empty());
    event("MouseMove", 0.1, 0.1);
    ASSERT_EQ(instances("CursorPosition").size(), 1u);
    EXPECT_NE(instances("CursorPosition")[0]->name(), first);

    // Outside the view's area the cursor goes too; events that carry no position change nothing.
    event("MouseMove", 1.5, 0.5);
    EXPECT_TRUE(instances("CursorPosition").empty());
    event("MouseWheel", 0.5, 0.5);
    event("MouseEnter", 0.5, 0.5);
    EXPECT_TRUE(instances("CursorPosition").empty());
}

TEST_F(MarkupTools, TheCursorCountsTheLetterboxAsPartOfTheView) {
    // 1000 x 500 pixels in 100 x 100 points: the picture is 100 x 50 points, 25 points down.
    auto wide = viewWithPicture(framework, "Main", {0, 0, 100, 100}, 1000, 500);
    toolset->setActiveView(wide.view);
    auto e = ZTMouseEventArgs::createWithViewName(std::string("Main"));
    e->setEventType(ZTMouseEventTypeMove);
    e->setX(50);
    e->setY(10);
    wide.view->queueMouseEvent(e);
    auto written = instances("CursorPosition");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(textOf(written[0], "Y"), "-0.300000");
    toolset->setActiveView(nullptr);
}

// A view that goes while the local cursor is shown on it: its instance leaves the state under the view's name, the
// toolset is left without an active view, and nothing escapes the view's destructor. Either the view goes with the
// toolset still on it, or the toolset is taken off first.
TEST_F(MarkupTools, AViewThatGoesUnderTheCursorEndsTheCursorsInstance) {
    for (const bool takeToolsetOffFirst : {false, true}) {
        SCOPED_TRACE(takeToolsetOffFirst ? "toolset taken off first" : "view dropped with its toolset");
        auto side = viewWithPicture(framework, "Side", {0, 0, 100, 100}, 1000, 1000);
        side.view->setAcetateToolset(toolset);
        ASSERT_EQ(toolset->activeView(), side.view);
        auto e = ZTMouseEventArgs::createWithViewName(std::string("Side"));
        e->setEventType(ZTMouseEventTypeMove);
        e->setX(50);
        e->setY(50);
        side.view->queueMouseEvent(e);
        ASSERT_EQ(instancesOf(framework, "Side", *kLocal, "CursorPosition").size(), 1u);

        if (takeToolsetOffFirst) {
            side.view->setAcetateToolset(nullptr);
            EXPECT_FALSE(toolset->activeView());
            EXPECT_TRUE(instancesOf(framework, "Side", *kLocal, "CursorPosition").empty());
        }
        std::weak_ptr<ZTView> gone = side.view;
        side = {};
        ASSERT_TRUE(gone.expired());
        EXPECT_TRUE(instancesOf(framework, "Side", *kLocal, "CursorPosition").empty());
        EXPECT_FALSE(toolset->activeView());
        EXPECT_EQ(toolset->activatedTools(), std::vector<ZTAcetateToolset::Tool>{cursor});

        // The toolset works on the next view it is given.
        shown.view->setAcetateToolset(nullptr);
        shown.view->setAcetateToolset(toolset);
        event("MouseMove", 0.5, 0.5);
        EXPECT_EQ(instances("CursorPosition").size(), 1u);
        event("MouseLeave", 0.5, 0.5);
    }
}

TEST_F(MarkupTools, WithoutAPictureOrWithTheToolDeactivatedTheCursorWritesNothing) {
    auto bare = ZTView::create(framework, {0, 0, 100, 100});
    bare->setViewName("Bare");
    bare->setIsViewConnected(true);
    toolset->setActiveView(bare);
    auto e = ZTMouseEventArgs::createWithViewName(std::string("Bare"));
    e->setEventType(ZTMouseEventTypeMove);
    e->setX(50);
    e->setY(50);
    bare->queueMouseEvent(e);
    EXPECT_TRUE(instancesOf(framework, "Bare", *kLocal, "CursorPosition").empty());

    toolset->setActiveView(shown.view);
    event("MouseMove", 0.5, 0.5);
    ASSERT_EQ(instances("CursorPosition").size(), 1u);
    toolset->setActiveView(nullptr);  // the tool lets go of the view: its pointer vanishes for everyone
    EXPECT_TRUE(instances("CursorPosition").empty());
}

TEST_F(MarkupTools, APolylineStrokeIsOneInstanceOfNormalisedPoints) {
    toolset->activateTool(polyline);
    event("MouseDown", 0.25, 0.25, 1);
    event("MouseMove", 0.5, 0.25, 1);
    event("MouseMove", 0.5, 0.75, 1);
    event("MouseUp", 0.5, 0.75);
    tick();
    EXPECT_EQ(strokes(), (Strings{"0.2500,0.2500;0.5000,0.2500;0.5000,0.7500"}));
    EXPECT_FALSE(polyline->isDrawing());

    // Moves without a press add nothing.
    event("MouseMove", 0.9, 0.9);
    tick();
    EXPECT_EQ(strokes().size(), 1u);
}

TEST_F(MarkupTools, AStrokeEndsAtTheBorderAndResumesWhereItComesBack) {
    toolset->activateTool(polyline);
    event("MouseDown", 0.5, 0.5, 1);
    event("MouseMove", 1.5, 0.5, 1);
    EXPECT_EQ(strokes(), (Strings{"0.5000,0.5000;1.0000,0.5000"})) << "ended on the border, written at once";
    event("MouseMove", 1.5, 0.6, 1);
    tick();
    EXPECT_EQ(strokes().size(), 1u) << "outside the picture nothing is written";
    event("MouseMove", 0.5, 0.6, 1);
    tick();
    EXPECT_EQ(strokes(), (Strings{"0.5000,0.5000;1.0000,0.5000", "1.0000,0.6000;0.5000,0.6000"}));

    // A press outside the picture starts nothing, and the moves that follow are ignored.
    event("MouseUp", 0.5, 0.6);
    event("MouseDown", -0.2, 0.5, 1);
    event("MouseMove", 0.5, 0.5, 1);
    tick();
    EXPECT_EQ(strokes().size(), 2u);
    EXPECT_FALSE(polyline->isDrawing());
}

TEST_F(MarkupTools, ALongStrokeIsAChainOfInstancesOf256Points) {
    toolset->activateTool(polyline);
    event("MouseDown", 0.1, 0.5, 1);
    for (int i = 1; i <= 256; ++i) event("MouseMove", 0.1 + i * 0.002, 0.5, 1);
    tick();
    auto written = strokes();
    ASSERT_EQ(written.size(), 2u);
    auto pairs = [](const std::string& text) { return std::count(text.begin(), text.end(), ';') + 1; };
    EXPECT_EQ(pairs(written[0]), 256);
    // The second begins at the 256th point (x = 0.1 + 255 * 0.002) and goes on with the 257th.
    EXPECT_EQ(written[1], "0.6100,0.5000;0.6120,0.5000");
    EXPECT_EQ(written[0].substr(written[0].rfind(';') + 1), "0.6100,0.5000");
}

TEST_F(MarkupTools, PointsThatAreNotFiniteAreNeverWritten) {
    // Mended: a point that is not finite passed the clipping as "inside" and reached the shared state as "nan".
    toolset->activateTool(polyline);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    event("MouseDown", 0.2, 0.2, 1);
    event("MouseMove", nan, 0.3, 1);
    event("MouseMove", 0.3, inf, 1);
    event("MouseMove", 0.4, 0.4, 1);
    event("MouseUp", 0.4, 0.4);
    event("MouseDown", nan, nan, 1);
    event("MouseMove", 0.6, 0.6, 1);
    tick();
    const auto written = strokes();
    EXPECT_EQ(written, (Strings{"0.2000,0.2000", "0.4000,0.4000"}));
    EXPECT_EQ(stateOf(framework)->stringValue().find("nan"), std::string::npos);
    EXPECT_EQ(stateOf(framework)->stringValue().find("inf"), std::string::npos);
}

TEST_F(MarkupTools, EventsOfOtherTypesAreIgnoredByThePolyline) {
    // Mended: a type outside the tool's table (0 included) raised "ArgumentOutOfRangeException" inside the view's
    // input firing.
    toolset->activateTool(polyline);
    for (std::int64_t type : {std::int64_t{0}, std::int64_t{8}, std::int64_t{-1}, std::int64_t{ZTMouseEventTypeWheel}}) {
        auto e = ZTMouseEventArgs::createWithViewName(std::string("Main"));
        e->setEventType(type);
        e->setX(500);
        e->setY(500);
        EXPECT_NO_THROW(polyline->onViewMouseEvent(e)) << type;
    }
    EXPECT_FALSE(polyline->isDrawing());
    EXPECT_TRUE(strokes().empty());
}

TEST_F(MarkupTools, ClippingFollowsTheUnitSquare) {
    struct Code {
        double x, y;
        int code;
    } codes[] = {{-0.1, 1.2, 5}, {1, 0, 0}, {0.5, 0.5, 0}, {2, -1, 10}, {-1, -1, 9}, {0, 1, 0}};
    for (const auto& c : codes) EXPECT_EQ(ZTPolylineTool::clipCode(c.x, c.y), c.code) << c.x << "," << c.y;

    struct Line {
        ui::Point from, to;
        int result;
        ui::Point clippedFrom, clippedTo;
    } lines[] = {
        {{0.5, 0.5}, {0.5, 0.7}, 1, {0.5, 0.5}, {0.5, 0.7}},
        {{-1, 0.5}, {-0.5, 2}, 0, {-1, 0.5}, {-0.5, 2}},
        {{0.5, 0.5}, {2, 0.5}, 2, {0.5, 0.5}, {1, 0.5}},
        {{1.5, 0.6}, {0.5, 0.6}, 1, {1, 0.6}, {0.5, 0.6}},
        {{-1, 0.5}, {2, 0.5}, 2, {0, 0.5}, {1, 0.5}},
        {{0.5, -0.5}, {0.5, 0.5}, 1, {0.5, 0}, {0.5, 0.5}},
    };
    for (const auto& l : lines) {
        ui::Point from = l.from, to = l.to;
        EXPECT_EQ(ZTPolylineTool::clipLine(from, to), l.result) << l.from.x << "," << l.from.y;
        if (l.result == 0) continue;
        EXPECT_NEAR(from.x, l.clippedFrom.x, 1e-12);
        EXPECT_NEAR(from.y, l.clippedFrom.y, 1e-12);
        EXPECT_NEAR(to.x, l.clippedTo.x, 1e-12);
        EXPECT_NEAR(to.y, l.clippedTo.y, 1e-12);
    }
}

TEST_F(MarkupTools, TheClearToolRemovesTheLocalMarkupAndStaysInactive) {
    auto clear = ZTClearMarkupTool::create();
    toolset->registerTool(clear);
    toolset->activateTool(polyline);
    event("MouseDown", 0.2, 0.2, 1);
    event("MouseMove", 0.3, 0.3, 1);
    event("MouseUp", 0.3, 0.3);
    tick();
    ASSERT_EQ(strokes().size(), 1u);
    ASSERT_EQ(instances("CursorPosition").size(), 1u);
    auto other = ZTCollaborationManager::getMarkupInstancePath("Main", *kOther, "Polyline", *participant(5));
    stateOf(framework)->setTree(other, ZTXmlElement::elementWithName("_x"));
    const auto flag = flagOf(framework, "Main");

    toolset->activateTool(clear);
    EXPECT_TRUE(strokes().empty());
    EXPECT_TRUE(instances("CursorPosition").empty());
    EXPECT_TRUE(stateOf(framework)->getTree(other, false)) << "another participant's markup stays";
    EXPECT_NE(flagOf(framework, "Main"), flag);
    auto active = toolset->activatedTools();
    EXPECT_EQ(std::count(active.begin(), active.end(), ZTAcetateToolset::Tool(clear)), 0);

    // Not connected: nothing is removed.
    event("MouseMove", 0.5, 0.5);
    shown.view->setIsViewConnected(false);
    stateOf(framework)->setTree(ZTCollaborationManager::getMarkupInstancePath("Main", *kLocal, "Polyline", *participant(6)),
                                ZTXmlElement::elementWithName("_x"));
    toolset->activateTool(clear);
    EXPECT_EQ(strokes().size(), 1u);
}

TEST_F(MarkupTools, ToolsDrawEachParticipantInItsColour) {
    auto layer = shown.view->collaborationLayer();
    const ZTColor green = ZTColor::colorWithRgb(0, 200, 0);
    auto draw = [&](const std::shared_ptr<ZTAcetateToolDelegate>& tool, const ZTGuid& session, const std::string& xml) {
        auto bitmap = ui::BitmapContext::create({100, 100});
        tool->draw(*layer, session, *participant(9), ZTXmlElement::elementWithXMLString(xml), green, *bitmap);
        return bitmap;
    };
    auto painted = [](const ui::BitmapContext& bitmap) {
        int n = 0;
        for (int y = 0; y < bitmap.pixelHeight(); ++y)
            for (int x = 0; x < bitmap.pixelWidth(); ++x) n += alphaOf(bitmap.pixelAt(x, y)) > 0;
        return n;
    };

    auto stroke = draw(polyline, *kOther, "<Markup>0.1000,0.1000;0.9000,0.9000</Markup>");
    EXPECT_TRUE(paintedNear(*stroke, 50, 50, green));
    EXPECT_TRUE(blankNear(*stroke, 80, 20));
    for (const char* broken : {"<Markup>0.1,0.1;0.9,0.9;</Markup>", "<Markup>0.1,0.1,0.2</Markup>", "<Markup/>"})
        EXPECT_EQ(painted(*draw(polyline, *kOther, broken)), 0) << broken;

    // The arrow's tip is at the pointer; a pressed button draws it wider.
    auto up = draw(cursor, *kOther, "<Markup><X>0.5</X><Y>0.5</Y><ButtonDown>False</ButtonDown></Markup>");
    auto down = draw(cursor, *kOther, "<Markup><X>0.5</X><Y>0.5</Y><ButtonDown>True</ButtonDown></Markup>");
    EXPECT_TRUE(paintedNear(*up, 50, 50, green, 1));
    EXPECT_TRUE(paintedNear(*up, 54, 56, green, 1)) << "along the shaft";
    EXPECT_GT(painted(*down), painted(*up));
    EXPECT_EQ(painted(*draw(cursor, *kOther, "<Markup><X>1.5</X><Y>0.5</Y></Markup>")), 0) << "outside the view";
    // Without X or Y the coordinate reads 0: the picture's corner.
    EXPECT_TRUE(paintedNear(*draw(cursor, *kOther, "<Markup/>"), 1, 1, green, 2));
    // Values that do not convert raise from the typed read (the layer skips that instance).
    EXPECT_THROW(draw(cursor, *kOther, "<Markup><X>left</X><Y>0.5</Y></Markup>"), base::Exception);

    // The local participant's own cursor only while ownCursorVisible.
    const std::string own = "<Markup><X>0.5</X><Y>0.5</Y></Markup>";
    EXPECT_EQ(painted(*draw(cursor, *kLocal, own)), 0);
    framework->collaborationManager()->setOwnCursorVisible(true);
    EXPECT_GT(painted(*draw(cursor, *kLocal, own)), 0);
}

TEST(ZTPointTest, DescribesItselfWithItsAddress) {
    auto point = ZTPoint::create({1, 2});
    char expected[96];
    std::snprintf(expected, sizeof expected, "ZTPoint<%p> x: 1.000000 y: 2.000000", static_cast<const void*>(point.get()));
    EXPECT_EQ(point->description(), expected);
}

}  // namespace
