/*
 * Turns an archived list of Server objects into an archived list of ServerEntry objects.
 * performServerListUpgrade runs the steps in a fixed order: load, convert, save, then move the old
 * file. The first two leave their results in members that the next step reads, so no step can be
 * moved ahead. A run that finds nothing to convert, or cannot save, ends before the old file is
 * moved, and without a marker the next launch can try again.
 */
#include "Orvix/Servers/OrvixServerListUpgrader.h"

#include <filesystem>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "platform/base/Files.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace orvix {

namespace {

std::string documentsPath(const char* fileName) {
    return (std::filesystem::path(base::userDataDirectory()) / fileName).string();
}

// The error_code overload does not throw: a path that cannot be examined counts as absent.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

// With the old file there and no marker the answer is true. After a save whose move failed, both
// files exist and the answer is false.
bool OrvixServerListUpgrader::isServerListUpgradeRequired() {
    return fileExists(documentsPath(OldServerListFileName)) && !fileExists(documentsPath(ServerListUpgradeMarkerFileName));
}

OrvixServerListUpgrader::Ref OrvixServerListUpgrader::create() {
    Ref upgrader(new OrvixServerListUpgrader);
    upgrader->init();
    return upgrader;
}

void OrvixServerListUpgrader::init() {
    _oldServerListFilePath = documentsPath(OldServerListFileName);
    _oldServerListBackupFilePath = documentsPath(OldServerListBackupFileName);
    _serverEntryListFilePath = documentsPath(ConfiguredServerListFileName);
    Logger::Log("INFO", "Old server list file path: " + _oldServerListFilePath);
    Logger::Log("INFO", "Old server list file path for backup: " + _oldServerListBackupFilePath);
    Logger::Log("INFO", "New server entry list file path: " + _serverEntryListFilePath);
}

void OrvixServerListUpgrader::performServerListUpgrade() {
    // isServerListUpgradeRequired does not look at the current list, so that test is made here,
    // before anything is read or written.
    if (fileExists(_serverEntryListFilePath)) {
        Logger::logInfo("Configured server list file already exists. No upgrade will be performed.");
        return;
    }
    loadOldServerList();
    // loadOldServerList returns no status. A failed load leaves _oldServerList without a value,
    // which converts to zero entries and ends the run here.
    if (!convertServerListToServerEntryList()) return;
    if (!saveServerEntryList()) return;
    backupOldServerListFile();
}

void OrvixServerListUpgrader::loadOldServerList() {
    // Cleared first, so a failed reload cannot leave the list of an earlier call behind.
    _oldServerList.reset();
    auto root = base::KeyedUnarchiver::unarchiveObjectWithFile(_oldServerListFilePath);
    const base::Array* array = root ? root->array() : nullptr;
    if (array) {
        std::vector<Server::Ref> servers;
        for (const auto& item : *array) {
            auto server = item.objectAs<Server>();
            if (!server) {
                // One item that is not a Server rejects the whole list: with three items and a bad
                // second one, nothing is kept. The null pointer carries that verdict past the
                // loop.
                array = nullptr;
                break;
            }
            servers.push_back(std::move(server));
        }
        if (array) _oldServerList = std::move(servers);
    }
    if (!_oldServerList) {
        Logger::logError("Error reading old server list file. No upgrade will be performed.");
        return;
    }
    Logger::logVerbose("INFO", "Will perform upgrade on " + std::to_string(_oldServerList->size()) +
                                   " servers loaded from old version of server list file");
}

bool OrvixServerListUpgrader::convertServerListToServerEntryList() {
    std::vector<ServerEntry::Ref> entries;
    entries.reserve(5);
    // value_or returns a vector of its own, which the loop keeps alive; the servers in it are
    // shared, not copied. No value means no rounds.
    for (const auto& server : _oldServerList.value_or(std::vector<Server::Ref>{})) {
        auto entry = ServerEntry::create();
        entry->setServerName(server->name());
        entry->setServerAddress(server->address());
        entry->setIsSecureConnection(server->secureConnection());
        entry->setIsDefaultServer(server->isDefaultServer());
        // Four servers with one invalid give three entries and a true result; four invalid ones
        // give false, and nothing is saved. The reason for a rejection is not asked for.
        if (entry->isValidEntry(nullptr)) entries.push_back(std::move(entry));
    }
    _configuredServerEntries = std::move(entries);
    return !_configuredServerEntries.empty();
}

bool OrvixServerListUpgrader::saveServerEntryList() {
    Logger::logVerbose("INFO", "Saving " + std::to_string(_configuredServerEntries.size()) +
                                   " server entries in configured server list to file");
    base::Error error;
    auto data = base::KeyedArchiver::archivedDataWithRootObject(
        base::Array(_configuredServerEntries.begin(), _configuredServerEntries.end()), &error);
    // Created only where no list is: a list the user already has is never replaced.
    if (!data || !base::writeNewFileAtomically(_serverEntryListFilePath, *data, &error)) {
        // Reached when archiving or creating the file failed; without data the write is not tried.
        Logger::logError("Error writing configured server list file: " + error.localizedDescription);
        return false;
    }
    // The marker is an empty file because only its existence is tested. Failing to write it does
    // not fail the save, since the list is already on disk.
    if (!base::writeFileAtomically(documentsPath(ServerListUpgradeMarkerFileName), base::Data(), &error))
        Logger::logError("Error writing the server list upgrade marker: " + error.localizedDescription);
    return true;
}

void OrvixServerListUpgrader::backupOldServerListFile() {
    base::Error error;
    // Once moved, the old file is gone from its first path, which by itself makes
    // isServerListUpgradeRequired false. A failed move is only logged.
    if (base::moveItem(_oldServerListFilePath, _oldServerListBackupFilePath, &error)) return;
    Logger::logError("Backup Older Server List File Error.\nDescription: " + error.localizedDescription +
                     "\nFailure Reason: " + error.localizedFailureReason() +
                     "\nRecovery: " + error.localizedRecoverySuggestion());
}

}  // namespace orvix
