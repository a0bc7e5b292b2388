// The server-rendered view on its own: the kinds of view and their state paths, the pixel density it asks for on
// each screen, and what it announces for each picture.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Orvix/Logging/TtfsLogger.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "ViewerTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Screen.h"

using namespace zentile;
using namespace orvix;

namespace {

using viewertest::drainMainLoop;

// Notifications of one name, as they were posted.
class NotificationLog {
public:
    // The null sender lets through posts from any object, so a test sees every notification of
    // this name. The handler captures this log's address and appends to posted, so the log must
    // stay where it was built for as long as it is registered.
    explicit NotificationLog(const std::string& name) : _observer(viewertest::makeObserver()) {
        base::NotificationCenter::defaultCenter()->addObserver(
            _observer, name, nullptr, [this](const base::Notification& n) { posted.push_back(n); });
    }
    // Registration ends with the log's scope. Without this, a later post of the same name would
    // call a handler whose log is gone.
    ~NotificationLog() { base::NotificationCenter::defaultCenter()->removeObserver(_observer.get()); }
    std::vector<base::Notification> posted;

private:
    std::shared_ptr<base::Object> _observer;
};

// The main screen is shared by the whole process, so the fixture saves its scale before each test
// and puts it back afterwards. A test may then set any scale without changing what the next one
// sees.
class ServerRenderedViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        screenScale = ui::Screen::mainScreen()->scale();
        framework = ZTFramework::create();
    }
    void TearDown() override {
        // The framework is released before the loop is drained, so main-loop work queued up to and
        // during its release runs here and not in the next test.
        framework.reset();
        drainMainLoop();
        ui::Screen::mainScreen()->setScale(screenScale);
    }
    double screenScale = 1;
    std::shared_ptr<ZTFramework> framework;
};

TEST_F(ServerRenderedViewTest, TypeTextsGiveTheKindAndItsStatePath) {
    struct Case {
        std::string text;
        std::uint64_t type;  // after starting from the 3D kind
        std::optional<std::string> path;
    };
    // Matching is case-sensitive: "2d" moves the view from kind 2 to kind 1, while "2D" leaves it
    // at 2. The four MipMpr texts give separate kinds, 3 to 6, but share one state path.
    const std::vector<Case> cases = {
        {"2d", 1, "/Single2DView"},
        {"3d", 2, "/Single3DView"},
        {"MipMprThickSlab", 3, "/MipMprView"},
        {"MipMprAcquisition", 4, "/MipMprView"},
        {"MipMprOrtho1", 5, "/MipMprView"},
        {"MipMprOrtho2", 6, "/MipMprView"},
        // Not recognised: the kind stays what it was.
        {"2D", 2, "/Single3DView"},
        {"mipmprortho2", 2, "/Single3DView"},
        {"ClientView", 2, "/Single3DView"},
        {"", 2, "/Single3DView"},
    };
    for (const auto& c : cases) {
        auto view = ServerRenderedView::create(framework);
        // Starting from a kind other than 0 shows that unknown text keeps the current kind and
        // does not reset it.
        view->setViewType(ServerViewType3D);
        view->setViewTypeFromDescription(c.text);
        EXPECT_EQ(view->viewType(), c.type) << c.text;
        EXPECT_EQ(view->viewTypePath(), c.path) << c.text;
    }

    auto view = ServerRenderedView::create(framework);
    EXPECT_EQ(view->viewType(), 0u);
    EXPECT_EQ(view->viewTypePath(), std::nullopt);
    view->setViewTypeFromDescription("2D");
    EXPECT_EQ(view->viewType(), 0u);
    // Kinds above 6 have no state path, just like kind 0; 7 is the first value past the table's
    // last kind.
    for (std::uint64_t outside : {7ull, 100ull}) {
        view->setViewType(outside);
        EXPECT_EQ(view->viewTypePath(), std::nullopt) << outside;
    }
    ASSERT_TRUE(view->guid());
    EXPECT_TRUE(*view->guid() == *ZTGuid::emptyGuid());
    EXPECT_TRUE(view->isMultipleTouchEnabled());
}

TEST_F(ServerRenderedViewTest, DenseScreensGetOnePixelPerPoint) {
    struct Case {
        double screen;
        bool usesPointScale;
        double contentScale;
    };
    for (const Case& c : {Case{1.0, true, 1.0}, Case{1.5, true, 1.5}, Case{2.0, false, 1.0}, Case{3.0, false, 1.0}}) {
        // The scale is set before the view is created, and each case gets a new view. The switch
        // lies between 1.5 and 2.0: at 1.5 the content scale follows the screen, at 2.0 it drops
        // to 1.0.
        ui::Screen::mainScreen()->setScale(c.screen);
        auto view = ServerRenderedView::create(framework);
        EXPECT_EQ(view->viewUsesPointScale(), c.usesPointScale) << c.screen;
        EXPECT_DOUBLE_EQ(view->contentScale(), c.contentScale) << c.screen;
    }
}

TEST_F(ServerRenderedViewTest, EveryPictureIsAnnouncedAndAStartedOneEndsTheFirstSliceTimer) {
    struct Case {
        const char* name;
        std::optional<std::string> ttfsState;
        bool endsTimer;
    };
    const std::vector<Case> cases = {
        {"started", "Started", true},   {"started in lower case", "started", true},
        {"in capitals", "STARTED", true}, {"finished", "Finished", false},
        {"no state", std::nullopt, false}, {"other text", "Starting", false},
    };
    auto view = ServerRenderedView::create(framework);
    for (const auto& c : cases) {
        // Both logs are made anew for each case, so the counts below belong to a single picture
        // even though the view is shared.
        NotificationLog changed(ImagingViewsDataChangedNotification);
        NotificationLog ttfs(TimeToFirstSliceEventNotification);
        base::Dictionary parameters{{"EncodingQuality", "80"}};
        // With no state the key is left out altogether, which is a different input from an empty
        // text.
        if (c.ttfsState) parameters.set(TtfsStateKey, *c.ttfsState);
        // Taken before the event fires, this is the lower bound for the time that the timer
        // notification carries.
        const double before = base::wallNow().timeIntervalSince1970;
        view->viewUpdated()->fireEvent(base::Value(ZTViewUpdatedEventArgs::eventArgsWithParameters(parameters)));
        ASSERT_EQ(changed.posted.size(), 1u) << c.name;
        EXPECT_FALSE(changed.posted[0].object) << c.name;
        EXPECT_TRUE(changed.posted[0].userInfo.empty()) << c.name;
        ASSERT_EQ(ttfs.posted.size(), c.endsTimer ? 1u : 0u) << c.name;
        if (!c.endsTimer) continue;
        // The same key holds text in the picture's parameters but a number in the notification.
        EXPECT_EQ(ttfs.posted[0].userInfo[TtfsStateKey].integerValue(), 2) << c.name;
        const base::Date* at = ttfs.posted[0].userInfo[TtfsTimeKey].date();
        ASSERT_TRUE(at) << c.name;
        EXPECT_GE(at->timeIntervalSince1970, before) << c.name;
    }
}

TEST_F(ServerRenderedViewTest, AGoneViewLeavesItsPublisherWithoutSubscribers) {
    auto view = ServerRenderedView::create(framework);
    // Holding the publisher separately keeps it alive after the view is released, so the event can
    // still be fired and would reach any subscription left behind.
    auto publisher = view->viewUpdated();
    NotificationLog changed(ImagingViewsDataChangedNotification);
    view.reset();
    publisher->fireEvent(base::Value(ZTViewUpdatedEventArgs::eventArgsWithParameters({})));
    EXPECT_TRUE(changed.posted.empty());
}

}  // namespace
