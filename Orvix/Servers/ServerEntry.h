#pragma once
// One server as the user configured it: display name, address (a host with an optional port, never a scheme),
// and whether it is reached over "https" and is the default server. Keyed archives record it as "ServerEntry"
// with its four fields. Validation reads trimmed copies and leaves the fields exactly as they were set.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/KeyedCoding.h"
#include "platform/base/Object.h"

namespace orvix {

class ServerEntry : public base::Object, public base::KeyedCoding {
public:
    using Ref = std::shared_ptr<ServerEntry>;

    // No name, no address, both flags NO.
    static Ref create();
    // initWithCoder: a missing key reads as none or NO.
    static Ref createWithCoder(base::KeyedUnarchiver& coder);

    bool isSecureConnection() const { return _isSecureConnection; }
    void setIsSecureConnection(bool secure) { _isSecureConnection = secure; }
    bool isDefaultServer() const { return _isDefaultServer; }
    void setIsDefaultServer(bool isDefault) { _isDefaultServer = isDefault; }
    const std::optional<std::string>& serverName() const { return _serverName; }
    void setServerName(std::optional<std::string> name) { _serverName = std::move(name); }
    const std::optional<std::string>& serverAddress() const { return _serverAddress; }
    void setServerAddress(std::optional<std::string> address) { _serverAddress = std::move(address); }

    // Name, address, secure flag and default flag, in that order.
    void assign(const ServerEntry& other);
    // copyWithZone:
    Ref copy() const;

    // The name, then the address; false with the first failed rule's error (when one is asked for).
    bool isValidEntry(base::Error* error) const;
    bool validateServerName(base::Error* error) const;
    bool validateServerAddress(base::Error* error) const;

    std::string classNameForKeyedArchiver() const override { return "ServerEntry"; }
    void encodeWithCoder(base::KeyedArchiver& coder) const override;
    std::string description() const override;

private:
    ServerEntry() = default;

    bool _isSecureConnection = false;
    bool _isDefaultServer = false;
    std::optional<std::string> _serverName;
    std::optional<std::string> _serverAddress;
};

}  // namespace orvix
