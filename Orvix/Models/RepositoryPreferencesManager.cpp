/*
 * Stores each server's repository list in one archive file, under the server's base URL. A manager
 * reads the whole store when it is created; loading and saving then work on the entry for its own
 * URL, and saving writes the whole store back. Without a base URL, loading gives an empty list and
 * saving repositories does nothing. A file that cannot be read as a store is put aside and an
 * empty store takes its place.
 */
#include "Orvix/Models/RepositoryPreferencesManager.h"

#include <filesystem>
#include <system_error>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/DamagedFile.h"
#include "platform/base/Files.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace orvix {

namespace {

// The file's root as a store: a dictionary keyed by URL (an empty one reads back keyed by text); none for any
// other shape.
base::ObjectDictionary::Ref storeOf(const base::Value& root) {
    if (auto store = root.objectAs<base::ObjectDictionary>()) {
        // One entry of the wrong shape rejects the whole store, so later code can count on URL
        // keys with dictionary values.
        for (const auto& [key, entry] : *store)
            if (!key.isURL() || !entry.isDictionary()) return nullptr;
        return store;
    }
    if (const base::Dictionary* empty = root.dictionary(); empty && empty->empty()) return base::ObjectDictionary::create();
    return nullptr;
}

}  // namespace

RepositoryPreferencesManager::Ref RepositoryPreferencesManager::create(std::optional<net::URL> baseUrl) {
    Ref manager(new RepositoryPreferencesManager);
    manager->_baseUrl = std::move(baseUrl);
    manager->_preferences = loadPreferences();
    // Adds an empty entry in memory only; the file is not touched until a save.
    if (manager->_baseUrl && !manager->_preferences->find(manager->_baseUrl->value()))
        manager->_preferences->set(manager->_baseUrl->value(), base::Dictionary{});
    return manager;
}

std::string RepositoryPreferencesManager::repositoryPreferencesPath() {
    return (std::filesystem::path(base::userDataDirectory()) / RepositoryPreferencesFileName).string();
}

base::ObjectDictionary::Ref RepositoryPreferencesManager::loadPreferences() {
    const std::string path = repositoryPreferencesPath();
    std::error_code ec;
    // A missing file is the normal first start, so it gives an empty store without an error in the
    // log. A failed check also counts as missing.
    if (!std::filesystem::exists(path, ec)) return base::ObjectDictionary::create();
    base::Error error;
    auto root = base::KeyedUnarchiver::unarchiveObjectWithFile(path, &error);
    auto store = root ? storeOf(*root) : nullptr;
    if (!store) {
        Logger::logError("Reading repository preferences file");
        // Must come before the empty store is returned, because the next save writes to this same
        // path.
        keepDamagedFileAside(path);
        return base::ObjectDictionary::create();
    }
    return store;
}

std::vector<Repository::Ref> RepositoryPreferencesManager::loadRepositories() const {
    std::vector<Repository::Ref> repositories;
    if (!_baseUrl) return repositories;
    const base::Value* entry = _preferences->find(_baseUrl->value());
    const base::Dictionary* lists = entry ? entry->dictionary() : nullptr;
    const base::Array* saved = lists ? (*lists)[RepositoryListPreferencesKey].array() : nullptr;
    if (!saved) return repositories;
    // Elements that are not repositories are skipped; the others keep their saved order.
    for (const auto& value : *saved)
        if (auto repository = value.objectAs<Repository>()) repositories.push_back(std::move(repository));
    return repositories;
}

void RepositoryPreferencesManager::saveRepositories(const std::vector<Repository::Ref>& repositories) {
    if (!_baseUrl) return;
    const base::Value* entry = _preferences->find(_baseUrl->value());
    // Starts from a copy of the existing entry so that its other keys survive when the repository
    // list is replaced.
    base::Dictionary lists = entry && entry->dictionary() ? *entry->dictionary() : base::Dictionary{};
    lists.set(RepositoryListPreferencesKey, base::Array(repositories.begin(), repositories.end()));
    _preferences->set(_baseUrl->value(), std::move(lists));
    save();
}

bool RepositoryPreferencesManager::save() const {
    base::Error error;
    // On failure the change stays in the memory store, so a later save tries to write it again.
    if (base::KeyedArchiver::archiveRootObject(_preferences, repositoryPreferencesPath(), &error)) return true;
    Logger::logError("Writing repository preferences file: " + error.localizedDescription);
    return false;
}

}  // namespace orvix
