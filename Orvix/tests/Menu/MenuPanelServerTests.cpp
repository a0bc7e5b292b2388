// The menu panel over the viewer showing a series opened from the study browser against the reference server: taps
// on its tiles give the commands the server records, the state writes it receives, or the workflow actions a
// recording delegate takes, and each choice either keeps the menu open or closes it with WorkflowActionDismissMenus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Orvix/Preferences/UserPreferences.h"
#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Menu/ImageExchangeFormViewController.h"
#include "Orvix/Menu/OrvixMenuViewController.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/Shell/VarnelAppDelegate.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/OpeningInTheViewer.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "support/WindowScreenshot.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::imaging::commandsOfType;
using orvixtest::imaging::controlXml;
// Longest time pumpUntil gives a condition. A wait ends as soon as its condition holds, so a
// generous limit costs time just when a test is about to fail.
constexpr double kPatience = 30;

// Keeps the main run loop turning while it waits, so replies and timers that the application
// handles there still get through. False means the limit passed: callers wrap it in ASSERT_TRUE
// where the rest of the test depends on the condition, and in EXPECT_TRUE where it can go on.
bool pumpUntil(const std::function<bool()>& condition) { return base::RunLoop::main().runUntil(condition, kPatience); }

// Takes the menu's workflow actions and its request to close.
class RecordingMenuDelegate : public OrvixWorkflowControllerDelegate {
public:
    // The two presentation calls do nothing here, so a choice recorded by this delegate puts no
    // screen up and takes none down.
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>&) override {}
    void dismissPresentedViewController(ui::ViewController&) override {}
    bool respondsToPerformAction() const override { return true; }
    // Records the action's number without carrying it out, so a dismissal (20) leaves the menu on
    // screen. An action without a usable type is still recorded, as -1, and makes an exact
    // comparison of the list fail instead of going unnoticed.
    void performAction(const base::Dictionary& action) override {
        actions.push_back(action["WorkflowActionType"].integerValue(-1));
    }
    // Counted apart from the actions because a view-mode choice gives both: Split View leaves
    // closeRequests at 1 and the actions at {20}.
    void closeImageViewerMenuAndStudyBrowser() override { ++closeRequests; }
    std::vector<std::int64_t> actions;
    int closeRequests = 0;
};

// Runs the whole application against a reference server of its own for each test. SetUp leaves the
// first series on screen in a portrait window with the menu closed; the tests then tap tiles and
// read the outcome from the recorder, the server's record or the menu's own tiles.
class MenuPanelServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resources, configuration, preference and tablet idiom are set before running.start(), so
        // the application finds them from its first step. The tile lists expected below are those
        // of a tablet.
        orvixtest::copyShippedResources(bundle);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultPromptForServer);
        ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
        running.start();
        // A failed ASSERT in a helper returns from that helper alone. The wrapper passes the stop
        // on, so SetUp doesn't go on to a window without a series in it.
        ASSERT_NO_FATAL_FAILURE(signInAndShowTheFirstSeries());
        // Portrait, higher than wide. The split view test depends on it: the same tile asks for
        // "2x1" here and for "1x2" once the window is 1024 by 768.
        window()->setFrame({0, 0, 768, 1024});
        window()->layoutIfNeeded();
    }
    // Runs before the fixture's members are destroyed, so the server, the bundle and the log
    // capture still exist while the application stops.
    void TearDown() override { running.stop(); }

    // Also called from a test body, to sign in a second time after the session's screens were
    // cleared, so it must not assume a freshly started application.
    void signInAndShowTheFirstSeries() {
        ASSERT_NO_FATAL_FAILURE(running.signInTo(server));
        ASSERT_NO_FATAL_FAILURE(orvixtest::closeSearchPanelAfterSignIn(*app()));
        ASSERT_NO_FATAL_FAILURE(orvixtest::openStudySeries(*app(), window()));
        // The series is loaded and its stack selected before the menu changes anything.
        ASSERT_TRUE(pumpUntil([&] {
            // Looked up again on each turn of the loop, because the cell and its content appear
            // while the wait runs. A null at any step just means not yet.
            auto cell = firstCell();
            auto content = cell ? cell->serverRenderedContent() : nullptr;
            const auto& imaging = app()->imagingServiceController();
            // Ready as the menu reads it when it opens (a menu made earlier knows the session only then).
            const bool ready = imaging && imaging->initialAppStateLoaded() &&
                               imaging->appStatus() == std::optional<std::string>("Ready") &&
                               !imaging->isAppInLoadingState();
            // The view's GUID must exist before the state path below is built from it. An absent
            // value and an empty one both count as no stack selected, so the wait goes on in
            // either case.
            if (!content || !content->viewGuid() || !ready) return false;
            return !imaging->framework()->state()->getValueWithAppStatePath(
                                                    "/ViewList/GUID-" + content->viewGuid()->stringValue() + "/SelectedImageStack")
                        .value_or("")
                        .empty();
        })) << "the first series shows in the first cell and the application is ready";
        // The notice of the series' two stacks goes by itself.
        ASSERT_TRUE(pumpUntil([&] {
            return !app()->imagingViewController()->textViewController() &&
                   !app()->orvixMainNavigationController()->presentedViewController();
        }));
    }

    // A borrowed pointer, fetched from the delegate at each call; the delegate keeps the
    // ownership.
    OrvixAppController* app() const { return delegate->orvixAppController().get(); }
    const std::shared_ptr<ui::Window>& window() const { return delegate->window(); }
    std::shared_ptr<TovLayoutViewController> layout() const {
        const auto& viewer = app()->imagingViewController();
        return viewer ? viewer->layoutViewController() : nullptr;
    }
    // Needs a viewer on screen: layout() gives null before there is one, and the result is used
    // here without a check. firstCell() does check, so it can be polled while the viewer is still
    // loading.
    std::shared_ptr<OrvixLayoutController> layoutController() const { return layout()->viewLayoutController(); }
    std::shared_ptr<CellViewController> firstCell() const {
        auto shown = layout();
        if (!shown || !shown->orderedCellViewControllers() || shown->orderedCellViewControllers()->empty()) return nullptr;
        return shown->orderedCellViewControllers()->front();
    }
    // Gives the application's current menu, not a fixed one. After
    // clearViewAndWorkflowControllers() the same call returns a different object, so a test that
    // wants to follow the old menu has to keep its own pointer.
    const std::shared_ptr<OrvixMenuViewController>& menu() const { return app()->orvixMenuViewController(); }
    // The panel on display: the submenu while there is one, else the main panel.
    std::shared_ptr<TovMenuCollectionViewController> panel() const {
        // The parent is checked as well as the pointer, since a submenu object can outlive its
        // time on screen: dismissMenuItems() takes it from its parent. With no submenu showing,
        // the main panel is returned, and that may be null.
        if (menu()->subMenuCollectionViewController() && menu()->subMenuCollectionViewController()->parentViewController())
            return menu()->subMenuCollectionViewController();
        return menu()->menuCollectionViewController();
    }
    // The tags of the panel's tiles, section after section.
    std::vector<std::int64_t> tags() const {
        // Flattens the sections, so an empty section leaves no trace in the list and a panel that
        // doesn't exist gives an empty list. Tests that need the position of a tile go to
        // menuItems() instead.
        std::vector<std::int64_t> out;
        if (auto shown = panel())
            for (const auto& section : shown->menuItems())
                for (const auto& item : section) out.push_back(item->tag());
        return out;
    }
    bool shows(std::int64_t tag) const {
        const auto all = tags();
        return std::find(all.begin(), all.end(), tag) != all.end();
    }
    // Opens the menu with the app controller as its delegate, or with the recording delegate.
    void openMenu(bool recording = true) {
        // toggleImageViewerMenu() would close a menu that is already open, hence the check. The
        // recorder is put in after the opening. With recording false the delegate is left as it
        // is, so the app controller carries out the choices unless a recorder was set on this menu
        // before.
        if (!menu()->isVisible()) app()->toggleImageViewerMenu();
        if (recording) menu()->setDelegate(recorder);
        window()->layoutIfNeeded();
    }
    // A tap on the tile of that tag (the nth of its tag in the panel), as a finger gives it.
    void tap(std::int64_t tag, std::size_t nth = 0) {
        auto shown = panel();
        ASSERT_TRUE(shown);
        const auto& sections = shown->menuItems();
        for (std::size_t s = 0; s < sections.size(); ++s)
            for (std::size_t r = 0; r < sections[s].size(); ++r) {
                // The tag is compared first, so nth counts down on matching tiles alone. For
                // tap(4, 2) the first match finds 2 and leaves 1, the second finds 1 and leaves 0,
                // and the third finds 0 and is tapped.
                if (sections[s][r]->tag() != tag || nth-- != 0) continue;
                const auto path = ui::IndexPath::forRow(static_cast<long>(r), static_cast<long>(s));
                auto collection = shown->collectionView();
                window()->layoutIfNeeded();
                // A long panel, such as the 51 thickness tiles, doesn't fit on screen, and a touch
                // needs a cell that is there. The scroll and the layout after it come before the
                // cell is asked for, so that the cell exists at its final place.
                collection->scrollToItemAtIndexPath(path, ui::CollectionViewScrollPosition::CenteredVertically, false);
                collection->layoutIfNeeded();
                auto cell = collection->cellForItemAtIndexPath(path);
                ASSERT_TRUE(cell) << "tile " << tag << " on screen";
                ui::TouchSimulator(window()).tapView(cell);
                return;
            }
        // Reached when the panel has fewer than nth + 1 tiles of the tag. It ends tap() and marks
        // the test as failed, but the test body goes on to its next line.
        FAIL() << "no tile " << tag;
    }
    // Everything queued so far has reached the server: a marker command after it has.
    std::shared_ptr<ZTXmlElement> flush() {
        // The number makes each marker new: MenuMarker1, then MenuMarker2. With one fixed name,
        // the marker of an earlier flush would end the wait at once, before the latest commands
        // had arrived.
        const std::string marker = "MenuMarker" + std::to_string(++markers);
        app()->imagingServiceController()->framework()->client()->queueCommand(marker, std::nullopt, false, nullptr);
        std::shared_ptr<ZTXmlElement> batches;
        EXPECT_TRUE(pumpUntil([&] {
            // Fetched anew on each turn. The copy in which the marker first appears is the one
            // returned, so callers read the commands queued ahead of it from the same snapshot.
            batches = controlXml(server, "/_control/batches");
            return !commandsOfType(batches, marker).empty();
        }));
        return batches;
    }
    // The parameters of the last command of the type, after a flush.
    std::map<std::string, std::string> lastCommand(const std::string& type) {
        // Starts with a flush, so a command queued by the tap just before is counted. If none of
        // that type was sent the map is empty, and indexing it gives an empty string, which fails
        // the comparison without stopping the test.
        auto sent = commandsOfType(flush(), type);
        std::map<std::string, std::string> out;
        if (sent.empty()) return out;
        // The type and the sequence number belong to the envelope and not to the choice. Leaving
        // them out lets a test compare the whole map, so an unexpected extra parameter fails too.
        for (const auto& child : sent.back()->children())
            if (child->name() != "__Type" && child->name() != "sequence") out[child->name()] = child->getText().value_or("");
        return out;
    }
    // Counts from the start of the server's record, including what opening the series sent. Tests
    // therefore take a count before the tap and compare the difference.
    std::size_t commandCount(const std::string& type) { return commandsOfType(flush(), type).size(); }
    // A single look at the server's state without a flush, so tests poll it with pumpUntil when a
    // write is on its way. A missing state or path gives no value, which compares unequal to an
    // expected string and keeps the wait going.
    std::optional<std::string> serverValue(const std::string& path) {
        auto state = controlXml(server, "/_control/state");
        return state ? state->getText(path) : std::nullopt;
    }

    // Order matters here: members are built from top to bottom and destroyed from bottom to top.
    // The application's holder is thus built after the bundle, the documents directory and the
    // server, and goes before them.
    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedDocumentsDirectory documents;
    orvixtest::ScopedUiState state;
    orvixtest::LogCapture log;
    zentile::test::ReferenceServer server{{"--viewer"}};
    orvixtest::RunningApplication running;
    // These two are references into running, which must be declared above them. They show what
    // running holds at the moment of use, so they are valid to declare before start() has been
    // called.
    OrvixApplication::Ref& application = running.application;
    VarnelAppDelegate::Ref& delegate = running.delegate;
    std::shared_ptr<RecordingMenuDelegate> recorder = std::make_shared<RecordingMenuDelegate>();
    int markers = 0;
};

TEST_F(MenuPanelServerTest, ChoicesGiveTheirWorkflowActionsAndCloseTheMenu) {
    openMenu();
    // Compares the exact order as well as the set, section after section, so moving a tile or
    // adding one needs a change here.
    EXPECT_EQ(tags(), (std::vector<std::int64_t>{20, 21, 22, 24, 6, 7, 9, 4, 13, 18, 32, 30, 11, 19, 14, 16}))
        << "single 2D on a tablet, server-rendered, with the server's image exchange and dictation entry";
    struct Case {
        std::int64_t tag;
        std::int64_t action;
    };
    // Pairs of a tile's tag and the action it gives. Tapping 6, for example, must record {18, 20}:
    // the action itself first, then the dismissal, and nothing else.
    for (const auto& c : {Case{6, 18}, Case{7, 15}, Case{9, 16}, Case{11, 17}, Case{19, 25}, Case{14, 7}, Case{16, 13}, Case{18, 14}}) {
        SCOPED_TRACE(c.tag);
        recorder->actions.clear();
        // The menu is shown anew for each case because the recorder doesn't act on the dismissal,
        // so nothing else brings the panel back to its starting state.
        menu()->showMenuWithImagingViewController(app()->menuImagingViewer());
        window()->layoutIfNeeded();
        tap(c.tag);
        EXPECT_EQ(recorder->actions, (std::vector<std::int64_t>{c.action, 20}));
    }
    EXPECT_TRUE(log.contains("INFO Selected Menu: Share Study"));

    // With the app controller as its delegate, WorkflowActionDismissMenus takes the menu off the screen; the button
    // opens it again.
    menu()->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(delegate->orvixAppController()));
    // The menu is still on screen, since the recorder took the last dismissal without acting on
    // it. This tap gives 17 and then 20, and the app controller now carries out both.
    tap(11);
    EXPECT_FALSE(menu()->isVisible());
    EXPECT_FALSE(menu()->parentViewController());
    // Image Quality (WorkflowActionShowImageQuality) opens the viewer's quality popover; a tap outside it closes it.
    ASSERT_TRUE(pumpUntil([&] { return app()->orvixMainNavigationController()->presentedViewController() != nullptr; }));
    // Near the bottom left corner, away from the popover: (20, 1004) in a window 1024 high.
    ui::TouchSimulator(window()).tap({20, window()->bounds().height() - 20});
    ASSERT_TRUE(pumpUntil([&] { return !app()->orvixMainNavigationController()->presentedViewController(); }));
    app()->toggleImageViewerMenu();
    EXPECT_TRUE(menu()->isVisible());
    EXPECT_TRUE(menu()->parentViewController());
    app()->toggleImageViewerMenu();
    EXPECT_FALSE(menu()->isVisible());
    app()->toggleImageViewerMenu();
    EXPECT_TRUE(menu()->isVisible()) << "a press after a close opens the menu again";

    // Share Study: the menu closes and the form comes with the server's actions and the browser's loaded studies.
    window()->layoutIfNeeded();
    tap(18);
    EXPECT_FALSE(menu()->isVisible());
    std::shared_ptr<ImageExchangeFormViewController> form;
    ASSERT_TRUE(pumpUntil([&] {
        // The cast gives null for a presented screen of another kind as well as for none, so the
        // wait ends only with the exchange form.
        form = std::dynamic_pointer_cast<ImageExchangeFormViewController>(
            app()->orvixMainNavigationController()->presentedViewController());
        return form != nullptr;
    }));
    EXPECT_EQ(form->actionNames(), (std::vector<std::string>{"Share with patient", "Send to colleague"}));
    EXPECT_EQ(form->actionIds(), (std::vector<std::string>{"share-with-patient", "send-to-colleague"}));
    EXPECT_EQ(form->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(form->rightBarButton()->title(), "Share with patient");
    form->doneImageExchangeWithSender(nullptr);
    EXPECT_TRUE(pumpUntil([&] { return !app()->orvixMainNavigationController()->presentedViewController(); }));
}

TEST_F(MenuPanelServerTest, TogglesSendTheirCommandsStayOpenAndShowTheNextState) {
    openMenu();
    // GSPS: off, on, off.
    tap(30);
    EXPECT_EQ(lastCommand("ShowGspsData"), (std::map<std::string, std::string>{{"Enable", "True"}}));
    EXPECT_TRUE(shows(29));
    tap(29);
    EXPECT_EQ(lastCommand("ShowGspsData"), (std::map<std::string, std::string>{{"Enable", "False"}}));
    EXPECT_TRUE(shows(30));
    // Metadata: limited, full, off, limited.
    const auto before = commandCount("SetMetadataLevel");
    for (std::int64_t tag : {32, 33, 31}) {
        SCOPED_TRACE(tag);
        tap(tag);
        // The tile is replaced by the one for the next step: 32 becomes 33, 33 goes round to 31,
        // and 31 becomes 32. After three taps the panel is back where it began.
        EXPECT_TRUE(shows(tag == 33 ? 31 : tag + 1));
    }
    EXPECT_EQ(commandCount("SetMetadataLevel"), before + 3);
    EXPECT_EQ(app()->imagingServiceController()->currentMetadataState(), 1u);
    EXPECT_TRUE(recorder->actions.empty()) << "the toggles keep the menu open";
    EXPECT_TRUE(menu()->menuCollectionViewController()->parentViewController());
}

TEST_F(MenuPanelServerTest, SplitViewFollowsTheWindowAndLinksByPosition) {
    openMenu();
    tap(24);
    EXPECT_EQ(lastCommand("ChangeLayout")["RequestedLayoutName"], "2x1") << "portrait";
    EXPECT_EQ(lastCommand("LinkViews"), (std::map<std::string, std::string>{{"Enable", "1"}, {"LinkType", "PositionLinking"}}));
    EXPECT_EQ(recorder->closeRequests, 1);
    EXPECT_EQ(recorder->actions, (std::vector<std::int64_t>{20}));
    ASSERT_TRUE(pumpUntil([&] { return layoutController()->isSplitView(); }));

    // In the split layout the linking toggles are offered; the server's linking is on now.
    ASSERT_TRUE(pumpUntil([&] { return layoutController()->layoutModel()->linkScrollingEnabled(); }));
    ASSERT_TRUE(pumpUntil([&] { return menu()->isAppStatusReady(); }));
    menu()->showMenuWithImagingViewController(app()->menuImagingViewer());
    window()->layoutIfNeeded();
    EXPECT_TRUE(shows(23));
    ASSERT_TRUE(shows(25));
    EXPECT_TRUE(shows(28));
    // Tiles 25 and 26 are the two faces of linking by position, 27 and 28 those of linking by
    // number. Tapping 25 turns the first off and brings 26; tapping 28 turns the second on and
    // brings 27.
    tap(25);
    EXPECT_EQ(lastCommand("LinkViews"), (std::map<std::string, std::string>{{"Enable", "0"}, {"LinkType", "PositionLinking"}}));
    EXPECT_TRUE(shows(26));
    tap(28);
    EXPECT_EQ(lastCommand("LinkViews"),
              (std::map<std::string, std::string>{{"Enable", "1"}, {"LinkType", "RelativeSliceLinking"}}));
    EXPECT_TRUE(shows(27));
    EXPECT_TRUE(shows(26)) << "linking by number turns linking by position off";
    // Still the one dismissal from Split View itself: the linking toggles added none.
    EXPECT_EQ(recorder->actions, (std::vector<std::int64_t>{20}));

    // In landscape Split View asks for the side-by-side layout.
    tap(23);
    EXPECT_EQ(lastCommand("ChangeLayout")["RequestedLayoutName"], "1x1");
    // Leaving the split takes a round trip to the server, so the window is turned and the menu
    // shown again only after the single layout is in place and the application is ready.
    ASSERT_TRUE(pumpUntil([&] { return !layoutController()->isSplitView() && menu()->isAppStatusReady(); }));
    window()->setFrame({0, 0, 1024, 768});
    window()->layoutIfNeeded();
    menu()->showMenuWithImagingViewController(app()->menuImagingViewer());
    window()->layoutIfNeeded();
    tap(24);
    EXPECT_EQ(lastCommand("ChangeLayout")["RequestedLayoutName"], "1x2");
}

TEST_F(MenuPanelServerTest, APresetChoiceKeepsTheSubmenuOpenAndMovesTheSelection) {
    openMenu();
    tap(4);
    EXPECT_FALSE(menu()->menuCollectionViewController()) << "the main panel is forgotten";
    ASSERT_TRUE(menu()->subMenuCollectionViewController());
    // A pointer of the test's own, so the submenu can still be asked for its parent after the menu
    // has dismissed it.
    auto sub = menu()->subMenuCollectionViewController();
    std::vector<std::string> titles;
    for (const auto& item : sub->menuItems()[1]) titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Soft tissue", "Lung", "Bone", "Brain"}));
    EXPECT_TRUE(sub->menuItems()[1][0]->selected());
    // The third preset, "Bone", at index 2, which is also the index the server must receive. The
    // selection has to move from index 0 without the submenu being rebuilt, since the same object
    // is examined afterwards.
    tap(4, 2);
    EXPECT_TRUE(pumpUntil([&] { return serverValue("Presets2D/SelectedIndex") == "2"; }));
    EXPECT_TRUE(sub->menuItems()[1][2]->selected());
    EXPECT_FALSE(sub->menuItems()[1][0]->selected());
    EXPECT_TRUE(sub->parentViewController());
    EXPECT_TRUE(recorder->actions.empty());

    // The next showing builds a new main panel.
    menu()->dismissMenuItems();
    EXPECT_FALSE(sub->parentViewController());
    menu()->showMenuWithImagingViewController(app()->menuImagingViewer());
    ASSERT_TRUE(menu()->menuCollectionViewController());
    EXPECT_TRUE(menu()->menuCollectionViewController()->parentViewController());
}

TEST_F(MenuPanelServerTest, TheThicknessSubmenuWritesTheSlabIndex) {
    openMenu();
    int navigationModes = 0;
    struct Observer : base::Object {};
    // The registration is tied to this token and removed straight after the tap. The callback
    // writes to a local counter by reference, so it must not outlive this function.
    auto token = std::make_shared<Observer>();
    base::NotificationCenter::defaultCenter()->addObserver(
        token, ChangeToNavigationModeNotification, nullptr, [&](const base::Notification&) { ++navigationModes; });
    tap(22);  // MIP/MPR
    base::NotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_EQ(navigationModes, 1) << "a view mode first switches to navigation";
    EXPECT_EQ(recorder->closeRequests, 1);
    EXPECT_EQ(lastCommand("ChangeLayout")["RequestedLayoutName"], "MipMpr Thick Slab 1x1");
    ASSERT_TRUE(pumpUntil([&] {
        return layoutController()->layoutMode() == OrvixLayoutMode::mipMprThickSlab && firstCell() &&
               firstCell()->renderingMode() == CellRenderingMode::serverRendered && menu()->isAppStatusReady();
    }));
    menu()->showMenuWithImagingViewController(app()->menuImagingViewer());
    window()->layoutIfNeeded();
    EXPECT_TRUE(shows(5));
    EXPECT_FALSE(shows(12)) << "no GSPS in the thick-slab layout";
    tap(5);
    auto sub = menu()->subMenuCollectionViewController();
    ASSERT_TRUE(sub);
    // Indexes 0 to 50, one tile for each thickness. The nth tile and the written value agree, so
    // tap(5, 37) must reach the server as "37".
    ASSERT_EQ(sub->menuItems()[1].size(), 51u);
    tap(5, 37);
    EXPECT_TRUE(pumpUntil([&] { return serverValue("MipMprView/Slab/SlabAtThickness") == "37"; }));
    EXPECT_TRUE(menu()->subMenuCollectionViewController()->menuItems()[1][37]->selected());
    EXPECT_EQ(menu()->menuController()->slabThickness(), 37);
    EXPECT_EQ(recorder->actions, (std::vector<std::int64_t>{20})) << "only the view mode's choice closed the menu";
}

TEST_F(MenuPanelServerTest, TheLensOfTheThreeDimensionalViewTurnsOnAndOff) {
    openMenu();
    tap(21);  // 3D
    EXPECT_EQ(lastCommand("ChangeLayout")["RequestedLayoutName"], "3d 1x1");
    ASSERT_TRUE(pumpUntil([&] {
        return layoutController()->layoutMode() == OrvixLayoutMode::single3D && firstCell() &&
               firstCell()->renderingMode() == CellRenderingMode::serverRendered && menu()->isAppStatusReady();
    }));
    menu()->showMenuWithImagingViewController(app()->menuImagingViewer());
    window()->layoutIfNeeded();
    EXPECT_FALSE(shows(6)) << "no measuring in 3D";
    tap(8);
    EXPECT_TRUE(pumpUntil([&] { return serverValue("Single3DView/Lens") == "1"; }));
    // Unlike the GSPS and metadata toggles, the lens closes the menu, so it has to be shown again
    // before the second tap. That makes three dismissals in all: one for choosing 3D and one for
    // each lens tap.
    menu()->showMenuWithImagingViewController(app()->menuImagingViewer());
    window()->layoutIfNeeded();
    tap(8);
    EXPECT_TRUE(pumpUntil([&] { return serverValue("Single3DView/Lens") == "0"; }));
    EXPECT_EQ(recorder->actions, (std::vector<std::int64_t>{20, 20, 20}));
}

TEST_F(MenuPanelServerTest, AParticipantWithoutTheRightCannotReset) {
    const auto& collaboration = app()->imagingServiceController()->collaborationModel();
    // Set before the menu opens, because the panel decides on its tiles and their enabled state
    // when it is shown.
    collaboration->setCollaboratingType(CollaboratingTypeParticipant);
    collaboration->setCollaborationCanInteract(false);
    openMenu();
    EXPECT_EQ(tags(), (std::vector<std::int64_t>{9, 4, 13, 14, 16}));
    // Tile 13 is third in the flat list and also third in section 1, so the first section is empty
    // for a participant.
    const auto& reset = panel()->menuItems()[1][2];
    ASSERT_EQ(reset->tag(), 13);
    EXPECT_FALSE(reset->enabled());
    tap(13);
    EXPECT_TRUE(recorder->actions.empty()) << "a disabled tile takes no touch";
    EXPECT_FALSE(log.contains("INFO Selected Menu: Reset"));
    tap(9);
    EXPECT_EQ(recorder->actions, (std::vector<std::int64_t>{16, 20})) << "an enabled tile beside it does";
    // Puts the shared model back before the application is stopped in TearDown.
    collaboration->setCollaboratingType(CollaboratingTypeNone);
}

TEST_F(MenuPanelServerTest, ResetResetsTheViewsAndClearingTheSessionDropsTheMenu) {
    openMenu();
    const auto before = commandCount("InputEvent");
    tap(13);
    // At least two, not exactly two, so other input events sent meanwhile don't fail the test.
    EXPECT_GE(commandCount("InputEvent"), before + 2) << "the reset key, down and up, to the first cell's view";
    EXPECT_EQ(recorder->actions, (std::vector<std::int64_t>{20}));

    // The session's screens are cleared: the menu loses its delegate and goes; the next one is new.
    std::weak_ptr<OrvixMenuViewController> old = menu();
    app()->clearViewAndWorkflowControllers();
    EXPECT_TRUE(old.expired());
    EXPECT_NE(menu().get(), nullptr);
}

// A menu opened at the server selection (after a session's end, or by a first look before signing in) and left
// open: signing in closes it, and the viewer's menu is then the full one, with Help enabled.
TEST_F(MenuPanelServerTest, AMenuOpenedBeforeSignInIsClosedBySignInAndTheViewersMenuIsFull) {
    app()->clearViewAndWorkflowControllers();
    app()->showServerSelection();
    // Without the recorder, the new menu keeps the app controller as its delegate, as it has in
    // use. A recorder would take a dismissal and leave the menu open.
    openMenu(false);
    ASSERT_TRUE(menu()->isVisible());
    EXPECT_EQ(tags(), (std::vector<std::int64_t>{TovMenuTagHelp, TovMenuTagLogout})) << "no viewer yet";
    ASSERT_NO_FATAL_FAILURE(signInAndShowTheFirstSeries());
    EXPECT_FALSE(menu()->isVisible()) << "the menu stays open under the viewer";
    EXPECT_FALSE(menu()->view()->superview()) << "the menu's view stays in the window";
    openMenu();
    ASSERT_TRUE(menu()->isVisible());
    for (const std::int64_t tag : {TovMenuTagMeasure, TovMenuTagPresets, TovMenuTagReset, TovMenuTagHelp})
        EXPECT_TRUE(shows(tag)) << "tile " << tag;
    // Starts as false, so a panel without a Help tile fails the check as well as one where the
    // tile is disabled.
    bool helpEnabled = false;
    for (const auto& section : panel()->menuItems())
        for (const auto& item : section)
            if (item->tag() == TovMenuTagHelp) helpEnabled = item->enabled();
    EXPECT_TRUE(helpEnabled);
}

// The Measure tile through the app controller: the viewer measures with its bar, and navigates again.
TEST_F(MenuPanelServerTest, TheMeasureTileTogglesTheViewersMode) {
    const auto& viewer = app()->imagingViewController();
    const auto& bar = viewer->featuresManager()->measurementBarViewController();
    // The same tile is tapped twice: the first pass enters measuring and the second leaves it. The
    // app controller must be the delegate, since the recorder would note the action without
    // changing the viewer's mode.
    for (const bool measuring : {true, false}) {
        SCOPED_TRACE(measuring);
        openMenu(false);
        tap(6);
        EXPECT_FALSE(menu()->isVisible());
        EXPECT_TRUE(pumpUntil([&] {
            return serverValue("Single2DView/InteractionMode") == (measuring ? "Measure" : "Navigate");
        }));
        EXPECT_EQ(bar->parentViewController() == viewer, measuring);
        EXPECT_EQ(viewer->parentViewController()->toolbarItems().empty(), !measuring) << "the bar's tools";
        EXPECT_EQ(app()->orvixMainNavigationController()->isToolbarHidden(), !measuring) << "the toolbar on screen";
        // For a person to look at: the measure tools on the toolbar under the image.
        if (measuring) {
            EXPECT_TRUE(orvixtest::writeWindowScreenshot(*window(), "orvix-measure-bar"));
        }
    }
    EXPECT_EQ(serverValue("Single2DView/Annotation/Type"), "LinearMeasurement");
}

// While cine plays the panel offers its short menu with Cine, whose choice closes the cine screen.
TEST_F(MenuPanelServerTest, WhileCinePlaysTheMenuIsShortAndItsCineTileClosesTheCine) {
    const auto& viewer = app()->imagingViewController();
    const auto& features = viewer->featuresManager();
    openMenu(false);
    tap(7);
    EXPECT_FALSE(menu()->isVisible());
    ASSERT_TRUE(features->cineViewController());
    EXPECT_EQ(features->cineViewController()->parentViewController(), viewer);
    std::weak_ptr<OrvixCineViewController> shown = features->cineViewController();

    openMenu(false);
    EXPECT_EQ(tags(), (std::vector<std::int64_t>{7, 14, 16})) << "Cine, Help and Logout";
    tap(7);
    EXPECT_FALSE(menu()->isVisible());
    EXPECT_FALSE(features->cineViewController());
    // Passes whether the cine screen has been destroyed or is merely held somewhere without a
    // parent. The weak pointer keeps the test from prolonging its life.
    EXPECT_FALSE(shown.lock() && shown.lock()->parentViewController());
    openMenu(false);
    EXPECT_TRUE(shows(6)) << "the main menu again";
    app()->dismissImageViewerMenu();

    // The study browser's close of the study in view closes the cine through the app controller.
    delegate->performAction({{WorkflowActionTypeKey, 15}});
    ASSERT_TRUE(features->cineViewController());
    shown = features->cineViewController();
    app()->closeCine();
    EXPECT_FALSE(features->cineViewController());
    EXPECT_FALSE(shown.lock() && shown.lock()->parentViewController());
}

// Escape as the desktop's window takes it, from the top: the menu opened over the cine screen goes first, then the
// cine screen as its Close does, which stops its playing.
TEST_F(MenuPanelServerTest, EscapeClosesTheMenuOverTheCineThenTheCineAsItsCloseDoes) {
    const auto& features = app()->imagingViewController()->featuresManager();
    auto escape = [&] {
        // The handlers are tried in turn and the first to take the key ends the chain, so one call
        // closes one thing. That is why the menu and the cine screen need two calls.
        const auto& shown = window();
        return ui::pressKeyAboveTopScreen(shown, ui::KeyCommand::Escape) || ui::dismissTopPopover(shown) ||
               ui::cancelTopScreen(shown) || ui::pressKeyCommand(shown, std::nullopt, ui::KeyCommand::Escape);
    };
    openMenu(false);
    tap(7);
    ASSERT_TRUE(features->cineViewController());
    std::weak_ptr<OrvixCineViewController> cine = features->cineViewController();

    openMenu(false);
    ASSERT_TRUE(menu()->isVisible());
    EXPECT_TRUE(escape());
    EXPECT_FALSE(menu()->isVisible());
    EXPECT_EQ(features->cineViewController(), cine.lock()) << "the cine screen under the menu stays";

    EXPECT_TRUE(escape());
    EXPECT_FALSE(features->cineViewController());
    EXPECT_FALSE(cine.lock() && cine.lock()->parentViewController()) << "the cine screen left the viewer";
    // Having no parent isn't enough here: anything still holding the screen, such as a running
    // display link, would keep it alive. The wait leaves the run loop time to let go of its last
    // references.
    EXPECT_TRUE(pumpUntil([&] { return cine.expired(); })) << "the cine plays on, its display link holding it";
}

// Pictures of the panel over the rendered view, of the preset submenu and of the form, for a person to look at;
// each shows the tiles' icons (light pixels on the dark panel).
TEST_F(MenuPanelServerTest, ThePanelTheSubmenuAndTheFormAsAPersonSeesThem) {
    window()->setFrame({0, 0, 1024, 768});
    window()->layoutIfNeeded();
    openMenu();
    auto lightPixelsInTile = [&](const std::shared_ptr<ui::Image>& shot, std::int64_t tag) {
        int light = 0;
        // Asks for the panel at each call, so the same lambda measures the main panel first and
        // the submenu after the tap on 4.
        auto shown = panel();
        for (std::size_t s = 0; s < shown->menuItems().size(); ++s)
            for (std::size_t r = 0; r < shown->menuItems()[s].size(); ++r) {
                if (shown->menuItems()[s][r]->tag() != tag) continue;
                auto cell = shown->collectionView()->cellForItemAtIndexPath(
                    ui::IndexPath::forRow(static_cast<long>(r), static_cast<long>(s)));
                // A tile without a cell on screen counts as no light pixels and so fails the
                // comparison with 20.
                if (!cell) return 0;
                const auto frame = cell->convertRectToView(cell->bounds(), window().get());
                // The picture has two pixels to a point in each direction. Doubling the frame and
                // stepping by 2 samples one pixel per point, so a frame from 10 to 60 is read at
                // 20, 22 and so on up to 118.
                for (int y = static_cast<int>(frame.y()) * 2; y < static_cast<int>(frame.maxY()) * 2; y += 2)
                    for (int x = static_cast<int>(frame.x()) * 2; x < static_cast<int>(frame.maxX()) * 2; x += 2)
                        if (x < shot->width() && y < shot->height() && (shot->pixelAt(x, y) & 0xFF) > 0xC0) ++light;
                return light;
            }
        return light;
    };
    auto shot = orvixtest::writeWindowScreenshot(*window(), "orvix-menu");
    ASSERT_TRUE(shot);
    for (std::int64_t tag : {20, 6, 4, 14}) EXPECT_GT(lightPixelsInTile(shot, tag), 20) << tag;
    tap(4);
    shot = orvixtest::writeWindowScreenshot(*window(), "orvix-menu-presets");
    ASSERT_TRUE(shot);
    EXPECT_GT(lightPixelsInTile(shot, 4), 20);

    // The submenu goes first, then the menu. Action 14, which the Share Study tile gives, is then
    // sent directly, so the picture of the form has no menu in it.
    menu()->dismissMenuItems();
    app()->dismissImageViewerMenu();
    delegate->performAction({{WorkflowActionTypeKey, 14}});
    std::shared_ptr<ImageExchangeFormViewController> form;
    ASSERT_TRUE(pumpUntil([&] {
        form = std::dynamic_pointer_cast<ImageExchangeFormViewController>(
            app()->orvixMainNavigationController()->presentedViewController());
        return form != nullptr;
    }));
    EXPECT_TRUE(orvixtest::writeWindowScreenshot(*window(), "orvix-share-study"));
    form->doneImageExchangeWithSender(nullptr);
}

}  // namespace
