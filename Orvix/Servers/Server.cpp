/*
 * Keeps one server's settings and works out host, port, scheme and URL from the address text and
 * the security flag. The setters for those two go through addressChanged, which drops the cached
 * URL and the server information, and setServerInfo then rebuilds the compatibility. Information
 * therefore has to be set after the address and the flag. The functions that build a server from a
 * URL or an archive write the fields directly and do not start this chain.
 */
#include "Orvix/Servers/Server.h"

#include <limits>

#include "Orvix/Servers/ServerAddressValidation.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace orvix {

Server::Ref Server::create() { return Ref(new Server); }

Server::Ref Server::createWithURL(const net::URL& url) {
    Ref server = create();
    server->_name = url.host();
    // A URL that names port 8443 gives an address ending in ":8443". Without a port the address is
    // the bare host, and port() falls back on the security flag.
    server->_address = url.port() ? url.host() + ":" + std::to_string(*url.port()) : url.host();
    // Schemes compare without regard to letter case; the URL keeps its scheme in lower case.
    server->_secureConnection = url.scheme() == "https";
    return server;
}

Server::Ref Server::createWithCoder(base::KeyedUnarchiver& coder) {
    Ref server = create();
    // The keys must stay the same as in encodeWithCoder; a renamed key would read as missing from
    // lists already on disk.
    server->_name = coder.decodeTextForKey("name");
    server->_address = coder.decodeTextForKey("address");
    server->_secureConnection = coder.decodeBoolForKey("secureConnection");
    server->_isDefaultServer = coder.decodeBoolForKey("isDefaultServer");
    server->_interactiveQuality = coder.decodeInt32ForKey("interactiveQuality");
    server->_fullQuality = coder.decodeInt32ForKey("fullQuality");
    return server;
}

void Server::encodeWithCoder(base::KeyedArchiver& coder) const {
    coder.encodeText(_name, "name");
    coder.encodeText(_address, "address");
    coder.encodeBool(_secureConnection, "secureConnection");
    coder.encodeBool(_isDefaultServer, "isDefaultServer");
    // The archive holds 32 bits; qualities are small percentages.
    coder.encodeInt32(static_cast<std::int32_t>(_interactiveQuality), "interactiveQuality");
    coder.encodeInt32(static_cast<std::int32_t>(_fullQuality), "fullQuality");
}

void Server::setSecureConnection(bool secureConnection) {
    _secureConnection = secureConnection;
    addressChanged();
}

void Server::setAddress(std::optional<std::string> address) {
    _address = std::move(address);
    addressChanged();
}

// Runs even when the new value equals the old one, so setting the same address again also discards
// the information.
void Server::addressChanged() {
    _url.reset();
    setServerInfo(nullptr);
}

void Server::setServerInfo(ServerInfo::Ref serverInfo) {
    _serverInfo = std::move(serverInfo);
    // A new object is made because the old one holds the previous information; a delay flag raised
    // on the old one goes with it.
    _versionCompatibility = OrvixVersionCompatibility::create(_serverInfo);
}

std::optional<net::URL> Server::url() const {
    if (!_url) _url = net::URL::parse(scheme() + "://" + _address.value_or(""));
    return _url;
}

std::string Server::host() const {
    const std::string address = _address.value_or("");
    // Without a colon, find returns npos and substr takes the whole address.
    return address.substr(0, address.find(':'));
}

std::uint64_t Server::port() const {
    const std::string address = _address.value_or("");
    const std::size_t colon = address.rfind(':');
    // "h:104" gives 104, while "h:" and "h:10a" fail this test and get the default port.
    if (colon != std::string::npos && colon + 1 < address.size() &&
        address.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        std::uint64_t value = 0;
        for (std::size_t i = colon + 1; i < address.size(); ++i) {
            unsigned digit = static_cast<unsigned>(address[i] - '0');
            // Tested before multiplying, so the value cannot wrap round: digits too large for 64
            // bits give the largest value instead.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return std::numeric_limits<std::uint64_t>::max();
            value = value * 10 + digit;
        }
        return value;
    }
    return _secureConnection ? 443 : 80;
}

std::string Server::scheme() const { return _secureConnection ? "https" : "http"; }

// Compares the derived port, not the address text, so "h" and "h:443" are equal when both are
// secure. Names and default flags play no part.
bool Server::isEqualToServer(const Server* other) const {
    return other && other->host() == host() && other->port() == port() &&
           other->_secureConnection == _secureConnection;
}

void Server::assign(const Server& other) {
    setName(other._name);
    setAddress(other._address);
    setSecureConnection(other._secureConnection);
    setIsDefaultServer(other._isDefaultServer);
    setInteractiveQuality(other._interactiveQuality);
    setFullQuality(other._fullQuality);
    setDemoUsername(other._demoUsername);
    setDemoPassword(other._demoPassword);
    // Has to come last, because setAddress and setSecureConnection above each clear the
    // information. Both servers then share one information object, but each has its own
    // compatibility.
    setServerInfo(other._serverInfo);
}

Server::Ref Server::copy() const {
    Ref server = create();
    server->assign(*this);
    return server;
}

bool Server::validateName(base::Value* ioValue, base::Error* error) const {
    return validateServerName(*this, ioValue, error);
}

bool Server::validateAddress(base::Value* ioValue, base::Error* error) const {
    return validateServerAddress(*this, ioValue, error, ServerAddressRules::server);
}

// Works on copies and stores them only after both have passed, so a good name with a bad address
// leaves the server unchanged. The error is that of the first check to fail.
bool Server::validateError(base::Error* error) {
    base::Value name = _name ? base::Value(*_name) : base::Value();
    if (!validateName(&name, error)) return false;
    base::Value address = _address ? base::Value(*_address) : base::Value();
    if (!validateAddress(&address, error)) return false;
    setName(name.text());
    setAddress(address.text());
    return true;
}

}  // namespace orvix
