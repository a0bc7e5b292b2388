// The participant list of the share screen on a host's session: rows by join time with the host's own row,
// names, e-mail addresses, swatches and the two buttons' looks, what a participant sees, the swipe to remove and
// the two toggles. Participants here are entries the host's state holds (the server's own join is tested with a
// real participant in the screen's tests).
#include <gtest/gtest.h>

#include "Sharing/CollaborationTestSupport.h"
#include "Orvix/ImagingSession/CollaborationParticipantInfo.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/ui/TableViewRowAction.h"
#include "support/WindowScreenshot.h"
#include "platform/ui/View.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::collaboration {
namespace {

class ParticipantListTest : public CollaborationScreenTest {
protected:
    void SetUp() override {
        CollaborationScreenTest::SetUp();
        host = connected();
        manager = host->framework()->collaborationManager();
        // Waits until the manager knows its own session and names it as the owner; the ids are
        // compared by value. If that never happens, the ASSERT fails and the test body is not run.
        ASSERT_TRUE(pumpUntil([&] {
            auto owner = manager->ownerSession();
            return owner && manager->sessionId() && *owner == *manager->sessionId();
        }));
        // The host hosts already, its own markup shown as a start makes it: showing the list starts nothing.
        drainMainLoop();
        host->collaborationModel()->setCollaboratingType(CollaboratingTypeHost);
        manager->setMarkupVisible(manager->sessionId(), true);
    }
    // Puts a participant straight into the manager's state under a new id, which is returned so
    // that a test can ask about this entry later. An argument left out adds no child element,
    // which is not the same as an empty one: without `name` the row falls back to "Participant",
    // and without `interact` the right counts as off. The list sorts by `jointime`, so the order
    // of the calls does not matter.
    ZTGuid::Ref addParticipant(const std::string& joinTime, const std::optional<std::string>& name,
                               const std::optional<std::string>& email, const char* interact = nullptr) {
        auto session = ZTGuid::createGuid();
        auto info = ZTXmlElement::elementWithName("UserInfo");
        info->setText("jointime", joinTime);
        if (name) info->setText("name", *name);
        if (email) info->setText("email", *email);
        if (interact) info->setText("interact", interact);
        manager->setSessionUserInfo(*session, info);
        return session;
    }
    // Builds and fills the screen without putting it in the window. That is enough to read rows,
    // but a test that taps or drags must also call `present`.
    void showList() {
        screen = makeScreen(host);
        screen->loadViewIfNeeded();
        screen->setupForCollaborationState();
    }

    std::shared_ptr<ImagingServiceController> host;
    std::shared_ptr<ZTCollaborationManager> manager;
};

TEST_F(ParticipantListTest, RowsFollowJoinTimeWithTheHostFirstAndNamelessParticipantsNamedParticipant) {
    // Stored in another order than they joined; the host joined first (the server's own join time).
    auto bea = addParticipant("9999999999.5", std::string("Bea"), std::string("bea@example.org"), "1");
    auto nameless = addParticipant("9999999998.5", std::nullopt, std::string("anon@example.org"));
    showList();
    present(screen);
    auto table = screen->participantTableView();
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, 0), "Participants");
    // An ASSERT, because the lines below use rows 0 to 2 without checking for null.
    ASSERT_EQ(names(), (std::vector<std::string>{"Host", "Participant", "Bea"}));

    auto hostRow = row(0);
    EXPECT_EQ(hostRow->emailLabel()->text(), "");
    // The host's own row has no button for the right to interact, though it keeps the one for its
    // markup.
    EXPECT_TRUE(hostRow->canInteractButton()->isHidden());
    EXPECT_EQ(*hostRow->sessionId(), *manager->sessionId());
    EXPECT_TRUE(shows(*hostRow->cursorButton(), "CollaborationCursorOn")) << "the host's markup is shown";

    auto namelessRow = row(1);
    EXPECT_EQ(*namelessRow->sessionId(), *nameless);
    EXPECT_EQ(namelessRow->emailLabel()->text(), "anon@example.org");
    EXPECT_FALSE(namelessRow->canInteractButton()->isHidden());
    // This entry was made without an `interact` element and shows the same look as a right that is
    // switched off. Bea's entry has "1" and shows the other one.
    EXPECT_TRUE(shows(*namelessRow->canInteractButton(), "CollaborationInteractOff"));
    EXPECT_EQ(namelessRow->canInteractButton()->tintColor(), offTint());

    auto beaRow = row(2);
    EXPECT_EQ(beaRow->emailLabel()->text(), "bea@example.org");
    EXPECT_TRUE(shows(*beaRow->canInteractButton(), "CollaborationInteractOn"));
    EXPECT_EQ(beaRow->canInteractButton()->tintColor(), brandTint());
    EXPECT_FALSE(beaRow->emailLabel()->isHidden());
    EXPECT_TRUE(beaRow->cursorButton()->isUserInteractionEnabled());
    // A template image is drawn in the button's tint. Without this mode the tints compared above
    // would be set but would not colour the picture.
    EXPECT_EQ(beaRow->cursorButton()->imageForState(ui::ControlStateNormal)->renderingMode(),
              ui::ImageRenderingMode::AlwaysTemplate);

    // The swatch in the session's colour, with rounded corners.
    const ZTColor colour = manager->getSessionDefaultColor(*bea);
    // The manager's colour has parts from 0 to 255 and the view's from 0 to 1, so a part of 51
    // must arrive as 0.2. The small tolerance allows for rounding in the division.
    const ui::Color swatch = beaRow->cursorSwatchView()->backgroundColor();
    EXPECT_NEAR(swatch.red, colour.r() / 255.0, 1e-9);
    EXPECT_NEAR(swatch.green, colour.g() / 255.0, 1e-9);
    EXPECT_NEAR(swatch.blue, colour.b() / 255.0, 1e-9);
    EXPECT_DOUBLE_EQ(beaRow->cursorSwatchView()->layer()->cornerRadius(), 4.0);

    // Only participants' rows can be swiped, with one "Remove".
    EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(*table, {0, 0}));
    EXPECT_TRUE(screen->tableViewEditActionsForRowAtIndexPath(*table, {0, 0}).empty());
    EXPECT_TRUE(screen->tableViewCanEditRowAtIndexPath(*table, {0, 2}));
    auto actions = screen->tableViewEditActionsForRowAtIndexPath(*table, {0, 2});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->title(), "Remove");
    EXPECT_EQ(screen->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*table, {0, 2}), "Remove");
    window->layoutIfNeeded();
    // Laid out first, so that the picture shows the finished rows.
    writeWindowScreenshot(*window, "collaboration-participants");
}

TEST_F(ParticipantListTest, AParticipantSeesNoAddressesAndNoWorkingControls) {
    auto bea = addParticipant("9999999999.5", std::string("Bea"), std::string("bea@example.org"));
    // Set before the list is made, so the screen is filled in the participant's role. It replaces
    // the host role given in SetUp.
    host->collaborationModel()->setCollaboratingType(CollaboratingTypeParticipant);
    showList();
    auto table = screen->participantTableView();
    ASSERT_EQ(names().size(), 2u);
    // Row 0, the host's, is held to the same rules as Bea's: no address, no working button and no
    // swipe, whoever the row belongs to.
    for (long index = 0; index < 2; ++index) {
        auto cell = row(index);
        EXPECT_TRUE(cell->emailLabel()->isHidden()) << index;
        EXPECT_FALSE(cell->cursorButton()->isUserInteractionEnabled()) << index;
        EXPECT_FALSE(cell->canInteractButton()->isUserInteractionEnabled()) << index;
        EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(*table, {0, index})) << index;
        EXPECT_TRUE(screen->tableViewEditActionsForRowAtIndexPath(*table, {0, index}).empty()) << index;
    }
    // A tap on a deaf button reaches nothing.
    ui::TouchSimulator touches(window);
    // Presented only now, because the checks above just read cells, while a simulated touch needs
    // the screen in the window.
    present(screen);
    auto cell = row(1);
    touches.tapView(cell->canInteractButton());
    drainMainLoop();
    // Bea was added without the right, so it would be on now if the tap had reached the toggle.
    EXPECT_FALSE(getSessionCanInteract(*manager, *bea));
    // And a removal asked for all the same changes nothing.
    screen->tableViewCommitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, {0, 1});
    EXPECT_FALSE(getSessionIsRemoved(*manager, *bea));
}

// The entries are stored as Later, Earlier but shown as Earlier, Later. Row 1 must be looked up in
// the shown order; counting in the stored order could mark the wrong person.
TEST_F(ParticipantListTest, RemovingTheSecondRowMarksTheParticipantShownThere) {
    auto later = addParticipant("9999999999.5", std::string("Later"), std::nullopt);
    auto earlier = addParticipant("9999999998.5", std::string("Earlier"), std::nullopt);
    showList();
    present(screen);
    ASSERT_EQ(names(), (std::vector<std::string>{"Host", "Earlier", "Later"}));
    auto table = screen->participantTableView();
    table->layoutIfNeeded();
    ui::TouchSimulator touches(window);
    // Touches are given in the window's coordinates, so the row's centre is converted from the
    // table's. The drag goes 150 points to the left at the same height, which opens the row's
    // actions.
    const ui::Point centre = table->convertPointToView(table->rectForRowAtIndexPath({0, 1}).center(), window.get());
    touches.drag(centre, {centre.x - 150, centre.y}, 6);
    // Stops here if the swipe did not open row 1, as there would be no button to tap.
    ASSERT_EQ(table->swipedRow(), (ui::IndexPath{0, 1}));
    const auto buttons = table->cellForRowAtIndexPath({0, 1})->swipeActionButtons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons.front()->titleForState(ui::ControlStateNormal), "Remove");
    touches.tapView(buttons.front());
    // Removal sets a mark on the session. The other two are checked as well, so a removal that hit
    // a neighbour or the host would show.
    EXPECT_TRUE(getSessionIsRemoved(*manager, *earlier));
    EXPECT_FALSE(getSessionIsRemoved(*manager, *later));
    EXPECT_FALSE(getSessionIsRemoved(*manager, *manager->sessionId()));
}

TEST_F(ParticipantListTest, EachToggleFlipsTheRightOrTheMarkupAndTheLookAndTwoTapsRestoreBoth) {
    auto bea = addParticipant("9999999999.5", std::string("Bea"), std::nullopt);
    showList();
    present(screen);
    ASSERT_EQ(names().size(), 2u);
    auto cell = row(1);
    ui::TouchSimulator touches(window);

    touches.tapView(cell->canInteractButton());
    // The right is read from the stored entry and not just from the button, so state and look are
    // checked together. After two taps the element holds "0" where at first there was none, and
    // both count as off.
    EXPECT_EQ(manager->getSessionUserInfo(*bea)->getChildText("interact"), "1");
    EXPECT_TRUE(shows(*cell->canInteractButton(), "CollaborationInteractOn"));
    EXPECT_EQ(cell->canInteractButton()->tintColor(), brandTint());
    touches.tapView(cell->canInteractButton());
    EXPECT_EQ(manager->getSessionUserInfo(*bea)->getChildText("interact"), "0");
    EXPECT_TRUE(shows(*cell->canInteractButton(), "CollaborationInteractOff"));
    EXPECT_EQ(cell->canInteractButton()->tintColor(), offTint());

    // The starting visibility is read, not assumed, and the expected pictures follow from it. If
    // it is true, the first tap must show `CollaborationCursorOff` and the second
    // `CollaborationCursorOn`.
    const bool visible = manager->getMarkupVisible(bea);
    touches.tapView(cell->cursorButton());
    EXPECT_EQ(manager->getMarkupVisible(bea), !visible);
    EXPECT_TRUE(shows(*cell->cursorButton(), visible ? "CollaborationCursorOff" : "CollaborationCursorOn"));
    touches.tapView(cell->cursorButton());
    EXPECT_EQ(manager->getMarkupVisible(bea), visible);
    EXPECT_TRUE(shows(*cell->cursorButton(), visible ? "CollaborationCursorOn" : "CollaborationCursorOff"));
}

// Tests the cell by itself, without a session, a table or a window.
TEST(CollaborationParticipantCellTest, ButtonsTellTheDelegateWithTheCell) {
    struct Delegate : base::Object, OrvixCollaborationParticipantTableViewCellDelegate {
        void didSelectCursor(OrvixCollaborationParticipantTableViewCell& cell) override { calls.push_back({"cursor", &cell}); }
        void didSelectCanInteract(OrvixCollaborationParticipantTableViewCell& cell) override {
            calls.push_back({"interact", &cell});
        }
        // The calls are kept in order with the sender's address. The raw pointers are only
        // compared, and the cell outlives them in this test.
        std::vector<std::pair<std::string, OrvixCollaborationParticipantTableViewCell*>> calls;
    };
    auto cell = OrvixCollaborationParticipantTableViewCell::create();
    EXPECT_EQ(cell->reuseIdentifier(), "OrvixCollaborationParticipantTableViewCell");
    auto delegate = std::make_shared<Delegate>();
    cell->setDelegate(delegate);
    // The events are sent straight to the buttons, so no touch or layout is involved. Interact
    // goes first and cursor second, so handlers connected the wrong way round would show up in the
    // recorded order.
    cell->canInteractButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    cell->cursorButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls[0].first, "interact");
    EXPECT_EQ(delegate->calls[1].first, "cursor");
    EXPECT_EQ(delegate->calls[0].second, cell.get());
}

}  // namespace
}  // namespace orvixtest::collaboration
