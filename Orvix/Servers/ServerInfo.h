#pragma once
// What a server says about itself: its plug-in names (in the order read), marketing release, build revision and
// protocol version. Any of them may be missing. Shared, not copied: the server-information answer fills one and
// the server keeps it. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Configuration/Version.h"
#include "platform/base/Object.h"

namespace orvix {

class ServerInfo : public base::Object {
public:
    using Ref = std::shared_ptr<ServerInfo>;

    static Ref create() { return Ref(new ServerInfo); }

    const std::vector<std::string>& pluginNames() const { return _pluginNames; }
    void setPluginNames(std::vector<std::string> names) { _pluginNames = std::move(names); }
    void addPluginName(std::string name) { _pluginNames.push_back(std::move(name)); }
    const std::optional<std::string>& releaseString() const { return _releaseString; }
    void setReleaseString(std::optional<std::string> release) { _releaseString = std::move(release); }
    const std::optional<std::string>& revision() const { return _revision; }
    void setRevision(std::optional<std::string> revision) { _revision = std::move(revision); }
    const Version::Ref& protocolVersion() const { return _protocolVersion; }
    void setProtocolVersion(Version::Ref version) { _protocolVersion = std::move(version); }

    std::string description() const override;

private:
    ServerInfo() = default;

    std::vector<std::string> _pluginNames;
    std::optional<std::string> _releaseString;
    std::optional<std::string> _revision;
    Version::Ref _protocolVersion;
};

}  // namespace orvix
