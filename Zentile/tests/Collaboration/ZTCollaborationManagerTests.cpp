// The collaboration manager over a framework whose state the test initialises: its paths, what it reads and writes
// in "/Zentile/Collaboration", its colour, the markup instances of the local participant and the update flag.
#include <gtest/gtest.h>

#include "Collaboration/CollaborationTestSupport.h"
#include "platform/base/Exception.h"

using namespace zentile;

namespace {

using namespace collabtest;

// The ids come from makeSessionId, so different numbers give different participants. Throughout
// the tests kLocal is the one handed to the client as its own session id, while kOther exists only
// as an entry in the state document. Ids are compared by value through isEqual, not by comparing
// the references.
const ZTGuid::Ref kLocal = participant(1);
const ZTGuid::Ref kOther = participant(2);

// Each test gets its own framework and manager, but SetUp stops short of the state document: a
// test that never calls initialize sees the manager as it is before any state has arrived.
class ZTCollaborationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        framework = ZTFramework::create();
        manager = framework->collaborationManager();
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests may use
        // the manager without checking it again.
        ASSERT_TRUE(manager);
    }
    // The main loop is shared by the whole process. Tasks still queued are run here, while the
    // fixture's framework and manager are alive, instead of during the next test.
    void TearDown() override { drainMainLoop(); }

    // By default both participants have visible markup, no DefaultColor and no owner: an empty
    // owner leaves the OwnerSession element out altogether.
    void initialize(const std::vector<Participant>& participants = {{kLocal}, {kOther}},
                    const std::string& owner = {}) {
        // initializeState drains the main loop before it returns, so tests can check the outcome
        // of initialisation at once.
        initializeState(framework, kLocal, stateWith(participants, owner));
        // A failed ASSERT returns only from this helper; the calling test body goes on.
        ASSERT_TRUE(manager->isInitialized());
    }
    std::shared_ptr<ZTXmlStateManager> state() const { return stateOf(framework); }
    // The text ends up in a child named X of the Markup element, which is why state paths that
    // read it back end in "/Markup/X". Each call builds a new element, so two calls share no
    // content.
    ZTXmlElement::Ref markupWith(const std::string& text) {
        auto markup = ZTXmlElement::elementWithName("Markup");
        markup->setText("X", text);
        return markup;
    }

    // Declared before the manager, so the fixture releases the manager's reference first.
    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTCollaborationManager> manager;
};

// Both name and reason must match exactly, so a changed message fails the test as a changed
// exception type does. The failures are non-fatal and later checks in the same test still run. An
// exception of another type is not caught here and is left to gtest.
void expectRaises(const std::function<void()>& call, const std::string& name, const std::string& reason) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected " << reason;
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), name) << reason;
        EXPECT_EQ(e.reason(), reason);
    }
}

TEST_F(ZTCollaborationManagerTest, IsMadeOnlyWithAFramework) {
    expectRaises([] { ZTCollaborationManager::create(); }, base::NSInternalInconsistencyException,
                 "-[ZTCollaborationManager init] not supported. Use initWithFramework instead!");
    expectRaises([] { ZTCollaborationManager::create(nullptr); }, base::NSInvalidArgumentException,
                 "A valid Framework is required");
    // Without a session id the manager answers an empty guid, not a null reference; the
    // dereference here relies on that.
    EXPECT_TRUE(manager->sessionId()->isGuidEmpty());
    EXPECT_FALSE(manager->isInitialized());
}

TEST_F(ZTCollaborationManagerTest, BeforeTheStateOnlyTheHarmlessCallsWork) {
    manager->updateUserInfo("UserName", "anna");  // nothing: no user-info path yet
    EXPECT_FALSE(state()->getTree("/Zentile", false));
    EXPECT_FALSE(manager->ownCursorVisible());
    // The reading calls and the markup calls raise the same exception name with different wording,
    // so both texts are needed for the exact comparison.
    const std::string notInitialized = "The CollaborationManager instance is not initialized.";
    const std::string markupNotInitialized = "The collaboration instance is not initialized.";
    expectRaises([&] { manager->getSessionUserInfo(*kOther); }, "InvalidOperationException", notInitialized);
    expectRaises([&] { manager->getViewCollaborationInfo("Main"); }, "InvalidOperationException", notInitialized);
    expectRaises([&] { manager->startupAcetateMarkup("Main", "CursorPosition", nullptr, true); },
                 "InvalidOperationException", markupNotInitialized);
    expectRaises([&] { manager->removeAcetateMarkup("Main", kOther); }, "InvalidOperationException",
                 markupNotInitialized);
    // The instance id is checked first.
    expectRaises([&] { manager->updateAcetateMarkup("Main", "CursorPosition", nullptr, nullptr); },
                 "ArgumentNullException", "Nil instanceId");
}

TEST_F(ZTCollaborationManagerTest, InitialisationComputesTheLocalPathsAndListensToTheState) {
    // The subscribers are attached before initialize because the first firing happens inside it;
    // attached later, they would miss it.
    auto initialized = FireCount::on(manager->isInitializedChanged());
    auto sessionsChanged = FireCount::on(manager->sessionsChanged());
    auto userInfoChanged = FireCount::on(manager->userInfoChanged());
    auto ownerChanged = FireCount::on(manager->ownerSessionChanged());
    initialize({{kLocal}, {kOther}}, kLocal->stringValue());
    EXPECT_EQ(initialized->calls, 1);

    // The root is spelled out instead of taken from sessionPath, so a change to the root constant
    // shows up here too.
    const std::string root = "/Zentile/Collaboration/Sessions/SessionId-" + kLocal->stringValue();
    EXPECT_EQ(manager->localSessionRootName(), root);
    EXPECT_EQ(manager->userInfoRootName(), root + "/UserInfo");
    EXPECT_EQ(manager->defaultColorRootName(), root + "/DefaultColor");
    EXPECT_EQ(manager->ownCursorVisibleRootName(), root + "/OwnCursorVisible");
    // stateWith writes no UserInfo element, so the one found here was added while the manager
    // initialised.
    EXPECT_TRUE(state()->getTree(root + "/UserInfo", false)) << "the local session has its UserInfo";
    EXPECT_TRUE(manager->ownerSession()->isEqual(kLocal.get()));

    manager->updateUserInfo("UserName", "anna");
    // Read back without draining the loop: the write is in the state as soon as updateUserInfo
    // returns.
    EXPECT_EQ(state()->getValue(root + "/UserInfo/UserName"), "anna");
    manager->setOwnCursorVisible(true);
    EXPECT_EQ(state()->getValue(root + "/OwnCursorVisible"), "True");
    EXPECT_TRUE(manager->ownCursorVisible());

    // These writes go straight to the state, past the manager, as a change from elsewhere would.
    // The manager learns of them only through its handlers, hence the drain before the counts are
    // read.
    state()->setValue("/Zentile/Collaboration/OwnerSession", kOther->stringValue());
    state()->setValue(sessionPath(*kOther) + "/UserInfo/UserName", "ben");
    drainMainLoop();
    // The count has been running since before initialisation, so exactly one firing is allowed
    // over the first document and the later change together.
    EXPECT_EQ(ownerChanged->calls, 1);
    EXPECT_GE(sessionsChanged->calls, 1);
    EXPECT_GE(userInfoChanged->calls, 1);  // the local entry written above
    EXPECT_TRUE(manager->ownerSession()->isEqual(kOther.get()));
    ASSERT_TRUE(manager->getSessionUserInfo(*kOther));
    EXPECT_EQ(manager->getSessionUserInfo(*kOther)->getChildText("UserName"), "ben");
}

TEST_F(ZTCollaborationManagerTest, LosingTheStateEndsTheInitialisationAndTheHandlers) {
    initialize({{kLocal, "True", "#00FF00"}});
    // Subscribed after initialisation, so the counts start at zero and the single firing expected
    // below belongs to the loss of the state.
    auto initialized = FireCount::on(manager->isInitializedChanged());
    auto sessionsChanged = FireCount::on(manager->sessionsChanged());
    framework->connectedChanged();  // the client is not connected: the state is gone
    drainMainLoop();
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_EQ(initialized->calls, 1);

    // The path getter still answers after the loss. A handler left registered would turn the
    // colour from green to blue or raise the sessions count.
    state()->setValue(manager->defaultColorRootName(), "#0000FF");
    state()->setValue(sessionPath(*kOther) + "/MarkupVisible", "True");
    drainMainLoop();
    EXPECT_EQ(sessionsChanged->calls, 0);
    EXPECT_EQ(manager->defaultColor(), ZTColor::colorWithRgb(0, 255, 0)) << "kept, and no longer followed";
}

TEST_F(ZTCollaborationManagerTest, ActiveSessionsAreTheParticipantsWhoseNamesGiveAnId) {
    EXPECT_TRUE(manager->activeSessions().empty());
    // Built by hand because stateWith can only produce well-formed names. Of the four entries,
    // "xyz" is no guid and the empty guid names nobody, so two remain, in document order.
    initializeState(framework, kLocal,
                    "<ApplicationState><Zentile><Collaboration><Sessions><SessionId-" + kLocal->stringValue() +
                        "/><SessionId-xyz/><SessionId-" + ZTGuid::emptyGuid()->stringValue() + "/><SessionId-" +
                        kOther->stringValue() + "/></Sessions></Collaboration></Zentile></ApplicationState>");
    auto sessions = manager->activeSessions();
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[0]->isEqual(kLocal.get()));
    EXPECT_TRUE(sessions[1]->isEqual(kOther.get()));
    EXPECT_TRUE(manager->ownerSession()->isGuidEmpty()) << "no OwnerSession";
}

TEST_F(ZTCollaborationManagerTest, ReadingAParticipantCreatesNoState) {
    // Mended: reading an unknown participant used to leave an empty session element behind, which the next
    // activeSessions listed as a phantom participant.
    initialize({{kLocal}});
    // This id appears nowhere in the document, so each getter below has to answer for a
    // participant the state does not know.
    const ZTGuid::Ref stranger = participant(9);
    EXPECT_EQ(manager->getSessionDefaultColor(*stranger), ZTColor::fromKnownColor(ZTKnownColorRed));
    EXPECT_FALSE(manager->getSessionUserInfo(*stranger));
    // The element returned carries the expected name although the state holds none; the checks at
    // the end show that it was not attached to the state.
    EXPECT_EQ(manager->getSessionCollaborationInfo(*stranger)->name(), "SessionId-" + stranger->stringValue());
    EXPECT_FALSE(manager->getViewCollaborationInfo("Main")->elementForName("Sessions"));
    EXPECT_EQ(manager->activeSessions().size(), 1u);
    EXPECT_FALSE(state()->getTree(sessionPath(*stranger), false));
    EXPECT_FALSE(state()->getTree(kCollaborationManagerViewsRoot, false));
}

TEST_F(ZTCollaborationManagerTest, AParticipantsColourIsReadFromItsColourText) {
    const ZTGuid::Ref third = participant(3);
    // "#80FF0000" reads as alpha first: 0x80 is 128, then red 255, green 0, blue 0. "#12" has too
    // few digits and falls back to red, as a missing colour does.
    initialize({{kLocal}, {kOther, "True", "#80FF0000"}, {third, "True", "#12"}});
    struct Case {
        ZTGuid::Ref id;
        ZTColor color;
    } cases[] = {
        {kLocal, ZTColor::fromKnownColor(ZTKnownColorRed)},  // no DefaultColor
        {kOther, ZTColor::colorWithArgb(128, 255, 0, 0)},
        {third, ZTColor::fromKnownColor(ZTKnownColorRed)},  // a text of the wrong length
    };
    for (const auto& c : cases) EXPECT_EQ(manager->getSessionDefaultColor(*c.id), c.color) << c.id->stringValue();
}

TEST_F(ZTCollaborationManagerTest, TheLocalColourFollowsTheStateAndIsWrittenWhenSet) {
    initialize({{kLocal, "True", "#00FF00"}});
    EXPECT_EQ(manager->defaultColor(), ZTColor::colorWithRgb(0, 255, 0));
    auto changed = FireCount::on(manager->defaultColorChanged());

    state()->setValue(manager->defaultColorRootName(), "#0000FF");
    drainMainLoop();
    EXPECT_EQ(manager->defaultColor(), ZTColor::colorWithRgb(0, 0, 255));
    EXPECT_GE(changed->calls, 1);

    changed->calls = 0;
    manager->setDefaultColor(ZTColor::colorWithArgb(0x80, 1, 2, 3));
    // No drain comes between setter and check, so this counts what setDefaultColor fires itself,
    // not what a state handler might add later.
    EXPECT_EQ(changed->calls, 1);
    // The text has two hex digits per channel with alpha in front: 0x80, 1, 2, 3 becomes
    // "#80010203".
    EXPECT_EQ(state()->getValue(manager->defaultColorRootName()), "#80010203");
    manager->setDefaultColor(ZTColor::colorWithArgb(0x80, 1, 2, 3));
    EXPECT_EQ(changed->calls, 1) << "the same colour again changes nothing";
}

TEST_F(ZTCollaborationManagerTest, AColourInAnotherSpellingIsNotWrittenBack) {
    // Mended: the manager answered "#00ff00" with its own "#00FF00"; a peer that normalises the text back would
    // have looped with it for ever.
    initialize({{kLocal, "True", "#00FF00"}});
    // This handler sees value changes on the path whoever makes them, so a write by the manager
    // would raise the count to 2.
    auto writes = HandlerCount::onValue(state(), manager->defaultColorRootName());
    auto changed = FireCount::on(manager->defaultColorChanged());
    // Both spellings parse to the same green, so the manager has to compare colours rather than
    // texts to stay quiet.
    state()->setValue(manager->defaultColorRootName(), "#00ff00");
    drainMainLoop();
    // The first drain runs the handlers queued by setValue. Anything they post lands behind that
    // drain's marker, so a second drain is needed to catch a late write.
    drainMainLoop();
    EXPECT_EQ(state()->getValue(manager->defaultColorRootName()), "#00ff00");
    EXPECT_EQ(writes->calls, 1) << "only the change made here";
    EXPECT_EQ(changed->calls, 0);
    EXPECT_EQ(manager->defaultColor(), ZTColor::colorWithRgb(0, 255, 0));
}

TEST_F(ZTCollaborationManagerTest, AStartedInstanceHoldsACopyOfTheMarkupAndChangesTheFlag) {
    initialize();
    auto markup = markupWith("0.5");
    auto id = manager->startupAcetateMarkup("Main", "CursorPosition", markup, true);
    ASSERT_FALSE(id->isGuidEmpty());
    // The path runs view, session, type, instance, content. The underscore before the instance id
    // is needed because an XML element name cannot begin with a digit, and a guid can.
    const std::string path = "/Zentile/Collaboration/Views/Main/Sessions/SessionId-" + kLocal->stringValue() +
                             "/CursorPosition/_" + id->stringValue() + "/Markup/X";
    EXPECT_EQ(state()->getValue(path), "0.5");
    const auto flag = flagOf(framework, "Main");
    // Later checks compare against this value, and a missing flag would make them pass for the
    // wrong reason.
    ASSERT_TRUE(flag);
    markup->setText("X", "0.7");  // the tool's own element: the state keeps what was written
    EXPECT_EQ(state()->getValue(path), "0.5");

    // Without a new instance, the type's last instance is reused and its content replaced.
    auto again = manager->startupAcetateMarkup("Main", "CursorPosition", markupWith("0.6"), false);
    EXPECT_TRUE(again->isEqual(id.get()));
    EXPECT_EQ(state()->getValue(path), "0.6");
    EXPECT_EQ(instancesOf(framework, "Main", *kLocal, "CursorPosition").size(), 1u);

    manager->updateAcetateMarkup("Main", "CursorPosition", id, markupWith("0.8"));
    EXPECT_EQ(state()->getValue(path), "0.8");
    // Only a difference is checked; the flag's value itself carries no expectation.
    EXPECT_NE(flagOf(framework, "Main"), flag);

    manager->removeAcetateMarkup("Main", "CursorPosition", id);
    EXPECT_TRUE(instancesOf(framework, "Main", *kLocal, "CursorPosition").empty());
    // An instance removed meanwhile stays removed: only the flag changes.
    const auto before = flagOf(framework, "Main");
    manager->updateAcetateMarkup("Main", "CursorPosition", id, markupWith("0.9"));
    EXPECT_TRUE(instancesOf(framework, "Main", *kLocal, "CursorPosition").empty());
    EXPECT_NE(flagOf(framework, "Main"), before);
}

TEST_F(ZTCollaborationManagerTest, NothingIsStartedWhileTheLocalMarkupIsHidden) {
    // Only "False" and the empty text hide the markup in these cases; an unknown word such as
    // "yes" counts as visible.
    struct Case {
        std::string visible;
        bool written;
    } cases[] = {{"True", true}, {"False", false}, {"", false}, {"yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visible);
        // Each case needs a state that has never been initialised, so the framework from SetUp or
        // the previous round is replaced.
        framework = ZTFramework::create();
        manager = framework->collaborationManager();
        initialize({{kLocal, c.visible}});
        auto id = manager->startupAcetateMarkup("Main", "Polyline", markupWith("1"), true);
        // Hidden markup yields an empty id, not a null one and not an exception, so a caller has
        // to test for emptiness.
        EXPECT_EQ(!id->isGuidEmpty(), c.written);
        EXPECT_EQ(instancesOf(framework, "Main", *kLocal, "Polyline").size(), c.written ? 1u : 0u);
        EXPECT_EQ(flagOf(framework, "Main").has_value(), c.written);
    }
}

TEST_F(ZTCollaborationManagerTest, BadInstanceIdsAndNamesAreRefused) {
    initialize();
    // An empty id and a null id are told apart: ArgumentException for the first,
    // ArgumentNullException for the second.
    expectRaises([&] { manager->updateAcetateMarkup("Main", "Polyline", ZTGuid::emptyGuid(), nullptr); },
                 "ArgumentException", "Markup instance id is invalid.");
    expectRaises([&] { manager->removeAcetateMarkup("Main", "Polyline", ZTGuid::Ref()); }, "ArgumentNullException",
                 "Nil instanceId");
    expectRaises([&] { manager->getMarkupVisible(nullptr); }, "ArgumentException",
                 "getMarkupVisible: sessionId should not be nil");
    expectRaises([&] { manager->setMarkupVisible(nullptr, true); }, "ArgumentException",
                 "setMarkupVisible: sessionId should not be nil");
    expectRaises([] { ZTCollaborationManager::getViewRootName("", false); }, "ArgumentException",
                 "getViewRootName: View name may not be null or empty.");
    // The expected text ends in a space, unlike the one for getMarkupInstancePath below; trimming
    // it breaks the exact comparison.
    expectRaises([] { ZTCollaborationManager::getMarkupViewPath("", *kLocal); }, "ArgumentNullException",
                 "Viewname may not be null or empty ");
    expectRaises([] { ZTCollaborationManager::getMarkupInstancePath("", *kLocal, "Polyline", *kOther); },
                 "ArgumentNullException", "Viewname may not be null or empty");
    EXPECT_THROW(ZTCollaborationManager::getMarkupTypePath("Main", *kLocal, ""), base::Exception);
}

TEST_F(ZTCollaborationManagerTest, PathsEscapeTheViewNameTheSameWayForReaderAndWriter) {
    // The space becomes _x20_, its hex code between underscores. With true as second argument the
    // name counts as already escaped and is used unchanged, so it is not escaped twice.
    EXPECT_EQ(ZTCollaborationManager::getViewRootName("Main View", false), "/Zentile/Collaboration/Views/Main_x20_View");
    EXPECT_EQ(ZTCollaborationManager::getViewRootName("Main_x20_View", true), "/Zentile/Collaboration/Views/Main_x20_View");
    EXPECT_EQ(ZTCollaborationManager::getViewUpdateBroadcastPath("Main View", false),
              "/Zentile/Collaboration/Views/Main_x20_View/UpdateFlag");
    initialize();
    auto id = manager->startupAcetateMarkup("Main View", "Polyline", markupWith("1"), true);
    // Writer and reader both get the plain name. If only one escaped it, the reader would get an
    // element without Sessions, as it does for an unknown view.
    auto info = manager->getViewCollaborationInfo("Main View");
    EXPECT_EQ(info->name(), "Main_x20_View");
    ASSERT_TRUE(info->elementForName("Sessions"));
    EXPECT_TRUE(info->elementForName("UpdateFlag"));

    struct Case {
        // Only an underscore followed by a valid guid is accepted. The other names give the empty
        // guid, never null.
        std::string name;
        bool parses;
    } names[] = {{"_" + id->stringValue(), true}, {id->stringValue(), false}, {"_nope", false}, {"_", false}};
    for (const auto& c : names) {
        auto parsed = ZTCollaborationManager::getInstanceIdFromElement(ZTXmlElement::elementWithName(c.name));
        EXPECT_EQ(parsed->isEqual(id.get()), c.parses) << c.name;
        EXPECT_EQ(parsed->isGuidEmpty(), !c.parses) << c.name;
    }
}

TEST_F(ZTCollaborationManagerTest, MarkupVisibilityIsWrittenAndEveryViewRedraws) {
    initialize();
    manager->startupAcetateMarkup("Main", "Polyline", markupWith("1"), true);
    manager->startupAcetateMarkup("Side", "Polyline", markupWith("1"), true);
    const auto main = flagOf(framework, "Main");
    const auto side = flagOf(framework, "Side");
    // kOther has no markup in either view, yet both flags must change: the redraw covers the views
    // present in the state, not just those showing that participant.
    manager->setMarkupVisible(kOther, false);
    EXPECT_EQ(state()->getValue(manager->markupVisiblePath(*kOther)), "False");
    EXPECT_FALSE(manager->getMarkupVisible(kOther));
    EXPECT_NE(flagOf(framework, "Main"), main);
    EXPECT_NE(flagOf(framework, "Side"), side);
    manager->setMarkupVisible(kOther, true);
    EXPECT_EQ(state()->getValue(manager->markupVisiblePath(*kOther)), "True");
}

TEST_F(ZTCollaborationManagerTest, RemovalsTakeOneParticipantsMarkup) {
    initialize();
    manager->startupAcetateMarkup("Main", "Polyline", markupWith("local"), true);
    manager->startupAcetateMarkup("Main", "CursorPosition", markupWith("local"), true);
    manager->startupAcetateMarkup("Side", "Polyline", markupWith("local"), true);
    // Another participant's markup, as the server relays it.
    for (const char* view : {"Main", "Side"}) {
        // participant(7) serves here purely as an instance id; the markup belongs to kOther.
        state()->setTree(ZTCollaborationManager::getMarkupInstancePath(view, *kOther, "Polyline", *participant(7)),
                         ZTXmlElement::elementWithName("_x"));
    }

    // With a view and a type, only the local participant's instances of that type go; the cursor
    // in the same view stays.
    manager->removeAcetateMarkup("Main", "Polyline");
    EXPECT_TRUE(instancesOf(framework, "Main", *kLocal, "Polyline").empty());
    EXPECT_EQ(instancesOf(framework, "Main", *kLocal, "CursorPosition").size(), 1u);

    manager->removeAcetateMarkup("Main", kOther);
    EXPECT_TRUE(instancesOf(framework, "Main", *kOther, "Polyline").empty());
    EXPECT_EQ(instancesOf(framework, "Main", *kLocal, "CursorPosition").size(), 1u) << "not the local one";

    manager->removeAcetateMarkup("Main");
    EXPECT_TRUE(instancesOf(framework, "Main", *kLocal, "CursorPosition").empty());
    EXPECT_EQ(instancesOf(framework, "Side", *kLocal, "Polyline").size(), 1u);

    // This overload takes no view and reaches across them. Side still held kOther's markup until
    // now, because the earlier removals named Main only.
    manager->removeAcetateMarkupWithSessionId(kOther);
    EXPECT_TRUE(instancesOf(framework, "Side", *kOther, "Polyline").empty());
    EXPECT_EQ(instancesOf(framework, "Side", *kLocal, "Polyline").size(), 1u);
    // instancesOf is also empty when just the instances are gone, so this checks further that the
    // participant's whole session element has left the view.
    EXPECT_FALSE(state()->getTree("/Zentile/Collaboration/Views/Side/Sessions/SessionId-" + kOther->stringValue(), false));
}

}  // namespace
