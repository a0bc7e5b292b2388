// The layout's view controller against the reference server's imaging application, in a 1000 x 800 window: the
// walk through the layouts with the connections of its views, and a load's progress over the cell of its view.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/ImagingSession/TOVTaskManager.h"
#include "Orvix/TovUIElements/KOIconImageView.h"
#include "Orvix/TovUIElements/ProgressBar.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixLayoutViewControllerManager.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TOVProgressManager.h"
#include "Orvix/Viewer/StreamWaitNotice.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Zentile/Session/ZTWebClient.h"
#include "platform/base/Clock.h"
#include "platform/ui/Label.h"
#include "ViewerTestSupport.h"
#include "Orvix/Models/Series.h"
#include "platform/net/URLCredential.h"
#include "platform/ui/ProgressView.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/SizeTransition.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::imaging::commandsOfType;
using orvixtest::imaging::controlXml;
using orvixtest::imaging::drainMainLoop;
using orvixtest::imaging::pumpUntil;

// Fixture that gives each test a reference server started with "--viewer", an imaging session
// connected to it and a wired layout view in a 1000 x 800 window. Tests change the layout through
// the server's control address and then compare two sides: the cells the controller built, and the
// commands the server recorded.
class LayoutViewServerTest : public zentile::test::ReferenceServerTest {
protected:
    std::vector<std::string> serverArguments() const override { return {"--viewer"}; }

    // The base class starts first because the address, user and password come from its server. The
    // layout view is built after the initial application state has arrived, and the last assertion
    // pins the starting point of the tests: one cell.
    void SetUp() override {
        ReferenceServerTest::SetUp();
        session = Session::createWithURL(*net::URL::parse(server->baseURL()));
        session->setCredentials(net::URLCredential::credentialWithUser(server->user(), server->password(),
                                                                       net::URLCredentialPersistence::ForSession));
        app->setCurrentSession(session);
        imaging = ImagingServiceController::create(session);
        imaging->connect();
        ASSERT_TRUE(pumpUntil([&] { return imaging->initialAppStateLoaded(); }));
        // As the viewer wires it.
        window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
        controller = orvixtest::imaging::makeWiredLayoutView(imaging, session, window);
        ASSERT_EQ(controller->orderedCellViewControllers()->size(), 1u);
    }
    // TearDown also runs after a SetUp that stopped at a failed assertion, so the controller and
    // the session are checked for null. The view leaves its superview before its controller and
    // the window are released. The main loop is drained after the disconnect and again after the
    // release, so that work queued by either runs while the server still exists.
    void TearDown() override {
        if (controller) controller->view()->removeFromSuperview();
        controller.reset();
        window.reset();
        if (imaging) {
            imaging->disconnectSynchronously(true);
            drainMainLoop();
            imaging.reset();
            drainMainLoop();
        }
        ReferenceServerTest::TearDown();
    }

    // The server changes the layout; the cells follow.
    void serverChangesLayout(const std::string& name, std::size_t cells) {
        // Just the space is escaped, so "3d 1x1" would travel as "3d%201x1". A layout name must
        // therefore hold no other character that is reserved in a query.
        std::string encoded;
        for (char c : name) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        ASSERT_EQ(server->control("POST", "/_control/layout?name=" + encoded, {}, "text/plain").status, 200) << name;
        // Both conditions are needed, since "1x2" and "2x1" have the same number of cells and the
        // name may arrive before the cells are rebuilt. A failed assertion here returns from this
        // helper but not from the calling test.
        ASSERT_TRUE(pumpUntil([&] {
            return controller->orderedCellViewControllers()->size() == cells &&
                   imaging->framework()->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName") == name;
        })) << name;
        drainMainLoop();
    }

    // The view names of the recorded commands of that type, in order.
    std::vector<std::string> recorded(const std::string& type) {
        // The name is the command's Path, else its ViewName, else "-". The server's record is read
        // whole on each call, so the numbers compared in a test are running totals and not what
        // came since the last call.
        std::vector<std::string> names;
        for (const auto& command : commandsOfType(controlXml(*server, "/_control/batches"), type))
            names.push_back(command->getChildText("Path").value_or(command->getChildText("ViewName").value_or("-")));
        return names;
    }
    // A name without commands has no entry, which is why a test can ask for count(name) == 0.
    std::map<std::string, int> counted(const std::string& type) {
        std::map<std::string, int> counts;
        for (const auto& name : recorded(type)) ++counts[name];
        return counts;
    }
    // Gives an empty string for a cell without server-rendered content or whose view has no name.
    // An index beyond the cells throws, because at() checks it.
    std::string nameOfCell(std::size_t i) {
        auto content = controller->orderedCellViewControllers()->at(i)->serverRenderedContent();
        return content ? content->viewName().value_or("") : std::string();
    }

    // Declared first among these members, so it is installed before SetUp uses it and destroyed
    // after the other members, which go in reverse order.
    orvixtest::RecordingAppServices::Installation app = orvixtest::RecordingAppServices::install();
    Session::Ref session;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<TovLayoutViewController> controller;
    std::shared_ptr<ui::Window> window;
};

// Walks 1x1, 1x2, 2x2, 1x1, 2x2. The ConnectView total goes from 1 to 4 at the first 2x2 and to 7
// at the second, while the DisconnectView total stays 0 until the return to 1x1 hides three views
// and makes it 3.
TEST_F(LayoutViewServerTest, TheWalkKeepsEachShownViewConnectedAndReconnectsTheHiddenOnes) {
    ASSERT_TRUE(pumpUntil([&] { return recorded("ConnectView").size() == 1; }));
    const auto first = nameOfCell(0);

    serverChangesLayout("1x2", 2);
    // The second cell of 1x2 is the right half: it starts at half of 1000 and keeps the full
    // height of 800.
    const auto frame = controller->orderedCellViewControllers()->at(1)->view()->frame();
    EXPECT_EQ(frame.x(), 500);
    EXPECT_EQ(frame.width(), 500);
    EXPECT_EQ(frame.height(), 800);

    serverChangesLayout("2x2", 4);
    std::vector<std::string> quad;
    for (std::size_t i = 0; i < 4; ++i) quad.push_back(nameOfCell(i));
    // The map owns the four controllers, so those of the hidden views stay alive during 1x1. The
    // comparison at the end is then one of object identity and cannot be met by a new object at a
    // reused address.
    std::map<std::string, std::shared_ptr<ServerRenderedViewController>> controllers;
    for (std::size_t i = 0; i < 4; ++i)
        controllers[quad[i]] = controller->orderedCellViewControllers()->at(i)->serverRenderedContent();
    ASSERT_TRUE(pumpUntil([&] { return recorded("ConnectView").size() == 4; }));
    EXPECT_EQ(recorded("DisconnectView").size(), 0u);
    std::map<std::string, int> once;
    for (const auto& name : quad) once[name] = 1;
    EXPECT_EQ(counted("ConnectView"), once) << "one connection per view";

    serverChangesLayout("1x1", 1);
    EXPECT_EQ(nameOfCell(0), first);
    // Four views were shown and one is kept, so three disconnects are due. The kept view must have
    // no entry at all.
    ASSERT_TRUE(pumpUntil([&] { return recorded("DisconnectView").size() == 3; }));
    EXPECT_EQ(counted("DisconnectView").count(first), 0u) << "the view 1x1 keeps is left connected";

    serverChangesLayout("2x2", 4);
    // The four earlier connections plus one for each of the three views that come back make 7. The
    // first view's own count must still be 1.
    ASSERT_TRUE(pumpUntil([&] { return recorded("ConnectView").size() == 7; }));
    auto connects = counted("ConnectView");
    EXPECT_EQ(connects[first], 1);
    for (const auto& name : quad)
        if (name != first) {
            EXPECT_EQ(connects[name], 2) << name;
        }
    EXPECT_EQ(recorded("DisconnectView").size(), 3u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(controller->orderedCellViewControllers()->at(i)->serverRenderedContent(), controllers[nameOfCell(i)])
            << "one controller per view";
    }
    // The third cell is the lower left one. The server's layouts count from the bottom, the frames
    // from the top, so its y is 800 - 400 = 400.
    const auto bottomLeft = controller->orderedCellViewControllers()->at(2)->view()->frame();
    EXPECT_EQ(bottomLeft.x(), 0);
    EXPECT_EQ(bottomLeft.y(), 400);
    EXPECT_EQ(bottomLeft.width(), 500);
    EXPECT_EQ(bottomLeft.height(), 400);
}

// Zoom steps are a tenth of the delta, rounded half away from zero; a zero step goes out only at full quality.
TEST_F(LayoutViewServerTest, ZoomDeltasBecomeStepsAndOnlyAConnectedViewIsZoomed) {
    auto cell = controller->orderedCellViewControllers()->front();
    ASSERT_TRUE(pumpUntil([&] { return cell->isConnected(); }));
    const auto name = nameOfCell(0);
    auto layout = controller->viewLayoutController();
    // The cast cuts towards zero after half a unit is added in the delta's direction: 4 gives 0.9
    // and so 0, 5 gives 1.0 and so 1, -5 gives -1, and 14 gives 1.9 and so 1. The deltas 4 and -4
    // are interactive zero steps and are refused, whereas the plain 0 is sent.
    struct Case {
        int delta;
        bool interactive;
        bool sent;
    } cases[] = {{4, true, false}, {5, true, true}, {-5, true, true}, {-4, true, false}, {0, false, true}, {14, false, true}};
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(layout->cmdZoom(250, 200, c.delta, name, c.interactive), c.sent) << c.delta;
        if (c.sent) expected.push_back(std::to_string(static_cast<int>(c.delta * 0.1f + (c.delta < 0 ? -0.5f : 0.5f))));
    }
    // A delta of 20 would be two steps, so the refusal here comes from the unknown view name, and
    // in the next call from interaction being switched off.
    EXPECT_FALSE(layout->cmdZoom(250, 200, 20, "/NoSuchView", false));
    layout->setCanInteract(false);
    EXPECT_FALSE(layout->cmdZoom(250, 200, 20, name, false));
    layout->setCanInteract(true);
    std::vector<std::string> zooms;
    ASSERT_TRUE(pumpUntil([&] {
        // Each poll reads the server's whole record again, so the list is emptied first. Without
        // this the same commands would pile up and the size would be reached too early.
        zooms.clear();
        for (const auto& command : commandsOfType(controlXml(*server, "/_control/batches"), "ZoomImage"))
            zooms.push_back(command->getChildText("Zoom").value_or("-"));
        return zooms.size() >= expected.size();
    }));
    // The values are written out as well as computed, so that an error in the test's own rounding
    // formula cannot pass unnoticed.
    EXPECT_EQ(zooms, (std::vector<std::string>{"1", "-1", "0", "1"}));
    EXPECT_EQ(zooms, expected);
}

// A point far outside the picture saturates, as the mouse's do (one and a half pixels a point take it past the
// 32-bit range).
TEST_F(LayoutViewServerTest, AZoomFarOutsideThePictureSaturatesItsPosition) {
    const double scale = ui::Screen::mainScreen()->scale();
    // The main screen is shared by the whole process. The destructor puts the old scale back even
    // when an assertion returns early, so later tests do not run at 1.5.
    struct RestoreScale {
        double scale;
        ~RestoreScale() { ui::Screen::mainScreen()->setScale(scale); }
    } restore{scale};
    // The scale is set before the change to 1x2 because the second cell's view must be created at
    // it. The wait further down confirms this: 100 points have to read as 150 pixels.
    ui::Screen::mainScreen()->setScale(1.5);
    serverChangesLayout("1x2", 2);
    auto cell = controller->orderedCellViewControllers()->back();  // a view made at that scale
    ASSERT_TRUE(pumpUntil([&] { return cell->isConnected(); }));
    ASSERT_TRUE(pumpUntil([&] { return cell->locationFromLocalPoint({100, 100}).x == 150; }))
        << cell->locationFromLocalPoint({100, 100}).x;
    const auto name = nameOfCell(1);
    // 2147483647 times 1.5 is about 3.2 billion, beyond the 32-bit maximum, so the position must
    // stop at the limit, and the y likewise at the minimum. The zero delta at full quality still
    // goes out as a command, which gives the server a position to record.
    ASSERT_TRUE(controller->viewLayoutController()->cmdZoom(std::numeric_limits<int>::max(),
                                                           std::numeric_limits<int>::min(), 0, name, false));
    std::vector<std::string> at;
    ASSERT_TRUE(pumpUntil([&] {
        at.clear();
        for (const auto& command : commandsOfType(controlXml(*server, "/_control/batches"), "ZoomImage"))
            at.push_back(command->getChildText("X").value_or("-") + " " + command->getChildText("Y").value_or("-"));
        return !at.empty();
    }));
    EXPECT_EQ(at.back(), "2147483647 -2147483648");
}

// A view kept on screen through a rebuild does not appear again: its key-object icon is placed for its new cell,
// shown only while the slice shown is a key object.
TEST_F(LayoutViewServerTest, AKeptViewPlacesItsKeyObjectIconForItsNewCell) {
    auto first = controller->orderedCellViewControllers()->front()->serverRenderedContent();
    ASSERT_TRUE(first);
    const auto path = first->koAppStatePath();
    // The slice shown, as the state names it.
    const std::string shown = "1.2.840.5.1";
    imaging->framework()->state()->setAppStatePathWithValue(path, shown);
    // In the first case the shown slice is in the key-object set. In the second the set holds a
    // longer identifier that merely begins with the shown one, so a prefix match would wrongly
    // show the icon.
    struct Case {
        std::set<std::string> keyObjects;
        std::string layout;
        std::size_t cells;
        double height;
        bool iconShown;
    } cases[] = {{{shown}, "2x2", 4, 400, true}, {{shown + ".9"}, "1x1", 1, 800, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        first->setKoSopInstanceUids(c.keyObjects);
        // Sets the icon to the opposite of the expected state, so the check passes only if the
        // layout change really updates it.
        first->koIconImageView()->setHidden(c.iconShown);
        serverChangesLayout(c.layout, c.cells);
        ASSERT_EQ(controller->orderedCellViewControllers()->front()->serverRenderedContent(), first);
        EXPECT_EQ(first->view()->frame().height(), c.height);
        EXPECT_EQ(first->koIconImageView()->isHidden(), !c.iconShown);
        if (c.iconShown) {
            // In 2x2 the cell is 400 high, so the icon's y is 400 * 0.5 - 25 = 175. A position
            // left over from the 800 high cell would be 375.
            EXPECT_EQ(first->koIconImageView()->frame().y(), c.height * 0.5 - 25);
        }
    }
}

// The window's turn to another size reaches every shown view: the server is told the view's new size, then asked
// to draw it again at that size; the view's own size goes into the session's entry in the shared state.
TEST_F(LayoutViewServerTest, ATransitionResizesThenRefreshesEveryViewAtTheNewSize) {
    serverChangesLayout("1x2", 2);
    ASSERT_TRUE(pumpUntil([&] { return recorded("ConnectView").size() == 2; }));
    const std::set<std::string> views{nameOfCell(0), nameOfCell(1)};
    auto screen = ui::Screen::mainScreen();
    const auto screenBounds = screen->bounds();
    // The screen starts at the window's own 1000 x 800, so the turn to 800 x 1000 is a real change
    // of size. The earlier bounds are kept, to be put back at the end.
    screen->setBounds(ui::Rect::make(0, 0, 1000, 800));
    controller->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    ASSERT_TRUE(ui::transitionMainScreenToBounds(ui::Rect::make(0, 0, 800, 1000)));
    // Per view, its resize and refresh commands in order, with their sizes.
    auto sent = [&] {
        std::map<std::string, std::vector<std::string>> order;
        auto batches = controlXml(*server, "/_control/batches");
        // Both branches of the conditional need one type, so the decltype expression makes an
        // empty list of batches for the case that the record could not be read. The poll then
        // finds nothing and tries again.
        for (const auto& batch : batches ? batches->elementsForName("batch") : decltype(batches->elementsForName(""))()) {
            auto commands = batch->childForName("commands");
            if (!commands) continue;
            for (const auto& command : commands->elementsForName("command")) {
                const auto type = command->getChildText("__Type").value_or("");
                if (type != "ResizeView" && type != "RefreshView") continue;
                order[command->getChildText("Path").value_or("-")].push_back(
                    type + " " + command->getChildText("Width").value_or("?") + "x" +
                    command->getChildText("Height").value_or("?"));
            }
        }
        return order;
    };
    // Side by side in 800 x 1000: each view 400 x 1000.
    const std::vector<std::string> expected{"ResizeView 400x1000", "RefreshView 400x1000"};
    auto endsWithTheNewSize = [&] {
        auto order = sent();
        for (const auto& name : views) {
            const auto& commands = order[name];
            // Just the last two commands count, because earlier sizes may have been sent before
            // the turn. The size check comes first, since end() - 2 needs at least two elements.
            if (commands.size() < 2 || std::vector<std::string>(commands.end() - 2, commands.end()) != expected)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(pumpUntil(endsWithTheNewSize)) << "each view's last two commands: " << [&] {
        std::string text;
        for (const auto& [name, commands] : sent())
            for (const auto& command : commands) text += name + " " + command + "; ";
        return text;
    }();
    EXPECT_TRUE(pumpUntil([&] {
        // This is the size of the whole layout view, 800 x 1000, and not the 400 x 1000 of a cell.
        // The search is for the exact text, so the six decimals are part of what is checked.
        return server->control("GET", "/_control/state").body.find("<viewsize><width>800.000000</width><height>1000.000000</height>") != std::string::npos;
    })) << "the session's view size in the shared state";
    window->setRootViewController(nullptr);
    screen->setBounds(screenBounds);
}

// A slow load of the server's: its bar stands over the cell the series goes into, a spinner, then a quarter of
// the way, a spinner again, and is gone once the server has finished.
TEST_F(LayoutViewServerTest, ASlowLoadsBarStandsOverItsCellUntilTheServerFinishes) {
    auto sessions = controlXml(*server, "/_control/sessions");
    ASSERT_TRUE(sessions && !sessions->elementsForName("session").empty());
    const auto key = sessions->elementsForName("session")[0]->attributeForName("key")->stringValue().value_or("");
    // The load's course is set up on the server before the load is asked for. The key picks the
    // session the settings apply to, here the first one the server lists.
    ASSERT_EQ(server->control("POST", "/_control/viewer?session=" + key + "&stepMs=300&progress=25&progressEnd=100",
                              {}, "text/plain").status, 200);
    auto cell = controller->orderedCellViewControllers()->front();
    auto series = Series::create();
    series->setStudyInstanceUID(orvixtest::imaging::kChestStudy);
    series->setSeriesInstanceUID(orvixtest::imaging::kLungSeries);
    imaging->cmdLoadData(series, std::nullopt, cell->cellGuid());

    // What the cell shows, each time it changes: "spinner", a fraction, or "none".
    std::vector<std::string> seen;
    bool appeared = false;
    // Judges the first progress bar in the dictionary. A bar whose parent is another view reads as
    // "elsewhere" and so spoils the expected sequence. A fraction is cut to four characters: 0.25
    // prints as "0.250000" and becomes "0.25".
    auto shown = [&]() -> std::string {
        auto tasks = imaging->taskManager();
        if (!tasks) return "none";
        for (const auto& [guid, bar] : tasks->progressManager()->GUIDtoProgressBarDictionary()) {
            if (bar->view()->superview() != cell->view()) return "elsewhere";
            if (bar->barType() == PROGRESS_BAR_TYPE_INDETERMINATE) return "spinner";
            auto finite = std::dynamic_pointer_cast<ui::ProgressView>(bar->view());
            return finite ? std::to_string(finite->progress()).substr(0, 4) : "?";
        }
        return "none";
    };
    // "none" is also what the cell shows before the load begins, so the wait may end on it only
    // after a bar has appeared. A value is recorded only when it differs from the last one, which
    // makes the list independent of how often the loop polls.
    ASSERT_TRUE(pumpUntil([&] {
        const auto now = shown();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        appeared = appeared || now != "none";
        return now == "none" && appeared;
    })) << testing::PrintToString(seen);
    if (seen.front() == "none") seen.erase(seen.begin());  // before the server's first step
    EXPECT_EQ(seen, (std::vector<std::string>{"spinner", "0.25", "spinner", "none"}));
}

// A server that hangs while the viewer is connected: after a few seconds without a byte on the stream the viewer
// says that it waits for the server, and the word goes when the server speaks again. The server really hangs (it
// is suspended); time is virtual.
TEST_F(LayoutViewServerTest, ASilentStreamIsShownAsAWaitOverThePicturesUntilBytesComeAgain) {
    auto client = imaging->framework()->client();
    // The virtual clock starts at the real clock's present reading, so that times taken before the
    // swap stay comparable and the stream does not seem silent from the start.
    auto clock = base::VirtualClock::create(base::Clock::real()->monotonicSeconds());
    base::Clock::install(clock);
    // Resumes the server and takes the virtual clock out even when an assertion returns early. As
    // a local object it does so before TearDown, which still has to disconnect from that server.
    struct Restore {
        zentile::test::ReferenceServer& server;
        ~Restore() {
            server.resume();
            base::Clock::install(nullptr);
        }
    } restore{*server};
    // The main loop is drained after each step so that work queued by then runs at the new time.
    auto advance = [&](double seconds) {
        clock->advance(seconds);
        drainMainLoop();
    };
    auto host = controller->view();
    auto notice = StreamWaitNotice::create(client, host);
    notice->start();
    notice->check();
    EXPECT_FALSE(notice->isShown()) << "a live stream";

    ASSERT_TRUE(server->suspend());
    // Two seconds short of the limit and then three more put the silence about one second past it,
    // so both sides of the limit are tested without real waiting.
    advance(StreamWaitNotice::kSilenceBeforeNotice - 2);
    notice->check();
    EXPECT_FALSE(notice->isShown()) << "a short quiet is no stall";
    advance(3);
    EXPECT_GE(client->responseChannelSilence(), StreamWaitNotice::kSilenceBeforeNotice);
    notice->check();
    ASSERT_TRUE(notice->isShown());
    EXPECT_EQ(notice->label()->superview(), host) << "over the pictures, which stay";
    EXPECT_EQ(notice->label()->text(), "Waiting for the server...");
    EXPECT_EQ(client->sessionState(), ZTSessionStateConnected) << "not yet lost";

    ASSERT_TRUE(server->resume());
    // The keep-alive's Ping, sent while the server hung, is answered now.
    ASSERT_TRUE(pumpUntil([&] {
        advance(1);
        return client->responseChannelSilence() < StreamWaitNotice::kSilenceBeforeNotice;
    }));
    notice->check();
    EXPECT_FALSE(notice->isShown()) << "bytes came again";
    // Stopping must also leave the label without a superview, so nothing of the notice stays in
    // the host view.
    notice->stop();
    EXPECT_FALSE(notice->label()->superview());
}

}  // namespace
