// The headless walk of orvix-demo: the program started without a window and its user played, one stage after the
// other, each stage in a file of its own beside this driver (Walk.cpp), whose walk() runs them in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Orvix/Shell/VarnelAppDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/ui/TouchSimulator.h"

namespace orvix {

class OrvixSearchPanelViewController;
class OrvixStudyContentViewController;
class ServerRenderedViewController;
class SessionController;
class SpeechDictationViewController;
class Study;
class TovLayoutViewController;
class TovMenuCollectionViewController;

}  // namespace orvix
namespace base {
class Value;
}
namespace ui {
class AlertController;
class BarButtonItem;
class NavigationBar;
class TextField;
}  // namespace ui

namespace demo {

inline constexpr double kBound = 60;  // seconds for a screen or an answer to come

// Counts the pictures a view receives.
struct Pictures : base::Object {
    void updated(const base::Value&) { ++count; }
    int count = 0;
};

class Walk {
public:
    Walk(std::string user, std::string password, std::filesystem::path out)
        : _user(std::move(user)), _password(std::move(password)), _out(std::move(out)) {}

    // Prepares the program's appearance, defaults and screen, starts it, walks it and ends it; 0 when every stage
    // of the walk went as it should.
    int run();

private:
    // The stages in their order (Walk.cpp); the first that fails ends the walk with its status.
    int walk();

    // The driver's helpers (Walk.cpp).
    template <class Screen>
    std::shared_ptr<Screen> waitFor(const char* what) {
        std::shared_ptr<Screen> screen;
        base::RunLoop::main().runUntil(
            [&] {
                screen = std::dynamic_pointer_cast<Screen>(_delegate->orvixAppController()->topViewController());
                return screen != nullptr;
            },
            kBound);
        if (!screen) std::fprintf(stderr, "orvix-demo: the %s did not show\n", what);
        if (screen) layout();
        return screen;
    }
    void layout();
    // Waits until no layer of the window runs an animation (a pane sliding in or out), so that a picture shows
    // where the screens come to rest; false when one still runs after the bound.
    bool animationsEnded();
    bool picture(const std::string& name);
    bool tapItem(const std::shared_ptr<ui::NavigationBar>& bar, const std::shared_ptr<ui::BarButtonItem>& item);
    bool typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text);
    // A control request of the reference server's; true for 200.
    bool post(const net::URL& server, const std::string& target);
    // The alert with the title once it is on display.
    std::shared_ptr<ui::AlertController> alertTitled(const std::string& title);
    bool tapAlertButton(const std::shared_ptr<ui::AlertController>& alert, const std::string& title);
    // The viewer's layout, once a series has opened it.
    std::shared_ptr<orvix::TovLayoutViewController> layoutView() const;
    // The first cell's server-rendered view controller and its view, while the viewer shows a series.
    std::shared_ptr<orvix::ServerRenderedViewController> firstContent() const;
    // The stack the first cell's view shows, as the session's state names it.
    std::string selectedStack() const;
    // The layout shown after sign-in with that name and number of cells, once its first cell has received a
    // picture since this call.
    bool cellsShowPictures(std::size_t cells, const std::string& layoutName, bool everyCell = false);

    // The menu over the viewer, which several stages open (Menu.cpp).
    bool tapMenuButton();
    std::shared_ptr<orvix::TovMenuCollectionViewController> menuPanel() const;
    bool tapTile(std::int64_t tag, std::size_t nth = 0);
    bool openMenu();

    // The stages, each in its file. The sign-in gives the session it signed in and the search panel that follows,
    // both null when it failed.
    struct SignedIn {
        std::shared_ptr<orvix::SessionController> controller;
        std::shared_ptr<orvix::OrvixSearchPanelViewController> panel;
    };
    SignedIn signIn();                                                              // SignIn.cpp
    int walkSearch(const std::shared_ptr<orvix::OrvixSearchPanelViewController>& panel);  // Search.cpp
    int browse();                                                                   // Browse.cpp
    int openSeries(const std::shared_ptr<orvix::OrvixStudyContentViewController>& content,
                   const std::string& description);                                 // Viewer.cpp
    int viewerPictures();                                                           // Viewer.cpp
    int walkMenu();                                                                 // Menu.cpp
    int walkHelp();                                                                 // Help.cpp
    int walkDictation();                                                            // Dictation.cpp
    bool reportShowsEverySectionAtItsEnd(const std::shared_ptr<orvix::SpeechDictationViewController>& form);
    bool reportShowsItsSections(const std::shared_ptr<orvix::SpeechDictationViewController>& form);  // Dictation.cpp
    bool tabletReportFormPicture(const std::shared_ptr<orvix::Study>& study, const std::string& clinical,
                                 const std::string& findings, const std::string& impressions);  // Dictation.cpp
    int walkMeasure();                                                              // Measure.cpp
    int walkCine();                                                                 // Cine.cpp
    int layouts(const std::optional<net::URL>& server);                             // Layouts.cpp
    int slowLoad(const net::URL& server);                                           // Layouts.cpp
    int navigate(const net::URL& server);                                           // Navigate.cpp
    bool documents();                                                               // Documents.cpp
    int walkReports();                                                              // Reports.cpp
    int walkAudioVideoCall();                                                       // Call.cpp
    int walkCollaboration();                                                        // Sharing.cpp
    int launchDenied();                                                             // Link.cpp

    std::string _user;
    std::string _password;
    std::filesystem::path _out;
    orvix::VarnelAppDelegate::Ref _delegate;
    std::unique_ptr<ui::TouchSimulator> _touches;
};

}  // namespace demo
