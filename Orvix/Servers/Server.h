#pragma once
// The imaging server a session talks to: display name, address (a host with an optional port, never a scheme),
// security and default flags, image qualities, demonstration credentials, the server's information with the
// compatibility judged from it, the image-exchange entries it offers, and its base URL, cached on first use.
//
// Changing the address or the security drops the cached URL and the server's information (the compatibility is
// then judged from none), so information loaded for one address never survives a move to another. Keyed archives
// hold the name, address, both flags and both qualities (class name "Server", the older server list's format);
// the credentials, information, compatibility, image-exchange lists and URL are never archived. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Servers/ServerInfo.h"
#include "platform/base/Exception.h"
#include "platform/base/KeyedCoding.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

class Server : public base::Object, public base::KeyedCoding {
public:
    using Ref = std::shared_ptr<Server>;

    static Ref create();
    // Named after the URL's host, with its port when it names one; secure when its scheme is "https" (in any
    // letter case). The URL's path is not kept.
    static Ref createWithURL(const net::URL& url);
    // initWithCoder: the six archived fields, set directly (a missing key reads as none, NO or 0).
    static Ref createWithCoder(base::KeyedUnarchiver& coder);

    bool secureConnection() const { return _secureConnection; }
    void setSecureConnection(bool secureConnection);
    bool isDefaultServer() const { return _isDefaultServer; }
    void setIsDefaultServer(bool isDefaultServer) { _isDefaultServer = isDefaultServer; }
    const std::optional<std::string>& name() const { return _name; }
    void setName(std::optional<std::string> name) { _name = std::move(name); }
    const std::optional<std::string>& address() const { return _address; }
    void setAddress(std::optional<std::string> address);
    std::int64_t interactiveQuality() const { return _interactiveQuality; }
    void setInteractiveQuality(std::int64_t quality) { _interactiveQuality = quality; }
    std::int64_t fullQuality() const { return _fullQuality; }
    void setFullQuality(std::int64_t quality) { _fullQuality = quality; }
    const std::optional<std::string>& demoUsername() const { return _demoUsername; }
    void setDemoUsername(std::optional<std::string> username) { _demoUsername = std::move(username); }
    const std::optional<std::string>& demoPassword() const { return _demoPassword; }
    void setDemoPassword(std::optional<std::string> password) { _demoPassword = std::move(password); }
    const ServerInfo::Ref& serverInfo() const { return _serverInfo; }
    // Also makes a new compatibility judged from the information (none included).
    void setServerInfo(ServerInfo::Ref serverInfo);
    // None until the information is first set or the address or security changes.
    const OrvixVersionCompatibility::Ref& versionCompatibility() const { return _versionCompatibility; }
    const std::vector<std::string>& imageExchangeNames() const { return _imageExchangeNames; }
    void setImageExchangeNames(std::vector<std::string> names) { _imageExchangeNames = std::move(names); }
    const base::Array& imageExchangeActions() const { return _imageExchangeActions; }
    void setImageExchangeActions(base::Array actions) { _imageExchangeActions = std::move(actions); }

    // "scheme://address", cached once it parses; none (and tried again next time) while it does not.
    std::optional<net::URL> url() const;
    // The address up to its first ":".
    std::string host() const;
    // The digits after the address's last ":" when the address ends in them; else 443 or 80 by the security.
    std::uint64_t port() const;
    std::string scheme() const;

    // Same host, port and security.
    bool isEqualToServer(const Server* other) const;
    // Name, address, flags, qualities, credentials and information, in that order; the URL cache ends empty.
    void assign(const Server& other);
    // copyWithZone:
    Ref copy() const;
    void addressChanged();

    // Key-value validation: the trimmed value replaces *ioValue when it passes.
    bool validateName(base::Value* ioValue, base::Error* error) const;
    bool validateAddress(base::Value* ioValue, base::Error* error) const;
    // Name, then address; when both pass the trimmed texts are stored (dropping the URL and the information).
    bool validateError(base::Error* error);

    std::string classNameForKeyedArchiver() const override { return "Server"; }
    void encodeWithCoder(base::KeyedArchiver& coder) const override;

private:
    Server() = default;

    bool _secureConnection = false;
    bool _isDefaultServer = false;
    std::optional<std::string> _name;
    std::optional<std::string> _address;
    std::int64_t _interactiveQuality = 0;
    std::int64_t _fullQuality = 0;
    std::optional<std::string> _demoUsername;
    std::optional<std::string> _demoPassword;
    ServerInfo::Ref _serverInfo;
    OrvixVersionCompatibility::Ref _versionCompatibility;
    std::vector<std::string> _imageExchangeNames;
    base::Array _imageExchangeActions;
    mutable std::optional<net::URL> _url;
};

}  // namespace orvix
