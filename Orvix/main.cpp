// The program orvix. It applies the brand style, reads its bundle (the directory it lives in), registers the
// settings bundle's defaults, applies the command line's settings, logs its configuration and shows the start-up
// screen (server selection, then the login) in a window on the display backend: a desktop window when a display
// is there, headless otherwise. Started with a launch URL it opens a session with that URL's server instead.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Appearance/TovAppearance.h"
#include "Display/ZTExternalDisplayManager.h"
#include "Foundation/AppConfiguration.h"
#include "Foundation/Logger.h"
#include "Foundation/NSUserDefaults+TOVExtensions.h"
#include "Foundation/UserPreferences.h"
#include "Foundation/Utilities.h"
#include "Servers/OrvixVersionCompatibility.h"
#include "Services/AppServices.h"
#include "Session/SessionController.h"
#include "Session/ZTSessionAddress.h"
#include "Shell/CommandLineDefaults.h"
#include "Shell/OrvixApplication.h"
#include "Shell/UINavigationController+Orvix.h"
#include "Shell/VarnelAppDelegate.h"
#include "base/Bundle.h"
#include "base/Exception.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "ui/Application.h"
#include "ui/ApplicationMain.h"
#include "ui/DesktopURLOpener.h"
#include "ui/DisplayBackend.h"
#include "ui/DisplayOptions.h"
#include "ui/Device.h"
#include "ui/Screen.h"
#include "ui/TerminationSignals.h"

namespace {

std::string yesNo(bool value) { return value ? "YES" : "NO"; }

std::string orNone(const std::optional<std::string>& text) { return text && !text->empty() ? *text : "(none)"; }

void logConfiguration(const AppConfiguration& configuration) {
    Logger::logInfo("Bundle: " + base::Bundle::mainBundle()->bundlePath());
    Logger::logInfo("Product: " + orNone(Utilities::productName()));
    Logger::logInfo("Configuration: " + configuration.description());
    Logger::logInfo(fmt::format("Client idle timeout: {} s, background keep-alive: {} s",
                                configuration.clientIdleTimeout(),
                                configuration.backgroundConnectionKeepAliveTimeInterval()));
    Logger::logInfo("Compatible plug-ins: " + orNone(configuration.compatiblePluginNames()));
    Logger::logInfo("Demonstration server list: " + orNone(configuration.demoModeURL()));
    OrvixVersionCompatibility::create(nullptr)->logAllVersionInfo();
    Logger::logInfo("Show thumbnails: " + yesNo(UserPreferences::shouldShowThumbnails()) +
                    ", demonstration servers: " + yesNo(UserPreferences::showDemoServers()) +
                    ", prompt for server: " + yesNo(UserPreferences::shouldPromptForServer()) +
                    ", verbose logging: " + yesNo(UserPreferences::isLoggingEnabled()));
    Logger::logVerbose("INFO", "Dictation account: " + orNone(UserPreferences::nusaDictationAccountName()));
}

// ---- Temporary, until the application shell exists: the launch URL is run through a session controller and the
// program exits once the session is signed in (0) or cannot be (1). Alerts go to the log and the questions about
// the link are asked on the terminal; the shell's delegate replaces all of this.
class LaunchURLServices : public AppServices {
public:
    static std::shared_ptr<LaunchURLServices> create() { return std::shared_ptr<LaunchURLServices>(new LaunchURLServices); }
    std::shared_ptr<Session> currentSession() const override { return session; }
    void showModalAlert(const std::string& title, const std::optional<std::string>& message) override {
        Logger::logError("Alert: " + title + (message ? ": " + *message : ""));
        failed = true;
    }
    void showConfirmationAlert(const std::string& title, const std::optional<std::string>& message,
                               const std::string& confirmTitle, std::function<void(bool)> completion) override {
        std::cerr << title << "\n" << message.value_or("") << "\n" << confirmTitle << "? [y/N] " << std::flush;
        std::string answer;
        const bool confirmed = std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
        base::RunLoop::main().post([completion = std::move(completion), confirmed] { completion(confirmed); });
    }
    void endSessionWithTitle(const std::string& title, const std::optional<std::string>& message) override {
        showModalAlert(title, message);
    }
    ThumbnailCache& thumbnailCache() override { return cache; }
    void clearThumbnailCache() override { cache.clear(); }
    bool isMultitasking() const override { return false; }
    bool isAppWindowLandscapeOrientation() const override { return false; }
    bool shouldAutorotate() const override { return true; }
    void updateIdleTimeoutSettings(double) override {}
    bool canOpenURL(const net::URL& url) const override {
        return ui::Application::sharedApplication()->canOpenURL(url.absoluteString());
    }
    void openURL(const net::URL& url) override { ui::Application::sharedApplication()->openURL(url.absoluteString()); }
    void performAction(const base::Dictionary& action) override {
        // 11: back to server selection, as after a declined link.
        if (action[WorkflowActionTypeKey].integerValue(-1) == 11) failed = true;
    }

    std::shared_ptr<Session> session;
    bool failed = false;
    ThumbnailCache cache;

private:
    LaunchURLServices() = default;
};

int runLaunchURL(const std::string& text) {
    auto url = net::URL::parse(text);
    if (!url) {
        std::fprintf(stderr, "orvix: the launch URL does not read as a URL\n");
        return 2;
    }
    Logger::logInfo("Launch URL: " + ZTSessionAddress::forLog(url->absoluteString()));
    ui::Application::sharedApplication()->setURLOpener(ui::DesktopURLOpener::open);
    auto services = LaunchURLServices::create();
    AppServices::setApplicationDelegate(services);

    auto controller = SessionController::create(*url, true);
    services->session = controller->session();
    auto status = SessionAuthenticationStatus::none;
    bool settled = false;
    struct Observer : base::Object {};
    auto observer = std::make_shared<Observer>();
    controller->addObserver(observer, SessionControllerAuthenticationStatusKey, [&](base::Object&, const std::string&) {
        status = controller->authenticationStatus();
        settled = status != SessionAuthenticationStatus::none && status != SessionAuthenticationStatus::pending;
    });
    controller->startSession();
    base::RunLoop::main().runUntil([&] { return settled || services->failed; }, 120);

    AppServices::setApplicationDelegate(nullptr);
    const std::string name = SessionController::nameOfStatus(status);
    if (status == SessionAuthenticationStatus::accepted || status == SessionAuthenticationStatus::notRequired) {
        Logger::logInfo("Launch URL session " + name + ": " + ZTSessionAddress::forLog(url->absoluteString()));
        return 0;
    }
    Logger::logError("Launch URL session not signed in (" + name + "); the login screens come with the application shell");
    return 1;
}

// The application on the display backend until its window is closed or the process is asked to end.
int runApplication(ui::DisplayOptions display, bool tablet) {
    // A phone's screen in points (or a tablet's in landscape); one pixel a point keeps the window within a
    // laptop's screen.
    if (tablet) ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen()->setBounds(tablet ? ui::Rect::make(0, 0, 1024, 768) : ui::Rect::make(0, 0, 375, 667));
    ui::Screen::mainScreen()->setScale(1);
    display.title = Utilities::productName().value_or("Orvix");
    // The application object with the idle timer, and the window and the delegate made in code.
    auto application = OrvixApplication::create();
    ui::Application::setSharedApplication(application);
    application->setURLOpener(ui::DesktopURLOpener::open);
    installOrvixAutorotation();
    auto delegate = VarnelAppDelegate::create();
    AppServices::setApplicationDelegate(delegate);
    // The framework's mirroring watches for a second screen from the start, so that one connected later (the
    // backend's --external-display) shows the application's windows.
    ZTExternalDisplayManager::sharedInstance();
    auto backend = ui::DisplayBackend::create(display);
    if (!backend->start()) {
        std::fprintf(stderr, "orvix: the display cannot be shown\n");
        AppServices::setApplicationDelegate(nullptr);
        return 1;
    }
    Logger::logInfo(backend->isHeadless() ? "Showing the window headless" : "Showing the window on the desktop");
    const int status = ui::ApplicationMain(application, delegate);
    backend->stop();
    delegate->orvixAppController()->clearViewAndWorkflowControllers();
    AppServices::setApplicationDelegate(nullptr);
    return status;
}

std::string usage() { return CommandLineDefaults::usage() + ui::DisplayOptions::usage(); }

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that every thread leaves the signals to the one that waits for them.
    ui::TerminationSignals::install();
    // The platform's and the framework's lines in the program's own format, on its one stream.
    Logger::takeOverDefaultLogger();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto display = ui::DisplayOptions::extract(arguments, error);
    if (!display) {
        std::fprintf(stderr, "orvix: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    auto options = CommandLineDefaults::parse(arguments, error);
    if (!options) {
        std::fprintf(stderr, "orvix: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }

    // The brand style first, before anything that shows: an incomplete one stops the program here, saying what
    // to mend.
    try {
        TovAppearance::applyBrandStyle();
    } catch (const base::Exception& e) {
        Logger::logError("Brand style: " + e.description());
        std::fprintf(stderr, "orvix: %s\n", e.description().c_str());
        return 1;
    }

    auto defaults = base::UserDefaults::standardUserDefaults();
    auto configuration = AppConfiguration::sharedAppConfiguration();
    defaults->registerDefaults(tovSettingsBundleDefaults());
    // Demonstration servers stay off while the build names no list of them.
    if (configuration->demoModeURL().value_or("").empty()) defaults->setBool(false, UserDefaultDemoServerMode);

    if (!CommandLineDefaults::apply(*options, *defaults, error)) {
        std::fprintf(stderr, "orvix: %s\n", error.c_str());
        return 2;
    }
    for (const auto& setting : options->settings) Logger::logInfo("Setting " + setting.first + " changed");

    logConfiguration(*configuration);
    if (options->launchURL) return runLaunchURL(*options->launchURL);
    return runApplication(*display, options->tablet);
}
