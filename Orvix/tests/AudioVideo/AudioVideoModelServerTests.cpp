// The audio-video model of a viewer opened after sign-in against the reference server's imaging application: made
// once the imaging session has its state, it finds audio-video enabled, makes the session's collaboration, keeps
// its id in the state tree and marks the session once the call's credentials are there; a second model of the
// session finds that id and gets the same call. With audio-video switched off on the server nothing follows the
// configuration.
#include <gtest/gtest.h>

#include <httplib.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Orvix/AudioVideo/TOVAudioVideoModel.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Operations/LoadAVInfoOperation.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/VarnelAppDelegate.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/HTTPClientTask.h"
#include "support/LogCapture.h"
#include "support/OpeningInTheViewer.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

// The limit handed to each wait in pumpUntil, so a condition that never comes true ends in a
// failed assertion instead of a hanging test.
constexpr double kPatience = 30;

// Runs the main run loop while waiting, so the application's own work goes on in the meantime.
// Running out of patience shows only as false, so callers wrap the result in ASSERT_TRUE.
bool pumpUntil(const std::function<bool()>& condition) { return base::RunLoop::main().runUntil(condition, kPatience); }

// Has no behaviour: it gives an observer registration an identity, by which the same registration
// is removed later.
struct Watcher : base::Object {};

class AudioVideoModelOnTheViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resources, configuration and the server-prompt default are all in place before the
        // application starts, so it runs with them from the beginning.
        orvixtest::copyShippedResources(bundle);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultPromptForServer);
        running.start();
    }
    // Runs before the fixture's members are destroyed, so the server and the bundle still exist
    // while the application stops.
    void TearDown() override { running.stop(); }

    // A borrowed pointer, good only while the application is running; fetch it anew instead of
    // storing it.
    OrvixAppController* app() const { return running.delegate->orvixAppController().get(); }
    // An ASSERT inside a helper leaves only the helper. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE, which stops the test itself.
    void configure(const std::string& query) {
        auto answer = server.control("POST", "/_control/configuration?" + query, "", "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    void signInAndOpenASeries() {
        ASSERT_NO_FATAL_FAILURE(running.signInTo(server));
        ASSERT_NO_FATAL_FAILURE(orvixtest::closeSearchPanelAfterSignIn(*app()));
        ASSERT_NO_FATAL_FAILURE(orvixtest::openStudySeries(*app(), running.delegate->window()));
        // The viewer is looked up again on each pass, as it may still be null. Waiting for the
        // initial state matters because the tests ask for model() right afterwards.
        ASSERT_TRUE(pumpUntil([&] {
            const auto& viewer = app()->imagingViewController();
            return viewer && viewer->imagingServiceController()->initialAppStateLoaded();
        }));
    }
    // Null while there is no viewer or no features manager, so a test can assert on the result
    // directly.
    std::shared_ptr<TOVAudioVideoModel> model() const {
        const auto& viewer = app()->imagingViewController();
        return viewer && viewer->featuresManager() ? viewer->featuresManager()->audioVideoModel() : nullptr;
    }
    // The targets the configuration route received.
    std::vector<std::string> targets(const std::string& route) {
        // The document stays in a named local because the regex iterators point into it. The whole
        // route name is compared, so asking for "avcollaboration" does not also return the
        // "avcollaborations" requests. Targets keep the order they have in the document.
        std::vector<std::string> found;
        const std::string document = server.control("GET", "/_control/configuration").body;
        static const std::regex kRequest(R"re(<request route="([a-z]+)"[^>]* target="([^"]*)")re");
        for (std::sregex_iterator it(document.begin(), document.end(), kRequest), end; it != end; ++it)
            if ((*it)[1] == route) found.push_back((*it)[2]);
        return found;
    }
    // What the server holds for the collaboration: id, token, session id, API key.
    std::vector<std::string> serverDetails(const std::string& id) {
        // Asks the server directly, past the application's model, so the expected values do not
        // come from the code under test. This client has no cookies of its own and borrows the
        // application's JSESSIONID to act in the same login.
        httplib::Client http("127.0.0.1", server.port());
        std::string cookie;
        for (const auto& c : net::CookieStore::shared()->cookiesForURL(*net::URL::parse(server.baseURL())))
            if (c.name == "JSESSIONID") cookie = "JSESSIONID=" + c.value;
        auto answer = http.Get("/zentile/av/collaboration/" + id, {{"Cookie", cookie}});
        std::vector<std::string> values;
        // A failed request or another status leaves the list empty, which the caller's size check
        // catches before indexing. A missing value becomes an empty string, so the later ones keep
        // their positions.
        if (answer && answer->status == 200)
            for (const auto& value : LoadAVInfoOperation::mapEntryValues(base::Data(answer->body), 4))
                values.push_back(value.value_or(""));
        return values;
    }

    // Members are destroyed in reverse order: the running application goes first, then the server,
    // and the bundle last.
    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedDocumentsDirectory documents;
    orvixtest::ScopedUiState state;
    orvixtest::LogCapture log;
    zentile::test::ReferenceServer server{{"--viewer"}};
    orvixtest::RunningApplication running;
};

TEST_F(AudioVideoModelOnTheViewerTest, TheViewersModelGetsTheSessionsCallOnceTheStateHasArrived) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpenASeries());
    const auto imaging = app()->imagingServiceController();
    ASSERT_TRUE(model()) << "the model is made once the session has its initial state";
    ASSERT_TRUE(pumpUntil([&] { return imaging->isAudioVideoSessionStarted(); }));
    // Held for the rest of the test, so that all comparisons concern the same model object.
    const auto first = model();
    EXPECT_TRUE(first->audioVideoEnabled() == false) << "the last result handled was the information's";
    EXPECT_EQ(first->baseEndpoint()->absoluteString(), server.baseURL() + "/");

    const auto id = imaging->framework()->state()->getValueWithAppStatePath(TOVAudioVideoModel::kAudioVideoCollaborationIdPath);
    ASSERT_TRUE(id);
    const auto details = serverDetails(*id);
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(first->avToken(), details[1]);
    EXPECT_EQ(first->avSessionId(), details[2]);
    EXPECT_EQ(first->avApiKey(), details[3]);
    EXPECT_EQ(targets("avcollaborations"), std::vector<std::string>{"/zentile/av/collaborations"});
    // Only the first target is compared, because serverDetails has itself requested the same
    // address by now.
    EXPECT_EQ(targets("avcollaboration").front(), "/zentile/av/collaboration/" + *id);

    // Another model of the session (the next initial state, a participant) finds the stored id: the same call.
    auto second = TOVAudioVideoModel::create(imaging);
    // The wait comes before the count of collaborations below: only once the second model has its
    // credentials does a count of one show that it reused the stored id.
    ASSERT_TRUE(pumpUntil([&] { return !second->avSessionId().empty(); }));
    EXPECT_EQ(second->avSessionId(), details[2]);
    EXPECT_EQ(second->avToken(), details[1]);
    EXPECT_EQ(targets("avcollaborations").size(), 1u) << "no second collaboration was made";
    for (const auto& line : log.lines())
        for (const auto& secret : {details[1], details[2], details[3]})
            EXPECT_EQ(line.find(secret), std::string::npos) << "a credential reached the log: " << line;
}

TEST_F(AudioVideoModelOnTheViewerTest, WithAudioVideoSwitchedOffNothingFollowsTheConfiguration) {
    // Set before sign-in, so the viewer's own model also meets the switched-off configuration.
    ASSERT_NO_FATAL_FAILURE(configure("audiovideo=off"));
    ASSERT_NO_FATAL_FAILURE(signInAndOpenASeries());
    ASSERT_TRUE(model());
    // A model of our own: once its answer has been handled nothing follows it.
    int answered = 0;
    auto observer = std::make_shared<Watcher>();
    // Registered before the extra model is created, so its answer cannot slip by. The null object
    // admits notifications from any task, and the path comparison picks out the configuration
    // requests.
    base::NotificationCenter::defaultCenter()->addObserver(
        observer, net::HTTPClientTaskDidCompleteNotification, nullptr, [&](const base::Notification& notification) {
            auto task = std::dynamic_pointer_cast<net::HTTPClientTask>(notification.object);
            const auto& url = task ? task->originalRequest().url() : std::nullopt;
            if (url && url->path() == "/zentile/clinicalapps/studybrowser.xml") ++answered;
        });
    auto extra = TOVAudioVideoModel::create(app()->imagingServiceController());
    ASSERT_TRUE(pumpUntil([&] { return answered > 0; }));
    // The notification may arrive before the model has handled the answer. A block posted now lets
    // work already queued on the run loop go first, so the checks for absent requests below are
    // not made too early.
    bool drained = false;
    base::RunLoop::main().post([&] { drained = true; });
    ASSERT_TRUE(pumpUntil([&] { return drained; }));
    // Removed while the local counter, which the lambda holds by reference, still exists.
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_TRUE(targets("avcollaborations").empty());
    EXPECT_TRUE(targets("avcollaboration").empty());
    EXPECT_FALSE(app()->imagingServiceController()->isAudioVideoSessionStarted());
    // This flag is also false after a successful call, as the test above shows, so the missing
    // endpoint and the empty token are what tell the two cases apart.
    EXPECT_FALSE(extra->audioVideoEnabled());
    EXPECT_FALSE(extra->baseEndpoint()) << "a disabled configuration connects nowhere";
    EXPECT_TRUE(extra->avToken().empty());
}

}  // namespace
