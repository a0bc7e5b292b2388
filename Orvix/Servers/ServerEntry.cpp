/*
 * Saves one configured server to a keyed archive, reads it back, copies it and checks its name and
 * address. Reading and writing share the same four keys, and copying goes through the setters. The
 * checks run the shared address and name rules on temporary values, so trimming done there does
 * not reach the stored fields.
 */
#include "Orvix/Servers/ServerEntry.h"

#include "Orvix/Servers/ServerAddressValidation.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace orvix {

namespace {

base::Value valueOf(const std::optional<std::string>& text) { return text ? base::Value(*text) : base::Value(); }

}  // namespace

ServerEntry::Ref ServerEntry::create() { return Ref(new ServerEntry); }

ServerEntry::Ref ServerEntry::createWithCoder(base::KeyedUnarchiver& coder) {
    Ref entry = create();
    // These key strings must stay equal to those in encodeWithCoder. If one is renamed, lists
    // saved earlier lose that field when read, because a missing key reads as none or NO.
    entry->_serverName = coder.decodeTextForKey("serverName");
    entry->_serverAddress = coder.decodeTextForKey("serverAddress");
    entry->_isSecureConnection = coder.decodeBoolForKey("isSecureConnection");
    entry->_isDefaultServer = coder.decodeBoolForKey("isDefaultServer");
    return entry;
}

void ServerEntry::encodeWithCoder(base::KeyedArchiver& coder) const {
    coder.encodeText(_serverName, "serverName");
    coder.encodeText(_serverAddress, "serverAddress");
    coder.encodeBool(_isSecureConnection, "isSecureConnection");
    coder.encodeBool(_isDefaultServer, "isDefaultServer");
}

void ServerEntry::assign(const ServerEntry& other) {
    setServerName(other._serverName);
    setServerAddress(other._serverAddress);
    setIsSecureConnection(other._isSecureConnection);
    setIsDefaultServer(other._isDefaultServer);
}

ServerEntry::Ref ServerEntry::copy() const {
    Ref entry = create();
    entry->assign(*this);
    return entry;
}

bool ServerEntry::isValidEntry(base::Error* error) const {
    return validateServerName(error) && validateServerAddress(error);
}

bool ServerEntry::validateServerName(base::Error* error) const {
    base::Value name = valueOf(_serverName);
    // The leading :: selects the shared free function; without it the name would find this class's
    // own one-argument method and the call would not compile.
    return ::orvix::validateServerName(*this, &name, error);
}

bool ServerEntry::validateServerAddress(base::Error* error) const {
    base::Value address = valueOf(_serverAddress);
    return ::orvix::validateServerAddress(*this, &address, error, ServerAddressRules::serverEntry);
}

std::string ServerEntry::description() const {
    return "<ServerEntry name: " + _serverName.value_or("(null)") + " address: " + _serverAddress.value_or("(null)") +
           (_isSecureConnection ? " secure" : "") + (_isDefaultServer ? " default" : "") + ">";
}

}  // namespace orvix
