// The floating dictation controls: where they go in a parent, how a drag moves them (clamped to the parent, the
// centre remembered across parents), their three looks and the four buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvix/Dictation/DictationWorkflowDelegate.h"
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace orvixtest {
namespace {

// Drives the floating dictation controls through simulated touches and direct calls, then checks
// their frame, labels, button states and delegate calls. The fixture gives each test a fresh 1024
// by 768 window, a viewer that is the window's root, a second parent outside the window, and
// controls whose delegate is a recorder. Tests place the controls with showContentViewController,
// move them with drag(), and read the result from the view's frame and centre. Taps travel from
// the window through a button to the recorder, which notes each call by name and does nothing
// else. SetUp has to finish first, since drag() needs the window and the controls.
class RecordingWorkflow : public base::Object, public DictationWorkflowDelegate {
public:
    void startOrEndDictationSession() override { calls.push_back("startOrEnd"); }
    void pauseOrResumeDictationSession() override { calls.push_back("pauseOrResume"); }
    void showReportView() override { calls.push_back("showReport"); }
    void closeDictationControls() override { calls.push_back("close"); }
    // Kept in call order with duplicates, so a comparison with the full list catches a missing,
    // repeated or misrouted tap.
    std::vector<std::string> calls;
};

class DictationControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = ScopedUiState::keyWindow({0, 0, 1024, 768});
        viewer = ui::ViewController::create();
        viewer->view()->setFrame(window->bounds());
        window->setRootViewController(viewer);
        other = ui::ViewController::create();
        // This parent is never put in the window, so its size is set by hand, equal to the
        // viewer's.
        other->view()->setFrame({0, 0, 1024, 768});
        controls = OrvixDictationControlsViewController::create();
        controls->setDelegate(workflow);
    }
    // Drags the panel by the offset with a finger on its state line.
    void drag(ui::Point offset) {
        ui::TouchSimulator touches(window);
        // Read anew for each drag, so that the finger lands on the panel wherever the last drag
        // left it. From the first position, (422, 618), the touch starts at (482, 634).
        const ui::Rect frame = controls->view()->frame();
        const ui::Point from{frame.origin.x + 60, frame.origin.y + 16};
        touches.drag(from, {from.x + offset.x, from.y + offset.y});
    }

    // Declared first, so it is built before the window and controllers and destroyed after them.
    // The name does not hide the ui namespace below: a name looked up before :: ignores variables.
    ScopedUiState ui;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> viewer;
    std::shared_ptr<ui::ViewController> other;
    std::shared_ptr<OrvixDictationControlsViewController> controls;
    std::shared_ptr<RecordingWorkflow> workflow = std::make_shared<RecordingWorkflow>();
};

TEST_F(DictationControlsTest, FirstShownAtTheBottomCentreOfItsParent) {
    showContentViewController(*viewer, controls);
    const ui::Rect frame = controls->view()->frame();
    // Centred across: (1024 - 180) / 2 = 422. Down, 618 + 106 = 724, which leaves 44 below the
    // panel.
    EXPECT_EQ(frame.origin.x, 422);
    EXPECT_EQ(frame.origin.y, 618);
    EXPECT_EQ(frame.size.width, 180);
    EXPECT_EQ(frame.size.height, 106);
    EXPECT_EQ(controls->view()->superview(), viewer->view());
}

TEST_F(DictationControlsTest, ADragIsClampedAtEveryEdgeOfTheParent) {
    showContentViewController(*viewer, controls);
    struct Case {
        const char* name;
        ui::Point offset;
        double left, top;  // the frame's origin after the drag
    };
    // The rows build on each other, because one panel is dragged through them without a reset.
    // From (422, 618) the first ends at (322, 418); the second has no vertical offset, so its top
    // is still 418. Reordering or removing a row changes what the later ones must expect.
    const Case cases[] = {
        {"a small move follows the finger", {-100, -200}, 322, 418},
        {"past the right edge", {2000, 0}, 1024 - 180, 418},
        {"past the top edge", {0, -2000}, 1024 - 180, 0},
        {"past the left edge", {-3000, 0}, 0, 0},
        {"past the bottom edge", {0, 3000}, 0, 768 - 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drag(c.offset);
        EXPECT_EQ(controls->view()->frame().origin.x, c.left);
        EXPECT_EQ(controls->view()->frame().origin.y, c.top);
        // What is remembered is the centre after clamping, not the point the finger reached. After
        // the first row it is (322 + 90, 418 + 53) = (412, 471).
        EXPECT_EQ(controls->savedLocation(), controls->view()->center());
    }
}

TEST_F(DictationControlsTest, TheCentreDraggedInOneParentHoldsInTheOther) {
    showContentViewController(*viewer, controls);
    drag({-300, -400});
    const ui::Point centre = controls->view()->center();
    // The origin moves from (422, 618) to (122, 218); adding half the size, 90 and 53, gives (212,
    // 271).
    EXPECT_EQ(centre, (ui::Point{212, 271}));
    dismissContentViewController(*viewer, controls);
    showContentViewController(*other, controls);
    EXPECT_EQ(controls->parentViewController(), other);
    EXPECT_EQ(controls->view()->center(), centre);
    EXPECT_TRUE(viewer->childViewControllers().empty());

    // A remembered centre of exactly (0, 0) is none: back to the bottom centre.
    dismissContentViewController(*other, controls);
    controls->setSavedLocation({0, 0});
    showContentViewController(*viewer, controls);
    EXPECT_EQ(controls->view()->frame().origin, (ui::Point{422, 618}));
}

TEST_F(DictationControlsTest, TheThreeLooks) {
    // The labels and buttons are read without showing the controls in a parent, so the view is
    // loaded here.
    controls->loadViewIfNeeded();
    struct Look {
        const char* name;
        void (OrvixDictationControlsViewController::*apply)();
        const char *info, *dictate, *pause;
        bool dictateSelected, pauseSelected, pauseEnabled;
    };
    // Applied in order to one controller, so each row starts from the state the row before left.
    // The last row depends on the reset: pausing sets the texts and selects the pause button, but
    // leaves the dictate button's selection and the pause button's enabling as they were, here
    // both false.
    const Look looks[] = {
        {"recording", &OrvixDictationControlsViewController::setControlsStateToRecording, "Dictation Started", "End",
         "Pause", true, false, true},
        // Paused keeps the dictate button selected and the pause button enabled.
        {"paused", &OrvixDictationControlsViewController::setControlsStateToPaused, "Dictation Paused", "End",
         "Resume", true, true, true},
        {"reset", &OrvixDictationControlsViewController::resetControlsState, "Dictation", "Start", "Pause", false,
         false, false},
        {"paused after reset", &OrvixDictationControlsViewController::setControlsStateToPaused, "Dictation Paused",
         "End", "Resume", false, true, false},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        (controls.get()->*look.apply)();
        EXPECT_EQ(controls->dictationInfoLabel()->text(), look.info);
        EXPECT_EQ(controls->dictateLabel()->text(), look.dictate);
        EXPECT_EQ(controls->pauseLabel()->text(), look.pause);
        EXPECT_EQ(controls->dictateButton()->isSelected(), look.dictateSelected);
        EXPECT_EQ(controls->pauseButton()->isSelected(), look.pauseSelected);
        EXPECT_EQ(controls->pauseButton()->isEnabled(), look.pauseEnabled);
    }
}

TEST_F(DictationControlsTest, EachButtonReachesTheDelegateByTouch) {
    showContentViewController(*viewer, controls);
    controls->setControlsStateToRecording();  // the pause button takes touches
    ui::TouchSimulator touches(window);
    // The order of the buttons is the order of the names expected below.
    for (const auto& button : {controls->dictateButton(), controls->pauseButton(), controls->reportButton(),
                               controls->closeButton()})
        touches.tapView(button);
    EXPECT_EQ(workflow->calls, (std::vector<std::string>{"startOrEnd", "pauseOrResume", "showReport", "close"}));
    EXPECT_EQ(controls->dictationInfoLabel()->font(), ui::Font::fontWithName("brand", 14));
    
    EXPECT_EQ(controls->reportLabel()->font(), ui::Font::fontWithName("brand", 12));
    EXPECT_EQ(controls->view()->layer()->cornerRadius(), 8);
}

}  // namespace
}  // namespace orvixtest
