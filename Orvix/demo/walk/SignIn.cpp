#include "Walk.h"

#include <cstdio>

#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The server selection screen with the first server picked, the login screen, typed into and its "Login" tapped,
// the application's bar after sign-in, and the search panel that the session's screens start with.
Walk::SignedIn Walk::signIn() {
    auto selection = waitFor<OrvixServerSelectionViewController>("server selection screen");
    if (!selection || !picture("orvix-server-selection")) return {};
    auto table = selection->tableView();
    if (!table || table->numberOfRowsInSection(0) < 1) {
        std::fprintf(stderr, "orvix-demo: the server list is empty (orvix-demo add-server NAME ADDRESS)\n");
        return {};
    }
    _touches->tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 0}).center(), _delegate->window().get()));

    auto login = waitFor<TovLoginViewController>("login screen");
    if (!login || !picture("orvix-login")) return {};
    if (!typeInto(login->usernameField(), _user) || !typeInto(login->passwordField(), _password)) {
        std::fprintf(stderr, "orvix-demo: the login screen does not take typing\n");
        return {};
    }
    if (!picture("orvix-login-typed")) return {};
    if (!tapItem(login->topNavigationBar(), login->loginItem())) return {};

    auto controller = _delegate->orvixAppController()->sessionController();
    auto signedIn = [&] {
        auto c = _delegate->orvixAppController()->sessionController();
        return c && (c->authenticationStatus() == SessionAuthenticationStatus::accepted ||
                     c->authenticationStatus() == SessionAuthenticationStatus::rejected);
    };
    base::RunLoop::main().runUntil(signedIn, kBound);
    controller = _delegate->orvixAppController()->sessionController();
    if (!controller || controller->authenticationStatus() != SessionAuthenticationStatus::accepted) {
        std::fprintf(stderr, "orvix-demo: not signed in (%s)\n",
                     controller ? SessionController::nameOfStatus(controller->authenticationStatus()).c_str() : "no session");
        picture("orvix-not-signed-in");
        return {};
    }
    // The session's screens follow once the server's configuration is in: the search panel replaces the login.
    auto panel = waitFor<OrvixSearchPanelViewController>("search panel");
    if (!panel) {
        std::fprintf(stderr, "orvix-demo: signed in, but the session's screens did not follow\n");
        picture("orvix-not-signed-in");
        return {};
    }
    // The panel covers the application's bar that sign-in brings: closed with its "Cancel", the window shows the
    // bar (its title, the study-browser and search buttons, the menu button); the bar's search button opens the
    // panel again.
    layout();
    if (!tapItem(panel->topNavigationBar(), panel->topNavigationBar()->topItem()->leftBarButtonItem()) ||
        !base::RunLoop::main().runUntil([&] { return !panel->presentingViewController(); }, kBound)) {
        std::fprintf(stderr, "orvix-demo: the search panel did not close\n");
        return {};
    }
    // The study list that came with the panel slides out of the window after it.
    if (!animationsEnded()) {
        std::fprintf(stderr, "orvix-demo: the screens after the search panel did not come to rest\n");
        return {};
    }
    if (!picture("orvix-signed-in")) return {};
    const auto& app = _delegate->orvixAppController();
    std::shared_ptr<ui::BarButtonItem> search;
    for (const auto& item : app->mainNavigationItemController()->navigationItem()->leftBarButtonItems())
        if (item->systemItem() == ui::BarButtonSystemItem::Search) search = item;
    if (!search || !tapItem(app->orvixMainNavigationController()->navigationBar(), search)) {
        std::fprintf(stderr, "orvix-demo: the application's bar has no search button\n");
        return {};
    }
    panel = waitFor<OrvixSearchPanelViewController>("search panel from the bar's search button");
    if (!panel) return {};
    std::printf("orvix-demo: signed in as %s\n", _user.c_str());
    return {controller, panel};
}

}  // namespace demo
