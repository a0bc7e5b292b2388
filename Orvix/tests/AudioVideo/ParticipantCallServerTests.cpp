// A participant that joined the host's shared session by the share link alone (no sign-in of its own, as a second
// program on another desktop does) and the real audio-video model of its viewer against the reference server: it
// reaches the credentials of the host's call, or, where the session names no call yet, the call it finds becomes the
// one the host's state names. The host connects with Basic authorization, so the one cookie jar of the process holds
// no sign-in that the participant's requests could borrow.
#include <gtest/gtest.h>

#include <httplib.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Orvix/AudioVideo/TOVAudioVideoModel.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Operations/LoadAVInfoOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

class ParticipantCallTest : public ImagingSessionTest {
protected:
    void SetUp() override {
        ImagingSessionTest::SetUp();
        OrvixOperationService::destroyInstance();
        OrvixOperationService::setBaseURLWithBaseURL(*net::URL::parse(server->baseURL()));
    }
    void TearDown() override {
        participantModel.reset();
        OrvixOperationService::destroyInstance();
        ImagingSessionTest::TearDown();
    }

    // The participant's controller, joined to the host's share without credentials, with its initial state.
    void join(const std::shared_ptr<ImagingServiceController>& host) {
        const std::string share = createShare(host, "secret");
        ASSERT_FALSE(share.empty());
        auto info = invitation(share, "secret");
        participant = makeController(makeSession("4.1.0", false));
        participant->collaborationModel()->setDelegate(joining);
        participant->joinSession(info);
        ASSERT_TRUE(pumpUntil([&] { return participant->initialAppStateLoaded() || !joining->failures.empty(); }));
        ASSERT_TRUE(joining->failures.empty()) << joining->failures.front();
    }
    // The participant's viewer model, once it has handed the session its call.
    void startParticipantModel() {
        participantModel = TOVAudioVideoModel::create(participant);
        ASSERT_TRUE(pumpUntil([&] { return participant->isAudioVideoSessionStarted(); }))
            << "the participant's model never reached the call's credentials";
    }
    // A signed-in cookie of the server's user, kept out of the process's cookie jar.
    httplib::Headers signedIn() const {
        httplib::Client http("127.0.0.1", server->port());
        auto answer = http.Post("/login", httplib::Params{{"j_username", server->user()}, {"j_password", server->password()}});
        std::smatch match;
        const std::string field = answer ? answer->get_header_value("Set-Cookie") : std::string();
        EXPECT_TRUE(std::regex_search(field, match, std::regex("JSESSIONID=[^;]+"))) << "the form login signs in";
        return {{"Cookie", match.empty() ? std::string() : match[0].str()}};
    }
    // What the server tells a signed-in client of the collaboration: id, token, session id, API key.
    std::vector<std::string> serverDetails(const std::string& id) const {
        httplib::Client http("127.0.0.1", server->port());
        auto answer = http.Get("/zentile/av/collaboration/" + id, signedIn());
        std::vector<std::string> values;
        if (answer && answer->status == 200)
            for (const auto& value : LoadAVInfoOperation::mapEntryValues(base::Data(answer->body), 4))
                values.push_back(value.value_or(""));
        return values;
    }
    // The requests the configuration routes received, as "route participant" pairs.
    std::vector<std::string> received() const {
        std::vector<std::string> found;
        const std::string document = server->control("GET", "/_control/configuration").body;
        static const std::regex kRequest(R"re(<request route="([a-z]+)"[^>]* participant="([a-z]+)")re");
        for (std::sregex_iterator it(document.begin(), document.end(), kRequest), end; it != end; ++it)
            found.push_back((*it)[1].str() + " " + (*it)[2].str());
        return found;
    }
    // A new call of the host's user, named in the host's state and sent to the server.
    std::string hostNamesNewCall(const std::shared_ptr<ImagingServiceController>& host) {
        httplib::Client http("127.0.0.1", server->port());
        auto made = http.Get("/zentile/av/collaborations", signedIn());
        EXPECT_TRUE(made && made->status == 200);
        const auto values = made ? LoadAVInfoOperation::mapEntryValues(base::Data(made->body), 1)
                                 : std::vector<std::optional<std::string>>{};
        EXPECT_TRUE(!values.empty() && values[0]);
        const std::string call = values.empty() ? std::string() : values[0].value_or("");
        host->framework()->state()->setAppStatePathWithValue(TOVAudioVideoModel::kAudioVideoCollaborationIdPath, call);
        host->queueServerStateUpdate();
        EXPECT_TRUE(pumpUntil([&] { return serverValue(TOVAudioVideoModel::kAudioVideoCollaborationIdPath) == call; }));
        return call;
    }
    static std::optional<std::string> callOf(const std::shared_ptr<ImagingServiceController>& controller) {
        return controller->framework()->state()->getValueWithAppStatePath(TOVAudioVideoModel::kAudioVideoCollaborationIdPath);
    }
    void expectCredentialsOf(const std::string& id) {
        const auto details = serverDetails(id);
        ASSERT_EQ(details.size(), 4u);
        EXPECT_EQ(participantModel->avToken(), details[1]);
        EXPECT_EQ(participantModel->avSessionId(), details[2]);
        EXPECT_EQ(participantModel->avApiKey(), details[3]);
        for (const auto& line : log.lines())
            for (const auto& secret : {details[1], details[2], details[3]})
                EXPECT_EQ(line.find(secret), std::string::npos) << "a credential reached the log: " << line;
    }

    std::shared_ptr<JoinDelegate> joining = std::make_shared<JoinDelegate>();
    std::shared_ptr<ImagingServiceController> participant;
    std::shared_ptr<TOVAudioVideoModel> participantModel;
};

TEST_F(ParticipantCallTest, AParticipantReachesTheCredentialsOfTheHostsCall) {
    auto host = connected();
    // The host's call, as its own model names it in the shared state.
    const std::string call = hostNamesNewCall(host);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_EQ(server->control("POST", "/_control/configuration?clear=true", "", "text/plain").status, 200);

    ASSERT_NO_FATAL_FAILURE(join(host));
    ASSERT_EQ(callOf(participant), call);
    ASSERT_NO_FATAL_FAILURE(startParticipantModel());
    EXPECT_EQ(received(), (std::vector<std::string>{"studybrowser true", "avcollaboration true", "avcollaboration true"}))
        << "the participant asked as a participant and made no call of its own";
    expectCredentialsOf(call);
}

TEST_F(ParticipantCallTest, AParticipantThatFindsNoCallGetsTheOneTheHostsStateThenNames) {
    auto host = connected();
    ASSERT_FALSE(callOf(host));
    ASSERT_NO_FATAL_FAILURE(join(host));
    ASSERT_NO_FATAL_FAILURE(startParticipantModel());
    const auto call = callOf(participant);
    ASSERT_TRUE(call);
    EXPECT_TRUE(pumpUntil([&] { return callOf(host) == call; })) << "the host's copy of the state names the same call";
    expectCredentialsOf(*call);
}

TEST_F(ParticipantCallTest, AParticipantFollowsTheHostToItsNextCallAndLetsGoWhenTheCallIsNoLongerNamed) {
    auto host = connected();
    const std::string first = hostNamesNewCall(host);
    ASSERT_NO_FATAL_FAILURE(join(host));
    ASSERT_NO_FATAL_FAILURE(startParticipantModel());
    expectCredentialsOf(first);
    const std::string firstSession = participantModel->avSessionId();

    const std::string second = hostNamesNewCall(host);
    ASSERT_NE(second, first);
    const auto secondDetails = serverDetails(second);
    ASSERT_EQ(secondDetails.size(), 4u);
    EXPECT_TRUE(pumpUntil([&] {
        return participant->isAudioVideoSessionStarted() && participantModel->avSessionId() == secondDetails[2];
    })) << "the participant's model holds the second call's credentials";
    EXPECT_EQ(participantModel->collaborationId(), second);
    EXPECT_EQ(callOf(participant), second) << "no late answer named the first call again";
    expectCredentialsOf(second);
    EXPECT_NE(participantModel->avSessionId(), firstSession);

    // The host's state no longer names a call: the participant's model lets go of it.
    host->framework()->state()->stateManager()->deleteTree(TOVAudioVideoModel::kAudioVideoCollaborationIdPath);
    host->queueServerStateUpdate();
    EXPECT_TRUE(pumpUntil([&] { return !participant->isAudioVideoSessionStarted(); }));
    EXPECT_TRUE(participantModel->avToken().empty() && participantModel->avSessionId().empty());
    EXPECT_FALSE(participantModel->collaborationId());
}

}  // namespace
}  // namespace orvixtest::imaging
