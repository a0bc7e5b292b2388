#pragma once
// A directory of resources: the application's main bundle, or a bundle inside it ("Settings.bundle").
//
// Resources are looked up in the bundle's directory, then in "<language>.lproj" and "Base.lproj". The
// information property list is "Info.plist" in the bundle's directory (empty when missing or damaged).
// Localised texts come from "<language>.lproj/<table>.strings" (a property list, or the "key" = "value"; text
// form); a key without a translation gives the key itself (or the given fallback). Bundles cache what they read
// and are safe on any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <unordered_map>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {

class Bundle : public Object {
public:
    // The main bundle: the directory set by setMainBundlePath, else the directory of the running program.
    static std::shared_ptr<Bundle> mainBundle();
    // Tests and the program's entry point choose the resources directory; an empty path restores the default.
    static void setMainBundlePath(const std::string& path);
    // nullptr when the path is not a directory.
    static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

    // The language whose translations are used: set here, else from LC_ALL, LC_MESSAGES or LANG ("de_DE.UTF-8"
    // gives "de"), else "en".
    static void setPreferredLanguage(const std::string& language);
    static std::string preferredLanguage();
    // The user's languages for the bundle, most preferred first, as locale names ("en_GB", "fr"): set here (an
    // empty list restores the default), else the LANGUAGE list ("en_GB:fr"), else preferredLanguage() alone.
    static void setPreferredLocalizations(std::vector<std::string> localizations);
    std::vector<std::string> preferredLocalizations() const;

    const std::string& bundlePath() const { return _path; }
    const std::string& resourcePath() const { return _path; }

    // The path of "<name>.<type>" (just "<name>" for an empty type) in the bundle, or nullopt.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& directory) const;

    const Dictionary& infoDictionary() const;
    Value objectForInfoDictionaryKey(const std::string& key) const;
    std::string bundleIdentifier() const;

    // The translation of key in the table ("Localizable" when empty); else the fallback when not empty; else key.
    std::string localizedString(const std::string& key, const std::string& fallback = {},
                                const std::string& table = {}) const;

private:
    explicit Bundle(std::string path);
    const Dictionary& tableLocked(const std::string& table) const;

    const std::string _path;
    mutable std::mutex _lock;
    mutable std::optional<Dictionary> _info;
    mutable std::string _tablesLanguage;
    mutable std::unordered_map<std::string, Dictionary> _tables;
};

}  // namespace base
