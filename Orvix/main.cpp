// The program orvix. For now it starts, applies the brand style, reads its bundle (the directory it lives in),
// registers the settings bundle's defaults, applies the command line's settings and logs its configuration; the
// application's screens come later.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Appearance/TovAppearance.h"
#include "Foundation/AppConfiguration.h"
#include "Foundation/Logger.h"
#include "Foundation/NSUserDefaults+TOVExtensions.h"
#include "Foundation/OrvixVersionCompatibility.h"
#include "Foundation/UserPreferences.h"
#include "Foundation/Utilities.h"
#include "Shell/CommandLineDefaults.h"
#include "base/Bundle.h"
#include "base/Exception.h"
#include "base/UserDefaults.h"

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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = CommandLineDefaults::parse(arguments, error);
    if (!options) {
        std::fprintf(stderr, "orvix: %s\n%s", error.c_str(), CommandLineDefaults::usage().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(CommandLineDefaults::usage().c_str(), stdout);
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
    return 0;
}
