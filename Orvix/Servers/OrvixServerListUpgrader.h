#pragma once
// Converts the older server list ("server_list.bin", a keyed archive of Server objects) into the current one
// ("configured_server_list.bin", of ServerEntry objects), once, at launch, before the root screen exists. Servers
// whose name or address fails the entry's rules are dropped; the default flags are taken over as they are.
//
// A current list is never replaced: when one exists the upgrade does nothing, and the current list is only ever
// created, in one step, where none is. A marker ("server_list.bin.upgraded") is written beside it, so a later
// launch knows the upgrade was done even when the older file could not be moved to its kept name
// ("non_upgraded_server_list.bin") and is still there. Synchronous; main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerEntry.h"
#include "platform/base/Object.h"

namespace orvix {

inline constexpr const char* OldServerListFileName = "server_list.bin";
inline constexpr const char* OldServerListBackupFileName = "non_upgraded_server_list.bin";
inline constexpr const char* ServerListUpgradeMarkerFileName = "server_list.bin.upgraded";

class OrvixServerListUpgrader : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixServerListUpgrader>;

    // An older list is there and no earlier launch has upgraded it.
    static bool isServerListUpgradeRequired();
    // Sets the three paths and logs them.
    static Ref create();

    const std::string& oldServerListFilePath() const { return _oldServerListFilePath; }
    const std::string& oldServerListBackupFilePath() const { return _oldServerListBackupFilePath; }
    const std::string& serverEntryListFilePath() const { return _serverEntryListFilePath; }
    // None when the older file could not be read.
    const std::optional<std::vector<Server::Ref>>& oldServerList() const { return _oldServerList; }
    const std::vector<ServerEntry::Ref>& configuredServerEntries() const { return _configuredServerEntries; }

    void performServerListUpgrade();
    void loadOldServerList();
    // True when at least one server made a valid entry.
    bool convertServerListToServerEntryList();
    // Creates the current list and the marker; false (logged) when the list could not be created.
    bool saveServerEntryList();
    void backupOldServerListFile();

private:
    OrvixServerListUpgrader() = default;
    void init();

    std::string _oldServerListFilePath;
    std::string _oldServerListBackupFilePath;
    std::string _serverEntryListFilePath;
    std::optional<std::vector<Server::Ref>> _oldServerList;
    std::vector<ServerEntry::Ref> _configuredServerEntries;
};

}  // namespace orvix
