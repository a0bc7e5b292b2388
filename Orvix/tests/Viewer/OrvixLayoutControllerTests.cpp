// The layout controller on a client state that the test writes: the layout model it builds from the image cells
// and the view list, the primary identifiers, the layout name, presets and the state it writes.
#include <gtest/gtest.h>

#include "Orvix/Viewer/OrvixLayoutController.h"
#include "ViewerTestSupport.h"
#include "platform/base/NotificationCenter.h"

using namespace zentile;
using namespace orvix;

namespace {

using viewertest::guidText;
using viewertest::imageCell;
using viewertest::viewEntry;

// A flat copy of what a sub-view of the layout shows, so that a whole layout compares in one
// assertion. The defaulted equality compares the members in turn, the rectangle included. The
// expected rectangles use 0, 0.5 and 1, which floating point holds exactly, so the comparison
// needs no tolerance.
struct SubView {
    std::string view;
    std::string cell;
    std::string type;
    std::string name;
    ui::Rect rect;
    bool operator==(const SubView&) const = default;
};

// GoogleTest finds this operator through the type's own namespace and uses it when a comparison of
// two lists fails. Without it the failure would show the raw bytes of the strings and the
// rectangle.
std::ostream& operator<<(std::ostream& out, const SubView& s) {
    return out << "{" << s.view << " in " << s.cell << " " << s.type << " " << s.name << " (" << s.rect.origin.x << ", "
               << s.rect.origin.y << ", " << s.rect.size.width << ", " << s.rect.size.height << ")}";
}

// A null layout and a layout without sub-views both come out as an empty list, so a caller that
// cares about the difference has to assert the layout first. A view info without a cell identifier
// gives "-", which none of the expected rows contains, so a missing identifier shows up as a
// mismatch instead of a null dereference.
std::vector<SubView> subViews(const TOVLayout::Ref& layout) {
    std::vector<SubView> out;
    if (!layout) return out;
    for (const auto& sub : layout->viewsInLayout()) {
        const auto& info = sub->viewInfo();
        out.push_back({info->viewguid()->stringValue(), info->cellguid() ? info->cellguid()->stringValue() : "-",
                       info->type(), info->name(), sub->viewRect()});
    }
    return out;
}

class OrvixLayoutControllerTest : public viewertest::ViewerStateTest {
protected:
    OrvixLayoutController::Ref makeController() {
        return OrvixLayoutController::create(framework, server(), nullptr);
    }
};

TEST_F(OrvixLayoutControllerTest, TheLayoutModelHasAViewInfoOfItsOwnPerListedCell) {
    // The view identifiers a, b and c are listed, while unlisted has no entry at all and bad has
    // two malformed ones. The cell identifiers use other numbers than the views, so a result that
    // confuses a cell with its view cannot match.
    const auto a = guidText(1), b = guidText(2), c = guidText(3), cellA = guidText(11), cellB = guidText(12),
               cellC = guidText(13), unlisted = guidText(4), bad = guidText(5);
    // The first refused entry has the last character of its identifier cut off by substr(0, 35),
    // so it fails on the guid. The second has the whole identifier but no Type element, so it
    // fails on the type. These are the two reasons that the end of the test looks for in the log.
    const std::string viewList = "<ViewList>" + viewEntry(a, "2d", "/Single2DView") + viewEntry(b, "2d", "/v2") +
                                 viewEntry(c, "3d", "/Single3DView") +
                                 // refused entries: its cells are skipped
                                 "<GUID-" + bad.substr(0, 35) + "><Type>2d</Type><ViewName>x</ViewName></GUID-" +
                                 bad.substr(0, 35) + "><GUID-" + bad + "><ViewName>x</ViewName></GUID-" + bad + ">" +
                                 "</ViewList>";
    // The numbers given to imageCell are x0, x1, y0, y1, whereas a rectangle is x, y, width,
    // height. So 0, 0.5, 0.5, 1 becomes {0, 0.5, 0.5, 0.5}: the width is x1 - x0, the height y1 -
    // y0, and y is passed on without being flipped. The rows with 2.3.0 and 2.4.0 stand on either
    // side of the point where cells get identifiers of their own.
    struct Case {
        std::string protocol;
        std::string cells;
        std::vector<SubView> expected;
    } cases[] = {
        // Without reified layouts a cell is named by its view.
        {"2.3.0", imageCell(a, cellA, 0, 1, 0, 1), {{a, a, "2d", "/Single2DView", {0, 0, 1, 1}}}},
        {"4.1.0", imageCell(a, cellA, 0, 1, 0, 1), {{a, cellA, "2d", "/Single2DView", {0, 0, 1, 1}}}},
        {"2.4.0", imageCell(a, cellA, 0, 0.5, 0, 1) + imageCell(b, cellB, 0.5, 1, 0, 1),
         {{a, cellA, "2d", "/Single2DView", {0, 0, 0.5, 1}}, {b, cellB, "2d", "/v2", {0.5, 0, 0.5, 1}}}},
        // The top-left quarter, then an unlisted view and a refused entry, both skipped.
        {"4.1.0",
         imageCell(a, cellA, 0, 0.5, 0.5, 1) + imageCell(unlisted, cellB, 0.5, 1, 0.5, 1) +
             imageCell(bad, cellC, 0, 0.5, 0, 0.5) + imageCell(c, cellC, 0.5, 1, 0, 0.5),
         {{a, cellA, "2d", "/Single2DView", {0, 0.5, 0.5, 0.5}}, {c, cellC, "3d", "/Single3DView", {0.5, 0, 0.5, 0.5}}}},
        // One view in two cells: two sub-views, each with its own cell.
        {"4.1.0", imageCell(a, cellA, 0, 0.5, 0, 1) + imageCell(a, cellB, 0.5, 1, 0, 1),
         {{a, cellA, "2d", "/Single2DView", {0, 0, 0.5, 1}}, {a, cellB, "2d", "/Single2DView", {0.5, 0, 0.5, 1}}}},
        // A cell identifier that is no GUID (or none) is skipped with reified layouts, unread without them.
        {"4.1.0", imageCell(a, std::string("cell"), 0, 1, 0, 1) + imageCell(b, std::nullopt, 0, 1, 0, 1), {}},
        {"2.3.0", imageCell(a, std::string("cell"), 0, 1, 0, 1), {{a, a, "2d", "/Single2DView", {0, 0, 1, 1}}}},
        // A view identifier that is no GUID.
        {"4.1.0", imageCell("view", cellA, 0, 1, 0, 1), {}},
        {"4.1.0", "", {}},
    };
    for (const auto& t : cases) {
        useProtocol(t.protocol);
        // The state is replaced for each row and a new controller made on it, so no layout is left
        // over from the row before. The view list is the same throughout; what varies is the
        // protocol and the cells.
        loadState(viewList + "<Layout><ImageCellList>" + t.cells + "</ImageCellList></Layout>");
        auto controller = makeController();
        // Creating the controller builds no model. The layout is null until updateLayoutModel
        // runs, and after that it exists even when every cell was skipped, as in the rows that
        // expect an empty list.
        EXPECT_FALSE(controller->layout());
        controller->updateLayoutModel();
        ASSERT_TRUE(controller->layout());
        EXPECT_EQ(subViews(controller->layout()), t.expected) << t.protocol << " " << t.cells;
        const auto& views = controller->layout()->viewsInLayout();
        // Two neighbouring sub-views must not share a view info. This matters most for the view
        // shown in two cells: the info carries the cell identifier, so one shared object could not
        // name both cellA and cellB.
        for (std::size_t i = 1; i < views.size(); ++i) EXPECT_NE(views[i]->viewInfo(), views[i - 1]->viewInfo());
    }
    // Each refused entry is logged with its reason, once for each cell that looked the view list up.
    auto lines = log.linesStartingWith("ERROR Failed to parse view");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR Failed to parse view guid in TOVViewInfo"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR Failed to parse view type in TOVViewInfo"), lines.end());
}

TEST_F(OrvixLayoutControllerTest, AMissingListGivesAnEmptyLayoutAndReadingCreatesNothing) {
    // The state holds one unrelated element, so the view list, the cell list and the presets are
    // all absent when the controller looks for them.
    loadState("<Other>1</Other>");
    auto controller = makeController();
    controller->updateLayoutModel();
    ASSERT_TRUE(controller->layout());
    EXPECT_TRUE(controller->layout()->viewsInLayout().empty());
    controller->setupInitial2DViewGuids();
    // The primary identifier is an empty GUID and not a null reference, so it may be dereferenced
    // even when no cell was found.
    EXPECT_TRUE(controller->primary2DViewGuid()->isGuidEmpty());
    EXPECT_TRUE(controller->presetsList().empty());
    // An empty script shows that the calls above added nothing to the state. That is not a matter
    // of course for presetsList, which does write when it finds a list of presets without its
    // mark.
    EXPECT_EQ(pendingDifference(), "<DiffScript />");
}

TEST_F(OrvixLayoutControllerTest, CellRectanglesAreReadAsNumbersWithZeroForOtherText) {
    // Second row: " 0.25" gives 0.25 and "1abc" gives 1, so the width is 0.75; "-0" and "+0.75"
    // give a height of 0.75. Third row: "left", the missing y0 and the empty y1 all count as 0,
    // which leaves {0, 0, 0.5, 0}.
    struct Case {
        std::string cell;
        ui::Rect rect;
    } cases[] = {
        {"<C><x0>0</x0><x1>0.5</x1><y0>0.5</y0><y1>1</y1></C>", {0, 0.5, 0.5, 0.5}},
        {"<C><x0> 0.25</x0><x1>1abc</x1><y0>-0</y0><y1>+0.75</y1></C>", {0.25, 0, 0.75, 0.75}},
        {"<C><x0>left</x0><x1>0.5</x1><y1/></C>", {0, 0, 0.5, 0}},
        {"<C/>", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The function is static and needs no state or controller. The element made by xml is a
        // temporary that lives to the end of this statement, which is enough because the rectangle
        // is returned by value.
        auto rect = OrvixLayoutController::getCellRectFromImageCell(*viewertest::xml(c.cell));
        EXPECT_FLOAT_EQ(rect.origin.x, c.rect.origin.x) << c.cell;
        EXPECT_FLOAT_EQ(rect.origin.y, c.rect.origin.y) << c.cell;
        EXPECT_FLOAT_EQ(rect.size.width, c.rect.size.width) << c.cell;
        EXPECT_FLOAT_EQ(rect.size.height, c.rect.size.height) << c.cell;
    }
}

TEST_F(OrvixLayoutControllerTest, ThePrimaryIdentifiersComeFromTheFirstCell) {
    const auto view = guidText(1), cell = guidText(11), later = guidText(12);
    // The same steps run once without reified layouts and once with them. The view identifier
    // behaves alike in both; the cell identifier is stored only with reified layouts.
    for (const std::string protocol : {"2.3.0", "4.1.0"}) {
        useProtocol(protocol);
        loadState("<Layout><ImageCellList>" + imageCell(view, cell, 0, 1, 0, 1) + imageCell(guidText(2), later, 0, 1, 0, 1) +
                  "</ImageCellList></Layout>");
        auto controller = makeController();
        EXPECT_TRUE(controller->primary2DViewGuid()->isGuidEmpty());
        EXPECT_TRUE(controller->primary2DCellGuid()->isGuidEmpty());
        controller->setupInitial2DViewGuids();
        EXPECT_EQ(controller->primary2DViewGuid()->stringValue(), view);
        const bool reified = protocol == "4.1.0";
        EXPECT_EQ(controller->primary2DCellGuid()->stringValue(), reified ? cell : ZTGuid::emptyGuid()->stringValue());
        // Without reified layouts the primary cell stays empty and the view's identifier stands in
        // for it. Callers of getSingleLayoutModeCellGuid therefore get a usable identifier under
        // both protocols.
        EXPECT_EQ(controller->getSingleLayoutModeCellGuid()->stringValue(), reified ? cell : view);

        // The view is refreshed every time, the cell only while it is still empty; a first cell without
        // identifiers leaves both as they are.
        replaceTree("/Layout/ImageCellList",
                    "<ImageCellList>" + imageCell(guidText(3), later, 0, 1, 0, 1) + "</ImageCellList>");
        controller->setupInitial2DViewGuids();
        EXPECT_EQ(controller->primary2DViewGuid()->stringValue(), guidText(3));
        // With reified layouts the cell was already filled by the first setup, so it keeps that
        // value although the first cell now carries another one. Without them the answer follows
        // the refreshed view, here guidText(3).
        EXPECT_EQ(controller->getSingleLayoutModeCellGuid()->stringValue(), reified ? cell : guidText(3));
        replaceTree("/Layout/ImageCellList", "<ImageCellList>" + imageCell("x", "y", 0, 1, 0, 1) + "</ImageCellList>");
        // These two are called for their effect on the stored identifiers, and their results are
        // dropped. Since "x" and "y" are no GUIDs, the values from the earlier setups must survive
        // the calls.
        controller->getSingleLayoutModeViewGuidFromAppState();
        controller->getSingleLayoutModeCellGuidFromAppState();
        EXPECT_EQ(controller->primary2DViewGuid()->stringValue(), guidText(3));
        EXPECT_EQ(controller->primary2DCellGuid()->stringValue(), reified ? cell : ZTGuid::emptyGuid()->stringValue());
    }
}

TEST_F(OrvixLayoutControllerTest, TheLayoutNameSetsTheModeAndEveryChangeIsAnnounced) {
    loadState("<Layout><CurrentLayoutName>1x1</CurrentLayoutName></Layout>");
    auto controller = makeController();
    std::vector<OrvixLayoutMode> announced;
    auto observer = viewertest::makeObserver();
    // The observer is registered for this controller as the sender, so changes announced by
    // another controller would not be counted.
    base::NotificationCenter::defaultCenter()->addObserver(
        observer, CurrentLayoutNameChangeNotification, controller.get(),
        [&](const base::Notification& n) {
            EXPECT_EQ(n.object, controller);
            // The mode is read inside the handler, not after it. This fixes the order in the
            // controller: the new mode has to be in place before the change is announced, since
            // receivers ask for it at once.
            announced.push_back(controller->layoutMode());
        });
    using M = OrvixLayoutMode;
    // The order of the rows matters because the mode carries over from one to the next. "1X1"
    // expects splitOneAboveOther because "2x1" came just before, and "Unknown" expects fullScreen
    // because of "Full Screen". A row put between them would change the expected mode.
    struct Case {
        std::string name;
        M mode;
        bool split;
    } cases[] = {
        {"3d 1x1", M::single3D, false}, {"MipMpr Thick Slab 1x1", M::mipMprThickSlab, false},
        {"MipMpr", M::mipMpr, false},   {"1x2", M::splitSideBySide, true},
        {"2x1", M::splitOneAboveOther, true},
        // Names are compared exactly: an unknown one keeps the mode, and is announced all the same.
        {"1X1", M::splitOneAboveOther, true}, {"2x2", M::quad, false},
        {"Full Screen", M::fullScreen, false}, {"Unknown", M::fullScreen, false},
        {"1x1", M::single2D, false},
    };
    for (const auto& c : cases) {
        const auto before = announced.size();
        serverSets("/Layout/CurrentLayoutName", c.name);
        // Exactly one announcement per change is wanted, for unknown names too. The assertion is
        // fatal because the next line reads the last element of the list.
        ASSERT_EQ(announced.size(), before + 1) << c.name;
        EXPECT_EQ(announced.back(), c.mode) << c.name;
        EXPECT_EQ(controller->isSplitView(), c.split) << c.name;
    }
    // The handler refers to the local variable controller, so it is taken away before that
    // variable is reset.
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());

    // Once the controller has gone, its handler is gone too.
    std::weak_ptr<OrvixLayoutController> weak = controller;
    controller.reset();
    // Expiry shows that nothing else owns the controller: neither its watch on the state nor the
    // notification center keeps it alive.
    EXPECT_TRUE(weak.expired());
    // There is nothing to compare here. The change must simply run through without calling into
    // the destroyed controller.
    serverSets("/Layout/CurrentLayoutName", "2x2");
}

TEST_F(OrvixLayoutControllerTest, PresetsAreMarkedOrderedOnceAndFollowTheGroupOfTheMode) {
    // The 2D list has no ordering mark and contains a foreign element between its presets; the 3D
    // list is marked already. The first reading of the 2D list therefore has to write, and a
    // reading of the 3D list must not.
    loadState("<Presets2D><Presets><Preset>Abdomen</Preset><Preset>Lung</Preset><Other>x</Other>"
              "<Preset>Bone</Preset></Presets><SelectedIndex>2</SelectedIndex></Presets2D>"
              "<Presets3D><Presets OrderedChildName=\"Preset\"><Preset>MIP</Preset></Presets></Presets3D>");
    auto controller = makeController();
    EXPECT_EQ(controller->currentPresetGroup(), "Presets2D");
    EXPECT_EQ(controller->presetsList(), (std::vector<std::string>{"Abdomen", "Lung", "Bone"}));
    EXPECT_EQ(controller->selectedPreset(), 2);
    // Taking the pending difference also empties it, so the later check for an empty script sees
    // just what was written after this point.
    const auto first = pendingDifference();
    EXPECT_NE(first.find("OrderedChildName<IsAttribute>true</IsAttribute></Path><Value>Preset</Value>"),
              std::string::npos)
        << first;
    EXPECT_EQ(stateManager()->getTree("/Presets2D/Presets", false)->attributeForName(kOrderedChildName)->stringValue(),
              "Preset");
    // Already marked: the second reading writes nothing.
    EXPECT_EQ(controller->presetsList(), (std::vector<std::string>{"Abdomen", "Lung", "Bone"}));
    EXPECT_EQ(pendingDifference(), "<DiffScript />");

    // The mode chooses the group that all preset calls work on. Changing it here writes nothing,
    // and neither does reading the 3D list, which explains the empty difference below.
    controller->setLayoutMode(OrvixLayoutMode::single3D);
    EXPECT_EQ(controller->currentPresetGroup(), "Presets3D");
    EXPECT_EQ(controller->presetsList(), std::vector<std::string>{"MIP"});
    // The 3D group has no SelectedIndex yet, and a missing index reads as 0.
    EXPECT_EQ(controller->selectedPreset(), 0);
    EXPECT_EQ(pendingDifference(), "<DiffScript />");
    controller->setPresetAppState(4);
    EXPECT_EQ(stateManager()->getValueWithAppStatePath("/Presets3D/SelectedIndex"), "4");
    EXPECT_EQ(controller->selectedPreset(), 4);
    // The write went to the group of the current mode, so the 2D group keeps its own index of 2.
    EXPECT_EQ(stateManager()->getValueWithAppStatePath("/Presets2D/SelectedIndex"), "2");
}

TEST_F(OrvixLayoutControllerTest, StateWritesNeedAPathAndAValue) {
    loadState("<Single2DView><InteractionMode>Navigate</InteractionMode></Single2DView>");
    auto controller = makeController();
    // A missing path and a missing value are each enough to refuse the write. Each call logs the
    // same message, hence two equal lines, and the state stays as it was.
    controller->setAppStatePathWithValue(std::nullopt, "1");
    controller->setAppStatePathWithValue("/A", std::nullopt);
    EXPECT_EQ(log.linesStartingWith("ERROR Internal Error"),
              std::vector<std::string>(2, "ERROR Internal Error: Path and Value must be specified for app state changes"));
    EXPECT_EQ(pendingDifference(), "<DiffScript />");
    controller->setAppStatePathWithValue("/A", "1");
    EXPECT_EQ(stateManager()->getValueWithAppStatePath("/A"), "1");

    // With a type given, two values are written: the mode and the annotation type. Without one, as
    // in the call below, the type in the state is left alone and not cleared, so it still reads
    // "LinearMeasurement" after the return to "Navigate".
    controller->cmdSetInteractionMode("Measure", std::string("LinearMeasurement"));
    EXPECT_EQ(stateManager()->getValueWithAppStatePath("/Single2DView/InteractionMode"), "Measure");
    EXPECT_EQ(stateManager()->getValueWithAppStatePath("/Single2DView/Annotation/Type"), "LinearMeasurement");
    controller->cmdSetInteractionMode("Navigate", std::nullopt);
    EXPECT_EQ(stateManager()->getValueWithAppStatePath("/Single2DView/InteractionMode"), "Navigate");
    EXPECT_EQ(stateManager()->getValueWithAppStatePath("/Single2DView/Annotation/Type"), "LinearMeasurement");
}

TEST_F(OrvixLayoutControllerTest, ItStartsInTheSingleLayoutTrackingTheAcquisitionPane) {
    auto controller = makeController();
    EXPECT_EQ(controller->layoutMode(), OrvixLayoutMode::single2D);
    EXPECT_EQ(controller->trackedMprView(), "/MipMprView/AcquisitionPane");
    EXPECT_TRUE(controller->canInteract());
    EXPECT_TRUE(controller->layoutModel());
    EXPECT_EQ(controller->server(), server());
    EXPECT_FALSE(controller->cachedKOSOPInstanceUIDs());
    EXPECT_FALSE(controller->orderedCellViewControllers());
    auto cells = std::make_shared<OrvixLayoutController::CellViewControllers>();
    // The controller keeps this list by a weak reference. The caller stays the owner, and once it
    // lets go the getter returns null, so whoever sets the list must hold it for as long as it is
    // needed.
    controller->setOrderedCellViewControllers(cells);
    EXPECT_EQ(controller->orderedCellViewControllers(), cells);
    cells.reset();
    EXPECT_FALSE(controller->orderedCellViewControllers());
}

}  // namespace
