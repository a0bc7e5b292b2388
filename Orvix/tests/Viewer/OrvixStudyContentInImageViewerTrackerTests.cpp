// The study tracker on a client state that the test writes: which cells it follows as the layout changes, what it
// reads there (stacks, documents), what a host tells the participants, and what an unload forgets.
#include <gtest/gtest.h>

#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "ViewerTestSupport.h"
#include "platform/base/NotificationCenter.h"

using namespace zentile;
using namespace orvix;

namespace {

using viewertest::guidText;
using viewertest::imageCell;
using viewertest::viewEntry;

// Views and cells have different identifiers, so a tracker that looked up a view by its cell's
// identifier would find nothing.
const std::string kViewA = guidText(1), kViewB = guidText(2), kCellA = guidText(11), kCellB = guidText(12);

class TrackerTest : public viewertest::ViewerStateTest {
protected:
    // The tracker is made after the base setup because it takes the framework from there. It gets
    // the framework before any controller exists, so it can hear the announcements of the
    // controllers that the tests make later.
    void SetUp() override {
        ViewerStateTest::SetUp();
        tracker = OrvixStudyContentInImageViewerTracker::create();
        tracker->setZtFramework(framework);
    }

    // The state of a layout of one or two cells, each view with the stack it shows (none: no stack element).
    void loadLayout(const std::string& name, const std::optional<std::string>& stackA,
                    const std::optional<std::string>& stackB, const std::string& typeA = "2d") {
        const std::string stackPath = stackElementName();
        // No stack and an empty stack are different states here: without a value the element is
        // left out, while an empty text writes an element with nothing in it. Tests use both to
        // show that neither counts as an image.
        auto view = [&](const std::string& guid, const std::string& type, const std::optional<std::string>& stack) {
            return "<GUID-" + guid + "><Type>" + type + "</Type><ViewName>/v</ViewName>" +
                   (stack ? "<" + stackPath + ">" + *stack + "</" + stackPath + ">" : std::string()) + "</GUID-" +
                   guid + ">";
        };
        // The name passed in decides just how many cells there are. The state itself is loaded
        // with "1x1" in every case, so that a test setting "1x2" afterwards makes a real change,
        // which the controller then announces. Both views are in the view list even when one cell
        // is laid out.
        const bool split = name == "1x2" || name == "2x1";
        loadState("<ViewList>" + view(kViewA, typeA, stackA) + view(kViewB, "2d", stackB) +
                  "</ViewList><Layout><CurrentLayoutName>1x1</CurrentLayoutName><ImageCellList>" +
                  imageCell(kViewA, kCellA, 0, split ? 0.5 : 1, 0, 1) +
                  (split ? imageCell(kViewB, kCellB, 0.5, 1, 0, 1) : std::string()) + "</ImageCellList></Layout>");
    }
    // The element's name depends on the protocol in use, so a test that changes the protocol has
    // to do so before it calls loadLayout.
    std::string stackElementName() const {
        return server()->versionCompatibility()->serverSupportsImageStacks() ? "SelectedImageStack" : "SelectedVolume";
    }
    // What the layout's view controller does once a layout is in place: the model rebuilt and announced.
    void layoutUpdated() {
        // The model has to be rebuilt first, because the notification carries the layout as its
        // object and the tracker takes its cells from there. Posted the other way round, it would
        // hand over the previous layout.
        controller->updateLayoutModel();
        base::NotificationCenter::defaultCenter()->postNotification(ClientEngineLayoutUpdatedNotification,
                                                                    controller->layout());
    }
    // Without a value the flag was never written, which is not the same as the text "false". The
    // tests on who may write it depend on this difference.
    std::optional<std::string> sharing() { return stateManager()->getValueWithAppStatePath(kHostSharingImagesPath); }
    std::string viewPath(const std::string& view) const { return "/ViewList/GUID-" + view; }

    OrvixStudyContentInImageViewerTracker::Ref tracker;
    // The fixture owns the controller, so giving it a new one releases the one before. The
    // tracker, by contrast, stays the same through all the cases of a test.
    OrvixLayoutController::Ref controller;
};

TEST_F(TrackerTest, ASplitLayoutIsTrackedAndAHostSaysWhetherEitherCellShowsAStack) {
    // An empty stack name counts like a missing one, and one cell with a stack is enough. "CT 1"
    // in either cell alone gives "true".
    struct Case {
        std::optional<std::string> stackA, stackB;
        std::string sharing;
    } cases[] = {
        {std::nullopt, std::nullopt, "false"},
        {std::string(""), std::string(""), "false"},
        {std::nullopt, std::string("CT 1"), "true"},
        {std::string("CT 1"), std::nullopt, "true"},
    };
    for (const auto& c : cases) {
        loadLayout("1x2", c.stackA, c.stackB);
        controller = OrvixLayoutController::create(framework, server(), nullptr);
        tracker->setCollaboratingType(1);
        // The same tracker serves all rows, so the split flag is cleared by hand. Otherwise the
        // check after the announcement would pass on what the previous row left behind.
        tracker->setIsTrackingSplitLayout(false);
        // The name comes first and switches the tracker to two cells; the layout update then tells
        // it which cells those are. The second cell is checked after both have happened.
        serverSets("/Layout/CurrentLayoutName", "1x2");
        EXPECT_TRUE(tracker->isTrackingSplitLayout());
        layoutUpdated();
        EXPECT_EQ(tracker->firstTrackedStudy()->cellGuid()->stringValue(), kCellA);
        EXPECT_EQ(tracker->secondTrackedStudy()->cellGuid()->stringValue(), kCellB);
        EXPECT_EQ(tracker->firstTrackedStudy()->viewType(), "2d");
        // The cells arrived after the mode was announced, so the flag is worked out again here
        // from the stacks they show.
        tracker->updateSharingImages();
        EXPECT_EQ(sharing(), c.sharing);
        // The write is queued for the server.
        EXPECT_NE(pendingDifference().find("HostSharingImages"), std::string::npos);
    }

    // The cells' stacks follow the state, and the mode's next announcement writes the flag again.
    serverSets(viewPath(kViewA) + "/SelectedImageStack", "");
    serverSets(viewPath(kViewB) + "/SelectedImageStack", "");
    // The tracked info follows the state at once, but a changed stack does not rewrite the flag by
    // itself. It takes the next mode announcement, below "2x1", to turn "true" into "false".
    EXPECT_EQ(tracker->secondTrackedStudy()->imageStackName(), "");
    serverSets("/Layout/CurrentLayoutName", "2x1");
    EXPECT_EQ(sharing(), "false");
    serverSets(viewPath(kViewB) + "/SelectedImageStack", "MR 2");
    EXPECT_EQ(tracker->secondTrackedStudy()->imageStackName(), "MR 2");
    serverSets("/Layout/CurrentLayoutName", "1x2");
    EXPECT_EQ(sharing(), "true");
    // Back in the single layout only the first cell counts; other modes leave the flag alone.
    serverSets("/Layout/CurrentLayoutName", "1x1");
    EXPECT_FALSE(tracker->isTrackingSplitLayout());
    // The second view still shows "MR 2" here, so "false" can only come from the first cell, which
    // is empty.
    EXPECT_EQ(sharing(), "false");
    serverSets(viewPath(kViewB) + "/SelectedImageStack", "MR 3");
    // With "MR 3" in the second view, the rule for split layouts would turn the flag to "true". It
    // keeps its value because "2x2" is neither split nor single.
    serverSets("/Layout/CurrentLayoutName", "2x2");
    EXPECT_FALSE(tracker->isTrackingSplitLayout());
    EXPECT_EQ(sharing(), "false");
}

TEST_F(TrackerTest, OnlyAHostWritesTheSharingFlag) {
    // Type 1 is the one that acts as host in the other tests; these two must write nothing. The
    // loop goes through each path that writes for a host: a mode announcement into a split and
    // back, a layout update, and the direct call.
    for (std::uint64_t type : {0u, 2u}) {
        loadLayout("1x2", std::string("CT 1"), std::nullopt);
        controller = OrvixLayoutController::create(framework, server(), nullptr);
        tracker->setCollaboratingType(type);
        serverSets("/Layout/CurrentLayoutName", "1x2");
        layoutUpdated();
        serverSets("/Layout/CurrentLayoutName", "1x1");
        tracker->updateSharingImages();
        // This tests that the value is absent, so even a written "false" would fail.
        EXPECT_FALSE(sharing()) << type;
        EXPECT_EQ(pendingDifference(), "<DiffScript />") << type;
    }
}

TEST_F(TrackerTest, AThreeDimensionalViewShowsImagesWithoutAStack) {
    // The types "3d" and "MipMprThickSlab" count as showing images with no stack at all.
    // "MipMprAcquisition" does not, so the rule goes by the exact type and not by everything that
    // is not "2d".
    struct Case {
        std::string type;
        std::optional<std::string> stack;
        bool displaying;
    } cases[] = {
        {"3d", std::nullopt, true},          {"MipMprThickSlab", std::nullopt, true},
        {"2d", std::nullopt, false},         {"2d", std::string(""), false},
        {"2d", std::string("CT 1"), true},   {"MipMprAcquisition", std::nullopt, false},
    };
    for (const auto& c : cases) {
        loadLayout("1x1", c.stack, std::nullopt, c.type);
        controller = OrvixLayoutController::create(framework, server(), nullptr);
        layoutUpdated();
        EXPECT_EQ(tracker->firstTrackedStudy()->viewType(), c.type);
        EXPECT_EQ(tracker->isDisplayingImages(), c.displaying) << c.type;
    }
}

TEST_F(TrackerTest, TheStackPathFollowsTheServersSupportForImageStacks) {
    struct Case {
        std::string protocol;
        std::string followed;
        std::string ignored;
    } cases[] = {
        {"2.9.0", "SelectedVolume", "SelectedImageStack"},
        {"3.0.0", "SelectedImageStack", "SelectedVolume"},
    };
    for (const auto& c : cases) {
        // The protocol is set before the state is loaded because loadLayout picks the element's
        // name by it. "first" thus lands in SelectedVolume under 2.9.0 and in SelectedImageStack
        // under 3.0.0.
        useProtocol(c.protocol);
        loadLayout("1x1", std::string("first"), std::nullopt);
        controller = OrvixLayoutController::create(framework, server(), nullptr);
        layoutUpdated();
        EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "first") << c.protocol;
        // A write to the other element must have no effect. Checking this before the followed
        // element changes rules out that the tracker listens to both.
        serverSets(viewPath(kViewA) + "/" + c.ignored, "other");
        EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "first") << c.protocol;
        serverSets(viewPath(kViewA) + "/" + c.followed, "second");
        EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "second") << c.protocol;
    }
}

TEST_F(TrackerTest, ADocumentCellFollowsItsAddressAndThePlaceholderEmptiesIt) {
    // The entry has both an address and a leftover stack name. For a document view the address is
    // what counts, so "stale" must not appear as the name.
    loadState("<ViewList><GUID-" + kViewA + "><Type>ClientView</Type><ViewName>/c</ViewName><Url>http://h/doc.pdf</Url>"
              "<SelectedImageStack>stale</SelectedImageStack></GUID-" + kViewA + "></ViewList><Layout><ImageCellList>" +
              imageCell(kViewA, kCellA, 0, 1, 0, 1) + "</ImageCellList></Layout>");
    controller = OrvixLayoutController::create(framework, server(), nullptr);
    // This question is answered from the state alone and works before any layout update. A cell
    // that the list does not hold gives false.
    EXPECT_TRUE(tracker->cellContainsNonDicomForCellGuid(*ZTGuid::guidWithString(kCellA)));
    EXPECT_FALSE(tracker->cellContainsNonDicomForCellGuid(*ZTGuid::guidWithString(kCellB)));
    layoutUpdated();
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "http://h/doc.pdf");
    EXPECT_TRUE(tracker->isDisplayingImages());
    const auto placeholder = NonDicomInstance::dummyNonDicomInstanceForUnloading()->loadURL();
    ASSERT_TRUE(placeholder);
    // The placeholder marks a document that is being taken away. It is an address like any other
    // in the state, so the tracker has to recognise it and store an empty name; otherwise the cell
    // would go on counting as showing something.
    serverSets(viewPath(kViewA) + "/Url", *placeholder);
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "");
    EXPECT_FALSE(tracker->isDisplayingImages());
    serverSets(viewPath(kViewA) + "/Url", "http://h/picture.png");
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "http://h/picture.png");
}

TEST_F(TrackerTest, AnInfoThatMovesOnNoLongerHearsItsOldCell) {
    // No controller is made in this test: the cell is set directly, which is enough to read the
    // stack and to follow it.
    loadLayout("1x1", std::string("A1"), std::string("B1"));
    tracker->setFirstCellGuid(ZTGuid::guidWithString(kCellA));
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "A1");
    // The old cell leaves the layout before the info is moved: its view is no longer to be found from the cell.
    replaceTree("/Layout/ImageCellList", "<ImageCellList>" + imageCell(kViewB, kCellB, 0, 1, 0, 1) + "</ImageCellList>");
    tracker->setFirstCellGuid(ZTGuid::guidWithString(kCellB));
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "B1");
    // Had the info stayed registered on its old view, this write would replace "B1" with "A2". The
    // registration must therefore be undone without looking the old cell up in the list, where it
    // no longer is.
    serverSets(viewPath(kViewA) + "/SelectedImageStack", "A2");
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "B1");
    serverSets(viewPath(kViewB) + "/SelectedImageStack", "B2");
    EXPECT_EQ(tracker->firstTrackedStudy()->imageStackName(), "B2");
    // A cell the list does not hold has no view: no name, nothing followed.
    tracker->setFirstCellGuid(ZTGuid::guidWithString(guidText(99)));
    // No value, not an empty text, because there is no view to read from. The write to the last
    // followed view below must not bring a name back either.
    EXPECT_FALSE(tracker->firstTrackedStudy()->imageStackName());
    serverSets(viewPath(kViewB) + "/SelectedImageStack", "B3");
    EXPECT_FALSE(tracker->firstTrackedStudy()->imageStackName());
}

TEST_F(TrackerTest, AnUnloadForgetsOnlyThatStudysInfo) {
    loadLayout("1x2", std::string("A1"), std::string("B1"));
    controller = OrvixLayoutController::create(framework, server(), nullptr);
    serverSets("/Layout/CurrentLayoutName", "1x2");
    layoutUpdated();
    // The keys are set by hand because no study is loaded here. The unload finds its info by this
    // key alone.
    tracker->firstTrackedStudy()->setStudyIdentifierKey("study-1");
    tracker->secondTrackedStudy()->setStudyIdentifierKey("study-2");
    tracker->secondTrackedStudy()->setPatientName("Doe^Jane");
    // A reference to the first info is kept so that the check after the unload can tell the same
    // object from a new one with equal contents.
    const auto first = tracker->firstTrackedStudy();
    tracker->studyWasUnLoadedWithKey("study-2");
    EXPECT_EQ(tracker->firstTrackedStudy(), first);
    EXPECT_EQ(first->studyIdentifierKey(), "study-1");
    // Read again after the unload, since the second info is replaced by a fresh one: no key, no
    // patient name, no stack and an empty cell identifier. A reference taken earlier might still
    // show the old study.
    const auto& second = tracker->secondTrackedStudy();
    EXPECT_FALSE(second->studyIdentifierKey());
    EXPECT_FALSE(second->patientName());
    EXPECT_FALSE(second->imageStackName());
    EXPECT_TRUE(second->cellGuid()->isGuidEmpty());
    // The new info is on no cell, so the old one's stack no longer reaches it.
    serverSets(viewPath(kViewB) + "/SelectedImageStack", "B2");
    EXPECT_FALSE(tracker->secondTrackedStudy()->imageStackName());
    serverSets(viewPath(kViewA) + "/SelectedImageStack", "A2");
    EXPECT_EQ(first->imageStackName(), "A2");

    // A study alone in the view is the first cell's, in a layout that is not split.
    auto study = Study::create();
    study->setHashedStudyKey("study-1");
    // The key matches the first cell's study, but the layout is still split, so the answer is
    // false. After the change to "1x1" the same study gives true, and a study with the second key
    // gives false.
    EXPECT_FALSE(tracker->isStudyAloneInView(*study));
    serverSets("/Layout/CurrentLayoutName", "1x1");
    EXPECT_TRUE(tracker->isStudyAloneInView(*study));
    study->setHashedStudyKey("study-2");
    EXPECT_FALSE(tracker->isStudyAloneInView(*study));
}

TEST_F(TrackerTest, WithoutAFrameworkNothingIsReadOrFollowed) {
    loadLayout("1x1", std::string("A1"), std::nullopt);
    // This takes away the framework that the setup gave. The cell identifier is still stored
    // afterwards, but there is no state to read a stack from or to register with.
    tracker->setZtFramework(nullptr);
    tracker->setFirstCellGuid(ZTGuid::guidWithString(kCellA));
    EXPECT_EQ(tracker->firstTrackedStudy()->cellGuid()->stringValue(), kCellA);
    EXPECT_FALSE(tracker->firstTrackedStudy()->imageStackName());
    serverSets(viewPath(kViewA) + "/SelectedImageStack", "A2");
    EXPECT_FALSE(tracker->firstTrackedStudy()->imageStackName());
    // Being host is not enough: without a framework there is no state to write the flag to, and
    // the call has to return quietly.
    tracker->setCollaboratingType(1);
    tracker->updateSharingImages();
    EXPECT_FALSE(sharing());
    // Only layouts are heard.
    base::NotificationCenter::defaultCenter()->postNotification(ClientEngineLayoutUpdatedNotification,
                                                                viewertest::makeObserver());
    // The notification above carried an object that is no layout, so the handler has to check the
    // type before it takes cells from it. The tracked cell is unchanged.
    EXPECT_EQ(tracker->firstTrackedStudy()->cellGuid()->stringValue(), kCellA);
}

TEST(OrvixTrackedStudyInfoTest, ThePlaceholderAddressIsStoredAsTheEmptyText) {
    auto info = OrvixTrackedStudyInfo::create();
    EXPECT_TRUE(info->cellGuid()->isGuidEmpty());
    EXPECT_FALSE(info->imageStackName());
    info->setImageStackName(NonDicomInstance::dummyNonDicomInstanceForUnloading()->loadURL());
    // The empty text and no value stay distinct in the info: the placeholder ends as the first, an
    // explicit nullopt as the second.
    EXPECT_EQ(info->imageStackName(), "");
    info->setImageStackName("CT 1");
    EXPECT_EQ(info->imageStackName(), "CT 1");
    info->setImageStackName(std::nullopt);
    EXPECT_FALSE(info->imageStackName());
}

}  // namespace
