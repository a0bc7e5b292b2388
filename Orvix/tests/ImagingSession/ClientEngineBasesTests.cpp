// The client-engine bases and the quality model: reads follow the state tree on every call, writes go into the
// client's tree and reach the server, and a model or controller whose framework has gone is harmless.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Orvix/ImagingSession/ClientEngineBaseController.h"
#include "Orvix/ImagingSession/ClientEngineBaseModel.h"
#include "Orvix/ImagingSession/ClientEngineQualityModel.h"
#include "ImagingSession/FrameworkTestSupport.h"
#include "Zentile/State/ZTApplicationState.h"
#include "platform/base/NotificationCenter.h"
#include "support/LogCapture.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// A framework that never connects: its client tree is written directly.
class OfflineModelTest : public ::testing::Test {
protected:
    // A new framework for each test, so no state path written by one test is seen by another.
    void SetUp() override { framework = ZTFramework::create(); }
    // Draining after the release lets work still queued on the main loop run before the next test
    // starts. A test that has already reset the framework passes through here unharmed.
    void TearDown() override {
        framework.reset();
        drainMainLoop();
    }
    // Writes to the tree without going through a model, so the reading tests do not depend on the
    // setters they are not testing.
    void put(const std::string& path, const std::string& text) {
        framework->state()->setAppStatePathWithValue(path, text);
    }
    // Tests may replace or reset this during their run; put and TearDown use whatever it holds at
    // that moment.
    std::shared_ptr<ZTFramework> framework;
};

// One row of the table: the path and text pairs to write first, then the value expected from each
// getter. Rows are filled by position, so the order of the fields matters.
struct QualityCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> state;
    bool bench;
    std::int64_t interactive;
    std::int64_t full;
    std::int64_t lowest;
    std::int64_t highest;
};

// Numbers are read from the leading part of the text: " 75abc" gives 75, while "x10" has no
// leading number and gives 0. Values are not limited to a quality range, so "-3" stays -3. The
// highest quality alone falls back to 100, and only for a missing or empty text: a stored "0"
// reads 0.
TEST_F(OfflineModelTest, QualityPropertiesReadTheStateByThePlatformRules) {
    const std::vector<QualityCase> cases = {
        {"nothing in the state", {}, false, 0, 0, 0, 100},
        {"empty maximum", {{"/MaxJpegQuality", ""}}, false, 0, 0, 0, 100},
        {"plain numbers",
         {{"/BenchTestMode/Enabled", "1"},
          {"/Zentile/InteractiveQuality", "60"},
          {"/Zentile/FullQuality", "95"},
          {"/MinJpegQuality", "20"},
          {"/MaxJpegQuality", "90"}},
         true, 60, 95, 20, 90},
        {"leading blanks, signs and trailing text",
         {{"/BenchTestMode/Enabled", "  True"},
          {"/Zentile/InteractiveQuality", " 75abc"},
          {"/Zentile/FullQuality", "-3"},
          {"/MinJpegQuality", "x10"},
          {"/MaxJpegQuality", "0"}},
         true, 75, -3, 0, 0},
        {"yes reads enabled", {{"/BenchTestMode/Enabled", "yes"}}, true, 0, 0, 0, 100},
        {"False reads disabled", {{"/BenchTestMode/Enabled", "False"}}, false, 0, 0, 0, 100},
        {"no reads disabled", {{"/BenchTestMode/Enabled", "no"}}, false, 0, 0, 0, 100},
        {"beyond 64 bits reads 0", {{"/Zentile/FullQuality", "99999999999999999999999"}}, false, 0, 0, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Paths of the previous row would otherwise stay in the tree. The "0" maximum of the
        // fourth row, for instance, would make the fifth read 0 instead of 100. The replacement
        // must come before put, which writes to the current framework.
        framework = ZTFramework::create();
        for (const auto& [path, text] : c.state) put(path, text);
        auto model = ClientEngineQualityModel::create(framework);
        EXPECT_EQ(model->benchTestModeEnabled(), c.bench);
        EXPECT_EQ(model->interactiveQuality(), c.interactive);
        EXPECT_EQ(model->fullQuality(), c.full);
        EXPECT_EQ(model->lowestJpegQuality(), c.lowest);
        EXPECT_EQ(model->highestJpegQuality(), c.highest);
    }
}

// An empty text counts as no text, just like a missing path, and yields the caller's default. Any
// of the texts tried here overrides it.
TEST_F(OfflineModelTest, BoolForPathUsesTheDefaultOnlyWithoutAText) {
    put("/Flags/Empty", "");
    put("/Flags/Zero", "0");
    put("/Flags/One", "1");
    put("/Flags/Word", "true");
    auto model = ClientEngineBaseModel::create(framework);
    struct Case {
        const char* path;
        bool withDefault;
        bool expected;
    };
    // Paths that hold a text are paired with the default opposite to the expected answer, so a
    // reader that merely returned the default would fail: "0" with default true must read false.
    const std::vector<Case> cases = {
        {"/Flags/Empty", true, true},   {"/Flags/Empty", false, false}, {"/Flags/Missing", true, true},
        {"/Flags/Missing", false, false}, {"/Flags/Zero", true, false},  {"/Flags/One", false, true},
        {"/Flags/Word", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.withDefault ? " default true" : " default false"));
        EXPECT_EQ(model->boolForAppStatePath(c.path, c.withDefault), c.expected);
    }
}

TEST_F(OfflineModelTest, SettersWriteTheirFormsIntoTheClientTree) {
    auto model = ClientEngineQualityModel::create(framework);
    model->setBenchTestModeEnabled(true);
    model->setInteractiveQuality(75);
    // A negative number is written as it is, not raised to 0.
    model->setFullQuality(-1);
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/BenchTestMode/Enabled"), "1");
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/Zentile/InteractiveQuality"), "75");
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/Zentile/FullQuality"), "-1");
    model->setBenchTestModeEnabled(false);
    // Switching off stores "0" rather than removing the path, so a later read finds a text and
    // does not fall back to a default.
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/BenchTestMode/Enabled"), "0");
    EXPECT_FALSE(model->benchTestModeEnabled());
}

TEST_F(OfflineModelTest, AMissingPathOrValueIsLoggedAndNothingIsWritten) {
    // The capture has to exist before the calls whose lines it counts.
    LogCapture log;
    auto model = ClientEngineBaseModel::create(framework);
    model->setAppStatePathWithValue(std::nullopt, "1");
    model->setAppStatePathWithValue(std::string("/Some/Path"), std::nullopt);
    // An empty path is refused like an absent one, which makes this the third logged line.
    model->setAppStatePathWithValue(std::string(), "1");
    EXPECT_EQ(log.linesStartingWith("ERROR Internal Error: Path and Value must be specified for app state changes")
                  .size(),
              3u);
    // Of the three calls only the second names a real path, so this is the one place where a wrong
    // write could show.
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/Some/Path"), std::nullopt);
}

TEST_F(OfflineModelTest, AGoneFrameworkReadsTheDefaultsAndWritesNothing) {
    put("/MaxJpegQuality", "80");
    put("/BenchTestMode/Enabled", "1");
    auto model = ClientEngineQualityModel::create(framework);
    auto controller = ClientEngineBaseController::create(framework);
    // Held separately so that the tree can still be inspected once the framework is gone.
    auto state = framework->state();
    framework.reset();
    drainMainLoop();
    // Proves that neither the model nor the controller keeps the framework alive. The test stops
    // here otherwise, since the reads below would find the stored 80 and "1" instead of the
    // defaults.
    ASSERT_EQ(model->framework(), nullptr);
    EXPECT_EQ(model->highestJpegQuality(), 100);
    EXPECT_FALSE(model->benchTestModeEnabled());
    // Together with the line above, this shows that the answer is the default and not the stored
    // "1": the same path reads false there and true here.
    EXPECT_TRUE(model->boolForAppStatePath("/BenchTestMode/Enabled", true));
    model->setInteractiveQuality(50);
    // The tree itself outlived the framework, yet the setter did not reach it.
    EXPECT_EQ(state->getValueWithAppStatePath("/Zentile/InteractiveQuality"), std::nullopt);
    controller->queueCommand("Anything", std::nullopt);  // dropped, no crash
}

TEST(ClientEngineBaseControllerTest, PostsTheNotificationSynchronouslyWithItsObject) {
    auto framework = ZTFramework::create();
    auto controller = ClientEngineBaseController::create(framework);
    auto observer = std::make_shared<Observer>();
    std::vector<std::shared_ptr<base::Object>> seen;
    base::NotificationCenter::defaultCenter()->addObserver(
        observer, "com.tovanelabs.orvix.Test", nullptr,
        [&](const base::Notification& note) {
            // The handler only records; the count is checked straight after the post, without
            // running the main loop, so a delayed delivery would leave the list empty and fail.
            seen.push_back(note.object);
            EXPECT_TRUE(note.userInfo.empty());
        });
    controller->postNotificationName("com.tovanelabs.orvix.Test", controller);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], controller);
    // The default centre outlives this test while the handler refers to the local list, so the
    // registration must end before the list does.
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

using ConnectedBasesTest = ConnectedFrameworkTest;

TEST_F(ConnectedBasesTest, AQualityChangeReachesTheServerAndARepeatCarriesNoDifference) {
    auto model = ClientEngineQualityModel::create(framework);
    model->setInteractiveQuality(75);
    // The model writes under "/Zentile/InteractiveQuality", while the server is asked for the same
    // path without the leading slash.
    ASSERT_TRUE(pumpUntil([&] { return serverValue("Zentile/InteractiveQuality") == "75"; }));
    // The server may hold the value before the client has taken the answer that clears its pending change.
    EXPECT_TRUE(pumpUntil([&] { return !framework->state()->isChanged(); }));

    // The same text again changes nothing in the tree, so no change is pending after it.
    model->setInteractiveQuality(75);
    // Checked without pumping in between, so a change marked by the repeat could not have been
    // sent and cleared unnoticed.
    EXPECT_FALSE(framework->state()->isChanged());
    model->setFullQuality(90);
    ASSERT_TRUE(pumpUntil([&] { return serverValue("Zentile/FullQuality") == "90"; }));
    // The second setting has made its way to the server by now, and the first must still stand
    // beside it.
    EXPECT_EQ(serverValue("Zentile/InteractiveQuality"), "75");
}

// A text parameter becomes a child holding that text, and an element parameter keeps its own
// children, so the width is found at "Region/Width". A number is neither and is left out, without
// holding back the command.
TEST_F(ConnectedBasesTest, CommandsCarryTextAndElementParametersAndDropOtherValues) {
    auto controller = ClientEngineBaseController::create(framework);
    base::Dictionary parameters;
    parameters.set("SeriesUid", "1.2.3");
    auto nested = ZTXmlElement::elementWithName("Region");
    nested->setText("Width", std::string("12"));
    parameters.set("Region", base::Value(nested));
    parameters.set("Ignored", base::Value(static_cast<std::int64_t>(7)));
    controller->queueCommand("ProbeCommand", parameters);
    // A command without parameters must still be sent.
    controller->queueCommand("BareCommand", std::nullopt);

    auto probes = waitForCommands("ProbeCommand");
    // Exactly one is expected: a command delivered twice would fail as well as a lost one.
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0]->getChildText("SeriesUid"), "1.2.3");
    EXPECT_EQ(probes[0]->getText("Region/Width"), "12");
    EXPECT_EQ(probes[0]->childForName("Ignored"), nullptr);
    EXPECT_EQ(waitForCommands("BareCommand").size(), 1u);
}

}  // namespace
}  // namespace orvixtest::imaging
