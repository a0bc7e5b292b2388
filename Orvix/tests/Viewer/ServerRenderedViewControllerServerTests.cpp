// A cell's server-rendered view controller against the reference server's viewer: the pixels it asks for and where
// its input lands at each screen density, the remote input's commands and their gates, the input the server acts
// on, the interaction mode it follows, and the key-object icon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Zentile/Renderers/ZTViewRenderer.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/TovUIElements/KOIconImageView.h"
#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "Orvix/Viewer/InteractionModeController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// Accepts a null element and returns no value for it, so that the result of a lookup that may fail
// can be passed straight in.
std::optional<std::string> attribute(const ZTXmlElement::Ref& element, const std::string& name) {
    auto found = element ? element->attributeForName(name) : nullptr;
    return found ? found->stringValue() : std::nullopt;
}

// A missing element, a missing attribute and text that does not start with a number all give 0.
// Conditions that poll the server can therefore run before the view is listed and just stay false,
// as long as they wait for a number other than 0.
long number(const ZTXmlElement::Ref& element, const std::string& name) {
    return std::strtol(attribute(element, name).value_or("0").c_str(), nullptr, 10);
}

class ServerRenderedViewControllerTest : public ImagingSessionTest {
protected:
    void SetUp() override {
        ImagingSessionTest::SetUp();
        // The main screen is shared by the whole process, so its scale is remembered before a test
        // can change it and is put back as the last step of the teardown.
        screenScale = ui::Screen::mainScreen()->scale();
        imaging = connected();
        // A fatal failure in the setup skips the test's body, but the teardown still runs, with no
        // window and no controllers. Its steps have to cope with that.
        ASSERT_TRUE(imaging);
        // What the layout's view controller does once the layout is in place.
        imaging->collaborationModel()->setCollaborationCanInteract(true);
        // The window is visible before any view is added, because a cell starts to connect when
        // its view comes on screen.
        window = ui::Window::create({0, 0, 1000, 800});
        window->setHidden(false);
    }
    void TearDown() override {
        // The views leave the window while the session still exists, so that the controllers can
        // go through their disappearance with it. After that the controllers, the window and the
        // session are released, and the base teardown comes last.
        for (const auto& shown : shownControllers)
            if (auto view = shown->viewIfLoaded()) view->removeFromSuperview();
        shownControllers.clear();
        window.reset();
        imaging.reset();
        ImagingSessionTest::TearDown();
        ui::Screen::mainScreen()->setScale(screenScale);
    }

    std::shared_ptr<ZTXmlStateManager> stateManager() const { return imaging->framework()->state()->stateManager(); }
    std::optional<std::string> clientValue(const std::string& path) const {
        return imaging->framework()->state()->getValueWithAppStatePath(path);
    }
    // The view of the single layout, as the server lists it.
    TOVViewInfo::Ref firstViewInfo() const {
        // The false argument asks for the tree without creating it, so polling before the server
        // has sent its list leaves the state untouched and gives null.
        auto list = stateManager()->getTree("/ViewList", false);
        if (!list || list->children().empty()) return nullptr;
        // A new info is built from the current state on every call, so a caller that waits for a
        // change should ask again and not keep the old one.
        return TOVViewInfo::create(*list->children().front());
    }
    // A controller of the first view whose view is in the window at that frame (and so on screen and connecting).
    ServerRenderedViewController::Ref show(const ui::Rect& frame = {0, 0, 500, 400}) {
        auto info = firstViewInfo();
        // The fatal assertions of GoogleTest need a function that returns void, so the failure is
        // recorded here and the null return stops the work.
        EXPECT_TRUE(info);
        if (!info) return nullptr;
        auto controller = ServerRenderedViewController::create(info, nullptr, imaging);
        // The frame is set before the view enters the window, because entering starts the
        // connection and the size asked of the server comes from the frame.
        controller->view()->setFrame(frame);
        window->addSubview(controller->view());
        shownControllers.push_back(controller);
        return controller;
    }
    // Taking the view out of the window makes the controller disappear, but the caller's reference
    // keeps it alive, and its view can be added again later.
    void hide(const ServerRenderedViewController::Ref& controller) {
        controller->view()->removeFromSuperview();
        std::erase(shownControllers, controller);
    }
    // The first picture is shown: coordinates convert from then on.
    bool waitForPicture(const ServerRenderedViewController::Ref& controller) {
        return pumpUntil([&] { return controller->serverRenderedView()->activeRenderer() != nullptr; });
    }

    // The server's record of the view (slice, window, zoom, current instance) and of this connection's
    // subscription to it (size).
    ZTXmlElement::Ref serverView(const std::string& name, bool subscription = false) {
        // The server's report is fetched anew on each call, and the last session in it is taken,
        // with its last connection when the subscription is wanted. Every missing level gives
        // null, which lets the callers poll until the view is there.
        auto sessions = controlXml(*server, "/_control/sessions");
        auto list = sessions ? sessions->elementsForName("session") : std::vector<ZTXmlElement::Ref>{};
        if (list.empty()) return nullptr;
        ZTXmlElement::Ref holder = list.back();
        if (subscription) {
            auto connections = holder->elementsForName("connection");
            if (connections.empty()) return nullptr;
            holder = connections.back();
        }
        for (const auto& view : holder->elementsForName("view"))
            if (attribute(view, "name") == name) return view;
        return nullptr;
    }

    // The server's record grows over the whole test. Callers that expect a certain number of
    // events therefore take the count beforehand and compare the difference.
    std::vector<ZTXmlElement::Ref> inputEvents(const std::string& eventType) {
        std::vector<ZTXmlElement::Ref> out;
        for (const auto& command : commandsOfType(controlXml(*server, "/_control/batches"), "InputEvent"))
            if (command->getChildText("EventType") == eventType) out.push_back(command);
        return out;
    }
    // Everything queued before has reached the server once this marker (a command it only records) has.
    void flush() {
        // The counter is static, so each marker in this process has its own number and a marker
        // from an earlier flush cannot end a later wait.
        static int marker = 0;
        const std::string n = std::to_string(++marker);
        // The marker is queued behind the input. Once it is in the record, the input before it has
        // arrived too, so a test may also conclude that something was not sent.
        imaging->queueCommand("TestMarker", base::Dictionary{{"N", n}});
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto& command : commandsOfType(controlXml(*server, "/_control/batches"), "TestMarker"))
                if (command->getChildText("N") == n) return true;
            return false;
        }));
    }

    // Loads the axial series and shows its first stack in the single cell.
    void selectStack() {
        // Stands in for the layout manager's own announcement; the wait that follows is for the
        // imaging service to become ready, which has to come before the load command.
        base::NotificationCenter::defaultCenter()->postNotification(LayoutManagerUpdatedLayoutNotification);
        ASSERT_TRUE(pumpUntil([&] { return imaging->imagingServiceReadyToLoad(); }));
        auto cell = clientValue("/Layout/ImageCellList/ImageCell/CellGuid");
        ASSERT_TRUE(cell);
        auto series = Series::create();
        series->setStudyInstanceUID(kChestStudy);
        series->setSeriesInstanceUID(kAxialSeries);
        series->setAccessionNumber(std::string());
        imaging->cmdLoadData(series, std::nullopt, ZTGuid::guidWithString(*cell));
        ASSERT_TRUE(pumpUntil([&] {
            return imaging->studyManager() && imaging->studyManager()->volumesForSeriesUID(kAxialSeries);
        }));
        // The wait above ends when there are volumes for the series, so the lookup can be repeated
        // here without a check. The first of them is used.
        auto stack = imaging->studyManager()->volumesForSeriesUID(kAxialSeries)->at(0);
        base::Dictionary select{{"startSlice", "0"},
                                {"endSlice", std::to_string(stack->depth())},
                                {"SeriesInstanceUID", kAxialSeries}};
        imaging->cmdSelectVolume(stack->volumeName(), select, ZTGuid::guidWithString(*cell));
        // The selection is finished when the server's answer has reached the client state under
        // the view's path, not when the command is sent. The view info is read again on each poll
        // because the state may have changed in between.
        ASSERT_TRUE(pumpUntil([&] {
            auto info = firstViewInfo();
            return info && clientValue("/ViewList/GUID-" + info->viewguid()->stringValue() + "/SelectedImageStack") ==
                               stack->volumeName();
        }));
    }
    // The state value the server sets, once the client has it.
    void serverSetsValue(const std::string& path, const std::string& value) {
        serverDiff(modified(path, value));
        ASSERT_TRUE(pumpUntil([&] { return clientValue(path) == value; })) << path;
        // The value can be in the state before the work that it triggers on the main loop has run.
        // Draining the loop lets callers check the effects straight away.
        drainMainLoop();
    }

    double screenScale = 1;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<ui::Window> window;
    // Holding the controllers here keeps them alive to the end of the test, so that the teardown
    // can take their views out of the window.
    std::vector<ServerRenderedViewController::Ref> shownControllers;
};

TEST_F(ServerRenderedViewControllerTest, ACellAsksForItsPixelsAndItsPointsArriveInThemAtEachScale) {
    struct Case {
        double scale;
        long pixelWidth, pixelHeight;
        std::string centreX, centreY;  // the cell's point (250, 200)
        std::string wheelX, wheelY;    // the point (13, -1), cut toward zero
    };
    // The frame is 500 by 400 points. At 1.5 the cell asks for 750 by 600 pixels, and the point
    // (250, 200) becomes (375, 300). The wheel's 13 becomes 19.5 and is cut to 19; its -1 becomes
    // -1.5 and is cut to -1, where rounding down would give -2. At 2.0 the coordinates stay as
    // they are.
    const std::vector<Case> cases = {
        {1.5, 750, 600, "375", "300", "19", "-1"},  // 19.5, -1.5
        {2.0, 500, 400, "250", "200", "13", "-1"},  // one pixel per point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // The scale has to be set before the controller is shown, because the size it asks for is
        // worked out as it comes on screen.
        ui::Screen::mainScreen()->setScale(c.scale);
        auto controller = show();
        ASSERT_TRUE(controller);
        const std::string name = *controller->viewName();
        // First the server must have taken the size, then a picture must have come, and last the
        // corner of the cell must convert to the new size. Until then a point could still be
        // converted by an older picture's size.
        ASSERT_TRUE(pumpUntil([&] {
            auto subscription = serverView(name, true);
            return number(subscription, "width") == c.pixelWidth && number(subscription, "height") == c.pixelHeight;
        })) << server->control("GET", "/_control/sessions").body;
        ASSERT_TRUE(waitForPicture(controller));
        ASSERT_TRUE(pumpUntil([&] {
            auto corner = controller->locationFromLocalPoint({500, 400});
            return corner.x == c.pixelWidth && corner.y == c.pixelHeight;
        }));

        // The record still holds the events of the previous scale, so what follows is measured
        // from these counts.
        const auto movesBefore = inputEvents("MouseMove").size();
        const auto wheelsBefore = inputEvents("MouseWheel").size();
        auto input = controller->viewInteractionController();
        // Moves queued together may be merged: the hover goes after the move has arrived.
        input->cmdMouseMove(250, 200, 0, 0);
        flush();
        input->cmdMouseHover(250, 200, 0, 0);
        input->cmdMouseWheel(13, -1, -1, 0, 0);
        flush();
        auto moves = inputEvents("MouseMove");
        // A hover reaches the server as a MouseMove too, so the move and the hover make two. Both
        // were sent to the same point and must carry the same coordinates, with no buttons.
        ASSERT_EQ(moves.size(), movesBefore + 2);
        for (std::size_t i = movesBefore; i < moves.size(); ++i) {
            EXPECT_EQ(moves[i]->getChildText("Path"), name);
            EXPECT_EQ(moves[i]->getChildText("X"), c.centreX);
            EXPECT_EQ(moves[i]->getChildText("Y"), c.centreY);
            EXPECT_EQ(moves[i]->getChildText("Buttons"), "0");
        }
        auto wheels = inputEvents("MouseWheel");
        ASSERT_EQ(wheels.size(), wheelsBefore + 1);
        const auto& wheel = wheels.back();
        EXPECT_EQ(wheel->getChildText("Path"), name);
        EXPECT_EQ(wheel->getChildText("X"), c.wheelX);
        EXPECT_EQ(wheel->getChildText("Y"), c.wheelY);
        EXPECT_EQ(wheel->getChildText("Delta"), "-1");
        EXPECT_EQ(wheel->getChildText("Buttons"), "0");
        EXPECT_EQ(wheel->getChildText("Modifiers"), "0");
        // A point far outside the picture saturates, as the mouse's do.
        input->cmdMouseWheel(2'000'000'000, -2'000'000'000, 1, 0, 0);
        flush();
        wheels = inputEvents("MouseWheel");
        ASSERT_EQ(wheels.size(), wheelsBefore + 2);
        EXPECT_EQ(wheels.back()->getChildText("X"), c.scale > 1.5 ? "2000000000" : "2147483647");
        EXPECT_EQ(wheels.back()->getChildText("Y"), c.scale > 1.5 ? "-2000000000" : "-2147483648");
        // The controller is taken off the screen and the main loop drained before the next scale,
        // so that the old subscription does not get mixed up with the new one.
        hide(controller);
        drainMainLoop();
    }
}

TEST_F(ServerRenderedViewControllerTest, ResetSendsKey36DownThenUp) {
    auto controller = show();
    ASSERT_TRUE(waitForPicture(controller));
    controller->reset();
    flush();
    std::vector<std::string> seen;
    // All input events are collected, not just those of the keys. The comparison thus also shows
    // that the reset sends nothing else, and that the down comes before the up.
    for (const auto& command : commandsOfType(controlXml(*server, "/_control/batches"), "InputEvent")) {
        seen.push_back(command->getChildText("EventType").value_or("") + " " +
                       command->getChildText("KeyCode").value_or("") + " " +
                       command->getChildText("Modifiers").value_or("") + " " +
                       command->getChildText("Path").value_or(""));
    }
    const std::string path = *controller->viewName();
    EXPECT_EQ(seen, (std::vector<std::string>{"KeyDown 36 0 " + path, "KeyUp 36 0 " + path}));
}

// Keys and the wheel go only while the session allowed input at creation and the participant still has the right;
// mouse input follows the view's input transmission, which follows the right once it is updated.
TEST_F(ServerRenderedViewControllerTest, KeysAndWheelNeedBothRightsAndMouseFollowsTheTransmissionFlag) {
    auto controller = show();
    ASSERT_TRUE(waitForPicture(controller));
    auto view = controller->serverRenderedView();
    auto model = imaging->collaborationModel();
    // Keys and the wheel need canInteract and collaborationCanInteract together at the moment of
    // sending. The mouse looks at the view's flag alone, which changes when updateTransmission is
    // set. In the third row the right is gone but the flag is not yet updated, so the mouse still
    // gets through while the keys do not.
    struct Case {
        const char* name;
        bool canInteract;
        bool collaborationCanInteract;
        bool updateTransmission;
        bool keysAndWheel;
        bool mouse;
    };
    const std::vector<Case> cases = {
        {"both rights", true, true, true, true, true},
        {"no right at creation", false, true, true, false, true},
        {"right withdrawn, transmission not yet updated", true, false, false, false, true},
        {"right withdrawn and transmission updated", true, false, true, false, false},
        {"neither", false, false, true, false, false},
    };
    int x = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with the right given and the transmission switched on. Without this the
        // third row would inherit its flag from the row before instead of having a flag that is
        // out of date.
        model->setCollaborationCanInteract(true);
        controller->updateInputTransmissionEnabled();
        model->setCollaborationCanInteract(c.collaborationCanInteract);
        if (c.updateTransmission) controller->updateInputTransmissionEnabled();
        // The first right is fixed when the interaction controller is created, so each row needs a
        // new one. It works on the same view, whose flag decides about the mouse.
        auto input = ClientEngineViewInteractionController::create(imaging->framework(), view, c.canInteract);
        input->setCollaborationModel(model);
        const auto keys = inputEvents("KeyDown").size() + inputEvents("KeyUp").size();
        const auto wheels = inputEvents("MouseWheel").size();
        const auto downs = inputEvents("MouseDown").size();
        input->cmdKeyDown(kDeleteKeyCode, 0);
        input->cmdKeyUp(kDeleteKeyCode, 0);
        input->cmdMouseWheel(x, x, 1, 0, 0);
        input->cmdMouseDown(++x, 10, 0, 0);
        // Several rows expect that nothing arrives. The flush makes that a sound conclusion, since
        // the events would have been recorded before the marker.
        flush();
        // A key pressed and released counts as two events, which is why the sum of both kinds
        // grows by 2 or not at all.
        EXPECT_EQ(inputEvents("KeyDown").size() + inputEvents("KeyUp").size(), keys + (c.keysAndWheel ? 2 : 0));
        EXPECT_EQ(inputEvents("MouseWheel").size(), wheels + (c.keysAndWheel ? 1 : 0));
        EXPECT_EQ(inputEvents("MouseDown").size(), downs + (c.mouse ? 1 : 0));
        EXPECT_EQ(view->inputTransmissionEnabled(), c.mouse);
    }
}

TEST_F(ServerRenderedViewControllerTest, TheServerActsOnAWindowDragAWheelStepAZoomAndTheResetKey) {
    // At this scale a point is one pixel, so the distances of the drag reach the server unchanged.
    ui::Screen::mainScreen()->setScale(2.0);
    auto controller = show();
    ASSERT_NO_FATAL_FAILURE(selectStack());
    ASSERT_TRUE(waitForPicture(controller));
    const std::string name = *controller->viewName();
    auto initial = serverView(name);
    ASSERT_TRUE(initial) << server->control("GET", "/_control/sessions").body;
    // These values are the starting point for every later comparison. They are read after the
    // stack is selected and the first picture is shown, so that they describe the view that the
    // reset has to restore.
    const long slice = number(initial, "slice");
    const long width = number(initial, "windowWidth");
    const long centre = number(initial, "windowCenter");
    const auto zoom = attribute(initial, "zoom");
    const auto instance = attribute(initial, "currentSopInstanceUid");
    auto input = controller->viewInteractionController();

    // Button 2, 10 pixels right and 10 up: a wider window, a higher centre.
    input->cmdMouseDown(100, 100, 2, 0);
    input->cmdMouseMove(110, 90, 2, 0);
    input->cmdMouseUp(110, 90, 2, 0);
    EXPECT_TRUE(pumpUntil([&] {
        auto v = serverView(name);
        return number(v, "windowWidth") == width + 20 && number(v, "windowCenter") == centre + 20;
    })) << server->control("GET", "/_control/sessions").body;

    input->cmdMouseWheel(250, 200, 1, 0, 0);
    // The step has to be exactly one slice, but in which direction is left open, hence the
    // absolute value.
    EXPECT_TRUE(pumpUntil([&] { return std::labs(number(serverView(name), "slice") - slice) == 1; }))
        << server->control("GET", "/_control/sessions").body;
    EXPECT_TRUE(pumpUntil([&] {
        auto info = firstViewInfo();
        return clientValue("/ViewList/GUID-" + info->viewguid()->stringValue() + "/CurrentSopInstanceUid") !=
               instance;
    }));

    // The zoom is sent as a plain command with its own path and coordinates, not through a mouse
    // method. The check that follows asks just for a changed zoom, which is enough to give the
    // reset something to undo.
    input->queueCommand("ZoomImage", base::Dictionary{{"Path", name},
                                                      {"X", "250"},
                                                      {"Y", "200"},
                                                      {"Zoom", "5"},
                                                      {"UseInteractiveQuality", "false"}});
    EXPECT_TRUE(pumpUntil([&] { return attribute(serverView(name), "zoom") != zoom; }));

    controller->reset();
    EXPECT_TRUE(pumpUntil([&] {
        // The record is fetched once per poll, so that the four values compared come from the same
        // moment. All of them must be back together: slice, width, centre and zoom.
        auto v = serverView(name);
        return number(v, "slice") == slice && number(v, "windowWidth") == width &&
               number(v, "windowCenter") == centre && attribute(v, "zoom") == zoom;
    })) << server->control("GET", "/_control/sessions").body;
}

TEST_F(ServerRenderedViewControllerTest, TheModeFollowsTheStateFromTheFirstAppearance) {
    // The mode is in the state before the controller exists. It can be active at first appearance
    // only if the controller reads the state then, and does not just wait for a change.
    ASSERT_NO_FATAL_FAILURE(serverSetsValue("/Single2DView/InteractionMode", "Measure"));
    auto controller = show();
    const auto& modes = controller->availableInteractionModeControllers();
    // Fatal, since the next lines index the list. The order of the list is part of the check.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].first, "Navigate");
    EXPECT_EQ(modes[1].first, "Measure");
    auto navigate = controller->interactionModeControllerNamed("Navigate");
    auto measure = controller->interactionModeControllerNamed("Measure");
    EXPECT_EQ(controller->activeInteractionModeController(), measure);
    EXPECT_FALSE(navigate->isActive());
    EXPECT_EQ(measure->serverRenderedViewController(), controller);

    struct Step {
        const char* value;
        std::shared_ptr<InteractionModeController> active;
    };
    // The names are compared exactly: "navigate" in lower case matches no mode and leaves none
    // active, just like "Unknown". Steps that end without a mode alternate with steps that have
    // one, so each mode is seen to switch on again from nothing.
    for (const auto& step : {Step{"Unknown", nullptr}, Step{"Navigate", navigate}, Step{"navigate", nullptr},
                             Step{"Measure", measure}}) {
        SCOPED_TRACE(step.value);
        ASSERT_NO_FATAL_FAILURE(serverSetsValue("/Single2DView/InteractionMode", step.value));
        EXPECT_EQ(controller->activeInteractionModeController(), step.active);
        // The two flags are added up as numbers, so the sum is 1 when a single mode is active and
        // 0 when none is. This catches an old mode that was not switched off.
        EXPECT_EQ(navigate->isActive() + measure->isActive(), step.active ? 1 : 0);
    }

    // A memory warning leaves the view on screen as it is: its mode stays, and it still follows the state.
    controller->didReceiveMemoryWarning();
    EXPECT_EQ(controller->activeInteractionModeController(), measure);
    ASSERT_NO_FATAL_FAILURE(serverSetsValue("/Single2DView/InteractionMode", "Navigate"));
    EXPECT_EQ(controller->activeInteractionModeController(), navigate);

    // Off screen: no mode, and the state is no longer followed.
    hide(controller);
    EXPECT_EQ(controller->activeInteractionModeController(), nullptr);
    // The helper drains the main loop, so a handler that was still registered would have run by
    // the time the mode is checked.
    ASSERT_NO_FATAL_FAILURE(serverSetsValue("/Single2DView/InteractionMode", "Measure"));
    EXPECT_EQ(controller->activeInteractionModeController(), nullptr);
    // Shown again, it takes the state's mode.
    window->addSubview(controller->view());
    // Hiding removed it from the list, so it is put back for the teardown to find.
    shownControllers.push_back(controller);
    EXPECT_EQ(controller->activeInteractionModeController(), measure);
}

TEST_F(ServerRenderedViewControllerTest, TheKeyObjectIconShowsAtKeyObjectSlicesOnly) {
    ui::Screen::mainScreen()->setScale(2.0);
    // The probe serves to find out which instance the server shows first. That identifier is then
    // used as a key object, so the test does not depend on knowing the contents of the series.
    auto probe = show();
    ASSERT_NO_FATAL_FAILURE(selectStack());
    const std::string path = probe->koAppStatePath();
    auto info = firstViewInfo();
    EXPECT_EQ(path, "/ViewList/GUID-" + info->viewguid()->stringValue() + "/CurrentSopInstanceUid");
    ASSERT_TRUE(pumpUntil([&] { return probe->currentKoAppStateValue().has_value(); }));
    const std::string keySlice = *probe->currentKoAppStateValue();
    hide(probe);

    // Without key objects the icon stays hidden on appearance.
    auto plain = show();
    EXPECT_TRUE(plain->koIconImageView()->isHidden());
    // The icon lies inside the server-rendered view, so its frame below is in the coordinates of
    // that view.
    EXPECT_EQ(plain->koIconImageView()->superview(), plain->serverRenderedView());
    hide(plain);

    // Made by hand because show would put the view on screen at once. The key objects have to be
    // set before that, so that the check made on appearance can already find them.
    auto controller = ServerRenderedViewController::create(info, nullptr, imaging);
    controller->setKoSopInstanceUids({keySlice, "2.25.1.2.3"});
    controller->view()->setFrame({0, 0, 500, 400});
    window->addSubview(controller->view());
    shownControllers.push_back(controller);
    EXPECT_TRUE(controller->hasKoAtCurrentAppState());
    EXPECT_FALSE(controller->koIconImageView()->isHidden());
    // With a height of 400 the top edge is at 400 / 2 - 25 = 175, at a fixed distance of 5 from
    // the left.
    EXPECT_EQ(controller->koIconImageView()->frame(), (ui::Rect{5, 400 / 2 - 25, 14, 18}));

    // A step to the next slice (no key object) hides it; the step back shows it again.
    auto input = controller->viewInteractionController();
    input->cmdMouseWheel(250, 200, 1, 0, 0);
    // The wait is for the client state, which is what the icon goes by. The drain after it lets
    // the icon react before it is checked.
    ASSERT_TRUE(pumpUntil([&] { return clientValue(path) != keySlice; }));
    drainMainLoop();
    EXPECT_TRUE(controller->koIconImageView()->isHidden());
    // The opposite delta leads back to the first slice, whose identifier is in the set, so the
    // icon must return without the set being given again.
    input->cmdMouseWheel(250, 200, -1, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return clientValue(path) == keySlice; }));
    drainMainLoop();
    EXPECT_FALSE(controller->koIconImageView()->isHidden());
}

}  // namespace
}  // namespace orvixtest::imaging
