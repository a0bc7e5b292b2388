// The layout controller and the view-interaction model against the reference server: the commands as the server
// receives them, and state writes that reach it (or, where nothing changed, do not).
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "ViewerTestSupport.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::imaging::commandsOfType;
using orvixtest::imaging::controlXml;
using orvixtest::imaging::pumpUntil;

// Runs the layout controller over a live connection and judges it by the command batches the
// server has recorded, not by what the client queued.
class LayoutCommandsTest : public orvixtest::imaging::ConnectedFrameworkTest {
protected:
    void SetUp() override {
        ConnectedFrameworkTest::SetUp();
        controller = OrvixLayoutController::create(framework, viewertest::serverWithProtocol("4.1.0"), nullptr);
    }
    void TearDown() override {
        // The controller works on the framework, so it is released before the base fixture's own
        // teardown.
        controller.reset();
        ConnectedFrameworkTest::TearDown();
    }
    // Sends a marker command and waits for it: everything queued before has then reached the server.
    std::shared_ptr<ZTXmlElement> flush() {
        // The running number makes each marker unique, so waiting for the second one cannot be
        // satisfied by the first.
        const std::string marker = "Marker" + std::to_string(++markers);
        framework->client()->queueCommand(marker, std::nullopt, false, nullptr);
        waitForCommands(marker);
        // The record still holds the commands of earlier steps, so callers compare counts or take
        // the last entry.
        return controlXml(*server, "/_control/batches");
    }
    // Leaves out the type and the sequence, which belong to the envelope and not to the
    // parameters. A child without text counts as an empty text, and of two children with one name
    // the later wins.
    std::map<std::string, std::string> parameters(const std::shared_ptr<ZTXmlElement>& command) {
        std::map<std::string, std::string> out;
        for (const auto& child : command->children())
            if (child->name() != "__Type" && child->name() != "sequence") out[child->name()] = child->getText().value_or("");
        return out;
    }

    OrvixLayoutController::Ref controller;
    int markers = 0;
};

TEST_F(LayoutCommandsTest, TheCommandsCarryTheirParametersAsTexts) {
    using Params = std::map<std::string, std::string>;
    // Every layout change in the table below is expected to carry this guid as its ViewGuid.
    controller->setPrimary2DViewGuid(ZTGuid::guidWithString(viewertest::guidText(5)));
    const std::string primary = viewertest::guidText(5);
    // Truth values are spelled differently by command: "1" and "0" for linking views and
    // confidential metadata, "True" and "False" for the GSPS data. A layout mode outside the
    // enumeration, such as 42, is sent as "1x1".
    struct Case {
        std::function<void()> send;
        std::string type;
        Params expected;
    } cases[] = {
        {[&] { controller->cmdChangeLayout(OrvixLayoutMode::quad); }, "ChangeLayout",
         {{"RequestedLayoutName", "2x2"}, {"ViewGuid", primary}}},
        {[&] { controller->cmdChangeLayout(OrvixLayoutMode::fullScreen); }, "ChangeLayout",
         {{"RequestedLayoutName", "1x1"}, {"ViewGuid", primary}}},
        {[&] { controller->cmdChangeLayout(OrvixLayoutMode::mipMprThickSlab); }, "ChangeLayout",
         {{"RequestedLayoutName", "MipMpr Thick Slab 1x1"}, {"ViewGuid", primary}}},
        {[&] { controller->cmdChangeLayout(static_cast<OrvixLayoutMode>(42)); }, "ChangeLayout",
         {{"RequestedLayoutName", "1x1"}, {"ViewGuid", primary}}},
        {[&] { controller->cmdLinkViews(true, "PositionLinking"); }, "LinkViews",
         {{"Enable", "1"}, {"LinkType", "PositionLinking"}}},
        {[&] { controller->cmdLinkViews(false, "RelativeSliceLinking"); }, "LinkViews",
         {{"Enable", "0"}, {"LinkType", "RelativeSliceLinking"}}},
        {[&] { controller->cmdShowGspsData(true); }, "ShowGspsData", {{"Enable", "True"}}},
        {[&] { controller->cmdShowGspsData(false); }, "ShowGspsData", {{"Enable", "False"}}},
        {[&] { controller->cmdSetConfidentialMetadataVisibility(true); }, "SetConfidentialMetadataVisibility",
         {{"Visible", "1"}}},
        {[&] { controller->cmdSetConfidentialMetadataVisibility(false); }, "SetConfidentialMetadataVisibility",
         {{"Visible", "0"}}},
        {[&] { controller->cmdTrackMprViewPane("/MipMprView/Ortho1Pane"); }, "SetMPRTrackedView",
         {{"Path", "/MipMprView/Ortho1Pane"}}},
    };
    for (const auto& c : cases) {
        // Several rows send the same type: the second layout change finds the first already
        // recorded, so the count has to grow by exactly one.
        const auto before = commandsOfType(controlXml(*server, "/_control/batches"), c.type).size();
        c.send();
        auto sent = commandsOfType(flush(), c.type);
        ASSERT_EQ(sent.size(), before + 1) << c.type;
        EXPECT_EQ(parameters(sent.back()), c.expected) << c.type;
    }
    // The last row's pane is also remembered by the controller itself.
    EXPECT_EQ(controller->trackedMprView(), "/MipMprView/Ortho1Pane");
}

TEST_F(LayoutCommandsTest, TheModeChangesBeforeTheServerAnswers) {
    // Nothing is pumped or flushed between the call and the checks, so the mode must have been set
    // by the call itself.
    controller->cmdChangeLayout(OrvixLayoutMode::splitSideBySide);
    EXPECT_EQ(controller->layoutMode(), OrvixLayoutMode::splitSideBySide);
    EXPECT_TRUE(controller->isSplitView());
}

TEST_F(LayoutCommandsTest, APaneIsNotTrackedWhileTheClientMayNotInteract) {
    controller->setCanInteract(false);
    controller->cmdTrackMprViewPane("/MipMprView/Ortho2Pane");
    // The refused request leaves the tracked pane at its starting value.
    EXPECT_EQ(controller->trackedMprView(), "/MipMprView/AcquisitionPane");
    // The other commands go all the same.
    controller->cmdShowGspsData(true);
    // The marker was queued after both calls, so a command absent from these batches was not sent
    // at all, rather than being still on its way.
    auto batches = flush();
    EXPECT_TRUE(commandsOfType(batches, "SetMPRTrackedView").empty());
    EXPECT_EQ(commandsOfType(batches, "ShowGspsData").size(), 1u);
    controller->setCanInteract(true);
    controller->cmdTrackMprViewPane("/MipMprView/Ortho2Pane");
    // One command in total: the request refused earlier was dropped, not held back and sent once
    // interaction was allowed.
    EXPECT_EQ(commandsOfType(flush(), "SetMPRTrackedView").size(), 1u);
    EXPECT_EQ(controller->trackedMprView(), "/MipMprView/Ortho2Pane");
}

TEST_F(LayoutCommandsTest, PresetsAreMarkedOnTheServerOnceAndASelectionReachesIt) {
    // Inserts the presets on the server's side, so they reach the client as a difference, as any
    // server change would.
    ASSERT_EQ(server->control("POST", "/_control/diff",
                              "<DiffScript><Diff><Type>Inserted</Type><Path>/Presets2D</Path><Value><Presets>"
                              "<Preset>Abdomen</Preset><Preset>Lung</Preset></Presets><SelectedIndex>0</SelectedIndex>"
                              "</Value></Diff></DiffScript>")
                  .status,
              200);
    // The difference arrives asynchronously, so the list can be read only once the selected index
    // is in the local state.
    ASSERT_TRUE(pumpUntil(
        [&] { return framework->state()->getValueWithAppStatePath("/Presets2D/SelectedIndex").has_value(); }));
    orvixtest::imaging::drainMainLoop();
    // Reading the list has a side effect: it marks the Presets element with the name of its
    // ordered children and sends that change to the server.
    EXPECT_EQ(controller->presetsList(), (std::vector<std::string>{"Abdomen", "Lung"}));
    // How many changes the marking takes is left open; the number serves as the baseline for the
    // second reading.
    auto marked = commandsOfType(flush(), "ChangeState").size();
    EXPECT_GE(marked, 1u);
    // Waits until the mark, with the value "Preset", shows in the server's own state and not just
    // in the client's copy.
    ASSERT_TRUE(pumpUntil([&] {
        auto state = controlXml(*server, "/_control/state");
        auto presets = state ? state->resolvePath("/Presets2D/Presets", false) : nullptr;
        auto attribute = presets ? presets->attributeForName(kOrderedChildName) : nullptr;
        return attribute && attribute->stringValue() == "Preset";
    }));
    // Already marked: reading again sends no change.
    EXPECT_EQ(controller->presetsList(), (std::vector<std::string>{"Abdomen", "Lung"}));
    EXPECT_EQ(commandsOfType(flush(), "ChangeState").size(), marked);

    // The index counts from 0, so 1 selects "Lung" in place of the initial "Abdomen".
    controller->setPresetAppState(1);
    ASSERT_TRUE(pumpUntil([&] { return serverValue("/Presets2D/SelectedIndex") == "1"; }));
    // Sets two paths, the interaction mode and the annotation type. The wait below is on the type,
    // and the mode is then read without a wait of its own.
    controller->cmdSetInteractionMode("Measure", std::string("LinearMeasurement"));
    flush();
    ASSERT_TRUE(pumpUntil([&] { return serverValue("/Single2DView/Annotation/Type") == "LinearMeasurement"; }));
    EXPECT_EQ(serverValue("/Single2DView/InteractionMode"), "Measure");
}

TEST_F(LayoutCommandsTest, TheViewInteractionModelsWritesReachTheServer) {
    // Takes the model the controller owns, so the writes go through the same framework as its
    // commands.
    auto model = controller->layoutModel();
    model->setSlabAtThickness(2);
    model->setHideMPROrthoViews(true);
    model->setLensEnabled(true);
    // The lens is written last, so once it has reached the server the two earlier writes are
    // expected there too and are read without waiting.
    ASSERT_TRUE(pumpUntil([&] { return serverValue("/Single3DView/Lens") == "1"; }));
    EXPECT_EQ(serverValue("/MipMprView/Slab/SlabAtThickness"), "2");
    EXPECT_EQ(serverValue("/MipMprView/OrthoPanes/Visible"), "0");
}

}  // namespace
