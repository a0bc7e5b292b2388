// The audio-video model's steps, with the operation service's audio-video configuration and information operations
// replaced by recorders so each result dictionary's effect shows on its own: what is asked for next, what lands in the
// state tree, the credentials and the imaging session's mark, and the results that come after the imaging session has
// gone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/AudioVideo/TOVAudioVideoModel.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Exception.h"
#include "support/LogCapture.h"
#include "support/MainLoopSettling.h"
#include "support/RecordingAppServices.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Where the state tree holds the call's identifier. The tests write here to name a call to the
// model, and read here to see what the model stored itself.
constexpr const char* kPath = TOVAudioVideoModel::kAudioVideoCollaborationIdPath;

// A server address as a URL value, the kind the model accepts under "ServerURL"; the same address
// as plain text is ignored. The parse result is dereferenced unchecked, so the text must be a
// valid URL.
base::Value address(const char* text) { return net::URL::parse(text)->value(); }

// Empty on purpose: it only identifies the registration, so that TearDown can remove it. The
// counting is done by the callback given to addObserver.
struct Observer : base::Object {};

// Lets a test play the operation service by hand. Requests of the two audio-video kinds end in
// `requests` and are never answered; the test passes each result to processOperationResult itself,
// then looks at the state tree, the model's credentials and the imaging session's mark. Request 0
// is the configuration request that creating a model sends, so information requests start at index
// 1.
class AudioVideoModelStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto kind : {OrvixOperation::AudioVideoConfiguration, OrvixOperation::AudioVideoInfo}) {
            // The earlier registration has to be read before the recorder replaces it, and in the
            // order of the kinds array in TearDown, which pairs the two by index.
            saved.push_back(OrvixOperationService::registrationOfKind(kind));
            OrvixOperationService::registerKind(kind, [this](OrvixOperationService::Request& request) {
                requests.push_back(request.params());
            });
        }
        imaging = ImagingServiceController::create(Session::createWithURL(*net::URL::parse("http://h:1/")));
        imaging->addObserver(observer, "isAudioVideoSessionStarted", [this](base::Object&, const std::string&) { ++marks; });
    }
    void TearDown() override {
        // A test may already have released the controller, in which case it has removed the
        // observer itself.
        if (imaging) imaging->removeObserver(observer.get(), "isAudioVideoSessionStarted");
        model.reset();
        imaging.reset();
        const OrvixOperation kinds[] = {OrvixOperation::AudioVideoConfiguration, OrvixOperation::AudioVideoInfo};
        // The recorders capture this fixture, so they must not stay registered after it. A kind
        // that had no registration before is unregistered instead of restored. Bounding the loop
        // by `saved` leaves alone a kind that SetUp never reached.
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if (saved[i]) OrvixOperationService::registerKind(kinds[i], saved[i]->step, saved[i]->slot);
            else OrvixOperationService::unregisterKind(kinds[i]);
        }
        OrvixOperationService::destroyInstance();
    }
    std::shared_ptr<ZTApplicationState> state() const { return imaging->framework()->state(); }
    // The model following "avc-1", with its credentials "t", "k", "s".
    void followFirstCall() {
        // The identifier is in the tree before the model exists, so the enabled result leads to a
        // request for the details of "avc-1" and not for a new collaboration. The endpoint check
        // expects exactly one information request, so a caller that uses this again must clear
        // `requests` first. Its assertions only leave this method; callers need
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        state()->setAppStatePathWithValue(kPath, "avc-1");
        model = TOVAudioVideoModel::create(imaging);
        model->processOperationResult(kEnabledResult());
        ASSERT_EQ(endpoints(), std::vector<std::string>{"http://h:1/zentile/av/collaboration/avc-1"});
        model->processOperationResult(
            {{"CollaborationId", "avc-1"}, {"Token", "t"}, {"ApiKey", "k"}, {"SessionId", "s"}});
        ASSERT_TRUE(imaging->isAudioVideoSessionStarted());
    }
    static base::Dictionary kEnabledResult() { return {{"Enabled", true}, {"ServerURL", address("http://h:1/")}}; }
    // Runs the main loop until the condition holds, for at most 20 seconds; false means that the
    // time ran out. Changes to the state tree reach the model this way.
    static bool waitFor(const std::function<bool()>& condition) { return base::RunLoop::main().runUntil(condition, 20); }
    bool holdsNoCredentials() const {
        return model->avToken().empty() && model->avApiKey().empty() && model->avSessionId().empty();
    }
    // An absent identifier is nullopt and differs from a stored empty one, which counts as an
    // identifier.
    std::optional<std::string> stored() const { return state()->getValueWithAppStatePath(kPath); }
    // The "Endpoint" of each information request after the first n requests ("(none)" without one).
    std::vector<std::string> endpoints(std::size_t from = 1) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < requests.size(); ++i) {
            // 21 is the operation type of an information request; the configuration request has 4.
            // Checking it here means that a request of the wrong kind fails every test that lists
            // endpoints.
            EXPECT_EQ(requests[i][OperationTypeKey].integerValue(), 21);
            const base::URLValue* url = requests[i]["Endpoint"].url();
            out.push_back(url ? url->absoluteString : "(none)");
        }
        return out;
    }

    RecordingAppServices::Installation app = RecordingAppServices::install();
    LogCapture log;
    // One entry for each replaced kind, in the order SetUp visits them; nullopt where nothing was
    // registered.
    std::vector<std::optional<OrvixOperationService::Registration>> saved;
    std::vector<base::Dictionary> requests;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    // Counts notifications, not changes of value: credentials that arrive while the session is
    // already marked count again.
    int marks = 0;
    TOVAudioVideoModel::Ref model;
};

TEST_F(AudioVideoModelStepsTest, CreationAsksForTheConfigurationOnly) {
    model = TOVAudioVideoModel::create(imaging);
    ASSERT_EQ(requests.size(), 1u);
    // The whole dictionary is compared, so any further parameter in the request would fail here
    // too.
    EXPECT_EQ(requests[0], (base::Dictionary{{OperationTypeKey, 4}}));
    EXPECT_EQ(requests[0][OperationTypeKey].kind(), base::Value::Kind::Integer);
    EXPECT_FALSE(model->audioVideoEnabled());
    EXPECT_FALSE(model->baseEndpoint());
    EXPECT_TRUE(model->avApiKey().empty() && model->avToken().empty() && model->avSessionId().empty());
    // A model cannot be made without an imaging service controller, whether it is left out or
    // null.
    EXPECT_THROW(TOVAudioVideoModel::create(), base::Exception);
    EXPECT_THROW(TOVAudioVideoModel::create(nullptr), base::Exception);
}

// One row of the table: the tree before, the results in the order they are delivered, and what
// must hold after the last one. An empty `endpoints` means that nothing was requested beyond the
// configuration.
struct StepCase {
    const char* name;
    std::optional<std::string> storedBefore;  // the identifier in the state tree before the results
    std::vector<base::Dictionary> results;
    std::vector<std::string> endpoints;  // the information requests that follow
    bool enabled;
    std::optional<std::string> storedAfter;
    bool credentials;  // "t", "k" and "s" arrived, and the session was marked
};

class AudioVideoModelStepTableTest : public AudioVideoModelStepsTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(AudioVideoModelStepTableTest, Results) {
    const StepCase& c = GetParam();
    // Written before the model is created, so the identifier is already there when the first
    // result is handled.
    if (c.storedBefore) state()->setAppStatePathWithValue(kPath, *c.storedBefore);
    model = TOVAudioVideoModel::create(imaging);
    for (const auto& result : c.results) model->processOperationResult(result);
    EXPECT_EQ(endpoints(), c.endpoints);
    EXPECT_EQ(model->audioVideoEnabled(), c.enabled);
    EXPECT_EQ(stored(), c.storedAfter);
    EXPECT_EQ(imaging->isAudioVideoSessionStarted(), c.credentials);
    // Exactly one notification for a complete set of credentials, and none at all when one is
    // missing or is not text.
    EXPECT_EQ(marks, c.credentials ? 1 : 0);
    EXPECT_EQ(model->avToken(), c.credentials ? "t" : "");
    EXPECT_EQ(model->avApiKey(), c.credentials ? "k" : "");
    EXPECT_EQ(model->avSessionId(), c.credentials ? "s" : "");
}

const base::Dictionary kEnabled = {{"Enabled", true}, {"ServerURL", address("http://h:1/")}};
const base::Dictionary kCredentials = {{"Token", "t"}, {"ApiKey", "k"}, {"SessionId", "s"}};
const char* kNew = "http://h:1/zentile/av/collaborations";

// Enabled must be a real boolean, and without a URL value no request follows even when it is true.
// A stored identifier becomes one escaped path segment: "a/b?c" gives "a%2Fb%3Fc", the empty one
// leaves the address ending in "collaboration/", and ".." gives no request. Each result sets the
// enabled flag anew, so one without "Enabled" turns it off, as when "avc-1" arrives after the
// enabled result.
INSTANTIATE_TEST_SUITE_P(
    Steps, AudioVideoModelStepTableTest,
    ::testing::Values(
        StepCase{"enabled_without_an_identifier_asks_for_a_new_collaboration", std::nullopt, {kEnabled}, {kNew}, true,
                 std::nullopt, false},
        StepCase{"enabled_with_an_identifier_asks_for_its_details", "avc-7", {kEnabled},
                 {"http://h:1/zentile/av/collaboration/avc-7"}, true, "avc-7", false},
        StepCase{"an_empty_identifier_counts", "", {kEnabled}, {"http://h:1/zentile/av/collaboration/"}, true, "", false},
        StepCase{"a_stored_identifier_is_one_segment", "a/b?c", {kEnabled},
                 {"http://h:1/zentile/av/collaboration/a%2Fb%3Fc"}, true, "a/b?c", false},
        StepCase{"a_dot_segment_forms_no_address", "..", {kEnabled}, {}, true, "..", false},
        StepCase{"the_text_true_is_not_enabled", std::nullopt,
                 {{{"Enabled", "true"}, {"ServerURL", address("http://h:1/")}}}, {}, false, std::nullopt, false},
        StepCase{"the_number_one_is_not_enabled", std::nullopt,
                 {{{"Enabled", 1}, {"ServerURL", address("http://h:1/")}}}, {}, false, std::nullopt, false},
        StepCase{"disabled", std::nullopt, {{{"Enabled", false}, {"ServerURL", address("http://h:1/")}}}, {}, false,
                 std::nullopt, false},
        StepCase{"enabled_without_an_address_asks_nothing", std::nullopt, {{{"Enabled", true}}}, {}, true, std::nullopt,
                 false},
        StepCase{"an_address_given_as_text_is_no_address", std::nullopt,
                 {{{"Enabled", true}, {"ServerURL", "http://h:1/"}}}, {}, true, std::nullopt, false},
        StepCase{"an_information_result_turns_enabled_off", std::nullopt, {kEnabled, {{"CollaborationId", "avc-1"}}},
                 {kNew}, false, "avc-1", false},
        StepCase{"the_credentials_mark_the_session", std::nullopt, {kCredentials}, {}, false, std::nullopt, true},
        StepCase{"two_credentials_are_none", std::nullopt, {{{"Token", "t"}, {"ApiKey", "k"}}}, {}, false, std::nullopt,
                 false},
        StepCase{"a_credential_that_is_no_text_is_none", std::nullopt,
                 {{{"Token", "t"}, {"ApiKey", 5}, {"SessionId", "s"}}}, {}, false, std::nullopt, false},
        StepCase{"identifier_and_credentials_in_one_result", "old",
                 {{{"CollaborationId", "avc-2"}, {"Token", "t"}, {"ApiKey", "k"}, {"SessionId", "s"}}}, {}, false,
                 "avc-2", true},
        StepCase{"status_is_not_looked_at", std::nullopt, {{{"Status", 1}, {"CollaborationId", "avc-3"}}}, {}, false,
                 "avc-3", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioVideoModelStepsTest, TheBaseDecidesWhereANewCollaborationIsAskedFor) {
    struct Case {
        const char* base;
        const char* endpoint;
    };
    for (const Case& c : {Case{"http://h:1/app/", "http://h:1/app/zentile/av/collaborations"},
                          Case{"http://h:1/app", "http://h:1/zentile/av/collaborations"},
                          Case{"https://h/a/b/", "https://h/a/b/zentile/av/collaborations"}}) {
        SCOPED_TRACE(c.base);
        // Each round creates a new model, whose configuration request must be at index 0 again for
        // endpoints() to skip it.
        requests.clear();
        model = TOVAudioVideoModel::create(imaging);
        model->processOperationResult({{"Enabled", true}, {"ServerURL", address(c.base)}});
        EXPECT_EQ(endpoints(), std::vector<std::string>{c.endpoint});
        EXPECT_EQ(requests.back()["BaseEndpoint"], address(c.base));
        EXPECT_EQ(model->baseEndpoint()->absoluteString(), c.base);
        // Renewing asks again at the same place.
        model->getNewAudioVideoSessionId();
        // Index 0 is the configuration and 1 the first request for a collaboration, so from 2 on
        // only the renewal is left.
        EXPECT_EQ(endpoints(2), std::vector<std::string>{c.endpoint});
    }
}

TEST_F(AudioVideoModelStepsTest, ConnectingWithoutAnAddressKeepsTheBase) {
    model = TOVAudioVideoModel::create(imaging);
    model->connectAudioVideoWithBaseURL(net::URL::parse("http://h:1/x/"));
    // Without an address the call neither clears the base nor sends a request, which is why one
    // endpoint is listed below and not two.
    model->connectAudioVideoWithBaseURL(std::nullopt);
    EXPECT_EQ(model->baseEndpoint()->absoluteString(), "http://h:1/x/");
    EXPECT_EQ(endpoints(), std::vector<std::string>{"http://h:1/x/zentile/av/collaborations"});
}

// The request still goes out, but with neither an "Endpoint" URL nor a "BaseEndpoint" entry.
TEST_F(AudioVideoModelStepsTest, ANewCollaborationBeforeAnyBaseNamesNoServer) {
    model = TOVAudioVideoModel::create(imaging);
    model->getNewAudioVideoSessionId();
    EXPECT_EQ(endpoints(), std::vector<std::string>{"(none)"});
    EXPECT_FALSE(requests.back().find("BaseEndpoint"));
}

TEST_F(AudioVideoModelStepsTest, TheIdentifierIsStoredAndLogged) {
    model = TOVAudioVideoModel::create(imaging);
    model->onCollaborationIDAvailableWithCollaborationID("avc-9");
    EXPECT_EQ(stored(), "avc-9");
    EXPECT_TRUE(log.contains("INFO Dovra Client Joined - CollaborationID: avc-9"));
}

TEST_F(AudioVideoModelStepsTest, LaterCredentialsReplaceEarlierOnesAndNoneReachTheLog) {
    model = TOVAudioVideoModel::create(imaging);
    model->processOperationResult(kCredentials);
    // All three values contain "secret", so one search covers them in the description and the log.
    // The one-letter credentials above could not be searched for, since they occur in ordinary
    // words.
    model->processOperationResult({{"Token", "T2-secret"}, {"ApiKey", "K2-secret"}, {"SessionId", "S2-secret"}});
    EXPECT_EQ(model->avToken(), "T2-secret");
    EXPECT_EQ(model->avApiKey(), "K2-secret");
    EXPECT_EQ(model->avSessionId(), "S2-secret");
    EXPECT_EQ(marks, 2) << "each arrival is reported";
    EXPECT_EQ(model->description().find("secret"), std::string::npos) << model->description();
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(AudioVideoModelStepsTest, AResultAfterTheImagingSessionHasGoneIsDropped) {
    model = TOVAudioVideoModel::create(imaging);
    // Removed here because TearDown skips the removal once `imaging` is null.
    imaging->removeObserver(observer.get(), "isAudioVideoSessionStarted");
    std::weak_ptr<ImagingServiceController> gone = imaging;
    imaging.reset();
    // Shows that the model does not keep the controller alive; otherwise the results below would
    // still find a session.
    ASSERT_TRUE(gone.expired());
    model->processOperationResult(kEnabled);
    model->processOperationResult({{"CollaborationId", "avc-1"}, {"Token", "t"}, {"ApiKey", "k"}, {"SessionId", "s"}});
    EXPECT_EQ(requests.size(), 1u) << "nothing more is asked for";
    EXPECT_FALSE(model->audioVideoEnabled());
    EXPECT_TRUE(model->avToken().empty());
    EXPECT_FALSE(model->baseEndpoint());
}

TEST_F(AudioVideoModelStepsTest, AnotherIdentifierInTheStateTreeIsFollowedAndResultsAboutTheEarlierCallAreDropped) {
    ASSERT_NO_FATAL_FAILURE(followFirstCall());
    state()->setAppStatePathWithValue(kPath, "avc-2");
    // Three requests: the configuration, the details of "avc-1" and now those of "avc-2". The
    // change is followed from the main loop, so the test has to wait for it.
    ASSERT_TRUE(waitFor([&] { return requests.size() == 3; })) << "the new call's details are asked for";
    EXPECT_EQ(endpoints(2), std::vector<std::string>{"http://h:1/zentile/av/collaboration/avc-2"});
    EXPECT_EQ(model->collaborationId(), "avc-2");
    EXPECT_TRUE(holdsNoCredentials()) << "the withdrawn call's credentials are dropped at once";
    EXPECT_FALSE(imaging->isAudioVideoSessionStarted());

    // The earlier call's answer, late: it neither names the old call again nor hands over its credentials.
    model->processOperationResult({{"CollaborationId", "avc-1"}, {"Token", "t-old"}, {"ApiKey", "k"}, {"SessionId", "s"}});
    EXPECT_EQ(stored(), "avc-2");
    EXPECT_TRUE(holdsNoCredentials());
    EXPECT_FALSE(imaging->isAudioVideoSessionStarted());

    model->processOperationResult({{"CollaborationId", "avc-2"}, {"Token", "t2"}, {"ApiKey", "k2"}, {"SessionId", "s2"}});
    EXPECT_EQ(model->avToken(), "t2");
    EXPECT_EQ(model->avSessionId(), "s2");
    EXPECT_TRUE(imaging->isAudioVideoSessionStarted());

    // A new call of the model's own: its identifier written into the tree is no change to follow.
    model->getNewAudioVideoSessionId();
    // "avc-3" differs from the stored "avc-2" but is accepted, because the model has just asked
    // for a new collaboration. The late "avc-1" above came without such a request and was dropped.
    model->processOperationResult({{"CollaborationId", "avc-3"}});
    model->processOperationResult({{"CollaborationId", "avc-3"}, {"Token", "t3"}, {"ApiKey", "k3"}, {"SessionId", "s3"}});
    // Gives the model's own write to the tree time to come back as a change. Were it followed like
    // a foreign one, a fifth request would appear and the new credentials would be dropped.
    testsupport::settleMainLoop();
    EXPECT_EQ(stored(), "avc-3");
    EXPECT_EQ(requests.size(), 4u) << "only the new call was asked for";
    EXPECT_EQ(model->avSessionId(), "s3");
    EXPECT_TRUE(imaging->isAudioVideoSessionStarted());
}

// Removes the identifier at three depths: its own element, the element above it, and the whole
// tree. The model must notice each, although only the first names the identifier's path.
TEST_F(AudioVideoModelStepsTest, AnIdentifierThatGoesEndsTheCallHowEverItGoes) {
    struct Case {
        const char* name;
        std::function<void(ZTApplicationState&)> remove;
    };
    const Case cases[] = {
        {"the identifier's element", [](ZTApplicationState& s) { s.stateManager()->deleteTree(kPath); }},
        {"the collaboration's element", [](ZTApplicationState& s) { s.stateManager()->deleteTree("/Collaboration"); }},
        {"the whole tree", [](ZTApplicationState& s) { s.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // followFirstCall counts from the configuration request of the model it creates, so the
        // requests of the round before must go.
        requests.clear();
        ASSERT_NO_FATAL_FAILURE(followFirstCall());
        c.remove(*state());
        EXPECT_TRUE(waitFor([&] { return !imaging->isAudioVideoSessionStarted(); }));
        EXPECT_TRUE(holdsNoCredentials());
        EXPECT_FALSE(model->collaborationId());
        // Lets anything still posted run before counting, so a late request for a replacement call
        // would show. The two expected are the configuration and the details of "avc-1".
        testsupport::settleMainLoop();
        EXPECT_EQ(requests.size(), 2u) << "no call is asked for in its place";
        EXPECT_FALSE(stored());
    }
}

}  // namespace
}  // namespace orvixtest
