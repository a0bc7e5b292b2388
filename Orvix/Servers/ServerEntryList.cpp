/*
 * Keeps the configured servers in memory and writes the whole list to its file after each change
 * made here, while the demonstration servers come from an asynchronous request. Loading replaces
 * the configured list with what the file holds, or with an empty one. The demonstration answer
 * arrives later in processOperationResult, which uses the stored generation number to tell the
 * latest request from older ones. Entries are shared pointers, so a caller that alters an entry
 * alters the one in the list and has to save it itself.
 */
#include "Orvix/Servers/ServerEntryList.h"

#include <algorithm>
#include <filesystem>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/DamagedFile.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/OperationRequests/OrvixOperationRequests.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "platform/base/Files.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/NotificationCenter.h"

namespace orvix {

namespace {

// The entries of an array that holds nothing but entries; nullopt for anything else.
std::optional<std::vector<ServerEntry::Ref>> entriesOf(const base::Value& value) {
    const base::Array* array = value.array();
    if (!array) return std::nullopt;
    std::vector<ServerEntry::Ref> entries;
    entries.reserve(array->size());
    for (const auto& item : *array) {
        auto entry = item.objectAs<ServerEntry>();
        // One foreign item rejects the whole array, so a list read only in part is not mistaken
        // for the full one and later saved in its place.
        if (!entry) return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

ServerEntryList::Ref ServerEntryList::create() {
    Ref list(new ServerEntryList);
    list->init();
    return list;
}

void ServerEntryList::init() {
    _serverListFilePath = (std::filesystem::path(base::userDataDirectory()) / ConfiguredServerListFileName).string();
    Logger::logVerbose("INFO", "Server list file path: " + _serverListFilePath);
}

void ServerEntryList::loadServerList() {
    // The configured list comes first because the demonstration step may post the reload
    // notification at once, and observers should then find the new configured servers.
    loadConfiguredServerList();
    loadDemoServerList();
}

void ServerEntryList::loadConfiguredServerList() { _configuredServers = loadConfiguredServerEntriesFromFile(); }

std::vector<ServerEntry::Ref> ServerEntryList::loadConfiguredServerEntriesFromFile() const {
    std::error_code ec;
    // With the error code argument this test does not throw; a path that cannot be examined counts
    // as a missing file and gives an empty list.
    if (!std::filesystem::exists(_serverListFilePath, ec)) {
        Logger::logVerbose("INFO", "Configured server entries file does not exist. Creating empty list.");
        std::vector<ServerEntry::Ref> empty;
        empty.reserve(10);
        return empty;
    }
    auto root = base::KeyedUnarchiver::unarchiveObjectWithFile(_serverListFilePath);
    auto entries = root ? entriesOf(*root) : std::nullopt;
    if (!entries) {
        Logger::logError("Error reading configured server list file. Will use empty server list.");
        // This has to happen before any save: the list is now empty, and the next change would
        // write its few entries to this same path.
        keepDamagedFileAside(_serverListFilePath);
        std::vector<ServerEntry::Ref> empty;
        empty.reserve(10);
        return empty;
    }
    Logger::logVerbose("INFO", "Loaded " + std::to_string(entries->size()) + " configured servers from server list file");
    return std::move(*entries);
}

void ServerEntryList::saveServerListToFile() const {
    Logger::logVerbose("INFO", "Saving " + std::to_string(_configuredServers.size()) + " servers in server list to file");
    base::Array entries(_configuredServers.begin(), _configuredServers.end());
    base::Error error;
    // A failed write is only logged and the change stays in memory. Since a save writes the full
    // list, the next one that succeeds also stores what this one could not.
    if (!base::KeyedArchiver::archiveRootObject(entries, _serverListFilePath, &error))
        Logger::logError("Error writing configured server list file: " + error.localizedDescription);
}

void ServerEntryList::addServerEntry(const ServerEntry::Ref& entry) {
    if (!entry) {
        Logger::logDebug(className() + " - Trying to add a nil server entry to the configured server list.");
        return;
    }
    // Keeps one default in the list. The first entry gets the flag whatever it carried; later,
    // adding a default C to [A default, B] clears A and B before C is appended, so C alone keeps
    // the flag. An entry that is not a default leaves the others as they are.
    if (_configuredServers.empty()) {
        entry->setIsDefaultServer(true);
    } else if (entry->isDefaultServer()) {
        for (const auto& other : _configuredServers) other->setIsDefaultServer(false);
    }
    _configuredServers.push_back(entry);
    saveServerListToFile();
}

void ServerEntryList::removeServerEntryAtIndex(std::size_t index) {
    if (index >= _configuredServers.size()) return;
    // A copy of the pointer, not a reference into the vector: removeServerEntry erases while it
    // still compares against its argument, and erasing shifts the vector's elements.
    ServerEntry::Ref entry = _configuredServers[index];
    removeServerEntry(entry);
}

void ServerEntryList::removeServerEntry(const ServerEntry::Ref& entry) {
    const bool wasDefault = entry && entry->isDefaultServer();
    // Compares pointers, so a copy with the same name and address stays, while an entry listed
    // twice loses both places.
    std::erase(_configuredServers, entry);
    if (wasDefault && !_configuredServers.empty()) _configuredServers.front()->setIsDefaultServer(true);
    saveServerListToFile();
}

void ServerEntryList::moveServerEntryFromIndex(std::size_t fromIndex, std::size_t toIndex) {
    if (fromIndex >= _configuredServers.size() || toIndex >= _configuredServers.size()) return;
    ServerEntry::Ref entry = _configuredServers[fromIndex];
    // The target index counts positions after the removal, so it is where the entry ends up.
    // Moving 0 to 2 in [A, B, C, D] gives [B, C, D], then [B, C, A, D]. The last index, 3, equals
    // the shortened size and inserts at the end, which is still valid.
    _configuredServers.erase(_configuredServers.begin() + static_cast<std::ptrdiff_t>(fromIndex));
    _configuredServers.insert(_configuredServers.begin() + static_cast<std::ptrdiff_t>(toIndex), entry);
    saveServerListToFile();
}

void ServerEntryList::setAsDefaultServerAtIndex(std::size_t index) {
    if (index >= _configuredServers.size()) return;
    const ServerEntry::Ref& chosen = _configuredServers[index];
    if (chosen->isDefaultServer()) return;
    // One pass sets the chosen entry and clears the rest. The reference to the chosen element
    // stays valid because the loop changes flags only, not the vector.
    for (const auto& entry : _configuredServers) entry->setIsDefaultServer(entry == chosen);
    saveServerListToFile();
}

ServerEntry::Ref ServerEntryList::defaultServer() const {
    // An empty list, or one in which no entry has the flag, gives nullptr, so callers must test
    // the result.
    auto it = std::find_if(_configuredServers.begin(), _configuredServers.end(),
                           [](const ServerEntry::Ref& entry) { return entry->isDefaultServer(); });
    return it == _configuredServers.end() ? nullptr : *it;
}

// Reads the preference anew on each call; loadDemoServerList uses the same answer to decide
// whether to send a request.
std::size_t ServerEntryList::numberOfServerListSections() const { return UserPreferences::showDemoServers() ? 2 : 1; }

void ServerEntryList::loadDemoServerList() {
    const auto& url = AppConfiguration::sharedAppConfiguration()->demoModeURL();
    // The shell keeps demonstration mode off when the configuration names no address; without one there is
    // nothing to ask either way.
    if (numberOfServerListSections() < 2 || !url) {
        _demoServers.reset();
        postServerTableReloaded();
        return;
    }
    base::Dictionary request{{OperationTypeKey, DemoServerListOperationType}, {"url", *url}};
    // shared_from_this needs the list to be owned by a shared pointer, which create() ensures. The
    // previous demonstration list stays in place until the answer arrives.
    const std::uint64_t generation = OrvixOperationRequests::shared()->performOperationWithParams(
        request, std::static_pointer_cast<ServerEntryList>(shared_from_this()));
    // A zero leaves the stored number alone, so the answer to the earlier request still counts.
    // After requests 5 and 6 the number is 6, and an answer marked 5 is dropped.
    if (generation != 0) _demoRequestGeneration = generation;
}

void ServerEntryList::processOperationResult(const base::Dictionary& result) {
    // A list asked for again keeps only the answer to its latest request.
    if (const base::Value* generation = result.find(OperationGenerationKey);
        generation && static_cast<std::uint64_t>(generation->integerValue()) != _demoRequestGeneration)
        return;
    // A result without a generation also gets here. If the list is absent or holds a foreign item,
    // the demonstration servers become none, and the notification is still posted so that
    // observers drop the old ones.
    const base::Value* list = result.find(DemoServerListResultKey);
    _demoServers = list ? entriesOf(*list) : std::nullopt;
    postServerTableReloaded();
}

void ServerEntryList::postServerTableReloaded() {
    base::NotificationCenter::defaultCenter()->postNotification(OrvixServerTableReloadedNotification);
}

}  // namespace orvix
