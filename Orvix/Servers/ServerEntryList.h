#pragma once
// The user's configured servers, kept whole in "configured_server_list.bin" in the documents directory, and the
// demonstration servers listed at the configured demonstration address.
//
// A list reads the file only when told to load; a missing or unreadable file gives an empty list (and a log line).
// Each change that is made is written at once, through a temporary file renamed over the old one, so a reader never
// sees half a file. Several lists may exist at once: the last one to write decides what the file holds.
//
// The demonstration list is requested from the shared operation service (the demonstration server list operation, with
// the configured "url"), the list itself being the requester; the answer comes through processOperationResult, and an
// answer to a request that a newer one replaced is ignored. Setting or clearing it posts
// OrvixServerTableReloadedNotification (no object, no user information). Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/Servers/ServerEntry.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

inline constexpr const char* OrvixServerTableReloadedNotification = "com.tovanelabs.orvix.ServerTableReloaded";
inline constexpr const char* ConfiguredServerListFileName = "configured_server_list.bin";
// The operation kind of the demonstration list, and the keys of its request and result.
inline constexpr std::int64_t DemoServerListOperationType = 17;
inline constexpr const char* DemoServerListResultKey = "DemoServerList";

class ServerEntryList : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<ServerEntryList>;

    // Sets the file's path (and logs it); loads nothing.
    static Ref create();

    // In display order. The edit screen changes entries in place and then saves.
    const std::vector<ServerEntry::Ref>& configuredServers() const { return _configuredServers; }
    // None while demonstration mode is off and before the first answer.
    const std::optional<std::vector<ServerEntry::Ref>>& demoServers() const { return _demoServers; }
    const std::string& serverListFilePath() const { return _serverListFilePath; }

    // The configured list, then the demonstration list.
    void loadServerList();
    void loadConfiguredServerList();
    std::vector<ServerEntry::Ref> loadConfiguredServerEntriesFromFile() const;
    void saveServerListToFile() const;

    // The first entry of an empty list becomes the default; a default entry added to a list takes the flag from
    // the others. Appended at the end.
    void addServerEntry(const ServerEntry::Ref& entry);
    void removeServerEntryAtIndex(std::size_t index);
    // By identity; when the entry was the default, the first remaining entry becomes it. Saved in any case.
    void removeServerEntry(const ServerEntry::Ref& entry);
    // Only when both indexes lie within the list.
    void moveServerEntryFromIndex(std::size_t fromIndex, std::size_t toIndex);
    // Nothing changes, and nothing is written, when the entry already is the default.
    void setAsDefaultServerAtIndex(std::size_t index);

    // The first entry with the default flag.
    ServerEntry::Ref defaultServer() const;
    std::size_t count() const { return _configuredServers.size(); }
    // 2 while the user preference "demo_server_mode" is on, else 1.
    std::size_t numberOfServerListSections() const;

    void loadDemoServerList();
    void processOperationResult(const base::Dictionary& result) override;

private:
    ServerEntryList() = default;
    void init();
    void postServerTableReloaded();

    std::vector<ServerEntry::Ref> _configuredServers;
    std::optional<std::vector<ServerEntry::Ref>> _demoServers;
    std::string _serverListFilePath;
    // The generation of the latest demonstration request (0: none sent).
    std::uint64_t _demoRequestGeneration = 0;
};

}  // namespace orvix
