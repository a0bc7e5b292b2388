// The menu's tree from snapshots of the viewer's state: which items the view, the server, the device and the
// collaboration role allow, in their order, with their enabled and selected states and children, and the two
// submenus. Each tree is written as text: a tag, "-" when disabled, "*" when selected, children in parentheses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Menu/TovMenuController.h"
#include "Orvix/Menu/TovMenuModel.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Viewer/ViewerTestSupport.h"
#include "platform/base/Exception.h"
#include "platform/base/UserDefaults.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Device.h"

using namespace zentile;
using namespace orvix;

namespace {

// Writes a list of items as text and calls itself for children. The dash comes before the star, so
// a disabled, selected item 20 reads "20-*". An item without children gets no parentheses, and an
// empty list gives an empty string.
std::string render(const std::vector<TovMenuModel::Ref>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ' ';
        out += std::to_string(item->tag());
        if (!item->enabled()) out += '-';
        if (item->selected()) out += '*';
        if (!item->childMenus().empty()) out += "(" + render(item->childMenus()) + ")";
    }
    return out;
}

// The defaults describe a ready viewer with a single 2D view on a tablet, outside any session.
// Each case changes just the fields it is about, so a new default here would alter the expected
// text of many cases.
struct Snapshot {
    std::uint64_t mode = 0;
    std::uint64_t collaborating = CollaboratingTypeNone;
    bool allowed = true, ready = true, server = true, split = false, dicom = true, nonDicom = false;
    bool tablet = true, exchange = false, dictation = false, dictating = false, appState = false;
    bool gsps = false, link = false, linkNumber = false;
    // Picks the metadata item: 0 gives tag 31, 1 gives 32 and 2 gives 33. With 3 the item is left
    // out.
    std::uint64_t metadata = 1;
    // Linking by slice number is offered in a split view on 4.1.0 but not on 4.0.0.
    std::string protocol = "4.1.0";
};

// Joins a real layout controller and collaboration model to the menu controller. The menu takes
// the layout mode and the session role from these two, and the rest mostly from its own setters.
class MenuTreeTest : public viewertest::ViewerStateTest {
protected:
    void SetUp() override {
        // The base class comes first, because the framework and server used below are inherited
        // from it.
        ViewerStateTest::SetUp();
        layout = OrvixLayoutController::create(framework, server(), nullptr);
        collaboration = ClientEngineCollaborationModel::create(framework);
        menu = TovMenuController::create();
        menu->setViewLayoutController(layout);
        menu->setCollaborationModel(collaboration);
        // The configuration is written before the shared object is fetched and before any test
        // changes its features.
        bundle.writeConfiguration({});
        configuration = AppConfiguration::sharedAppConfiguration();
    }

    // Writes every field of the snapshot, also those left at their defaults, so nothing from an
    // earlier case in the same test carries over. A field added to Snapshot needs a line here. The
    // slab thickness is not part of it, and tests set it themselves.
    void apply(const Snapshot& s) {
        // The mode is kept as a plain number and cast here, so that a case can write s.mode = 3.
        layout->setLayoutMode(static_cast<OrvixLayoutMode>(s.mode));
        collaboration->setCollaboratingType(s.collaborating);
        ui::Device::currentDevice()->setUserInterfaceIdiom(s.tablet ? ui::UserInterfaceIdiom::Pad
                                                                    : ui::UserInterfaceIdiom::Phone);
        // The whole set is replaced, so the empty set takes the feature away again.
        configuration->setFeatures(s.appState ? std::set<std::string>{AppFeatureAppStateDisplay} : std::set<std::string>{});
        // The protocol version reaches the menu through the stored defaults, under the key for the
        // most recent server, and not through a setter.
        base::UserDefaults::standardUserDefaults()->setObject(base::Value(s.protocol), UserDefaultStoredMostRecentServer);
        menu->setAllowedToInteract(s.allowed);
        menu->setAppStatusReady(s.ready);
        menu->setUsingServerRendering(s.server);
        menu->setIsSplitView(s.split);
        menu->setIsDicomVisible(s.dicom);
        menu->setIsNonDicomVisible(s.nonDicom);
        menu->setIsImageExchangeEnabled(s.exchange);
        menu->setIsDictationEnabled(s.dictation);
        menu->setIsDictationActive(s.dictating);
        menu->setIsGSPSEnabled(s.gsps);
        menu->setIsLinkScrollingEnabled(s.link);
        menu->setIsLinkScrollingBySliceNumberEnabled(s.linkNumber);
        menu->setMetadataState(s.metadata);
    }

    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedUiState ui;
    OrvixLayoutController::Ref layout;
    std::shared_ptr<ClientEngineCollaborationModel> collaboration;
    TovMenuController::Ref menu;
    AppConfiguration::Ref configuration;
};

// Compares the whole tree as one string, so an item that is extra, missing, out of order or in the
// wrong state fails the case.
TEST_F(MenuTreeTest, SnapshotsGiveTheirMainMenus) {
    struct Case {
        const char* name;
        // Changes a fresh default snapshot. An empty function tests the defaults themselves.
        std::function<void(Snapshot&)> change;
        const char* expected;
    };
    // The split cases show how children follow the state. Linked scrolling on gives 2(25), off
    // gives 2(26); linking by number on gives 3(27), off gives 3(28). Likewise GSPS on gives
    // 12(29) and off gives 12(30). A split view also turns 1(24) into 1(23). A participant who may
    // not interact keeps 9, 14 and 16 enabled, while a viewer that is not ready disables 9 as well
    // and loses the view modes and layouts. In 12-(30) the parent is disabled but its child is
    // not.
    const Case cases[] = {
        {"single 2D on a tablet", [](Snapshot&) {}, "0(20* 21 22) 1(24) 6 7 9 4 13 32 12(30) 11 14 16"},
        {"every optional item",
         [](Snapshot& s) { s.exchange = s.dictation = s.appState = true; },
         "0(20* 21 22) 1(24) 6 7 9 4 13 18 32 12(30) 11 19 15 14 16"},
        {"phone", [](Snapshot& s) { s.tablet = false; }, "0(20* 21 22) 6 7 9 4 13 32 12(30) 11 14 16"},
        {"3D", [](Snapshot& s) { s.mode = 1; }, "0(20 21* 22) 1(24) 9 4 13 8 32 11 14 16"},
        {"MIP/MPR thick slab", [](Snapshot& s) { s.mode = 2; }, "0(20 21 22*) 1(24) 9 4 13 5 32 11 14 16"},
        {"MIP/MPR", [](Snapshot& s) { s.mode = 3; }, "0(20 21 22) 1(24) 9 4 13 5 32 12(30) 11 14 16"},
        {"split side by side, linked, GSPS on, metadata off",
         [](Snapshot& s) { s.mode = 4; s.split = true; s.link = true; s.gsps = true; s.metadata = 0; s.dictation = true; },
         "0(20 21 22) 1(23) 6 9 4 13 2(25) 3(28) 31 12(29) 11 14 16"},
        {"split one above the other, linked by number, metadata full",
         [](Snapshot& s) { s.mode = 5; s.split = true; s.linkNumber = true; s.metadata = 2; },
         "0(20 21 22) 1(23) 6 9 4 13 2(26) 3(27) 33 12(30) 11 14 16"},
        {"split on protocol 4.0.0 has no linking by number",
         [](Snapshot& s) { s.mode = 4; s.split = true; s.protocol = "4.0.0"; },
         "0(20 21 22) 1(23) 6 9 4 13 2(26) 32 12(30) 11 14 16"},
        {"host", [](Snapshot& s) { s.collaborating = CollaboratingTypeHost; s.exchange = s.dictation = true; },
         "0(20* 21 22) 1(24) 6 9 4 13 18 32 12(30) 11 14 16"},
        {"participant who may interact",
         [](Snapshot& s) { s.collaborating = CollaboratingTypeParticipant; s.exchange = s.dictation = true; },
         "9 4 13 14 16"},
        {"participant who may not interact",
         [](Snapshot& s) { s.collaborating = CollaboratingTypeParticipant; s.allowed = false; s.mode = 3; },
         "9 4- 13- 5- 14 16"},
        {"participant in 3D", [](Snapshot& s) { s.collaborating = CollaboratingTypeParticipant; s.mode = 1; },
         "9 4 13 8 14 16"},
        {"not ready", [](Snapshot& s) { s.ready = false; s.exchange = s.dictation = true; s.mode = 4; s.split = true; },
         "6- 9- 4- 13 18- 32- 12-(30) 11- 14 16"},
        {"no server rendering, a non-DICOM cell",
         [](Snapshot& s) { s.server = false; s.dicom = false; s.nonDicom = true; s.dictation = true; },
         "0(20*) 1(24) 9 13 14 16"},
        {"dictating hides the layouts", [](Snapshot& s) { s.dictating = true; },
         "0(20* 21 22) 6 7 9 4 13 32 12(30) 11 14 16"},
        {"a metadata level of no kind", [](Snapshot& s) { s.metadata = 3; },
         "0(20* 21 22) 1(24) 6 7 9 4 13 12(30) 11 14 16"},
        {"full screen", [](Snapshot& s) { s.mode = 7; }, "0(20 21 22) 1(24) 9 4 13 32 12(30) 11 14 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so changes do not add up.
        Snapshot snapshot;
        c.change(snapshot);
        apply(snapshot);
        // The root itself is not written, just its children, so the text starts with the first
        // item of the menu.
        EXPECT_EQ(render(menu->createMainMenu()->childMenus()), c.expected);
        // Both conditions must hold. The participant who may not interact and the viewer that is
        // not ready each fail one of them.
        EXPECT_EQ(menu->isMenuEnabled(), snapshot.allowed && snapshot.ready);
        EXPECT_EQ(menu->isCollaborationParticipant(), snapshot.collaborating == CollaboratingTypeParticipant);
    }
}

// Enabled decides whether a mode is listed, Available whether it can be chosen. The 3D mode is not
// enabled and disappears. The 2D mode is unavailable, so it is listed as disabled but keeps its
// selection mark, since it is still the current layout.
TEST_F(MenuTreeTest, TheViewModesFollowWhatTheServerOffers) {
    loadState("<Single2DView><Enabled>true</Enabled><Available>false</Available></Single2DView>"
              "<Single3DView><Enabled>false</Enabled></Single3DView>"
              "<MipMprView><Enabled>true</Enabled><Available>false</Available></MipMprView>");
    apply({});
    // The first 13 characters end just after the tag of the next item. They show that the list of
    // modes closes after 22, without depending on the rest of the menu.
    EXPECT_EQ(render(menu->createMainMenu()->childMenus()).substr(0, 13), "0(20-* 22-) 1");
}

TEST_F(MenuTreeTest, ItemsCarryTheirTitlesImagesAndSections) {
    Snapshot snapshot;
    snapshot.appState = true;
    apply(snapshot);
    auto root = menu->createMainMenu();
    EXPECT_EQ(root->title(), "Main menu");
    EXPECT_EQ(root->group(), TovMenuGroupRoot);
    const auto& items = root->childMenus();
    // Searches the top level only, and gives null for a tag that is not there.
    auto find = [&](std::int64_t tag) -> TovMenuModel::Ref {
        for (const auto& item : items)
            if (item->tag() == tag) return item;
        return nullptr;
    };
    struct Expect {
        std::int64_t tag;
        const char* title;
        // An item without an image has no value here, which is not the same as an empty name.
        std::optional<std::string> image;
        std::int64_t group;
    };
    // The last number is the item's group: 0 for the view modes, 1 for the tools and 2 for the
    // rest.
    for (const auto& e : {Expect{0, "View Mode", std::nullopt, 0}, Expect{6, "Measure", "MeasurementTools", 1},
                          Expect{7, "Cine", "MobileCineIcon", 1}, Expect{9, "Collaboration", "CollabList", 1},
                          Expect{32, "Metadata Display", "MetadataLimited", 1}, Expect{12, "GSPS Display", std::nullopt, 1},
                          Expect{11, "JPEG Quality", "ImageQuality", 1}, Expect{15, "App State Viewer", std::nullopt, 2},
                          Expect{14, "Help", "Help", 2}, Expect{16, "Logout", "EndSession", 2}}) {
        auto item = find(e.tag);
        // Stops the test here, because the lines below read through the pointer.
        ASSERT_TRUE(item) << e.tag;
        EXPECT_EQ(item->title(), e.title);
        EXPECT_EQ(item->imageName(), e.image) << e.tag;
        EXPECT_EQ(item->group(), e.group) << e.tag;
    }
    // A reference into the tree. It stays valid because root owns the items for the whole test.
    // The default tablet snapshot gives 1(24), so there is a first child.
    const auto& split = find(1)->childMenus().front();
    EXPECT_EQ(split->title(), "Split View");
    EXPECT_EQ(split->imageName(), "SplitLayout");
    // The snapshot leaves GSPS off, so the child is tag 30 with the image for that state.
    EXPECT_EQ(find(12)->childMenus().front()->imageName(), "GSPSOff");

    // Headings as the first item of a section asks them.
    EXPECT_EQ(find(0)->stringNameForGroup(0), "View Mode");
    EXPECT_EQ(find(6)->stringNameForGroup(1), "Tools");
    // Tags 4 and 5 bring their own heading in place of "Tools". Since the panel asks the first
    // item of a section, the order matters: in each main menu above that lists 4, tag 9 of group 1
    // comes before it.
    EXPECT_EQ(TovMenuModel::create("P", 4, true, 1)->stringNameForGroup(1), "Presets");
    EXPECT_EQ(TovMenuModel::create("S", 5, true, 1)->stringNameForGroup(1), "Slab Thickness");
    EXPECT_EQ(find(14)->stringNameForGroup(2), "Other");
    // A group outside 0 to 2 gives an empty heading, not an error.
    EXPECT_EQ(find(14)->stringNameForGroup(3), "");
}

TEST_F(MenuTreeTest, TheShortMenuNeedsNoLayoutAndCineJoinsItUnderItsRule) {
    Snapshot snapshot;
    snapshot.appState = true;
    apply(snapshot);
    // Taken away on purpose: the short menu must be built without it, while the main menu throws,
    // as the end of this test shows.
    menu->setViewLayoutController(nullptr);
    EXPECT_EQ(render(menu->createBasicMenuWithHelpEnabled(true)->childMenus()), "15 14 16");
    auto root = menu->createBasicMenuWithHelpEnabled(false);
    // The argument disables Help and leaves the other items as they are.
    EXPECT_EQ(render(root->childMenus()), "15 14- 16");
    menu->addCineOptionToMenu(root);
    // Cine is added at the end of the root passed in, which is changed in place. It takes its
    // position on screen later, when the panel sorts items by group.
    EXPECT_EQ(render(root->childMenus()), "15 14- 16 7");

    // Cine is left out in a host's session and without server rendering.
    menu->setViewLayoutController(layout);
    collaboration->setCollaboratingType(CollaboratingTypeHost);
    // A new root is needed, because the earlier one already holds Cine.
    root = menu->createBasicMenuWithHelpEnabled(true);
    menu->addCineOptionToMenu(root);
    EXPECT_EQ(render(root->childMenus()), "15 14 16");

    try {
        menu->setViewLayoutController(nullptr);
        menu->createMainMenu();
        // Reached only when no exception was thrown, so a main menu built without a layout fails
        // the test.
        ADD_FAILURE() << "the main menu needs the layout controller";
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.name(), base::NSInternalInconsistencyException);
        // The text is compared exactly, so the message in the controller and this line must change
        // together.
        EXPECT_EQ(exception.reason(), "Creating main menu with viewlayoutcontroller intialized");
    }
}

TEST_F(MenuTreeTest, ThePresetSubmenuListsTheGroupsPresetsAndMarksTheSelectedOne) {
    // The selected index counts from 0, so 1 marks Lung, the second preset.
    loadState("<Presets2D><Presets><Preset>Abdomen</Preset><Preset>Lung</Preset><Preset>Bone</Preset></Presets>"
              "<SelectedIndex>1</SelectedIndex></Presets2D>");
    apply({});
    auto root = menu->createPresetSubMenu();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->title(), "Presets");
    // The parent and all presets share tag 4. A choice can therefore be told apart by its index,
    // not by its tag.
    EXPECT_EQ(render({root}), "4(4 4* 4)");
    std::vector<std::string> titles;
    for (const auto& child : root->childMenus()) {
        titles.push_back(child->title());
        // The title was added just before, so size - 1 is this child's position, starting at 0.
        EXPECT_EQ(child->index(), static_cast<std::int64_t>(titles.size() - 1));
        EXPECT_EQ(child->imageName(), "Presets");
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Abdomen", "Lung", "Bone"}));

    // Just outside the valid range 0 to 2 on either side. The presets are still listed, with none
    // marked.
    for (const char* index : {"3", "-1"}) {
        serverSets("/Presets2D/SelectedIndex", index);
        EXPECT_EQ(render({menu->createPresetSubMenu()}), "4(4 4 4)") << index;
    }
    replaceTree("/Presets2D", "<Presets2D><Presets/></Presets2D>");
    // Without presets the parent remains, but has no children. This differs from the next case,
    // where no server rendering means no submenu at all.
    EXPECT_EQ(render({menu->createPresetSubMenu()}), "4");
    menu->setUsingServerRendering(false);
    EXPECT_FALSE(menu->createPresetSubMenu());
}

// The entries run from 0 to 50 mm with both ends included, which makes 51.
TEST_F(MenuTreeTest, TheThicknessSubmenuHasFiftyOneEntriesInTheMipMprLayouts) {
    Snapshot snapshot;
    snapshot.mode = 2;
    apply(snapshot);
    // Set to the last entry, so the check on back() below also proves that the upper end can be
    // selected.
    menu->setSlabThickness(50);
    auto root = menu->createThicknessSubMenu();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->title(), "Slab Thickness");
    EXPECT_FALSE(root->imageName());
    // Stops the test on a wrong count, because the lines below read the first, the last and the
    // eighth entry.
    ASSERT_EQ(root->childMenus().size(), 51u);
    EXPECT_EQ(root->childMenus().front()->title(), "0 mm");
    EXPECT_EQ(root->childMenus().back()->title(), "50 mm");
    // The index is the thickness in millimetres, since the list starts at 0 and rises by 1.
    EXPECT_EQ(root->childMenus().back()->index(), 50);
    EXPECT_TRUE(root->childMenus().back()->selected());
    EXPECT_EQ(root->childMenus()[7]->imageName(), "Thickness");

    // One past the last entry: the submenu is still built, but no entry is marked.
    menu->setSlabThickness(51);
    // The marks are set while the submenu is built, so it is created again after the change.
    root = menu->createThicknessSubMenu();
    for (const auto& child : root->childMenus()) EXPECT_FALSE(child->selected());
    // Plain MIP/MPR offers the submenu as the snapshot's mode 2 did. In the single 2D layout the
    // call returns null, so a caller has to check the result.
    layout->setLayoutMode(OrvixLayoutMode::mipMpr);
    EXPECT_TRUE(menu->createThicknessSubMenu());
    layout->setLayoutMode(OrvixLayoutMode::single2D);
    EXPECT_FALSE(menu->createThicknessSubMenu());
}

}  // namespace
