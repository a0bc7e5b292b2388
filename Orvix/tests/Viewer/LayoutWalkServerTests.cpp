// The layout controller, its model and the study tracker against the reference server's imaging application: every
// layout the server makes, the walk through them, and what the tracker reads and writes in each.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "ViewerTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/URLCredential.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::imaging::controlXml;
using orvixtest::imaging::drainMainLoop;
using orvixtest::imaging::pumpUntil;
using M = OrvixLayoutMode;

// An expected cell of a layout. The rectangle is in fractions of the whole layout, so a quarter of
// "2x2" is 0.5 by 0.5.
struct Cell {
    std::string type;
    ui::Rect rect;
    std::string name;  // the view's name where the layout fixes it; empty for other 2D views
};

// The server's layouts: their cells in order, origin bottom-left.
const std::map<std::string, std::vector<Cell>>& serverLayouts() {
    // Built on the first call and shared after that. With the origin at the bottom, the upper row
    // has y 0.5 and comes first in the lists. "Full Screen" has no entry, because its cell depends
    // on the view that was enlarged.
    static const std::map<std::string, std::vector<Cell>> layouts = {
        {"1x1", {{"2d", {0, 0, 1, 1}, "/Single2DView"}}},
        {"1x2", {{"2d", {0, 0, 0.5, 1}, "/Single2DView"}, {"2d", {0.5, 0, 0.5, 1}, ""}}},
        {"2x1", {{"2d", {0, 0.5, 1, 0.5}, "/Single2DView"}, {"2d", {0, 0, 1, 0.5}, ""}}},
        {"2x2",
         {{"2d", {0, 0.5, 0.5, 0.5}, "/Single2DView"},
          {"2d", {0.5, 0.5, 0.5, 0.5}, ""},
          {"2d", {0, 0, 0.5, 0.5}, ""},
          {"2d", {0.5, 0, 0.5, 0.5}, ""}}},
        {"3d 1x1", {{"3d", {0, 0, 1, 1}, "/Single3DView"}}},
        {"MipMpr Thick Slab 1x1", {{"MipMprThickSlab", {0, 0, 1, 1}, "/MipMprView/ThickSlabPane"}}},
        {"MipMpr",
         {{"MipMprAcquisition", {0, 0.5, 0.5, 0.5}, "/MipMprView/AcquisitionPane"},
          {"MipMprThickSlab", {0.5, 0.5, 0.5, 0.5}, "/MipMprView/ThickSlabPane"},
          {"MipMprOrtho1", {0, 0, 0.5, 0.5}, "/MipMprView/Ortho1Pane"},
          {"MipMprOrtho2", {0.5, 0, 0.5, 0.5}, "/MipMprView/Ortho2Pane"}}},
    };
    return layouts;
}

// An imaging session connected to a reference server that runs the imaging application at the protocol of the
// test, with the layout controller and the tracker over its framework, as the viewer makes them.
class ViewerServerTest : public zentile::test::ReferenceServerTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The protocol goes to the server here and into the session's server information in SetUp, so
    // both sides agree on the version. It is virtual so that a derived fixture can run at one
    // fixed protocol.
    std::vector<std::string> serverArguments() const override { return {"--viewer", "--protocol", protocol()}; }
    virtual std::string protocol() const { return GetParam(); }

    // The protocol version is set on the session before the imaging controller, the layout
    // controller and the tracker are made, because what they read depends on it. No view
    // controller exists in this fixture, so the final layoutUpdated() stands in for it and handles
    // the first layout.
    void SetUp() override {
        ReferenceServerTest::SetUp();
        session = Session::createWithURL(*net::URL::parse(server->baseURL()));
        auto info = ServerInfo::create();
        info->setProtocolVersion(Version::versionFromString(protocol()));
        session->server()->setServerInfo(info);
        session->setCredentials(net::URLCredential::credentialWithUser(server->user(), server->password(),
                                                                       net::URLCredentialPersistence::ForSession));
        app->setCurrentSession(session);
        imaging = ImagingServiceController::create(session);
        imaging->connect();
        ASSERT_TRUE(pumpUntil([&] { return imaging->initialAppStateLoaded(); }));
        framework = imaging->framework();
        controller = OrvixLayoutController::create(framework, session->server(), nullptr);
        imaging->setLayoutController(controller);
        tracker = OrvixStudyContentInImageViewerTracker::create();
        tracker->setZtFramework(framework);
        drainMainLoop();
        layoutUpdated();
    }
    // The tracker and the controller go before the framework they work on, and all three before
    // the disconnect. Resetting an empty pointer does nothing, so only the imaging controller
    // needs a check after a SetUp that stopped early.
    void TearDown() override {
        tracker.reset();
        controller.reset();
        framework.reset();
        if (imaging) {
            imaging->disconnectSynchronously(true);
            drainMainLoop();
            imaging.reset();
            drainMainLoop();
        }
        ReferenceServerTest::TearDown();
    }
    // Reads the server's own copy of the state, not the client's, so a test can tell whether a
    // value written on the client has arrived. It gives no value when the state cannot be read.
    std::optional<std::string> serverValue(const std::string& path) {
        auto state = controlXml(*server, "/_control/state");
        return state ? state->getText(path) : std::nullopt;
    }

    // Follows from the protocol version set in SetUp. With reified layouts a cell has an
    // identifier of its own; without them the cell's identifier equals its view's.
    bool reified() const { return session->server()->versionCompatibility()->serverSupportsReifiedLayouts(); }
    std::optional<std::string> clientValue(const std::string& path) const {
        return framework->state()->getValueWithAppStatePath(path);
    }

    // What the layout's view controller does once "/Layout/Changed" has changed: the model rebuilt, the primary
    // identifiers read, the layout announced.
    void layoutUpdated() {
        // The order matters: the identifiers and the announced layout are taken from the
        // controller after its model has been rebuilt. Announcing first would hand observers the
        // layout before the change.
        controller->updateLayoutModel();
        controller->setupInitial2DViewGuids();
        base::NotificationCenter::defaultCenter()->postNotification(ClientEngineLayoutUpdatedNotification,
                                                                    controller->layout());
    }
    // Makes the change and waits until the server's answer has arrived and been handled.
    void changeLayout(const std::string& name, const std::function<void()>& change) {
        // The marker is read before the change is made, so a quick answer cannot be missed.
        // Waiting on the name alone would not do: asking for "1x1" while "1x1" is shown would end
        // at once, before the server has answered.
        const auto changed = clientValue("/Layout/Changed");
        change();
        ASSERT_TRUE(pumpUntil([&] {
            return clientValue("/Layout/Changed") != changed && clientValue("/Layout/CurrentLayoutName") == name;
        })) << name;
        drainMainLoop();
        layoutUpdated();
    }
    // The server's own change of the layout (as another participant's or its own would be).
    void serverChangesLayout(const std::string& name, const std::optional<std::string>& view = std::nullopt) {
        changeLayout(name, [&] {
            // Just the space is escaped, as in "3d%201x1" for "3d 1x1". Other characters reserved
            // in a query must not occur in a layout name.
            std::string encoded;
            for (char c : name) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
            std::string query = "/_control/layout?name=" + encoded;
            if (view) query += "&view=" + *view;
            auto answer = server->control("POST", query, {}, "text/plain");
            if (answer.status == 404) {
                // A server without the control: the same change asked for by a command.
                base::Dictionary parameters;
                parameters.set("RequestedLayoutName", name);
                parameters.set("ViewGuid", view.value_or(""));
                framework->client()->queueCommand("ChangeLayout", parameters, false, nullptr);
                return;
            }
            ASSERT_EQ(answer.status, 200) << answer.body;
        });
    }
    // A value pushed by the server into the state, waited for on the client.
    void serverSets(const std::string& path, const std::string& value) {
        // Replaced whole: the server's empty stack elements have no text to modify.
        const std::string script = std::string("<DiffScript>") +
                                   (framework->state()->stateManager()->getTree(path, false) ? "<Diff><Type>Removed</Type><Path>" + path + "</Path></Diff>" : "") +
                                   "<Diff><Type>Inserted</Type><Path>" + path + "</Path><Value>" + value +
                                   "</Value></Diff></DiffScript>";
        // The Removed part is in the script only if the client's state already has something at
        // the path. The value is placed in the XML as it stands, so it must be valid there without
        // escaping.
        ASSERT_EQ(server->control("POST", "/_control/diff", script).status, 200) << path;
        // An element without text reads as none.
        ASSERT_TRUE(pumpUntil([&] { return clientValue(path).value_or("") == value; })) << path;
        drainMainLoop();
    }
    std::string stackPath(const TOVLayoutSubViewInfo::Ref& sub) const {
        // The versions are compared as text, which orders the ones used here correctly: "2.3.0"
        // and "2.9.0" sort before "3.0.0" and take the SelectedVolume path, "4.1.0" sorts after it
        // and takes SelectedImageStack.
        return "/ViewList/GUID-" + sub->viewInfo()->viewguid()->stringValue() +
               (protocol() >= "3.0.0" ? "/SelectedImageStack" : "/SelectedVolume");
    }
    // The reference is to the list of the layout held at the time of the call. A test that needs a
    // view after a change of layout copies its pointer first, as the full-screen step does.
    const std::vector<TOVLayoutSubViewInfo::Ref>& views() const { return controller->layout()->viewsInLayout(); }

    // The layout model matches the server's layout of that name (and the names of its 2D views, unless another
    // 2D view than the single layout's comes first).
    void expectLayout(const std::string& name, bool twoDNames = true) {
        // at() throws for a name without an entry, such as "Full Screen". The size is asserted
        // before the loop, since the loop indexes the views by the expected count.
        const auto& expected = serverLayouts().at(name);
        ASSERT_EQ(views().size(), expected.size()) << name;
        std::set<std::string> cells, viewGuids;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& info = views()[i]->viewInfo();
            EXPECT_EQ(info->type(), expected[i].type) << name << " cell " << i;
            EXPECT_EQ(views()[i]->viewRect(), expected[i].rect) << name << " cell " << i;
            // With twoDNames false just the names of 2D cells are passed over; those of the 3D
            // view and the MipMpr panes are still compared. An empty expected name is never
            // compared.
            if (!expected[i].name.empty() && (twoDNames || expected[i].type != "2d")) {
                EXPECT_EQ(info->name(), expected[i].name) << name << " cell " << i;
            }
            // The two identifiers must be equal exactly when the server has no reified layouts, so
            // the check covers both kinds of protocol in one line.
            EXPECT_EQ(*info->cellguid() == *info->viewguid(), !reified()) << name;
            cells.insert(info->cellguid()->stringValue());
            viewGuids.insert(info->viewguid()->stringValue());
        }
        // Sets drop duplicates, so a full count proves that no two cells share a cell identifier
        // or a view identifier.
        EXPECT_EQ(cells.size(), expected.size()) << name;
        EXPECT_EQ(viewGuids.size(), expected.size()) << name;
    }

    // Declared first among these members, so it is in place before SetUp sets the current session
    // on it and outlives the members below.
    orvixtest::RecordingAppServices::Installation app = orvixtest::RecordingAppServices::install();
    Session::Ref session;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<ZTFramework> framework;
    OrvixLayoutController::Ref controller;
    OrvixStudyContentInImageViewerTracker::Ref tracker;
};

TEST_P(ViewerServerTest, TheImagingSessionReachesTheLayoutControllerWithoutKeepingIt) {
    EXPECT_EQ(imaging->layoutController(), controller);
    // The test holds the remaining strong reference. Once it is dropped the imaging controller
    // must return null, which shows that it does not keep the layout controller alive.
    controller.reset();
    EXPECT_FALSE(imaging->layoutController());
}

TEST_P(ViewerServerTest, TheLayoutModelFollowsEveryLayoutTheServerMakes) {
    expectLayout("1x1");
    // The map is walked in the order of its names, so the first request is for "1x1", the layout
    // already shown. It must still be answered, which is why changeLayout() waits for the change
    // marker and not just for the name.
    for (const auto& [name, cells] : serverLayouts()) {
        const auto mode = OrvixLayoutController::layoutModeForName(name);
        ASSERT_TRUE(mode) << name;
        changeLayout(name, [&] { controller->cmdChangeLayout(*mode); });
        EXPECT_EQ(controller->layoutMode(), *mode) << name;
        expectLayout(name);
    }
}

TEST_P(ViewerServerTest, TheWalkThroughTheLayoutsIsFollowedByTheModelTheModeAndTheTracker) {
    ASSERT_EQ(views().size(), 1u);
    // The identifier of the single layout's view. It is kept for the whole walk, because the
    // server returns to this view after layouts whose first cell is not 2D.
    const auto primary = views()[0]->viewInfo()->viewguid()->stringValue();
    EXPECT_EQ(controller->primary2DViewGuid()->stringValue(), primary);
    EXPECT_EQ(tracker->firstTrackedStudy()->cellGuid()->stringValue(), views()[0]->viewInfo()->cellguid()->stringValue());

    struct Step {
        std::string name;
        M mode;
        bool split;
        std::size_t cells;
    } steps[] = {
        {"1x2", M::splitSideBySide, true, 2}, {"2x2", M::quad, false, 4}, {"3d 1x1", M::single3D, false, 1},
        {"MipMpr", M::mipMpr, false, 4},      {"1x2", M::splitSideBySide, true, 2},
        {"Full Screen", M::fullScreen, false, 1}, {"1x1", M::single2D, false, 1},
    };
    // Stays true from the full-screen step to the end. From then on the first 2D view is the
    // enlarged one, so neither the fixed view names nor the original primary view can be expected
    // any more.
    bool enlarged = false;
    std::string previousFirstType = "2d";
    for (const auto& step : steps) {
        // The primary view is the first cell's of the layout before, whatever its type.
        const auto sentPrimary = controller->primary2DViewGuid()->stringValue();
        if (step.mode == M::fullScreen) {
            enlarged = true;
            // The server enlarges the second view of the split layout.
            const auto second = views().back()->viewInfo();
            // The second view's info was copied before this call, since the change replaces the
            // list it came from. The enlarged view must keep its identifier and fill the whole
            // layout.
            serverChangesLayout(step.name, second->viewguid()->stringValue());
            ASSERT_EQ(views().size(), 1u);
            EXPECT_EQ(views()[0]->viewInfo()->viewguid()->stringValue(), second->viewguid()->stringValue());
            EXPECT_EQ(views()[0]->viewRect(), ui::Rect(0, 0, 1, 1));
        } else {
            changeLayout(step.name, [&] { controller->cmdChangeLayout(step.mode); });
            expectLayout(step.name, !enlarged);
        }
        EXPECT_EQ(controller->layoutMode(), step.mode) << step.name;
        EXPECT_EQ(controller->isSplitView(), step.split) << step.name;
        EXPECT_EQ(tracker->isTrackingSplitLayout(), step.split) << step.name;
        ASSERT_EQ(views().size(), step.cells) << step.name;
        const auto& first = views().front()->viewInfo();
        EXPECT_EQ(tracker->firstTrackedStudy()->cellGuid()->stringValue(), first->cellguid()->stringValue()) << step.name;
        EXPECT_EQ(tracker->firstTrackedStudy()->viewType(), first->type()) << step.name;
        // The second tracked study is compared only in split layouts, against the last cell, which
        // in a layout of two is the second.
        if (step.split) {
            const auto& last = views().back()->viewInfo();
            EXPECT_EQ(tracker->secondTrackedStudy()->cellGuid()->stringValue(), last->cellguid()->stringValue());
        }
        // A 2D primary view stays in the first cell (after the full screen, the view it enlarged); the server
        // puts the single layout's view there when the primary view was of another kind.
        if (first->type() == "2d" && step.mode != M::fullScreen) {
            // Two steps show the two branches. The second "1x2" follows MipMpr, whose first cell
            // is an acquisition pane, so the original primary view is expected. The closing "1x1"
            // follows the full screen, a 2D view, so the view sent as primary stays.
            EXPECT_EQ(first->viewguid()->stringValue(), previousFirstType == "2d" ? sentPrimary : primary) << step.name;
            if (!enlarged) {
                EXPECT_EQ(first->viewguid()->stringValue(), primary) << step.name;
            }
        }
        EXPECT_EQ(controller->primary2DViewGuid()->stringValue(), first->viewguid()->stringValue()) << step.name;
        previousFirstType = first->type();
        // A single 3D view shows images without a stack; the empty 2D views do not.
        EXPECT_EQ(tracker->isDisplayingImages(), first->type() == "3d" || first->type() == "MipMprThickSlab")
            << step.name;
    }
}

TEST_P(ViewerServerTest, AHostTellsWhetherEitherCellOfASplitLayoutShowsAStack) {
    // With type 1 the tracker writes the sharing flag for the session; with type 2, set further
    // down, it must leave the flag alone.
    tracker->setCollaboratingType(1);
    changeLayout("1x2", [&] { controller->cmdChangeLayout(M::splitSideBySide); });
    ASSERT_TRUE(pumpUntil([&] { return serverValue("/Collaboration/HostSharingImages") == "false"; }));
    // The stack goes into the second cell while the first stays empty, so the flag can become true
    // only if both cells of the split are considered.
    serverSets(stackPath(views()[1]), "Stack_B");
    EXPECT_EQ(tracker->secondTrackedStudy()->imageStackName(), "Stack_B");
    EXPECT_TRUE(tracker->isDisplayingImages());
    tracker->updateSharingImages();
    EXPECT_TRUE(pumpUntil([&] { return serverValue("/Collaboration/HostSharingImages") == "true"; }));
    serverSets(stackPath(views()[1]), "");
    tracker->updateSharingImages();
    EXPECT_TRUE(pumpUntil([&] { return serverValue("/Collaboration/HostSharingImages") == "false"; }));

    // A participant never writes the flag, whatever its cells show.
    tracker->setCollaboratingType(2);
    serverSets(stackPath(views()[0]), "Stack_A");
    tracker->updateSharingImages();
    // The tracker now displays images, so a host would have written "true" here. The layout change
    // also waits for an answer from the server, which gives a flag written by mistake time to
    // arrive before the two reads.
    changeLayout("1x1", [&] { controller->cmdChangeLayout(M::single2D); });
    EXPECT_TRUE(tracker->isDisplayingImages());
    EXPECT_EQ(clientValue("/Collaboration/HostSharingImages"), "false");
    EXPECT_EQ(serverValue("/Collaboration/HostSharingImages"), "false");
}

TEST_P(ViewerServerTest, ADocumentCellFollowsItsAddressUntilThePlaceholderEmptiesIt) {
    const auto view = views()[0]->viewInfo()->viewguid()->stringValue();
    const std::string script = "<DiffScript><Diff><Type>Modified</Type><Path>/ViewList/GUID-" + view +
                               "/Type/</Path><Value>ClientView</Value></Diff><Diff><Type>Inserted</Type><Path>"
                               "/ViewList/GUID-" + view + "/Url</Path><Value>http://documents/report.pdf</Value></Diff>"
                               "</DiffScript>";
    // One script changes the view's type and adds its address, so the client receives both
    // together and the wait on the address is enough.
    ASSERT_EQ(server->control("POST", "/_control/diff", script).status, 200);
    ASSERT_TRUE(pumpUntil([&] { return clientValue("/ViewList/GUID-" + view + "/Url").has_value(); }));
    drainMainLoop();
    // The script does not change the layout, so no layout answer follows it. The rebuild is run by
    // hand to bring the new view type into the model and to the tracker.
    layoutUpdated();
    EXPECT_EQ(tracker->firstTrackedStudy()->viewType(), "ClientView");
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "http://documents/report.pdf");
    EXPECT_TRUE(tracker->isDisplayingImages());
    // The placeholder's address is not empty, and the state really holds it, yet the tracker must
    // read it as an empty cell. No layoutUpdated() follows, so the tracker has to react to the
    // change of state by itself.
    serverSets("/ViewList/GUID-" + view + "/Url", *NonDicomInstance::dummyNonDicomInstanceForUnloading()->loadURL());
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "");
    EXPECT_FALSE(tracker->isDisplayingImages());
}

TEST_P(ViewerServerTest, TheTrackerReadsTheStackPathOfTheServersProtocol) {
    // stackPath() picks the path for the protocol under test. The tracker must pick the same one,
    // or the pushed stack would go unnoticed, since the layout is not rebuilt after the push.
    serverSets(stackPath(views()[0]), "Stack_1");
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "Stack_1");
    EXPECT_TRUE(tracker->isDisplayingImages());
}

TEST_P(ViewerServerTest, CraftedEntriesOfTheServerAreLeftOutWithTheirReasons) {
    // The capture starts before the script is sent, so that the messages logged while the entries
    // are read are in it.
    orvixtest::LogCapture log;
    const auto primary = views()[0]->viewInfo();
    // One character is cut from a 36-character identifier, so it cannot be parsed. The other two
    // are well formed: one names a view entry without a type, the last has no entry in the view
    // list.
    const std::string shortGuid = viewertest::guidText(7).substr(0, 35), untyped = viewertest::guidText(8),
                      unlisted = viewertest::guidText(9);
    auto cell = [&](const std::string& view, int n) {
        // Cell n covers a quarter of the width at full height, starting at n * 0.25, and carries
        // the identifier made from 100 + n. Cell 3 thus runs from 0.75 to 1 and has identifier
        // 103.
        return viewertest::imageCell(view, viewertest::guidText(100 + n), n * 0.25, n * 0.25 + 0.25, 0, 1);
    };
    const std::string script =
        "<DiffScript><Diff><Type>Inserted</Type><Path>/ViewList/GUID-" + shortGuid +
        "</Path><Value><Type>2d</Type><ViewName>/short</ViewName></Value></Diff><Diff><Type>Inserted</Type><Path>"
        "/ViewList/GUID-" + untyped + "</Path><Value><ViewName>/untyped</ViewName></Value></Diff>"
        "<Diff><Type>Removed</Type><Path>/Layout/ImageCellList</Path></Diff><Diff><Type>Inserted</Type><Path>"
        "/Layout/ImageCellList</Path><Value>" + cell(primary->viewguid()->stringValue(), 0) + cell(untyped, 1) +
        cell(unlisted, 2) + cell(primary->viewguid()->stringValue(), 3) + "</Value></Diff></DiffScript>";
    ASSERT_EQ(server->control("POST", "/_control/diff", script).status, 200);
    // The client's state must hold all four cells before the model is rebuilt. Leaving entries out
    // is the model's work, not the state's.
    ASSERT_TRUE(pumpUntil([&] {
        auto cells = framework->state()->stateManager()->getTree("/Layout/ImageCellList", false);
        return cells && cells->childCount() == 4;
    }));
    drainMainLoop();
    layoutUpdated();
    // The one listed view shows in two cells, each with a view info of its own on its own cell.
    ASSERT_EQ(views().size(), 2u);
    EXPECT_NE(views()[0]->viewInfo(), views()[1]->viewInfo());
    EXPECT_EQ(views()[0]->viewRect(), ui::Rect(0, 0, 0.25, 1));
    EXPECT_EQ(views()[1]->viewRect(), ui::Rect(0.75, 0, 0.25, 1));
    for (const auto& sub : views()) EXPECT_TRUE(*sub->viewInfo()->viewguid() == *primary->viewguid());
    // With reified layouts the two cells are told apart by their own identifiers, 100 and 103,
    // even though they show the same view. With older protocols a cell has just its view's
    // identifier, so there is nothing further to compare.
    if (reified()) {
        EXPECT_EQ(views()[0]->viewInfo()->cellguid()->stringValue(), viewertest::guidText(100));
        EXPECT_EQ(views()[1]->viewInfo()->cellguid()->stringValue(), viewertest::guidText(103));
    }
    const auto lines = log.linesStartingWith("ERROR Failed to parse");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR Failed to parse view guid in TOVViewInfo"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR Failed to parse view type in TOVViewInfo"), lines.end());
}

INSTANTIATE_TEST_SUITE_P(Protocols, ViewerServerTest, ::testing::Values("2.3.0", "2.9.0", "4.1.0"),
                         [](const auto& info) {
                             // A test name may hold only letters, digits and underscores, so
                             // "2.3.0" becomes "protocol_2_3_0".
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return "protocol_" + name;
                         });

// The view-interaction model on the server's state, and the server's answers to the view commands.
class ViewInteractionServerTest : public ViewerServerTest {
protected:
    // A fixed protocol lets these tests be declared with TEST_F. The base version calls
    // GetParam(), which is valid only inside a parameterised test.
    std::string protocol() const override { return "4.1.0"; }
};

TEST_F(ViewInteractionServerTest, TheModelReadsTheServersStateAndItsAnswers) {
    auto model = controller->layoutModel();
    EXPECT_TRUE(model->twoDEnabled());
    EXPECT_TRUE(model->threeDAvailable());
    EXPECT_TRUE(model->mipMprEnabled());
    EXPECT_EQ(model->maxSlices(), 128);
    EXPECT_FALSE(model->slabMode());
    EXPECT_FALSE(model->lensModeOn());
    EXPECT_FALSE(model->gspsDisplayOn());
    EXPECT_FALSE(model->linkScrollingEnabled());

    // Position linking and linking by slice number are separate flags: both are switched on and
    // waited for together, then position linking alone is switched off. The model reflects the
    // commands only after the server has answered, hence the waits.
    controller->cmdLinkViews(true, "PositionLinking");
    controller->cmdLinkViews(true, "RelativeSliceLinking");
    controller->cmdShowGspsData(true);
    EXPECT_TRUE(pumpUntil([&] { return model->linkScrollingEnabled() && model->linkScrollingBySliceNumberEnabled(); }));
    EXPECT_TRUE(pumpUntil([&] { return model->gspsDisplayOn(); }));
    controller->cmdLinkViews(false, "PositionLinking");
    EXPECT_TRUE(pumpUntil([&] { return !model->linkScrollingEnabled(); }));
}

TEST_F(ViewInteractionServerTest, AChangeOfTheServersSlabIsAnnounced) {
    auto model = controller->layoutModel();
    int announced = 0;
    auto observer = viewertest::makeObserver();
    // The handler captures the local counter by reference, so the observer is removed at the end
    // of the test, before the counter goes away.
    base::NotificationCenter::defaultCenter()->addObserver(observer, SlabThicknessChangeNotification, nullptr,
                                                           [&](const base::Notification&) { ++announced; });
    const std::string script = "<DiffScript><Diff><Type>Modified</Type><Path>/MipMprView/Slab/Thickness/</Path>"
                               "<Value>10</Value></Diff><Diff><Type>Modified</Type><Path>/MipMprView/Slab/Enabled/"
                               "</Path><Value>1</Value></Diff></DiffScript>";
    ASSERT_EQ(server->control("POST", "/_control/diff", script).status, 200);
    // At least one announcement is asked for and not an exact number, because thickness and
    // enabled state are two changes. The wait also covers slabMode(), so the thickness is read
    // after the script has been applied.
    EXPECT_TRUE(pumpUntil([&] { return announced >= 1 && model->slabMode(); }));
    EXPECT_DOUBLE_EQ(model->slabThickness(), 10);
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(ViewInteractionServerTest, AChosenSlabThicknessIsAppliedByTheServerAndAnnounced) {
    auto model = controller->layoutModel();
    int announced = 0;
    auto observer = viewertest::makeObserver();
    base::NotificationCenter::defaultCenter()->addObserver(observer, SlabThicknessChangeNotification, nullptr,
                                                           [&](const base::Notification&) { ++announced; });
    // The argument is a position in the server's list, not a thickness. The chosen position can be
    // read back at once, while the thickness of 10 is waited for, because it comes back from the
    // server.
    model->setSlabAtThickness(3);  // 10 mm in the server's list
    EXPECT_EQ(model->slabAtThickness(), 3u);
    EXPECT_TRUE(pumpUntil([&] { return model->slabThickness() == 10 && announced >= 1; }));
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

// The window the server gives the views of that name (width, centre), from its sessions' record.
std::optional<std::pair<double, double>> serverWindow(const zentile::test::ReferenceServer& server,
                                                                const std::string& viewName) {
    // Returns the first match over all sessions. A view of that name without both window
    // attributes is passed over, and no value comes back if the record cannot be read or nothing
    // matches, so callers can poll until the view exists.
    auto sessions = controlXml(server, "/_control/sessions");
    if (!sessions) return std::nullopt;
    for (const auto& session : sessions->elementsForName("session")) {
        for (const auto& view : session->elementsForName("view")) {
            auto name = view->attributeForName("name");
            if (!name || name->stringValue() != viewName) continue;
            auto width = view->attributeForName("windowWidth"), centre = view->attributeForName("windowCenter");
            if (width && centre) return std::make_pair(std::stod(*width->stringValue()), std::stod(*centre->stringValue()));
        }
    }
    return std::nullopt;
}

TEST_F(ViewInteractionServerTest, ASelectedPresetGivesTheServersViewsItsWindow) {
    // The views are made on the server as a server-rendered view makes them.
    auto connectView = [&](const std::string& name) {
        base::Dictionary parameters;
        parameters.set("Path", name);
        framework->client()->queueCommand("ConnectView", parameters, false, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return serverWindow(*server, name).has_value(); })) << name;
    };
    connectView("/Single2DView");
    // The index counts from zero in the list "Soft tissue", "Lung", "Bone", "Brain", so 1 is
    // "Lung", with width 1500 and centre -600.
    controller->setPresetAppState(1);  // "Lung"
    EXPECT_TRUE(pumpUntil([&] {
        return serverWindow(*server, "/Single2DView") == std::make_pair(1500.0, -600.0);
    })) << server->control("GET", "/_control/sessions").body;
    EXPECT_EQ(controller->selectedPreset(), 1);
    // The preset group follows the layout, so the change to the 3D view comes before the next
    // preset. Index 2 is then "Bone" of the 3D list, and the 2D group must keep its own index of
    // 1, as the last check shows.
    changeLayout("3d 1x1", [&] { controller->cmdChangeLayout(M::single3D); });
    connectView("/Single3DView");
    controller->setPresetAppState(2);  // the 3D group's "Bone"
    EXPECT_EQ(clientValue("/Presets3D/SelectedIndex"), "2");
    EXPECT_TRUE(pumpUntil([&] {
        return serverWindow(*server, "/Single3DView") == std::make_pair(2000.0, 500.0);
    })) << server->control("GET", "/_control/sessions").body;
    EXPECT_EQ(clientValue("/Presets2D/SelectedIndex"), "1");
}

TEST_F(ViewInteractionServerTest, TheServersPresetsAreListedPerGroup) {
    EXPECT_EQ(controller->presetsList(), (std::vector<std::string>{"Soft tissue", "Lung", "Bone", "Brain"}));
    // The same call returns another list after the change of layout, because the group is now
    // Presets3D. Its selection is its own and starts at 0.
    changeLayout("3d 1x1", [&] { controller->cmdChangeLayout(M::single3D); });
    EXPECT_EQ(controller->currentPresetGroup(), "Presets3D");
    EXPECT_EQ(controller->presetsList(), (std::vector<std::string>{"Default", "Vessels", "Bone"}));
    EXPECT_EQ(controller->selectedPreset(), 0);
}

}  // namespace
