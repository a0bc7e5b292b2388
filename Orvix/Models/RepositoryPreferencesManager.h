#pragma once
// The saved repository lists of every server, in the file "repository_preferences.bin" of the application's data
// directory: a keyed archive whose root maps each server's base URL to a dictionary holding that server's array of
// Repository under "RepositoryList".
//
// A manager reads the whole file when it is made and writes the whole of it back at each save, so the lists of
// other servers stay as they were read. A damaged file, or one holding a repository of another version, is logged
// ("Reading repository preferences file") and read as an empty store; nothing is raised. A manager without a base
// URL has no list: it loads none and saves nothing for itself. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Models/Repository.h"
#include "platform/base/Object.h"
#include "platform/base/ObjectDictionary.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* RepositoryPreferencesFileName = "repository_preferences.bin";
inline constexpr const char* RepositoryListPreferencesKey = "RepositoryList";

class RepositoryPreferencesManager : public base::Object {
public:
    using Ref = std::shared_ptr<RepositoryPreferencesManager>;

    // initWithBaseUrl: reads the store; a base URL the store does not know gets an empty entry (in memory until the
    // next save).
    static Ref create(std::optional<net::URL> baseUrl);

    // The saved list of the base URL, or an empty one.
    std::vector<Repository::Ref> loadRepositories() const;
    // Stores the list as the base URL's and writes the file.
    void saveRepositories(const std::vector<Repository::Ref>& repositories);
    // Writes the whole store; false (logged) when the file could not be written.
    bool save() const;

    const std::optional<net::URL>& baseUrl() const { return _baseUrl; }
    const base::ObjectDictionary::Ref& preferences() const { return _preferences; }

    static std::string repositoryPreferencesPath();
    // The store in the file, or a new empty one.
    static base::ObjectDictionary::Ref loadPreferences();

private:
    RepositoryPreferencesManager() = default;

    std::optional<net::URL> _baseUrl;
    base::ObjectDictionary::Ref _preferences;
};

}  // namespace orvix
