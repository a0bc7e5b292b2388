// The measurement bar: its items against servers with and without the Cobb angle, the selection following the
// state's annotation type, the notifications of its items, and a memory warning between two shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Orvix/Measurements/MeasurementBarViewController.h"
#include "Viewer/ViewerTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "support/ScopedUiState.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/ui/SegmentedControl.h"

using namespace zentile;
using namespace orvix;

namespace {

using Items = std::vector<std::shared_ptr<ui::BarButtonItem>>;

// Keeps each update in the order it arrived. An entry without a value means that the bar asked for
// the toolbar to be cleared, which is different from an empty list of items.
class RecordingDelegate : public MeasurementBarViewControllerDelegate {
public:
    void updateToolbarWithItems(const std::optional<Items>& items) override { updates.push_back(items); }
    std::vector<std::optional<Items>> updates;
};

// Tests the bar without a viewer or a measure mode: the fixture plays the state by posting
// notifications, and it records what the bar posts and what it hands to its delegate.
class MeasurementBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        bar = MeasurementBarViewController::create();
        delegate = std::make_shared<RecordingDelegate>();
        bar->setDelegate(delegate);
        auto center = base::NotificationCenter::defaultCenter();
        for (const char* name : {kChangeToMeasurementModeNotification, kDeleteSelectedMeasurementNotification,
                                 kChangeToNavigationModeNotification})
            center->addObserver(observer, name, nullptr, [this](const base::Notification& n) {
                // The cast gives null both for a notification without an object and for an object
                // of another type. Such entries consist of the name alone, while a mode change
                // reads as the name, a blank and the type.
                auto* type = dynamic_cast<const MeasurementAnnotationType*>(n.object.get());
                posted.push_back(n.name + (type ? " " + type->type() : std::string()));
            });
    }
    // The observer goes first because its callback captures the fixture. The stored server is
    // removed because the user defaults are shared, and another test would otherwise see this
    // one's protocol.
    void TearDown() override {
        base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
        bar->dismissMeasurementToolbar();
        base::UserDefaults::standardUserDefaults()->removeObjectForKey(UserDefaultStoredMostRecentServer);
    }
    // To be called before showMeasurementToolbar(), which builds the segments: "4.0.0" gives four
    // and "4.1.0" gives five.
    void serverProtocol(const char* protocol) {
        base::UserDefaults::standardUserDefaults()->setObject(base::Value(protocol), UserDefaultStoredMostRecentServer);
    }
    // Posts the same notification with the same key as the measure mode does when the annotation
    // type changes, here without a sender.
    void stateSays(const std::string& type) {
        base::Dictionary info;
        info.set(kMeasureUserInfoKey, type);
        base::NotificationCenter::defaultCenter()->postNotification(kChangeMeasurementToolNotification, nullptr,
                                                                    std::move(info));
    }
    // Fetched from the bar with each call, because a new show builds another control and a memory
    // warning leaves none.
    std::shared_ptr<ui::SegmentedControl> control() const { return bar->measurementControl(); }

    orvixtest::ScopedUiState ui;
    std::shared_ptr<MeasurementBarViewController> bar;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<base::Object> observer = viewertest::makeObserver();
    std::vector<std::string> posted;
};

TEST_F(MeasurementBarTest, ItemsAndTheSelectionFollowTheServersTools) {
    struct Case {
        const char* protocol;
        long segments;
        // With four segments the selection remains at 3, the angle chosen just before; with five
        // it moves on to 4.
        long afterCobb;  // the selection after the state says "CobbAngleMeasurement"
    };
    for (const auto& c : {Case{"4.0.0", 4, 3}, Case{"4.1.0", 5, 4}}) {
        SCOPED_TRACE(c.protocol);
        serverProtocol(c.protocol);
        delegate->updates.clear();
        bar->showMeasurementToolbar();
        // Fatal, because the next line takes the last update and dereferences it.
        ASSERT_EQ(delegate->updates.size(), 1u);
        const auto& items = *delegate->updates.back();
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0]->customView(), control());
        EXPECT_EQ(items[1]->systemItem(), ui::BarButtonSystemItem::Trash);
        EXPECT_EQ(items[2]->systemItem(), ui::BarButtonSystemItem::FlexibleSpace);
        EXPECT_EQ(items[3]->systemItem(), ui::BarButtonSystemItem::Done);
        EXPECT_EQ(control()->numberOfSegments(), c.segments);
        EXPECT_EQ(control()->selectedSegmentIndex(), 0);

        stateSays("AngleMeasurement");
        // The segments run linear, ROI, point, angle and, where the server has it, Cobb angle, so
        // the angle is at index 3.
        EXPECT_EQ(control()->selectedSegmentIndex(), 3);
        stateSays("CobbAngleMeasurement");
        EXPECT_EQ(control()->selectedSegmentIndex(), c.afterCobb) << "no such tool: the selection stays";
        stateSays("roimeasurement");
        EXPECT_EQ(control()->selectedSegmentIndex(), 1) << "without regard to case";
        stateSays("Nonsense");
        EXPECT_EQ(control()->selectedSegmentIndex(), 1);
        // If the bar answered a change of the state with a request of its own, the state's change
        // would come back to it as a new mode change.
        EXPECT_TRUE(posted.empty()) << "following the state posts nothing";

        bar->dismissMeasurementToolbar();
        ASSERT_EQ(delegate->updates.size(), 2u);
        EXPECT_FALSE(delegate->updates.back()) << "cleared";
        // A point would be index 2, so the selection staying at 1 shows that the notification was
        // ignored.
        stateSays("PointMeasurement");
        EXPECT_EQ(control()->selectedSegmentIndex(), 1) << "not followed while dismissed";
    }
}

TEST_F(MeasurementBarTest, ItemsPostTheirNotifications) {
    serverProtocol("4.1.0");
    bar->showMeasurementToolbar();
    const auto items = *delegate->updates.back();
    for (long i = 0; i < 5; ++i) {
        // Setting the index posts nothing by itself; the event sent on the next line stands for
        // the user's tap.
        control()->setSelectedSegmentIndex(i);
        control()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    }
    // Index 1 is the trash and 3 is done; index 2 between them is the flexible space and has no
    // action to test.
    items[1]->performAction();
    items[3]->performAction();
    EXPECT_EQ(posted, (std::vector<std::string>{
                          "com.tovanelabs.orvix.ChangeToMeasurementMode LinearMeasurement",
                          "com.tovanelabs.orvix.ChangeToMeasurementMode ROIMeasurement",
                          "com.tovanelabs.orvix.ChangeToMeasurementMode PointMeasurement",
                          "com.tovanelabs.orvix.ChangeToMeasurementMode AngleMeasurement",
                          "com.tovanelabs.orvix.ChangeToMeasurementMode CobbAngleMeasurement",
                          "com.tovanelabs.orvix.DeleteSelectedMeasurement",
                          "com.tovanelabs.orvix.ChangeToNavigationMode",
                      }));
    EXPECT_EQ(delegate->updates.size(), 1u) << "done asks; only the viewer's dismissal takes the bar away";
}

TEST_F(MeasurementBarTest, ASecondShowStartsAtLinearAndAMemoryWarningKeepsTheDelegate) {
    serverProtocol("4.1.0");
    bar->showMeasurementToolbar();
    stateSays("AngleMeasurement");
    // Holding on to the first control keeps its memory in use, so the new one cannot get the same
    // address and the comparison below is reliable.
    auto first = control();
    bar->dismissMeasurementToolbar();
    bar->showMeasurementToolbar();
    EXPECT_NE(control(), first) << "rebuilt";
    EXPECT_EQ(control()->selectedSegmentIndex(), 0);

    // The warning arrives while the bar is shown and drops its control, so what follows runs with
    // the bar still following the state but with nothing to select in.
    bar->didReceiveMemoryWarning();
    EXPECT_FALSE(control());
    stateSays("ROIMeasurement");  // with no control: nothing to select, no crash
    bar->dismissMeasurementToolbar();
    // Removes the updates made so far, including that of the dismissal, so that the count below
    // belongs to the last show alone.
    delegate->updates.clear();
    bar->showMeasurementToolbar();
    ASSERT_EQ(delegate->updates.size(), 1u) << "the next show still reaches the delegate";
    ASSERT_TRUE(delegate->updates.back());
    EXPECT_EQ(delegate->updates.back()->front()->customView(), control());
    EXPECT_EQ(control()->numberOfSegments(), 5);
}

}  // namespace
