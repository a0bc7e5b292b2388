// The collaboration model, the rights kept in the user information, and the participant records: a host and a
// participant framework on one reference server, and the model's own rules on a framework that never connects.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>

#include <string>
#include <vector>

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "Orvix/ImagingSession/CollaborationParticipantInfo.h"
#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/Utility/ZTGuid.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// Every call of the delegate, in order, as "name value".
class RecordingCollaborationDelegate : public base::Object, public ClientEngineCollaborationModelDelegate {
public:
    void collaborationStartedChanged(bool started) override { calls.push_back(std::string("started ") + b(started)); }
    void collaborationHostSharingImagesChanged(bool sharing) override {
        calls.push_back(std::string("sharing ") + b(sharing));
    }
    void collaboratingTypeChanged(std::uint64_t type) override { calls.push_back("type " + std::to_string(type)); }
    void collaborationCanInteractChanged(bool canInteract) override {
        calls.push_back(std::string("interact ") + b(canInteract));
    }
    void collaborationSessionHasBeenRemoved() override { calls.push_back("removed"); }
    // The ratio is kept as a number in a list of its own, so a test can compare it with a
    // tolerance; the shared list just gets "shape", without the value. Clearing the calls does not
    // clear the ratios.
    void collaborationSessionDidChange(double ratio) override {
        ratios.push_back(ratio);
        calls.push_back("shape");
    }
    // Compares whole strings and looks through the full list, so a hit means the call came at some
    // time since the list was last cleared, not that it came last. Where order counts, the tests
    // look at the list itself.
    bool heard(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
    std::vector<std::string> calls;
    std::vector<double> ratios;

private:
    // Spells the flag as the expected strings do, as in "started true"; std::to_string would turn
    // it into 1 or 0.
    static const char* b(bool value) { return value ? "true" : "false"; }
};

// With no connection, the changes here come from local calls and writes to the application state.
// The type reaches the delegate within the setter, so it is checked at once; changes of state
// values are checked after the main loop has been drained.
TEST(CollaborationModelOfflineTest, TypeSharingFlagAndStartedPublisher) {
    auto framework = ZTFramework::create();
    auto model = ClientEngineCollaborationModel::create(framework);
    auto delegate = std::make_shared<RecordingCollaborationDelegate>();
    model->setDelegate(delegate);
    model->setCollaborationStartedPublisher(ZTEventPublisher::eventPublisher());

    EXPECT_EQ(model->collaboratingType(), 0u);
    EXPECT_FALSE(model->collaborationCanInteract());
    model->setCollaboratingType(CollaboratingTypeHost);
    // The second set changes nothing and must stay silent: one "type 1" is expected, not two.
    model->setCollaboratingType(CollaboratingTypeHost);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"type 1"});

    // The setter stores the flag as the text "true" in the application state. The next line reads
    // it back without pumping, so the write has to be done when the setter returns.
    model->setCollaborationHostIsSharingImages(true);
    EXPECT_EQ(framework->state()->getValueWithAppStatePath(kCollaborationHostSharingImagesPath), "true");
    // The getter takes several spellings for true. It follows the state directly, so no draining
    // is needed between a write and the question.
    for (const char* text : {"True", "1", "yes"}) {
        framework->state()->setAppStatePathWithValue(kCollaborationHostSharingImagesPath, text);
        EXPECT_TRUE(model->collaborationHostIsSharingImages()) << text;
    }
    framework->state()->setAppStatePathWithValue(kCollaborationHostSharingImagesPath, "False");
    EXPECT_FALSE(model->collaborationHostIsSharingImages());
    // The delegate is looked at only after the queue has run. "False" was written last, so
    // "sharing false" has to be the last call, whatever came of the writes in between.
    drainMainLoop();
    EXPECT_TRUE(delegate->heard("sharing true"));
    EXPECT_EQ(delegate->calls.back(), "sharing false");

    // A started change reaches the delegate and the publisher's subscribers; "false" asks nothing of the rights.
    struct Subscriber : base::Object {
        void started(const std::shared_ptr<ZTValueChangedEventArgs>& args) { values.push_back(args->getNewValue()); }
        std::vector<std::optional<std::string>> values;
    };
    auto subscriber = std::make_shared<Subscriber>();
    // A subscription is the pair of object and method; the removal further down has to name the
    // same pair.
    model->addCollaborationStartedSubscriber(subscriber, base::Selector(&Subscriber::started));
    framework->state()->setAppStatePathWithValue(kCollaborationStartedPath, "false");
    drainMainLoop();
    EXPECT_EQ(delegate->calls.back(), "started false");
    // An ASSERT, because the next line indexes the vector and must not run on an empty one.
    ASSERT_EQ(subscriber->values.size(), 1u);
    EXPECT_EQ(subscriber->values[0], "false");
    // Removing the subscriber leaves the delegate connected: the "true" written next is heard by
    // the delegate, while the subscriber stays at its one value.
    model->removeCollaborationStartedSubscriber(subscriber.get(), base::Selector(&Subscriber::started));
    framework->state()->setAppStatePathWithValue(kCollaborationStartedPath, "true");
    drainMainLoop();
    EXPECT_EQ(subscriber->values.size(), 1u);
    // Searches the list instead of taking the last call, since a start with "true" can be followed
    // by a report of the right to interact.
    EXPECT_TRUE(delegate->heard("started true"));
}

TEST(CollaborationParticipantInfoTest, ReadsTheUserInformationBlock) {
    auto guid = ZTGuid::createGuid();
    auto full = ZTXmlElement::elementWithXMLString(
        "<UserInfo><name>Ann</name><email>ann@example.org</email><jointime>12.5</jointime><interact>1</interact>"
        "</UserInfo>");
    auto info = CollaborationParticipantInfo::create(full, guid);
    EXPECT_EQ(info->sessionId(), guid);
    EXPECT_EQ(info->name(), "Ann");
    EXPECT_EQ(info->email(), "ann@example.org");
    EXPECT_DOUBLE_EQ(info->joinTime(), 12.5);
    EXPECT_TRUE(info->interact());

    // Missing children are no error: the name is nullopt rather than an empty text, the join time
    // 0 and the right to interact false. Neither is a missing session.
    auto sparse = CollaborationParticipantInfo::create(ZTXmlElement::elementWithXMLString("<UserInfo/>"), nullptr);
    EXPECT_EQ(sparse->name(), std::nullopt);
    EXPECT_DOUBLE_EQ(sparse->joinTime(), 0);
    EXPECT_FALSE(sparse->interact());

    auto empty = CollaborationParticipantInfo::create();
    EXPECT_EQ(empty->sessionId(), nullptr);
}

// A host framework connected to the server, and a participant that joins its share through the model.
class HostAndParticipantTest : public ConnectedFrameworkTest {
protected:
    // Takes the participant's side down completely before the host's, while the server still runs;
    // the base class then disconnects the host framework and stops the fixture. The model goes
    // before the framework it was made with, and the queue is drained while that framework still
    // exists.
    void TearDown() override {
        participantModel.reset();
        if (participant) {
            auto client = participant->client();
            if (client->isConnected()) client->disconnectSynchronous();
            // Disconnecting is over only when both flags are down. The result is not checked:
            // after 20 seconds without success the teardown goes on.
            pumpUntil([&] { return !client->isConnected() && !client->disconnectionInProgress(); });
            drainMainLoop();
            participant.reset();
        }
        hostModel.reset();
        ConnectedFrameworkTest::TearDown();
    }

    // Asks the server for a share of the host's session and returns its address. The host
    // framework has to be connected, since its session URL goes into the request. The password is
    // put into the XML as it is, so it must not hold markup characters such as & or <. The call
    // blocks without pumping the main loop. A failed request, a status other than 200, an
    // unreadable body or a missing shareUrl all give the empty string.
    std::string createShare(const std::string& password) {
        httplib::Client http("127.0.0.1", server->port());
        http.set_basic_auth(server->user(), server->password());
        const std::string body = "<Share><password>" + password + "</password><timeout>0</timeout><connectionUrl>" +
                                 framework->client()->sessionUrl() + "</connectionUrl></Share>";
        auto answer = http.Post("/zentile/share", body, "text/xml");
        if (!answer || answer->status != 200) return {};
        auto share = ZTXmlElement::elementWithXMLString(answer->body);
        return share ? share->getChildText("shareUrl").value_or("") : std::string();
    }

    // Brings the participant into the host's session and returns once both sides know about it. It
    // is a void function because the ASSERT macros return from the function they stand in. Tests
    // that need the participant call it first.
    void join() {
        hostModel = ClientEngineCollaborationModel::create(framework);
        const std::string share = createShare("secret");
        ASSERT_FALSE(share.empty());
        // The base URL's absolute text ends in "/", the path carries the rest.
        const auto at = share.find("zentile/share/");
        // Without the marker, the substr calls below would go wrong: from npos on, substr throws.
        ASSERT_NE(at, std::string::npos);
        auto info = CollaborationInfo::create();
        // An address ending in "/zentile/share/abc" is cut behind that first slash: the base URL
        // keeps the slash and the path becomes "zentile/share/abc". The check of shareAddress
        // shows that the two parts join to the same text again.
        info->setSharedURL(net::URL::parse(share.substr(0, at)));
        info->setSharedPath(share.substr(at));
        info->setSharedPassword("secret");
        info->setName("Ann");
        info->setEmail("ann@example.org");
        ASSERT_EQ(info->shareAddress(), share);

        participant = ZTFramework::create();
        participant->client()->setAuthorizationInfo(
            ZTBasicAuthorizationInfo::create(server->user(), server->password()));
        participantModel = ClientEngineCollaborationModel::create(participant);
        participantModel->setCollaborationStartedPublisher(ZTEventPublisher::eventPublisher());
        delegate = std::make_shared<RecordingCollaborationDelegate>();
        // The delegate is set before joining, so that calls made during the join are recorded too.
        participantModel->setDelegate(delegate);
        participantModel->joinSession(info);
        EXPECT_EQ(participantModel->collaborationInfo(), info);
        // The session id may be null until the participant is connected, and it is dereferenced
        // below, so it is read only after this wait.
        ASSERT_TRUE(pumpUntil([&] {
            return participant->isStateInitialized() && participant->collaborationManager()->sessionId() &&
                   !framework->collaborationManager()->activeSessions().empty();
        }));
        participantSession = participant->collaborationManager()->sessionId();
        // A non-empty list on the host does not say whose session is in it, so this waits for the
        // participant's own id. The guids are compared by value, through the pointers, because
        // each framework has its own objects.
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto& session : framework->collaborationManager()->activeSessions())
                if (*session == *participantSession) return true;
            return false;
        }));
    }

    std::shared_ptr<ClientEngineCollaborationModel> hostModel;
    std::shared_ptr<ZTFramework> participant;
    std::shared_ptr<ClientEngineCollaborationModel> participantModel;
    std::shared_ptr<RecordingCollaborationDelegate> delegate;
    ZTGuid::Ref participantSession;
};

// The host writes, and the participant learns of it through the server. Each step therefore waits
// for the delegate's call instead of just draining the local queue.
TEST_F(HostAndParticipantTest, AParticipantFollowsTheHostsGrantStartAndRemoval) {
    join();
    auto& hostManager = *framework->collaborationManager();
    EXPECT_FALSE(getSessionCanInteract(hostManager, *participantSession));

    setSessionCanInteract(hostManager, *participantSession, true);
    ASSERT_TRUE(pumpUntil([&] { return delegate->heard("interact true"); }));
    EXPECT_TRUE(participantModel->collaborationCanInteract());
    EXPECT_TRUE(getSessionCanInteract(*participant->collaborationManager(), *participantSession));

    // The grant above has already left an "interact true" in the list. Cleared here, the list can
    // show that the start itself reports the right again, although it did not change.
    delegate->calls.clear();
    framework->state()->setAppStatePathWithValue(kCollaborationStartedPath, "true");
    // The state was written locally on the host; this queues the update that carries it to the
    // server and on to the participant.
    framework->client()->queueServerStateUpdate();
    ASSERT_TRUE(pumpUntil([&] { return delegate->heard("started true"); }));
    const auto started = std::find(delegate->calls.begin(), delegate->calls.end(), "started true");
    // Guards the dereference that follows. The right has to be reported directly after the start,
    // with no other call between them.
    ASSERT_NE(started + 1, delegate->calls.end());
    EXPECT_EQ(*(started + 1), "interact true");

    setSessionCanInteract(hostManager, *participantSession, false);
    ASSERT_TRUE(pumpUntil([&] { return delegate->heard("interact false"); }));
    EXPECT_FALSE(participantModel->collaborationCanInteract());

    removeSession(hostManager, *participantSession);
    ASSERT_TRUE(pumpUntil([&] { return delegate->heard("removed"); }));
    // Removal is a mark that the participant can read in its own copy: a session without user
    // information would answer false here.
    EXPECT_TRUE(getSessionIsRemoved(*participant->collaborationManager(), *participantSession));
}

TEST_F(HostAndParticipantTest, TheHostsViewShapeReachesTheParticipant) {
    join();
    auto& hostManager = *framework->collaborationManager();
    auto hostSession = hostManager.sessionId();
    ASSERT_TRUE(hostSession);
    // Waits until the participant knows the host's session as the owner, so that the size set next
    // comes from a session it already recognises.
    ASSERT_TRUE(pumpUntil([&] {
        auto owner = participant->collaborationManager()->ownerSession();
        return owner && *owner == *hostSession;
    }));

    setSessionViewSize(hostManager, *hostSession, ui::Size{1024, 768});
    // The list may hold earlier ratios, so the wait looks for one above 1.3: 1024 / 768 is about
    // 1.333.
    ASSERT_TRUE(pumpUntil([&] {
        return !delegate->ratios.empty() && delegate->ratios.back() > 1.3;
    }));
    EXPECT_NEAR(delegate->ratios.back(), 1024.0 / 768.0, 1e-6);
    EXPECT_EQ(getSessionViewSize(hostManager, *hostSession), (ui::Size{1024, 768}));

    // A height of 0 has to give the ratio 0, not a division by zero. The exact comparison holds
    // because 0.0 is a set value and not a computed one.
    setSessionViewSize(hostManager, *hostSession, ui::Size{1024, 0});
    ASSERT_TRUE(pumpUntil([&] { return delegate->ratios.back() == 0.0; }));
}

TEST_F(HostAndParticipantTest, ParticipantsAreSortedByJoinTime) {
    auto& manager = *framework->collaborationManager();
    ASSERT_TRUE(manager.sessionId());
    std::vector<ZTGuid::Ref> sessions;
    // Written out of order, so that the sorted result cannot come from the order of insertion. The
    // sessions are made-up guids; no participant connects in this test.
    for (const char* time : {"30", "10", "20"}) {
        auto session = ZTGuid::createGuid();
        auto info = ZTXmlElement::elementWithName("UserInfo");
        info->setText("jointime", time);
        info->setText("name", std::string("at ") + time);
        manager.setSessionUserInfo(*session, info);
        sessions.push_back(session);
    }
    // The host's own session has no join time written here: it sorts first with 0.
    auto sorted = sortedParticipants(manager);
    std::vector<std::string> names;
    for (const auto& participant : sorted)
        if (participant->name()) names.push_back(*participant->name());
    EXPECT_EQ(names, (std::vector<std::string>{"at 10", "at 20", "at 30"}));

    // Reading a session without user information gives false and the zero size, and creates nothing.
    auto stranger = ZTGuid::createGuid();
    EXPECT_FALSE(getSessionCanInteract(manager, *stranger));
    EXPECT_FALSE(getSessionIsRemoved(manager, *stranger));
    EXPECT_EQ(getSessionViewSize(manager, *stranger), (ui::Size{0, 0}));
    // The same number as before shows that the three questions about the stranger left no
    // participant behind.
    EXPECT_EQ(sortedParticipants(manager).size(), sorted.size());
}

}  // namespace
}  // namespace orvixtest::imaging
