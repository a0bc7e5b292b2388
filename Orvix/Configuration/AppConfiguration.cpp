/*
 * Loads application settings from a property list and hands out one shared copy of them. The
 * shared accessor finds the bundle's file and passes it to the same reader that independent
 * instances use; that reader converts each entry through textFrom or intervalFrom, which look it
 * up with objectFromDictionary. A readable file lacking a key gives an empty text or the
 * interval's default, whereas a missing file leaves the members as constructed.
 */
#include "Orvix/Configuration/AppConfiguration.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Orvix/Logging/Logger.h"
#include "platform/base/Bundle.h"
#include "platform/base/PropertyList.h"

namespace orvix {

namespace {

struct Shared {
    std::mutex lock;
    AppConfiguration::Ref instance;
};

Shared& shared() {
    // Deliberately not freed, so code that runs during process exit can still take the lock. The
    // initialisation of a local static is itself thread-safe.
    static auto* s = new Shared;  // lives as long as the process
    return *s;
}

}  // namespace

AppConfiguration::Ref AppConfiguration::sharedAppConfiguration() {
    auto& s = shared();
    // Held while the file is read, so a second caller waits for the finished instance. The mutex
    // is not recursive: nothing called during the reading may ask for the shared configuration, or
    // the thread would block itself.
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.instance) {
        auto path = std::filesystem::path(base::Bundle::mainBundle()->resourcePath()) / "configuration.plist";
        s.instance = appConfigurationWithContentsOfFile(path.string());
    }
    return s.instance;
}

void AppConfiguration::setSharedAppConfiguration(Ref configuration) {
    auto& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    // Callers that already hold the previous instance keep it alive and go on seeing its values.
    s.instance = std::move(configuration);
}

AppConfiguration::Ref AppConfiguration::appConfigurationWithContentsOfFile(const std::optional<std::string>& path) {
    // Built with new because the constructor is private and std::make_shared could not reach it.
    Ref configuration(new AppConfiguration);
    configuration->initWithContentsOfFile(path);
    return configuration;
}

void AppConfiguration::initWithContentsOfFile(const std::optional<std::string>& path) {
    std::error_code error;
    // Only logs; the test on the dictionary below ends the reading. The error_code form makes a
    // failed check count as "not found" without throwing.
    if (!path || !std::filesystem::exists(*path, error)) Logger::logError("configuration.plist not found");

    std::optional<base::Value> contents = path ? base::PropertyList::readFile(*path) : std::nullopt;
    const base::Dictionary* dictionary = contents ? contents->dictionary() : nullptr;
    if (!dictionary) return;

    // From here on each text member holds a value, if only an empty one, so a present optional
    // does not prove that the file had the key.
    _username = textFrom(*dictionary, "username");
    _password = textFrom(*dictionary, "password");
    _userGuideURLTemplate = textFrom(*dictionary, "userGuideURLTemplate");
    _htmlUserGuideURLTemplate = textFrom(*dictionary, "htmlUserGuideURLTemplate");
    _legacyUserGuideURLTemplate = textFrom(*dictionary, "legacyUserGuideURLTemplate");
    _IFUURLTemplate = textFrom(*dictionary, "ifuURLTemplate");
    _aboutURLTemplate = textFrom(*dictionary, "aboutURLTemplate");
    _ambientLightTestURLTemplate = textFrom(*dictionary, "ambientLightTestURLTemplate");
    _contactURL = textFrom(*dictionary, "contactURL");
    // Without the key the timeout is 600, with the text "300" it is 300.
    _clientIdleTimeout = intervalFrom(*dictionary, "clientIdleTimeout", 600.0);
    _backgroundConnectionKeepAliveTimeInterval =
        intervalFrom(*dictionary, "backgroundConnectionKeepAliveTimeInterval", 180.0);
    _demoModeURL = textFrom(*dictionary, "demoModeURL");
    _compatiblePluginNames = textFrom(*dictionary, "compatiblePluginNames");

    if (const base::Array* features = (*dictionary)["features"].array()) {
        // Entries that are not text are skipped, and the set drops repeated names.
        for (const auto& feature : *features)
            if (auto name = feature.text()) _features.insert(*name);
    }
    if (const base::Array* servers = (*dictionary)["servers"].array()) {
        for (const auto& server : *servers) {
            bool known = false;
            // Compares with each entry kept so far, so the first occurrence and the file's order
            // survive: A, B, A becomes A, B.
            for (const auto& kept : _developmentServers) known = known || kept == server;
            if (!known) _developmentServers.push_back(server);
        }
    }
}

base::Value AppConfiguration::objectFromDictionary(const base::Dictionary& dictionary, const std::string& key,
                                                   const base::Value& defaultValue) const {
    const base::Value* value = dictionary.find(key);
    return value ? *value : defaultValue;
}

// A number where a text belongs is taken as its decimal text; other kinds of value give the default.
std::string AppConfiguration::textFrom(const base::Dictionary& dictionary, const std::string& key) const {
    base::Value value = objectFromDictionary(dictionary, key, "");
    // Text is returned unchanged. Otherwise true gives "1", the integer 42 gives "42" and the
    // double 1.5 gives "1.5"; an array or dictionary gives "".
    if (auto text = value.text()) return *text;
    if (value.isBool()) return value.boolValue() ? "1" : "0";
    if (value.isInteger()) return std::to_string(value.integerValue());
    if (value.isDouble()) return fmt::format("{}", value.doubleValue());
    return "";
}

// A text is read for the number it begins with (none: 0); other kinds of value give the default.
double AppConfiguration::intervalFrom(const base::Dictionary& dictionary, const std::string& key,
                                      double defaultValue) const {
    // The default travels as a number value, so a missing key leaves through the numeric branch
    // below.
    base::Value value = objectFromDictionary(dictionary, key, defaultValue);
    if (value.isNumber()) return value.doubleValue();
    // "5 min" gives 5 and "abc" gives 0, not the default; only a value that is neither number nor
    // text falls through to it.
    if (auto text = value.text()) return std::strtod(text->c_str(), nullptr);
    return defaultValue;
}

bool AppConfiguration::hasFeature(const std::string& name) const { return _features.count(name) > 0; }

std::string AppConfiguration::description() const {
    // Doubled braces print as single ones. The set is ordered, so the names come out sorted
    // whatever their order in the file.
    return fmt::format("<{} features: {{({})}}>", className(), fmt::join(_features, ", "));
}

}  // namespace orvix
