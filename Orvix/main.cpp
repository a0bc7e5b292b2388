// The program orvix. It applies the brand style, reads its bundle (the directory it lives in), registers the
// settings bundle's defaults, applies the command line's settings, logs its configuration and shows the start-up
// screen (server selection, then the login) in a window on the display backend: a desktop window when a display
// is there, headless otherwise. Started with a launch URL it opens that URL's session in the window instead, or,
// when an instance runs already for the same user data directory, hands the URL to it and exits.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Orvix/Appearance/TovAppearance.h"
#include "Zentile/Display/ZTExternalDisplayManager.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Configuration/SettingsBundleDefaults.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Services/AppServices.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "Orvix/Shell/CommandLineDefaults.h"
#include "Orvix/Shell/OrvixComposition.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/NavigationAutorotation.h"
#include "Orvix/Shell/VarnelAppDelegate.h"
#include "Orvix/TovUIElements/OrvixWindowTitle.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/desktop/DesktopURLOpener.h"
#include "platform/desktop/DisplayBackend.h"
#include "platform/desktop/DisplayOptions.h"
#include "platform/ui/Device.h"
#include "platform/desktop/InstanceHandover.h"
#include "platform/desktop/InstanceNumber.h"
#include "platform/graphics/Screen.h"
#include "platform/desktop/TerminationSignals.h"

using namespace zentile;
using namespace orvix;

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
    // Whether a dictation account is set, never its name.
    Logger::logVerbose("INFO", std::string("Dictation account: ") +
                                   (UserPreferences::nusaDictationAccountName() ? "set" : "none"));
}

// Hands the launch URL to the instance running for the same user data directory: true (with the exit status)
// when that settles this start, false when no instance listens and this one runs.
bool handLaunchURLOver(const std::optional<std::string>& socketPath, const std::string& launchURL, int& status) {
    if (!socketPath) return false;
    const std::string forLog = ZTSessionAddress::forLog(launchURL);
    switch (ui::InstanceHandover::send(*socketPath, launchURL)) {
        case ui::InstanceHandover::SendResult::noInstance: return false;
        case ui::InstanceHandover::SendResult::delivered:
            Logger::logInfo("Launch URL handed to the running instance: " + forLog);
            status = 0;
            return true;
        case ui::InstanceHandover::SendResult::refused:
            Logger::logError("The running instance refused the launch URL: " + forLog);
            status = 1;
            return true;
        case ui::InstanceHandover::SendResult::failed:
            Logger::logError("The launch URL could not be handed to the running instance: " + forLog);
            status = 1;
            return true;
        case ui::InstanceHandover::SendResult::untrusted:
            // Not this user's own instance: the link, which may carry credentials, is not given to it, and this
            // start does not run beside it.
            Logger::logError("The launch URL was not handed over: the socket at " + *socketPath +
                             " is not the user's own: " + forLog);
            status = 1;
            return true;
    }
    return false;
}

// The application on the display backend until its window is closed or the process is asked to end.
// Started with a launch URL, the URL is delivered once the launch is done, as the platform delivers the URL an
// application is opened with; links handed over by later starts are delivered the same way.
int runApplication(ui::DisplayOptions display, const CommandLineDefaults::Options& options,
                   const std::optional<std::string>& socketPath) {
    display.title = Utilities::productName().value_or("Orvix");
    // Which of the user's windows of the program this is: a later one is titled and placed so that it does not
    // pass for an earlier one.
    std::unique_ptr<ui::InstanceNumber> instance;
    if (!display.headless && ui::DisplayOptions::displayAvailable()) instance = ui::InstanceNumber::claim("orvix");
    const int windowNumber = instance ? instance->number() : 1;
    display.earlierWindows = windowNumber - 1;
    OrvixWindowTitle::setApplication(display.title, windowNumber);
    auto backend = ui::DisplayBackend::create(display);
    // A tablet's screen in landscape where the desktop has room for it (its layouts, split view and cell chooser
    // suit a desktop reader), else a phone's; one pixel a point keeps the window within a laptop's screen.
    std::optional<std::pair<double, double>> room;
    if (auto size = backend->desktopRoom()) room = std::make_pair(size->width, size->height);
    const bool tablet = CommandLineDefaults::opensAsTablet(options, room);
    if (tablet) ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen()->setBounds(tablet ? ui::Rect::make(0, 0, CommandLineDefaults::kTabletWidth,
                                                                CommandLineDefaults::kTabletHeight)
                                               : ui::Rect::make(0, 0, 375, 667));
    ui::Screen::mainScreen()->setScale(1);
    Logger::logInfo(tablet ? "Opening a tablet's window" : "Opening a phone's window");
    const auto& launchURL = options.launchURL;
    // The application object with the idle timer, and the window and the delegate made in code.
    auto application = OrvixApplication::create();
    ui::Application::setSharedApplication(application);
    application->setReportingURLOpener([](const std::string& url, std::function<void(bool)> settled) {
        return ui::DesktopURLOpener::open(url, std::move(settled));
    });
    installOrvixAutorotation();
    auto delegate = VarnelAppDelegate::create();
    AppServices::setApplicationDelegate(delegate);
    // The framework's mirroring watches for a second screen from the start, so that one connected later (the
    // backend's --external-display) shows the application's windows.
    ZTExternalDisplayManager::sharedInstance();
    if (!backend->start()) {
        std::fprintf(stderr, "orvix: the display cannot be shown\n");
        AppServices::setApplicationDelegate(nullptr);
        return 1;
    }
    Logger::logInfo(backend->isHeadless() ? "Showing the window headless" : "Showing the window on the desktop");
    std::shared_ptr<ui::InstanceHandover> handover;
    if (socketPath) {
        std::weak_ptr<ui::Application> weak = application;
        std::string error;
        handover = ui::InstanceHandover::listen(*socketPath, {"orvix", "orvixs"}, [weak](const std::string& url) {
            if (auto strong = weak.lock()) strong->deliverURL(url);
        }, error);
        if (handover) {
            Logger::logInfo("Links are handed to this instance at " + *socketPath);
        } else {
            Logger::logInfo("Links are not handed to this instance: " + error);
        }
    } else {
        Logger::logInfo("Links are not handed to this instance: XDG_RUNTIME_DIR names no usable directory");
    }
    base::Dictionary launchOptions;
    if (launchURL) {
        launchOptions.set(ui::ApplicationLaunchOptionsURLKey, *launchURL);
        // In the first pass of the main loop, after the launch.
        base::RunLoop::main().post([weak = std::weak_ptr<ui::Application>(application), url = *launchURL] {
            if (auto strong = weak.lock()) strong->deliverURL(url);
        });
    }
    const int status = ui::ApplicationMain(application, delegate, launchOptions);
    handover.reset();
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
    // The rooms' wiring, before anything uses them.
    composeOrvix();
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
    if (options->launchURL && !net::URL::parse(*options->launchURL)) {
        std::fprintf(stderr, "orvix: the launch URL does not read as a URL\n");
        return 2;
    }
    const auto socketPath = ui::InstanceHandover::socketPathFor("orvix", base::userDataDirectory());
    if (int status = 0; options->launchURL && handLaunchURLOver(socketPath, *options->launchURL, status)) return status;
    if (options->launchURL) Logger::logInfo("Launch URL: " + ZTSessionAddress::forLog(*options->launchURL));
    return runApplication(*display, *options, socketPath);
}
