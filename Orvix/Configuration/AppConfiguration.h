#pragma once
// The application's build-time configuration: the property list "configuration.plist" of the main bundle, read
// once into a process-wide object (sharedAppConfiguration), with the names of the features that are on in this
// build (hasFeature).
//
// The shared instance is made on first use under a lock, so two threads asking at once get one instance; it is
// never reloaded and, once made, never changed, so any thread may read it. Instances read with
// appConfigurationWithContentsOfFile are independent of it. A missing or unreadable file leaves every text
// absent and both intervals 0 (no client idle timeout).
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

// Feature names: each constant holds its own name; pass them to hasFeature.
inline constexpr const char* AppFeatureAppStateDisplay = "AppFeatureAppStateDisplay";
inline constexpr const char* AppFeatureAutoFillCredentials = "AppFeatureAutoFillCredentials";
inline constexpr const char* AppFeatureGroupByExam = "AppFeatureGroupByExam";
inline constexpr const char* AppFeatureSupportInfo = "AppFeatureSupportInfo";
inline constexpr const char* AppFeatureContactInfo = "AppFeatureContactInfo";
inline constexpr const char* AppFeatureAmbientLightTest = "AppFeatureAmbientLightTest";
inline constexpr const char* AppFeatureRestrictedURLLaunchMode = "AppFeatureRestrictedURLLaunchMode";
inline constexpr const char* AppFeatureAccessionNumInMetadata = "AppFeatureAccessionNumInMetadata";
inline constexpr const char* AppFeatureRotaline = "AppFeatureRotaline";
inline constexpr const char* AppFeatureHelpShowsAboutByDefault = "AppFeatureHelpShowsAboutByDefault";
inline constexpr const char* AppFeatureUseEmptyLabelForNoDescription = "AppFeatureUseEmptyLabelForNoDescription";
inline constexpr const char* AppFeatureCustomDateSpanTarsel = "AppFeatureCustomDateSpanTarsel";
inline constexpr const char* AppFeatureHasOAuth = "AppFeatureHasOAuth";

class AppConfiguration : public base::Object {
public:
    using Ref = std::shared_ptr<AppConfiguration>;

    static Ref sharedAppConfiguration();
    // Tests replace the shared instance; nullptr makes the next sharedAppConfiguration read the bundle again.
    static void setSharedAppConfiguration(Ref configuration);

    static Ref appConfigurationWithContentsOfFile(const std::optional<std::string>& path);
    // The same as reading from no path: nothing is found.
    static Ref create() { return appConfigurationWithContentsOfFile(std::nullopt); }

    // The dictionary's value for the key when it has one, else the default; the kind is not checked.
    base::Value objectFromDictionary(const base::Dictionary& dictionary, const std::string& key,
                                     const base::Value& defaultValue) const;

    // Exact, case-sensitive comparison.
    bool hasFeature(const std::string& name) const;
    // "<AppConfiguration features: {(name, name)}>"
    std::string description() const override;

    const std::optional<std::string>& username() const { return _username; }
    const std::optional<std::string>& password() const { return _password; }
    const std::set<std::string>& features() const { return _features; }
    void setFeatures(std::set<std::string> features) { _features = std::move(features); }
    // The development server entries, as the file holds them (each kept once).
    const base::Array& developmentServers() const { return _developmentServers; }
    void setDevelopmentServers(base::Array servers) { _developmentServers = std::move(servers); }
    double clientIdleTimeout() const { return _clientIdleTimeout; }
    double backgroundConnectionKeepAliveTimeInterval() const { return _backgroundConnectionKeepAliveTimeInterval; }
    const std::optional<std::string>& userGuideURLTemplate() const { return _userGuideURLTemplate; }
    const std::optional<std::string>& htmlUserGuideURLTemplate() const { return _htmlUserGuideURLTemplate; }
    const std::optional<std::string>& legacyUserGuideURLTemplate() const { return _legacyUserGuideURLTemplate; }
    const std::optional<std::string>& IFUURLTemplate() const { return _IFUURLTemplate; }
    const std::optional<std::string>& aboutURLTemplate() const { return _aboutURLTemplate; }
    const std::optional<std::string>& ambientLightTestURLTemplate() const { return _ambientLightTestURLTemplate; }
    // The maker's contact page (plain http, the path "/contact/"), shown by the help pages.
    const std::optional<std::string>& contactURL() const { return _contactURL; }
    const std::optional<std::string>& demoModeURL() const { return _demoModeURL; }
    const std::optional<std::string>& compatiblePluginNames() const { return _compatiblePluginNames; }

private:
    AppConfiguration() = default;
    void initWithContentsOfFile(const std::optional<std::string>& path);
    std::string textFrom(const base::Dictionary& dictionary, const std::string& key) const;
    double intervalFrom(const base::Dictionary& dictionary, const std::string& key, double defaultValue) const;

    std::optional<std::string> _username;
    std::optional<std::string> _password;
    std::set<std::string> _features;
    base::Array _developmentServers;
    double _clientIdleTimeout = 0;
    double _backgroundConnectionKeepAliveTimeInterval = 0;
    std::optional<std::string> _userGuideURLTemplate;
    std::optional<std::string> _htmlUserGuideURLTemplate;
    std::optional<std::string> _legacyUserGuideURLTemplate;
    std::optional<std::string> _IFUURLTemplate;
    std::optional<std::string> _aboutURLTemplate;
    std::optional<std::string> _ambientLightTestURLTemplate;
    std::optional<std::string> _contactURL;
    std::optional<std::string> _demoModeURL;
    std::optional<std::string> _compatiblePluginNames;
};

}  // namespace orvix
