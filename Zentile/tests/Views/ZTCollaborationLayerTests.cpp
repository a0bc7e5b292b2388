// The collaboration layer of a view of 100 x 100 points showing a picture of 1000 x 1000 pixels: when it redraws,
// and what it draws of the participants' markup in the state.
#include <gtest/gtest.h>

#include "Collaboration/CollaborationTestSupport.h"
#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Views/ZTCollaborationLayer.h"
#include "Zentile/Markup/ZTCursorPositionTool.h"
#include "Zentile/Markup/ZTPolylineTool.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

using namespace zentile;

namespace {

using namespace collabtest;

// initialize() gives the four ids their roles: kGreen is visible and coloured, kHidden is coloured
// but has visibility "False", and kLocal and kUncoloured are listed with neither text.
const ZTGuid::Ref kLocal = participant(1);
const ZTGuid::Ref kGreen = participant(2);
const ZTGuid::Ref kHidden = participant(3);
const ZTGuid::Ref kUncoloured = participant(4);
// Must match the "#00C800" that initialize() writes for kGreen: hex C8 is 200.
const ZTColor kGreenColor = ZTColor::colorWithRgb(0, 200, 0);

// Counts the markup layer's new pictures: each display gives it new contents.
class DisplayCount : public base::Object {
public:
    // The callback holds a raw pointer, so the closure does not own the counter; a test keeps the
    // returned pointer for as long as it counts.
    static std::shared_ptr<DisplayCount> on(const std::shared_ptr<ui::Layer>& layer) {
        auto count = std::shared_ptr<DisplayCount>(new DisplayCount());
        layer->addObserver(count, "contents", [raw = count.get()](base::Object&, const std::string&) { ++raw->calls; });
        return count;
    }
    int calls = 0;

private:
    DisplayCount() = default;
};

class ZTCollaborationLayerTest : public ::testing::Test {
protected:
    // Neither the state nor a view exists after this. Each test calls initialize() and show()
    // itself, because some of them depend on one being left out. Only two tools are registered,
    // which is what leaves the "Stamp" type without a tool.
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        framework = ZTFramework::create();
        toolset = ZTAcetateToolset::create();
        toolset->registerTool(ZTCursorPositionTool::create());
        toolset->registerTool(ZTPolylineTool::create());
    }
    // The view and the toolset let go of each other before the view is released, and the loop is
    // drained last, while the framework and toolset members are still alive. The check is needed
    // because not every test calls show().
    void TearDown() override {
        if (shown.view) shown.view->setAcetateToolset(nullptr);
        toolset->setActiveView(nullptr);
        shown = {};
        drainMainLoop();
    }
    void initialize() {
        initializeState(framework, kLocal,
                        stateWith({{kLocal}, {kGreen, "True", "#00C800"}, {kHidden, "False", "#0000FF"}, {kUncoloured}}));
    }
    // Sets layer, which is null until then, so drawn() may be called only after show().
    void show() {
        shown = viewWithPicture(framework, "Main", {0, 0, 100, 100}, 1000, 1000);
        shown.view->setAcetateToolset(toolset);
        layer = shown.view->collaborationLayer();
    }
    // An instance element of that participant's markup type on Main.
    void put(const ZTGuid& session, const std::string& type, const std::string& instanceName, const std::string& markup) {
        // The path is fixed to Main, whatever the view is called at the time. The tree is written
        // straight into the state and no update flag is broadcast.
        const std::string path = ZTCollaborationManager::getMarkupTypePath("Main", session, type) + "/" + instanceName;
        auto instance = ZTXmlElement::elementWithName(instanceName);
        // Empty markup leaves the instance element without any child, which is a case of its own
        // in the drawing test.
        if (!markup.empty()) instance->addChild(ZTXmlElement::elementWithXMLString(markup));
        stateOf(framework)->setTree(path, instance);
    }
    // The offset of 100 keeps instance ids apart from the participants' ids 1 to 4. The leading
    // underscore keeps the element name valid even if the id starts with a digit, which XML does
    // not allow.
    std::string instance(int n) { return "_" + participant(100 + n)->stringValue(); }
    // Draws at once into a fresh bitmap, past the display pass, so a test sees the current state
    // without draining the loop.
    std::shared_ptr<ui::BitmapContext> drawn() {
        auto bitmap = ui::BitmapContext::create({100, 100});
        layer->drawMarkupInContext(*bitmap);
        return bitmap;
    }

    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTAcetateToolset> toolset;
    ShownView shown;
    std::shared_ptr<ZTCollaborationLayer> layer;
};

// Points are fractions: on the 100-point view this stroke runs from (10,10) to (90,90) and so
// passes (30,30). The other diagonal passes (70,30), and the two meet only at (50,50).
const std::string kDiagonal = "<Markup>0.1000,0.1000;0.9000,0.9000</Markup>";
const std::string kOtherDiagonal = "<Markup>0.9000,0.1000;0.1000,0.9000</Markup>";

TEST_F(ZTCollaborationLayerTest, TheMarkupLayerIsAStillSheetOverTheView) {
    show();
    auto sheet = layer->markupLayer();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->superlayer(), shown.view->layer());
    EXPECT_EQ(shown.view->layer()->sublayers().back(), sheet) << "over the picture";
    EXPECT_EQ(sheet->frame(), (ui::Rect{0, 0, 100, 100}));
    // Each key has to be present and hold null; a missing key fails the first check and a real
    // action the second.
    for (const char* key : {"onOrderIn", "onOrderOut", "sublayers", "contents", "bounds"}) {
        const base::Value* action = sheet->actions().find(key);
        ASSERT_TRUE(action) << key;
        EXPECT_TRUE(action->isNull()) << key;
    }
    EXPECT_EQ(layer->view(), shown.view);
    EXPECT_EQ(layer->framework(), framework);
}

TEST_F(ZTCollaborationLayerTest, TheUpdateFlagOfTheViewsNameAsksForARedraw) {
    initialize();
    auto view = ZTView::create(framework, {0, 0, 100, 100});
    layer = view->collaborationLayer();
    EXPECT_FALSE(layer->viewUpdateFlagPath()) << "no name, no flag";
    drainMainLoop();  // the view's first content frame asked for one
    // Counting starts after the drain, so the display asked for by the first content frame is not
    // included.
    auto displays = DisplayCount::on(layer->markupLayer());

    view->setViewName("Main");
    EXPECT_EQ(layer->viewUpdateFlagPath(), "/Zentile/Collaboration/Views/Main/UpdateFlag");
    framework->collaborationManager()->broadcastViewUpdates("Main", false);
    // The second drain gives a turn to whatever was queued during the first, so both the
    // notification and the redraw it asks for are over before the count is read.
    drainMainLoop();
    drainMainLoop();
    EXPECT_EQ(displays->calls, 1);

    view->setViewName("Side");
    EXPECT_EQ(layer->viewUpdateFlagPath(), "/Zentile/Collaboration/Views/Side/UpdateFlag");
    // The count stays at 1 through the rename as well, so neither the new name nor Main's flag
    // displays the layer here; only Side's broadcast brings it to 2.
    framework->collaborationManager()->broadcastViewUpdates("Main", false);
    drainMainLoop();
    drainMainLoop();
    EXPECT_EQ(displays->calls, 1) << "Main's flag is no longer this view's";
    framework->collaborationManager()->broadcastViewUpdates("Side", false);
    drainMainLoop();
    drainMainLoop();
    EXPECT_EQ(displays->calls, 2);
}

TEST_F(ZTCollaborationLayerTest, AMarkupChangeWhoseFlagWasOverwrittenStillRedraws) {
    // Mended: every participant writes the one flag, so a relayed flag can replace the one that came with a
    // markup change; listening to the flag alone, the layer went on showing the old markup.
    initialize();
    show();
    drainMainLoop();
    auto displays = DisplayCount::on(layer->markupLayer());
    // No flag goes with this write, so the one display counted comes from the change of the markup
    // itself.
    put(*kGreen, "Polyline", instance(1), kDiagonal);
    drainMainLoop();
    drainMainLoop();
    EXPECT_EQ(displays->calls, 1);
    EXPECT_TRUE(paintedNear(*drawn(), 30, 30, kGreenColor));

    shown.view->setViewName("Side");
    put(*kGreen, "Polyline", instance(2), kOtherDiagonal);
    drainMainLoop();
    drainMainLoop();
    EXPECT_EQ(displays->calls, 1) << "Main's markup is no longer this view's";
}

TEST_F(ZTCollaborationLayerTest, GeometryAndTheViewsOwnRefreshesRedrawToo) {
    initialize();
    show();
    drainMainLoop();
    auto displays = DisplayCount::on(layer->markupLayer());
    shown.view->setFrame({0, 0, 200, 150});
    shown.view->setContentFrame(shown.view->frame());
    // The sheet has its new frame before the loop runs, while the display waits for the drain; the
    // two geometry calls together give one display.
    EXPECT_EQ(layer->markupLayer()->frame(), (ui::Rect{0, 0, 200, 150}));
    drainMainLoop();
    EXPECT_EQ(displays->calls, 1);

    shown.view->refresh();
    drainMainLoop();
    EXPECT_EQ(displays->calls, 2);
    shown.view->onTransformsChanged(base::Value());
    drainMainLoop();
    EXPECT_EQ(displays->calls, 3);
}

TEST_F(ZTCollaborationLayerTest, BeforeTheStateIsThereNothingIsDrawnAndNothingRaises) {
    show();
    put(*kGreen, "Polyline", instance(1), kDiagonal);  // the local tree holds it, the manager is not initialised
    auto bitmap = ui::BitmapContext::create({100, 100});
    EXPECT_NO_THROW(layer->drawMarkupInContext(*bitmap));
    // The middle lies on the diagonal, so it would be painted if the stroke were drawn.
    EXPECT_TRUE(blankNear(*bitmap, 50, 50));
}

TEST_F(ZTCollaborationLayerTest, EveryVisibleParticipantIsDrawnInItsColour) {
    initialize();
    show();
    put(*kGreen, "Polyline", instance(1), kDiagonal);
    put(*kHidden, "Polyline", instance(2), kOtherDiagonal);
    put(*kUncoloured, "Polyline", "_x" + instance(3), "<Markup>0.1000,0.5000;0.9000,0.5000</Markup>");  // no id
    put(*kUncoloured, "Polyline", instance(4), "<Markup>0.5000,0.1000;0.5000,0.9000</Markup>");
    put(*kUncoloured, "Stamp", instance(5), "<Markup>0.2,0.2</Markup>");  // a type without a tool
    put(*kUncoloured, "Polyline", instance(6), "");  // an instance without markup

    // Each point checked lies on one stroke only: (30,30) on green's diagonal, (70,30) on the
    // hidden one, (50,30) on the vertical and (20,50) on the horizontal. kUncoloured has no
    // visibility text and still counts as visible.
    auto bitmap = drawn();
    EXPECT_TRUE(paintedNear(*bitmap, 30, 30, kGreenColor)) << "green's stroke";
    EXPECT_TRUE(blankNear(*bitmap, 70, 30)) << "the hidden participant's stroke";
    EXPECT_TRUE(paintedNear(*bitmap, 50, 30, ZTColor::fromKnownColor(ZTKnownColorRed))) << "no colour: red";
    EXPECT_TRUE(blankNear(*bitmap, 20, 50)) << "the instance without an id";

    // Making the hidden participant visible changes every view's flag, and the next draw shows it.
    const auto flag = flagOf(framework, "Main");
    framework->collaborationManager()->setMarkupVisible(kHidden, true);
    EXPECT_NE(flagOf(framework, "Main"), flag);
    EXPECT_TRUE(paintedNear(*drawn(), 70, 30, ZTColor::colorWithRgb(0, 0, 255)));
}

TEST_F(ZTCollaborationLayerTest, MarkupWhoseValuesDoNotConvertIsSkippedAndTheRestDrawn) {
    // Another participant's cursor whose text the typed reads refuse used to stop the drawing of everything after
    // it (and, escaping the display pass, reach the program).
    initialize();
    show();
    // Both unreadable cursors belong to kGreen, as does the polyline after them, so one bad
    // instance must not cost a participant its other markup.
    put(*kGreen, "CursorPosition", instance(1), "<Markup><X>left</X><Y>0.5</Y><ButtonDown>True</ButtonDown></Markup>");
    put(*kGreen, "CursorPosition", instance(2), "<Markup><X>0.5</X><Y>0.5</Y><ButtonDown>maybe</ButtonDown></Markup>");
    put(*kGreen, "Polyline", instance(3), kDiagonal);
    // A missing ButtonDown, unlike one that does not convert, does not stop the cursor from being
    // drawn, here at (20,70).
    put(*kUncoloured, "CursorPosition", instance(4), "<Markup><X>0.2</X><Y>0.7</Y></Markup>");
    std::shared_ptr<ui::BitmapContext> bitmap;
    ASSERT_NO_THROW(bitmap = drawn());
    EXPECT_TRUE(paintedNear(*bitmap, 30, 30, kGreenColor));
    EXPECT_TRUE(paintedNear(*bitmap, 20, 70, ZTColor::fromKnownColor(ZTKnownColorRed), 1));

    // The same through the platform's display pass.
    layer->setNeedsDisplay();
    // The flush runs the display pass now instead of on a later turn of the loop; the contents
    // checked next show that it did take place.
    EXPECT_NO_THROW(ui::Transaction::flush());
    ASSERT_TRUE(layer->markupLayer()->contents());
}

TEST_F(ZTCollaborationLayerTest, NothingIsDrawnWithoutAToolsetOrAConnection) {
    initialize();
    show();
    put(*kGreen, "Polyline", instance(1), kDiagonal);
    // Shows that the stroke is there to begin with, so the blanks below come from what is switched
    // off. The connection is restored before the toolset goes, which leaves each blank a single
    // cause.
    EXPECT_TRUE(paintedNear(*drawn(), 30, 30, kGreenColor));
    shown.view->setIsViewConnected(false);
    EXPECT_TRUE(blankNear(*drawn(), 30, 30));
    shown.view->setIsViewConnected(true);
    layer->setToolset(nullptr);
    EXPECT_TRUE(blankNear(*drawn(), 30, 30));
}

}  // namespace
