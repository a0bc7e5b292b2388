// The navigate mode's gestures on the layout's views against the reference server's imaging application: touch
// scripts (through the touch simulator, and the desktop's pointer through PointerTouches) on 2D, 3D, thick-slab
// and orthogonal views, each row the exact commands the server received, in order, and their effect on the
// server's view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Orvix/GestureManagement/TOVGenericGestureRecognizer.h"
#include "Orvix/GestureManagement/TOVGestureListener.h"
#include "Orvix/GestureManagement/TOVGestureManager.h"
#include "Orvix/GestureManagement/TOVPointerGestureRecognizer.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/GestureManagement/NavigateInteractionModeController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/PointerTouches.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

using Entries = std::vector<std::string>;

// runRows compares this count before and after a row, so it is not reset between rows.
class ClosingDelegate : public RecordingImagingDelegate {
public:
    void closeImageViewerMenuAndStudyBrowser() override { ++closes; }
    int closes = 0;
};

// What a row does to the view, in view points.
struct Script {
    // Turns a point of the view into a point of the window, because the simulator is built on the
    // window. The scripts can then be written in the coordinates the expected commands use.
    std::function<ui::Point(ui::Point)> toWindow;
    // Not owned. The fixture's simulator has to outlive the script.
    ui::TouchSimulator* touches;
    // A tap count of 2 marks the touch as the second press of a tap-then-drag, the form the window
    // and level rows use.
    std::shared_ptr<ui::Touch> down(ui::Point p, int taps = 1) { return touches->touchDown(toWindow(p), taps); }
    void move(const std::shared_ptr<ui::Touch>& t, ui::Point p) { touches->touchMove(t, toWindow(p)); }
    void up(const std::shared_ptr<ui::Touch>& t) { touches->touchUp(t); }
    void tap(ui::Point p) { touches->tap(toWindow(p)); }
    // One finger through the points, then up.
    void drag(std::vector<ui::Point> points) {
        auto t = down(points.front());
        // The first point is the touch-down itself, so moves start at index 1. In the slice row
        // the finger lands on 300 and the server's drag starts at 350, the first move.
        for (std::size_t i = 1; i < points.size(); ++i) move(t, points[i]);
        up(t);
    }
    // Two fingers 100 points apart about the centre; each step moves the centroid by m and spreads by s (both
    // along x, from the start), then both lift.
    ui::TouchSet two(ui::Point centre) {
        // The left finger comes first. spread() relies on that order when it gives f[0] and f[1]
        // their new places.
        return touches->touchesDown({toWindow({centre.x - 50, centre.y}), toWindow({centre.x + 50, centre.y})});
    }
    // Both values count from the start and not from the last step. About x = 500 with m = 3 and s
    // = 12, the fingers go to 450 + 3 - 6 = 447 and 550 + 3 + 6 = 559: the centroid is at 503 and
    // the distance has grown from 100 to 112.
    void spread(const ui::TouchSet& f, ui::Point centre, double m, double s) {
        touches->touchesMove({{f[0], toWindow({centre.x - 50 + m - s / 2, centre.y})},
                              {f[1], toWindow({centre.x + 50 + m + s / 2, centre.y})}});
    }
    void pinch(ui::Point centre, std::vector<std::pair<double, double>> steps) {
        auto f = two(centre);
        // Each step is one simultaneous move of both fingers, so no state in between, with one
        // finger moved and the other not, reaches the recognisers.
        for (const auto& [m, s] : steps) spread(f, centre, m, s);
        touches->touchesUp(f);
    }
};

struct Row {
    const char* name;
    std::function<void(Script&)> script;
    // Compared after rowCommands() has merged the held moves of a drag, so a drag has one held
    // move here, at its last point.
    Entries expected;
    // With nullptr the row checks the commands alone. The check asks only that the value differs
    // from the one before the script, not which value it takes.
    const char* changed = nullptr;  // the server's view attribute the row changes
    int closes = 0;                 // requests to close the menu and the study browser
};

class NavigateGesturesTest : public ImagingSessionTest {
protected:
    void SetUp() override {
        ImagingSessionTest::SetUp();
        // Kept so that TearDown can put it back: the main screen is shared by the whole process,
        // and a changed scale would carry over into other tests.
        screenScale = ui::Screen::mainScreen()->scale();
        ui::Screen::mainScreen()->setScale(2.0);  // one pixel per point
        auto session = makeSession();
        app->setCurrentSession(session);
        imaging = makeController(session);
        delegate = std::make_shared<ClosingDelegate>();
        imaging->setDelegate(delegate);
        imaging->connect();
        // The session must have its first state before the layout view is wired to it. ASSERT
        // leaves SetUp here on a timeout, so the members below can still be null in TearDown.
        ASSERT_TRUE(pumpUntil([&] { return imaging->initialAppStateLoaded(); }));
        // The rows expect taps to step slices and swipes to switch stacks, which needs this right.
        // One test takes it away again.
        imaging->collaborationModel()->setCollaborationCanInteract(true);
        // The size the rows' numbers rest on: a cell that fills the window has its middle at 500,
        // 400, and 15 % and 85 % of its height are y = 120 and y = 680.
        window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
        window->setHidden(false);
        layoutView = makeWiredLayoutView(imaging, session, window);
        touches = std::make_unique<ui::TouchSimulator>(window);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the simulator goes before the window it was
        // built on, and the view leaves the window before either is released.
        touches.reset();
        // Null when SetUp stopped early, as gtest still runs TearDown after a fatal failure in
        // SetUp.
        if (layoutView) layoutView->view()->removeFromSuperview();
        layoutView.reset();
        window.reset();
        ImagingSessionTest::TearDown();
        ui::Screen::mainScreen()->setScale(screenScale);
    }

    // The ASSERTs here return from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void serverChangesLayout(const std::string& name, std::size_t cells) {
        std::string encoded;
        // Encodes spaces and nothing else, which is enough for the names used here: "3d 1x1"
        // becomes "3d%201x1". A name with another reserved character would need more.
        for (char c : name) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        ASSERT_EQ(server->control("POST", "/_control/layout?name=" + encoded, {}, "text/plain").status, 200) << name;
        // Both conditions are needed. Two layouts can have the same number of cells, as the 1x1
        // ones do, and the name alone does not show that the client has rebuilt its cells.
        ASSERT_TRUE(pumpUntil([&] {
            return layoutView->orderedCellViewControllers()->size() == cells &&
                   imaging->framework()->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName") == name;
        })) << name;
        drainMainLoop();
    }
    // The controller of the cell whose view is of that kind, once its view is connected and shows a picture.
    ServerRenderedViewController::Ref cellOfType(std::uint64_t type) {
        // The first match in the layout's order wins, so with several cells of one type this gives
        // the first of them.
        for (const auto& cell : *layoutView->orderedCellViewControllers()) {
            auto content = cell->serverRenderedContent();
            if (content && content->serverRenderedView()->viewType() == type) {
                // EXPECT and not ASSERT, because a function that returns a value cannot use
                // ASSERT. After a timeout the controller is still returned, and the test goes on
                // as failed.
                EXPECT_TRUE(pumpUntil([&] {
                    return cell->isConnected() && content->serverRenderedView()->activeRenderer() != nullptr;
                }));
                return content;
            }
        }
        // The null returned after this failure is caught by the ASSERT at the top of runRows().
        ADD_FAILURE() << "no cell of type " << type;
        return nullptr;
    }
    // Loads the axial series (two stacks) and shows its first stack in the first cell.
    void loadTwoStacks() {
        base::NotificationCenter::defaultCenter()->postNotification(LayoutManagerUpdatedLayoutNotification);
        ASSERT_TRUE(pumpUntil([&] { return imaging->imagingServiceReadyToLoad(); }));
        // The guid of the first image cell in the state. Both commands below name their target
        // cell by it.
        auto cell = imaging->framework()->state()->getValueWithAppStatePath("/Layout/ImageCellList/ImageCell/CellGuid");
        ASSERT_TRUE(cell);
        auto series = Series::create();
        series->setStudyInstanceUID(kChestStudy);
        series->setSeriesInstanceUID(kAxialSeries);
        series->setAccessionNumber(std::string());
        imaging->cmdLoadData(series, std::nullopt, ZTGuid::guidWithString(*cell));
        // Loading is asynchronous: the volumes appear in the study manager some time after the
        // command, and at(0) below needs them there.
        ASSERT_TRUE(pumpUntil([&] {
            return imaging->studyManager() && imaging->studyManager()->volumesForSeriesUID(kAxialSeries);
        }));
        auto stack = imaging->studyManager()->volumesForSeriesUID(kAxialSeries)->at(0);
        // The range is sent as text, from 0 to the stack's depth, so it covers the stack from its
        // start.
        base::Dictionary select{{"startSlice", "0"},
                                {"endSlice", std::to_string(stack->depth())},
                                {"SeriesInstanceUID", kAxialSeries}};
        imaging->cmdSelectVolume(stack->volumeName(), select, ZTGuid::guidWithString(*cell));
        // Waits for the server to report a stack. The swipe rows compare this attribute before and
        // after, so the stack has to be in place before the first of them reads it.
        ASSERT_TRUE(pumpUntil([&] { return !viewAttribute("/Single2DView", "selectedStack").empty(); }));
    }

    // Gives an empty string when there is no session, no view of that name or no such attribute.
    // Callers cannot tell these from an attribute that is empty, and a poll simply tries again.
    std::string viewAttribute(const std::string& name, const std::string& attribute) {
        auto sessions = controlXml(*server, "/_control/sessions");
        auto list = sessions ? sessions->elementsForName("session") : std::vector<ZTXmlElement::Ref>{};
        if (list.empty()) return {};
        // Reads the last session in the server's list and ignores the ones before it.
        for (const auto& view : list.back()->elementsForName("view")) {
            auto n = view->attributeForName("name");
            if (n && n->stringValue() == name) {
                auto a = view->attributeForName(attribute);
                return a ? a->stringValue().value_or("") : "";
            }
        }
        return {};
    }

    // The commands the server has received, as texts; consecutive moves of one drag are one (the client merges
    // a drag's queued moves, also across a command queued between them).
    std::vector<std::string> allCommands() {
        // The filter that makes exact comparison possible: commands of other types are dropped, so
        // a row does not see them. A new gesture command has to be added here before a row can
        // expect it.
        static const std::vector<std::string> kinds = {"InputEvent", "ZoomImage", "SelectNextImageCollection",
                                                       "SelectPreviousImageCollection", "SetMPRTrackedView",
                                                       "GestureMarker"};
        // Holds the whole history in the order of the batches, one text per command. Held moves
        // are not joined here but in rowCommands(), which also cuts out the part of one row.
        std::vector<std::string> out;
        auto batches = controlXml(*server, "/_control/batches");
        // An empty list makes the poll in rowCommands() try again, so a failed request does not
        // end the wait.
        if (!batches) return out;
        for (const auto& batch : batches->elementsForName("batch")) {
            auto commands = batch->childForName("commands");
            if (!commands) continue;
            for (const auto& c : commands->elementsForName("command")) {
                const auto type = c->getChildText("__Type").value_or("");
                if (std::find(kinds.begin(), kinds.end(), type) == kinds.end()) continue;
                auto t = [&](const char* child) { return c->getChildText(child).value_or(""); };
                std::string text;
                if (type == "InputEvent") {
                    // The position and order of the words matter beyond the comparison:
                    // rowCommands() finds the buttons and modifiers of a move by counting spaces.
                    // "MouseMove 500 350 1 0" is x, y, buttons, modifiers.
                    const auto event = t("EventType");
                    if (event == "KeyDown" || event == "KeyUp")
                        text = event + " " + t("KeyCode") + " " + t("Modifiers");
                    else if (event == "MouseWheel")
                        text = event + " " + t("X") + " " + t("Y") + " " + t("Delta");
                    else
                        text = event + " " + t("X") + " " + t("Y") + " " + t("Buttons") + " " + t("Modifiers");
                } else if (type == "ZoomImage") {
                    text = type + " " + t("X") + " " + t("Y") + " " + t("Zoom") + " " + t("UseInteractiveQuality");
                } else if (type == "SetMPRTrackedView") {
                    text = type + " " + t("Path");
                } else if (type == "GestureMarker") {
                    text = "marker " + t("N");
                } else {
                    text = type;
                }
                out.push_back(text);
            }
        }
        return out;
    }
    // Everything the row queued has reached the server once its marker has; the row's commands are those after
    // the previous marker.
    Entries rowCommands() {
        // The number goes up with each call, so a marker's text occurs once in a test and an
        // earlier row's marker cannot end the wait too soon.
        const std::string n = std::to_string(++markers);
        // Sent through the same queue as the gestures' commands and after them, so its arrival
        // shows that they have arrived too. That also lets a row prove that nothing was sent,
        // without waiting for a fixed time.
        imaging->queueCommand("GestureMarker", base::Dictionary{{"N", n}});
        std::vector<std::string> all;
        EXPECT_TRUE(pumpUntil([&] {
            // The full history is read again on each poll, and the last reading is the one cut up
            // below.
            all = allCommands();
            return std::find(all.begin(), all.end(), "marker " + n) != all.end();
        }));
        // If the marker did not arrive, this is the end of the list. The wait has already failed
        // the test, and the comparison then shows what did arrive.
        auto end = std::find(all.begin(), all.end(), "marker " + n);
        // Walks back until the command before it is a marker or the list starts. With "marker 1",
        // "MouseWheel 500 400 1", "marker 2" it stops on the wheel command, and the row is that
        // one command.
        auto begin = end;
        while (begin != all.begin() && (begin - 1)->rfind("marker ", 0) != 0) --begin;
        Entries out;
        // For "MouseMove " texts only, whose coordinates start at index 10. It skips the space
        // after x and cuts at the space after y, so "MouseMove 500 350 1 0" gives " 1 0". Another
        // event name has another length and would be cut in the wrong place.
        auto tail = [](const std::string& s) { return s.substr(s.find(' ', s.find(' ', 10) + 1)); };
        for (auto it = begin; it != end; ++it) {
            const bool isMove = it->rfind("MouseMove ", 0) == 0;
            // How many moves reach the server depends on timing, so held moves in a row shrink to
            // the last one. Moves with no button and no modifier, " 0 0", are kept one by one,
            // since they are the hover before a press and not part of a drag.
            if (isMove && !out.empty() && out.back().rfind("MouseMove ", 0) == 0) {
                // Same buttons and modifiers: one drag.
                if (tail(out.back()) == tail(*it) && tail(*it) != " 0 0") {
                    out.back() = *it;
                    continue;
                }
            }
            // In a left swipe the server may get "MouseMove 550 400 1 0",
            // "SelectNextImageCollection", "MouseMove 500 400 1 0". The earlier move is removed,
            // the command keeps its place and the last move follows it, which is the same result
            // as when the client had merged the two.
            if (isMove && tail(*it) != " 0 0") {
                // A held move that went out before a command the gesture queued meanwhile (whether the client had
                // merged it depends on when its batch left) belongs to the same drag as this one.
                for (auto back = out.rbegin(); back != out.rend(); ++back) {
                    if (back->rfind("MouseMove ", 0) == 0) {
                        // std::next(back).base() is the forward iterator to the element that back
                        // stands on, which erase needs. Erasing invalidates the reverse iterators,
                        // so the loop must end right after it.
                        if (tail(*back) == tail(*it)) out.erase(std::next(back).base());
                        break;
                    }
                    // A press, release, wheel or key event is the border of the search. Without
                    // it, a move could swallow one from an earlier drag with the same buttons.
                    if (back->rfind("Mouse", 0) == 0 || back->rfind("Key", 0) == 0) break;
                }
            }
            out.push_back(*it);
        }
        return out;
    }

    void runRows(const ServerRenderedViewController::Ref& controller, const std::vector<Row>& rows) {
        ASSERT_TRUE(controller);
        // The commands of connecting, loading and changing the layout would otherwise count as the
        // first row's.
        rowCommands();  // what came before
        auto view = controller->serverRenderedView();
        const std::string name = *controller->viewName();
        // The conversion is done for each point when it is used, so the same rows work for a pane
        // that does not start at the window's corner.
        Script script{[view, this](ui::Point p) { return view->convertPointToView(p, window.get()); }, touches.get()};
        // The rows share one view and run in order, each from the state the last one left. Moving
        // a row can change the result of those after it.
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // Has to be read before the script runs, as it is the value the change is measured
            // against.
            const auto before = row.changed ? viewAttribute(name, row.changed) : std::string();
            const int closes = delegate->closes;
            row.script(script);
            // This also waits for the row's marker, so the checks below look at a server that has
            // received the whole script.
            EXPECT_EQ(rowCommands(), row.expected);
            EXPECT_EQ(delegate->closes - closes, row.closes);
            if (row.changed) {
                // Polled, because a command can be received before its effect shows in the view's
                // attributes.
                EXPECT_TRUE(pumpUntil([&] { return viewAttribute(name, row.changed) != before; }))
                    << row.changed << " stayed " << before;
            }
            // A finger left down would join the next row's gesture and turn a drag into a pinch.
            EXPECT_EQ(touches->activeTouchCount(), 0u);
        }
    }

    // The value TearDown sets if SetUp stops before it has read the real scale.
    double screenScale = 1;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<ClosingDelegate> delegate;
    std::shared_ptr<TovLayoutViewController> layoutView;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchSimulator> touches;
    int markers = 0;
};

const Entries kNothing{};

// The pan's commands: key 304 goes down before the button and up after it.
Entries panCommands(const std::string& from, const std::string& to) {
    // The modifier is 1 from KeyDown to KeyUp, so the button is released as "0 1": no button, key
    // still held. MouseLeave carries zeros and not the last position.
    return {"MouseEnter " + from + " 0 0", "MouseMove " + from + " 0 0", "KeyDown 304 1",
            "MouseDown " + from + " 1 1",  "MouseMove " + to + " 1 1",   "MouseUp " + to + " 0 1",
            "KeyUp 304 1",                 "MouseLeave 0 0 0 0"};
}
// A drag with one button.
Entries dragCommands(const std::string& from, const std::string& to, int button) {
    // The rows use button 1 for slices and rotation and button 2 for window and level. No key is
    // involved, so the modifiers stay 0.
    const std::string b = std::to_string(button);
    return {"MouseEnter " + from + " 0 0", "MouseMove " + from + " 0 0", "MouseDown " + from + " " + b + " 0",
            "MouseMove " + to + " " + b + " 0", "MouseUp " + to + " 0 0", "MouseLeave 0 0 0 0"};
}

const ui::Point kCentre{500, 400};

TEST_F(NavigateGesturesTest, TouchScriptsOnA2DView) {
    ASSERT_NO_FATAL_FAILURE(loadTwoStacks());
    auto controller = cellOfType(ServerViewType2D);
    // The pinch rows mark the borders of the choice: 12 of spread against 3 of movement zooms, 3
    // against 12 pans, 15 against 15 pans, and 10 against 10 is too little for either. In the 2.4
    // row the step to 12 sends a zoom, 14.4 is only 2.4 further and sends none, and 17.4 is 5.4
    // past 12 and sends the second. The final command with 0 and false ends the zoom. The left
    // swipe must come before the right one, as the view starts on the first stack.
    const std::vector<Row> rows = {
        {"tap in the middle", [](Script& s) { s.tap(kCentre); }, kNothing, nullptr, 1},
        {"tap at 15 %", [](Script& s) { s.tap({500, 120}); }, {"MouseWheel 500 400 1"}, "slice", 1},
        {"tap at 85 %", [](Script& s) { s.tap({500, 680}); }, {"MouseWheel 500 400 -1"}, "slice", 1},
        {"tap, then drag: window and level",
         [](Script& s) {
             // This first tap is a complete one and accounts for the row's one closing request.
             // The drag that follows starts at the touch-down point, 500 400, and not at its first
             // move as a plain one-finger drag does.
             s.tap(kCentre);
             auto t = s.down(kCentre, 2);
             s.move(t, {520, 430});
             s.move(t, {540, 460});
             s.up(t);
         },
         dragCommands("500 400", "540 460", 2), "windowWidth", 1},
        {"one-finger drag: slices", [](Script& s) { s.drag({{500, 300}, {500, 350}, {500, 420}, {500, 500}}); },
         dragCommands("500 350", "500 500", 1), "slice"},
        {"spread 12, move 3: zoom", [](Script& s) { s.pinch(kCentre, {{3, 12}}); },
         {"ZoomImage 503 400 1 true", "ZoomImage 503 400 0 false"}, "zoom"},
        {"spread 3, move 12: pan", [](Script& s) { s.pinch(kCentre, {{12, 3}}); }, panCommands("500 400", "512 400"),
         "panX"},
        {"spread 15, move 15: pan", [](Script& s) { s.pinch(kCentre, {{15, 15}}); }, panCommands("500 400", "515 400"),
         "panX"},
        {"spread 10, move 10: nothing", [](Script& s) { s.pinch(kCentre, {{10, 10}}); }, kNothing},
        {"a zoom of 2.4 more waits for the next change",
         [](Script& s) { s.pinch(kCentre, {{0, 12}, {0, 14.4}, {0, 17.4}}); },
         {"ZoomImage 500 400 1 true", "ZoomImage 500 400 1 true", "ZoomImage 500 400 0 false"}, "zoom"},
        {"swipe left: the next stack",
         [](Script& s) { s.drag({{600, 400}, {575, 400}, {550, 400}, {525, 400}, {500, 400}}); },
         {"MouseEnter 575 400 0 0", "MouseMove 575 400 0 0", "MouseDown 575 400 1 0", "SelectNextImageCollection", "MouseMove 500 400 1 0", "MouseUp 500 400 0 0", "MouseLeave 0 0 0 0"},
         "selectedStack"},
        {"swipe right: the previous stack",
         [](Script& s) { s.drag({{400, 400}, {425, 400}, {450, 400}, {475, 400}, {500, 400}}); },
         {"MouseEnter 425 400 0 0", "MouseMove 425 400 0 0", "MouseDown 425 400 1 0", "SelectPreviousImageCollection", "MouseMove 500 400 1 0", "MouseUp 500 400 0 0", "MouseLeave 0 0 0 0"},
         "selectedStack"},
    };
    runRows(controller, rows);
}

// Without the right to interact a tap only closes the menu, and a swipe changes no stack (the shared view's
// stack is not this participant's to change).
TEST_F(NavigateGesturesTest, AParticipantWithoutTheRightStepsNoSliceAndSwitchesNoStack) {
    // Loaded while the right granted in SetUp still holds. It is taken away only once the stack is
    // on the view.
    ASSERT_NO_FATAL_FAILURE(loadTwoStacks());
    auto controller = cellOfType(ServerViewType2D);
    imaging->collaborationModel()->setCollaborationCanInteract(false);
    ui::PointerTouches pointer;
    // No row names an attribute, since the runner can check that one changes but not that it
    // stays. That nothing happened is shown by the commands, and for the stack by the comparison
    // at the end.
    const std::vector<Row> rows = {
        {"tap at 15 %", [](Script& s) { s.tap({500, 120}); }, kNothing, nullptr, 1},
        {"the wheel", [&](Script&) { pointer.wheel(window, kCentre, -1); }, kNothing},
        {"the keys", [&](Script&) { ui::pressKeyCommand(window, kCentre, ui::KeyCommand::Down); }, kNothing},
        {"swipe left", [](Script& s) { s.drag({{600, 400}, {575, 400}, {550, 400}, {525, 400}, {500, 400}}); },
         // The drag's mouse input follows the view's transmission, which follows the right once updated.
         {"MouseEnter 575 400 0 0", "MouseMove 575 400 0 0", "MouseDown 575 400 1 0", "MouseMove 500 400 1 0",
          "MouseUp 500 400 0 0", "MouseLeave 0 0 0 0"}},
    };
    runRows(controller, rows);
    // Taking the right away does not by itself stop the view from sending mouse input, as the
    // swipe row above shows. After this call the same swipe sends nothing at all.
    controller->updateInputTransmissionEnabled();
    // Read after the first swipes and before the last one, so the comparison below covers the
    // swipe with transmission updated.
    const auto stack = viewAttribute("/Single2DView", "selectedStack");
    runRows(controller, {{"swipe left, transmission updated",
                          [](Script& s) { s.drag({{600, 400}, {575, 400}, {550, 400}, {525, 400}, {500, 400}}); },
                          kNothing}});
    EXPECT_EQ(viewAttribute("/Single2DView", "selectedStack"), stack);
}

TEST_F(NavigateGesturesTest, TouchScriptsOnA3DView) {
    ASSERT_NO_FATAL_FAILURE(serverChangesLayout("3d 1x1", 1));
    // serverChangesLayout() waits for the cells and the name in the state. The layout controller's
    // mode is a separate value and is waited for on its own.
    ASSERT_TRUE(pumpUntil([&] { return layoutView->viewLayoutController()->layoutMode() == OrvixLayoutMode::single3D; }));
    auto controller = cellOfType(ServerViewType3D);
    const std::vector<Row> rows = {
        {"one-finger drag: rotation", [](Script& s) { s.drag({{500, 400}, {540, 400}, {580, 420}}); },
         dragCommands("540 400", "580 420", 1), "rotationY"},
        {"tap at 15 % in 3d 1x1: no slice", [](Script& s) { s.tap({500, 120}); }, kNothing, nullptr, 1},
        {"tap, then drag: window and level",
         [](Script& s) {
             // As on the 2D view, the tap gives the closing request and the second press, with tap
             // count 2, starts the drag at its own point.
             s.tap(kCentre);
             auto t = s.down(kCentre, 2);
             s.move(t, {530, 400});
             s.up(t);
         },
         dragCommands("500 400", "530 400", 2), "windowWidth", 1},
        {"spread 12, move 3: zoom", [](Script& s) { s.pinch(kCentre, {{3, 12}}); },
         {"ZoomImage 503 400 1 true", "ZoomImage 503 400 0 false"}, "zoom"},
    };
    runRows(controller, rows);
}

TEST_F(NavigateGesturesTest, SwipesOnTheThickSlabCycleThePanesAndOnAnOrthogonalPaneTheStacks) {
    ASSERT_NO_FATAL_FAILURE(serverChangesLayout("MipMpr Thick Slab 1x1", 1));
    ASSERT_TRUE(pumpUntil(
        [&] { return layoutView->viewLayoutController()->layoutMode() == OrvixLayoutMode::mipMprThickSlab; }));
    auto slab = cellOfType(ServerViewTypeMipMprThickSlab);
    // The second row depends on the first: the left swipe goes to Ortho2Pane, and the right swipe
    // from there returns to AcquisitionPane. The selection arrives between press and release, so
    // the drag under way is still finished properly.
    runRows(slab, {
                      {"swipe left: the previous pane",
                       [](Script& s) { s.drag({{600, 400}, {575, 400}, {550, 400}, {525, 400}, {500, 400}}); },
                       {"MouseEnter 575 400 0 0", "MouseMove 575 400 0 0", "MouseDown 575 400 1 0",
                        "SetMPRTrackedView /MipMprView/Ortho2Pane", "MouseMove 500 400 1 0",
                        "MouseUp 500 400 0 0", "MouseLeave 0 0 0 0"},
                       "trackedPane"},
                      {"swipe right: back", [](Script& s) { s.drag({{400, 400}, {425, 400}, {450, 400}, {500, 400}}); },
                       {"MouseEnter 425 400 0 0", "MouseMove 425 400 0 0", "MouseDown 425 400 1 0",
                        "SetMPRTrackedView /MipMprView/AcquisitionPane",
                        "MouseMove 500 400 1 0", "MouseUp 500 400 0 0", "MouseLeave 0 0 0 0"},
                       "trackedPane"},
                      {"tap at 15 %", [](Script& s) { s.tap({500, 120}); }, {"MouseWheel 500 400 1"}, nullptr, 1},
                  });

    // The slab's controller belongs to the old layout and is not used after this. The pane's
    // controller is looked up afresh.
    ASSERT_NO_FATAL_FAILURE(serverChangesLayout("MipMpr", 4));
    auto ortho = cellOfType(ServerViewTypeMipMprOrtho1);
    // The pane's view is 500 x 400; a swipe there is a stack swipe (no stack shown: the server keeps it).
    runRows(ortho, {{"swipe left on MipMprOrtho1",
                     [](Script& s) { s.drag({{300, 200}, {275, 200}, {250, 200}, {225, 200}, {200, 200}}); },
                     {"MouseEnter 275 200 0 0", "MouseMove 275 200 0 0", "MouseDown 275 200 1 0",
                      "SelectNextImageCollection", "MouseMove 200 200 1 0",
                      "MouseUp 200 200 0 0", "MouseLeave 0 0 0 0"}}});
}

TEST_F(NavigateGesturesTest, AModeDeactivatedMidPanReleasesTheButtonThenTheKeyAndLeaves) {
    auto controller = cellOfType(ServerViewType2D);
    rowCommands();
    // The points go to the window unconverted, which gives the same numbers as long as the view
    // starts at the window's corner.
    Script s{[](ui::Point p) { return p; }, touches.get()};
    auto fingers = s.two(kCentre);
    // A move of 12 with a spread of 3 is decided as a pan, so key and button are down when the
    // mode changes.
    s.spread(fingers, kCentre, 12, 3);
    controller->activateInteractionControllerFor(MeasureInteractionModeName);
    // The fingers are still on the screen and move on to a centroid of 530. The expected commands
    // end at 512, so neither this move nor the lift may reach the server after the mode change.
    s.spread(fingers, kCentre, 30, 3);
    touches->touchesUp(fingers);
    // The full sequence of a finished pan: the deactivation itself has to send MouseUp, KeyUp and
    // MouseLeave, in that order, or the server would keep a button and a key held.
    EXPECT_EQ(rowCommands(), panCommands("500 400", "512 400"));
    auto navigate = std::dynamic_pointer_cast<NavigateInteractionModeController>(
        controller->interactionModeControllerNamed(NavigateInteractionModeName));
    EXPECT_TRUE(navigate->gestureManager()->gestureRecognizers().empty());
    // Only the measure mode's own two recognisers are left on the view.
    auto measure = std::dynamic_pointer_cast<MeasureInteractionModeController>(
        controller->interactionModeControllerNamed(MeasureInteractionModeName));
    ASSERT_TRUE(measure);
    // Size, identity and order are all checked, so a recogniser left behind by the navigate mode
    // would show as a third entry or in the wrong place.
    const auto& left = controller->serverRenderedView()->gestureRecognizers();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], measure->pointerGestureRecognizer());
    EXPECT_EQ(left[1], measure->panOrZoomGestureRecognizer());
}

// The desktop's pointer, as a person uses it in the window.
TEST_F(NavigateGesturesTest, TheDesktopPointerGivesTheViewersGestures) {
    ASSERT_NO_FATAL_FAILURE(loadTwoStacks());
    auto controller = cellOfType(ServerViewType2D);
    ui::PointerTouches pointer;
    using M = ui::PointerTouches::Modifiers;
    // An empty list of points makes a click: press and release in the same place. A click count of
    // 2 marks the press as the second of a double click.
    auto drag = [&](ui::Point from, std::vector<ui::Point> to, unsigned modifiers, int clicks = 1) {
        pointer.mouseDown(window, from, modifiers, clicks);
        for (auto p : to) pointer.mouseMoved(p);
        pointer.mouseUp(to.empty() ? from : to.back());
    };
    // The Control drag moves the pointer 20 points and gives a zoom of 4, yet its position stays
    // 500 400, where the press was. The pan does follow the pointer, from 500 to 530.
    const std::vector<Row> rows = {
        {"a left drag scrolls slices",
         [&](Script&) { drag({500, 500}, {{500, 350}, {500, 300}}, M::ModifierNone); },
         dragCommands("500 350", "500 300", 1), "slice"},
        {"a click in the top fifth steps a slice", [&](Script&) { drag({500, 100}, {}, M::ModifierNone); },
         {"MouseWheel 500 400 1"}, "slice", 1},
        {"a double click held and dragged sets window and level",
         [&](Script&) {
             // The first click is complete and gives the closing request. The second press is held
             // and dragged, and starts window and level.
             drag(kCentre, {}, M::ModifierNone, 1);
             drag(kCentre, {{520, 420}, {540, 440}}, M::ModifierNone, 2);
         },
         dragCommands("500 400", "540 440", 2), "windowWidth", 1},
        {"a Control drag pinches about the pointer: zoom",
         [&](Script&) { drag(kCentre, {{520, 400}}, M::ModifierControl); },
         {"ZoomImage 500 400 4 true", "ZoomImage 500 400 0 false"}, "zoom"},
        {"a Control-Shift drag pans",
         [&](Script&) { drag(kCentre, {{530, 400}}, M::ModifierControl | M::ModifierShift); },
         panCommands("500 400", "530 400"), "panX"},
        {"one wheel notch, one slice", [&](Script&) { pointer.wheel(window, kCentre, -1); },
         {"MouseWheel 500 400 -1"}, "slice"},
        {"eight eighths of a notch, one slice",
         [&](Script&) {
             // The parts add up to 8 x -0.125 = -1, exactly, as 0.125 is a power of two. One
             // command in all shows that parts are collected until they make a whole notch, and
             // not rounded one by one.
             for (int i = 0; i < 8; ++i) pointer.wheel(window, kCentre, -0.125);
         },
         {"MouseWheel 500 400 -1"}, "slice"},
        {"one Control+wheel notch, one zoom step",
         [&](Script&) { pointer.wheel(window, kCentre, 1, M::ModifierControl); },
         {"ZoomImage 500 400 1 true", "ZoomImage 500 400 0 false"}, "zoom"},
        {"eight eighths of a Control+wheel notch, one zoom step",
         [&](Script&) {
             // Here too the parts make one step, and the zoom is also ended once, not once for
             // each part.
             for (int i = 0; i < 8; ++i) pointer.wheel(window, kCentre, 0.125, M::ModifierControl);
         },
         {"ZoomImage 500 400 1 true", "ZoomImage 500 400 0 false"}, "zoom"},
        {"Down steps a slice", [&](Script&) { EXPECT_TRUE(ui::pressKeyCommand(window, kCentre, ui::KeyCommand::Down)); },
         {"MouseWheel 500 400 -1"}, "slice"},
        {"Page Up steps ten", [&](Script&) { EXPECT_TRUE(ui::pressKeyCommand(window, kCentre, ui::KeyCommand::PageUp)); },
         {"MouseWheel 500 400 10"}, "slice"},
        {"Home goes to the first", [&](Script&) { EXPECT_TRUE(ui::pressKeyCommand(window, kCentre, ui::KeyCommand::Home)); },
         {"MouseWheel 500 400 -10000"}, "slice"},
    };
    runRows(controller, rows);
}

// In split layouts the pointer's two-finger gestures started at the left edge of a cell that has a neighbour on
// its left reach that cell (its recogniser gets both fingers), and zoom about the pointer.
TEST_F(NavigateGesturesTest, ThePointersTwoFingerGesturesWorkAtTheLeftEdgeOfASplitLayoutsCell) {
    ui::PointerTouches pointer;
    using M = ui::PointerTouches::Modifiers;
    // The columns meet at x = 500. In 2x2 the point lies in the lower right cell, as y = 600 is
    // below the middle of the window.
    const ui::Point edge{505, 600};  // 5 points into the right column
    for (const auto& [layout, cells] : {std::pair<const char*, std::size_t>{"1x2", 2}, {"2x2", 4}}) {
        SCOPED_TRACE(layout);
        ASSERT_NO_FATAL_FAILURE(serverChangesLayout(layout, cells));
        ServerRenderedViewController::Ref controller;
        for (const auto& cell : *layoutView->orderedCellViewControllers()) {
            auto content = cell->serverRenderedContent();
            auto view = content ? content->serverRenderedView() : nullptr;
            // Several cells can show the same type of view, so cellOfType() would not do. The cell
            // is found by where it lies in the window.
            if (view && view->convertRectToView(view->bounds(), window.get()).contains(edge)) controller = content;
        }
        ASSERT_TRUE(controller);
        ASSERT_TRUE(pumpUntil([&] {
            return controller->isConnected() && controller->serverRenderedView()->activeRenderer() != nullptr;
        }));
        auto view = controller->serverRenderedView();
        const ui::Point local = view->convertPointFromView(edge, window.get());
        // Guards the premise of the test: were the cell to start elsewhere, the gestures would not
        // begin at its edge and the checks below would prove little.
        ASSERT_EQ(local.x, 5) << "the cell starts at the window's middle";
        // The commands carry source coordinates and not view points, so the expected position goes
        // through the view's own conversion and is then cut to whole numbers.
        const ui::Point source = view->localToSource(local);
        const std::string at = std::to_string(static_cast<int>(source.x)) + " " + std::to_string(static_cast<int>(source.y));
        rowCommands();  // what came before
        pointer.mouseDown(window, edge, M::ModifierControl);
        // 20 points give a zoom of 4, as in the single-cell test, and the position must stay at
        // the press even though the pointer has moved.
        pointer.mouseMoved({edge.x + 20, edge.y});
        pointer.mouseUp({edge.x + 20, edge.y});
        EXPECT_EQ(rowCommands(), (Entries{"ZoomImage " + at + " 4 true", "ZoomImage " + at + " 0 false"}))
            << "a Control drag zooms about the pointer";
        pointer.wheel(window, edge, -1, M::ModifierControl);
        EXPECT_EQ(rowCommands(), (Entries{"ZoomImage " + at + " -1 true", "ZoomImage " + at + " 0 false"}))
            << "Control+wheel zooms out one step";
        pointer.mouseDown(window, edge, M::ModifierControl | M::ModifierShift);
        pointer.mouseMoved({edge.x + 30, edge.y});
        pointer.mouseUp({edge.x + 30, edge.y});
        const auto pan = rowCommands();
        // Eight is the length of the sequence in panCommands(). ASSERT, because the next line
        // reads the first element. The end point is not compared.
        ASSERT_EQ(pan.size(), 8u) << "a Control-Shift drag pans";
        EXPECT_EQ(pan[0], "MouseEnter " + at + " 0 0");
        EXPECT_EQ(touches->activeTouchCount(), 0u);
    }
}

// Random scripts of one and two fingers never leave a button or key 304 down, and every gesture that began ends.
TEST_F(NavigateGesturesTest, RandomScriptsLeaveNoButtonOrKeyDown) {
    auto controller = cellOfType(ServerViewType2D);
    rowCommands();
    // A fixed seed, so a failure comes back on the next run with the same standard library. The
    // distributions may give other values with another one.
    std::mt19937 random(39);
    std::uniform_real_distribution<double> x(10, 990), y(10, 790), step(-40, 40);
    // Up to three fingers, so scripts with more fingers than the two-finger gestures use also
    // occur. coin picks one of the four endings below.
    std::uniform_int_distribution<int> fingers(1, 3), moves(0, 6), taps(1, 3), coin(0, 3);
    std::vector<std::shared_ptr<ui::Touch>> down;
    for (int round = 0; round < 60; ++round) {
        const int n = fingers(random);
        std::vector<ui::Point> points;
        for (int i = 0; i < n; ++i) points.push_back({x(random), y(random)});
        auto made = touches->touchesDown(points, taps(random));
        const int m = moves(random);
        for (int i = 0; i < m; ++i) {
            std::vector<std::pair<std::shared_ptr<ui::Touch>, ui::Point>> to;
            for (const auto& t : made) {
                auto p = t->locationInView(nullptr);
                // Steps add up over the moves, so the points are held inside the window: from 990
                // a step of 40 would give 1030 and becomes 999.
                to.push_back({t, {std::clamp(p.x + step(random), 1.0, 999.0), std::clamp(p.y + step(random), 1.0, 799.0)}});
            }
            touches->touchesMove(to);
        }
        switch (coin(random)) {
            // The touches end by cancellation here and not by lifting, so a held button has to be
            // released on that path as well.
            case 0: touches->cancelAll(); break;
            case 1:
                // A mode change in the middle of the gesture.
                controller->activateInteractionControllerFor(MeasureInteractionModeName);
                // Navigate comes back while the same fingers are still down, and they lift only
                // afterwards. Its recognisers may not take the rest of the old gesture for one
                // that needs a second release.
                controller->activateInteractionControllerFor(NavigateInteractionModeName);
                touches->touchesUp(made);
                break;
            case 2:
                // The gesture is stopped from outside while the fingers stay down. The lift that
                // follows must not release the button again.
                controller->cancelCurrentInteractions();
                touches->touchesUp(made);
                break;
            default:
                // One finger lifts first.
                touches->touchUp(made.front());
                touches->touchesUp(made);
        }
    }
    // One reading for all 60 rounds. Joining moves removes no press, release or key event, so the
    // counts below are complete.
    const auto sent = rowCommands();
    int buttons = 0, key = 0;
    for (const auto& c : sent) {
        if (c.rfind("MouseDown ", 0) == 0) ++buttons;
        if (c.rfind("MouseUp ", 0) == 0) --buttons;
        if (c == "KeyDown 304 1") ++key;
        if (c == "KeyUp 304 1") --key;
        // Checked after each command, because the totals alone would also be zero for a release
        // that came before its press.
        ASSERT_GE(buttons, 0) << "a button went up that was not down";
        ASSERT_LE(buttons, 1) << "a second button went down before the first came up";
        ASSERT_GE(key, 0);
        ASSERT_LE(key, 1);
    }
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(key, 0);
    // Without this, scripts that sent nothing at all would pass the checks above.
    EXPECT_GT(sent.size(), 10u) << "the scripts made gestures";
    auto navigate = std::dynamic_pointer_cast<NavigateInteractionModeController>(
        controller->interactionModeControllerNamed(NavigateInteractionModeName));
    // The commands show the server's side. This checks the client's: a listener still in progress
    // would mean a gesture that began and was not ended.
    for (const auto& [name, listener] : navigate->gestureManager()->gestureListeners())
        EXPECT_FALSE(listener->continuousGestureInProgress()) << name;
}

}  // namespace
}  // namespace orvixtest::imaging
