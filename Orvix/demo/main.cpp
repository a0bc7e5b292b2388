// A developer's demo of the application's first screens (not part of the deliverable); scripts/run uses it.
//   orvix-demo add-server NAME ADDRESS
//       adds a server entry (plain http) to the user's server list; the first entry becomes the default.
//   orvix-demo walk --user NAME --out DIRECTORY      (the password is read from the first line of standard input)
//       runs the program's start-up without a window and plays its user: picks the first server on the server
//       selection screen, signs in on the login screen and writes a picture of each step to the directory.
// The user's data directory is the program's ($XDG_DATA_HOME/orvix). Exit status 0 when signed in, 1 otherwise.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Appearance/TovAppearance.h"
#include "Foundation/AppConfiguration.h"
#include "Foundation/Logger.h"
#include "Foundation/NSUserDefaults+TOVExtensions.h"
#include "Foundation/UserPreferences.h"
#include "ServerScreens/OrvixServerSelectionViewController.h"
#include "ServerScreens/TovLoginViewController.h"
#include "Servers/ServerEntryList.h"
#include "Session/SessionController.h"
#include "Models/StudyViewModel.h"
#include "Models/StudyViewModelConverter.h"
#include "Shell/OrvixApplication.h"
#include "StudyBrowser/OrvixStudyBrowserViewController.h"
#include "StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "StudyBrowser/StudyListDataSource.h"
#include "Shell/UINavigationController+Orvix.h"
#include "Shell/VarnelAppDelegate.h"
#include "base/Exception.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/NavigationBar.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TouchSimulator.h"
#include "ui/Transaction.h"
#include "ui/Window.h"

namespace {

constexpr double kBound = 60;  // seconds for a screen or an answer to come

int usage() {
    std::fputs("usage: orvix-demo add-server NAME ADDRESS\n"
               "       orvix-demo walk --user NAME --out DIRECTORY   (password on standard input)\n",
               stderr);
    return 2;
}

int addServer(const std::string& name, const std::string& address) {
    auto list = ServerEntryList::create();
    // Added to the servers the user has, not in their place.
    list->loadConfiguredServerList();
    auto entry = ServerEntry::create();
    entry->setServerName(name);
    entry->setServerAddress(address);
    entry->setIsSecureConnection(false);
    list->addServerEntry(entry);
    std::printf("orvix-demo: %s (%s) added to %s\n", name.c_str(), address.c_str(), list->serverListFilePath().c_str());
    return 0;
}

class Walk {
public:
    Walk(std::string user, std::string password, std::filesystem::path out)
        : _user(std::move(user)), _password(std::move(password)), _out(std::move(out)) {}

    int run() {
        auto application = OrvixApplication::create();
        ui::Application::setSharedApplication(application);
        installOrvixAutorotation();
        _delegate = VarnelAppDelegate::create();
        AppServices::setApplicationDelegate(_delegate);
        application->setDelegate(_delegate);
        application->finishLaunching();
        application->becomeActive();
        _touches = std::make_unique<ui::TouchSimulator>(_delegate->window());
        const int status = walk();
        application->terminate();
        _delegate->orvixAppController()->clearViewAndWorkflowControllers();
        application->setDelegate(nullptr);
        AppServices::setApplicationDelegate(nullptr);
        return status;
    }

private:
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
    void layout() {
        ui::Transaction::flush();
        _delegate->window()->layoutIfNeeded();
    }
    bool picture(const std::string& name) {
        layout();
        auto shot = _delegate->window()->snapshotImage(2);
        const auto path = _out / (name + ".png");
        if (!shot || !shot->writePNG(path.string())) {
            std::fprintf(stderr, "orvix-demo: cannot write %s\n", path.c_str());
            return false;
        }
        std::printf("orvix-demo: %s\n", path.c_str());
        return true;
    }
    bool tapItem(const std::shared_ptr<ui::NavigationBar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        layout();
        auto button = bar && item ? bar->buttonForItem(item.get()) : nullptr;
        if (!button) return false;
        _touches->tapView(button);
        return true;
    }
    bool typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        if (!field) return false;
        layout();
        _touches->tapView(field);
        if (!field->isFirstResponder()) return false;
        _touches->deleteBackward(static_cast<int>(field->text().size()));
        return _touches->typeText(text);
    }

    int walk() {
        auto selection = waitFor<OrvixServerSelectionViewController>("server selection screen");
        if (!selection || !picture("orvix-server-selection")) return 1;
        auto table = selection->tableView();
        if (!table || table->numberOfRowsInSection(0) < 1) {
            std::fprintf(stderr, "orvix-demo: the server list is empty (orvix-demo add-server NAME ADDRESS)\n");
            return 1;
        }
        _touches->tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 0}).center(), _delegate->window().get()));

        auto login = waitFor<TovLoginViewController>("login screen");
        if (!login || !picture("orvix-login")) return 1;
        if (!typeInto(login->usernameField(), _user) || !typeInto(login->passwordField(), _password)) {
            std::fprintf(stderr, "orvix-demo: the login screen does not take typing\n");
            return 1;
        }
        if (!picture("orvix-login-typed")) return 1;
        if (!tapItem(login->topNavigationBar(), login->loginItem())) return 1;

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
            return 1;
        }
        // The session's screens follow once the server's configuration is in: the login screen goes.
        const auto& navigation = _delegate->orvixAppController()->orvixMainNavigationController();
        if (!base::RunLoop::main().runUntil([&] { return !navigation->presentedViewController(); }, kBound)) {
            std::fprintf(stderr, "orvix-demo: signed in, but the session's screens did not follow\n");
            picture("orvix-not-signed-in");
            return 1;
        }
        if (!picture("orvix-signed-in")) return 1;
        std::printf("orvix-demo: signed in as %s\n", _user.c_str());
        return browse();
    }

    // The study browser: a search for "Doe*" (as the search panel sends it), the list, then one study's content
    // with its thumbnails.
    int browse() {
        const auto& app = _delegate->orvixAppController();
        const auto& workflow = app->studyBrowserWorkflowController();
        if (!workflow) return 1;
        const auto& browser = workflow->studyBrowserViewController();
        const auto list = workflow->studyListDataSource();
        app->loadSearchResultsWithParameterDictionary({{"PatientName", "Doe*"}});
        if (!base::RunLoop::main().runUntil([&] { return list->countForSection(1) > 0 && browser->isVisible(); }, kBound)) {
            std::fprintf(stderr, "orvix-demo: the search found nothing\n");
            return 1;
        }
        // The browser's slide in ends before its picture.
        base::RunLoop::main().runUntil([&] { return browser->view()->layer()->runningAnimations().empty(); }, kBound);
        if (!picture("orvix-study-list")) return 1;

        std::optional<ui::IndexPath> chosen;
        for (long row = 0; row < list->countForSection(1) && !chosen; ++row)
            if (auto item = list->objectAtIndexPath(ui::IndexPath{1, row}))
                if (item->getStudyViewModel()->studyDescription().value_or("").find("CHEST ABDOMEN") != std::string::npos)
                    chosen = ui::IndexPath{1, row};
        auto table = browser->tableView();
        if (!chosen || !table) return 1;
        layout();
        _touches->tap(table->convertPointToView(table->rectForRowAtIndexPath(*chosen).center(), _delegate->window().get()));
        const auto& content = browser->studyContentViewController();
        auto& cache = _delegate->thumbnailCache();
        if (!base::RunLoop::main().runUntil([&] { return content->parentViewController() == browser && cache.size() >= 2; },
                                            kBound)) {
            std::fprintf(stderr, "orvix-demo: the study's content did not show\n");
            return 1;
        }
        base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
        if (!picture("orvix-study-content")) return 1;
        std::printf("orvix-demo: browsed the study list and one study's content\n");
        return 0;
    }

    std::string _user;
    std::string _password;
    std::filesystem::path _out;
    VarnelAppDelegate::Ref _delegate;
    std::unique_ptr<ui::TouchSimulator> _touches;
};

int walk(const std::vector<std::string>& arguments) {
    std::string user;
    std::filesystem::path out;
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--user") user = arguments[i + 1];
        else if (arguments[i] == "--out") out = arguments[i + 1];
        else return usage();
    }
    if (user.empty() || out.empty() || arguments.size() % 2 != 0) return usage();
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fputs("orvix-demo: no password on standard input\n", stderr);
        return 2;
    }
    std::error_code ignored;
    std::filesystem::create_directories(out, ignored);

    TovAppearance::applyBrandStyle();
    auto defaults = base::UserDefaults::standardUserDefaults();
    defaults->registerDefaults(tovSettingsBundleDefaults());
    if (AppConfiguration::sharedAppConfiguration()->demoModeURL().value_or("").empty())
        defaults->setBool(false, UserDefaultDemoServerMode);
    // The walk starts where a person picks the server, not straight at the default server's login.
    defaults->setBool(true, UserDefaultPromptForServer);
    ui::Screen::mainScreen()->setBounds(ui::Rect::make(0, 0, 375, 667));
    return Walk(user, std::move(password), out).run();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (arguments.size() == 3 && arguments[0] == "add-server") return addServer(arguments[1], arguments[2]);
        if (!arguments.empty() && arguments[0] == "walk") return walk({arguments.begin() + 1, arguments.end()});
    } catch (const base::Exception& e) {
        std::fprintf(stderr, "orvix-demo: %s\n", e.description().c_str());
        return 1;
    }
    return usage();
}
