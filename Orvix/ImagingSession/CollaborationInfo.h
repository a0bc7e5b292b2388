#pragma once
// The share link that the user is about to join: its base URL and the rest of it, the share password, and the name
// and e-mail address the participant publishes in its user information. Fields are copied on assignment.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace orvix {

class CollaborationInfo : public base::Object {
public:
    static std::shared_ptr<CollaborationInfo> create() { return std::shared_ptr<CollaborationInfo>(new CollaborationInfo()); }

    const std::optional<net::URL>& sharedURL() const { return _sharedURL; }
    void setSharedURL(std::optional<net::URL> url) { _sharedURL = std::move(url); }
    const std::string& sharedPath() const { return _sharedPath; }
    void setSharedPath(std::string path) { _sharedPath = std::move(path); }
    const std::string& sharedPassword() const { return _sharedPassword; }
    void setSharedPassword(std::string password) { _sharedPassword = std::move(password); }
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    const std::string& email() const { return _email; }
    void setEmail(std::string email) { _email = std::move(email); }

    // "%@%@" of the URL's absolute text and the path.
    std::string shareAddress() const { return (_sharedURL ? _sharedURL->absoluteString() : std::string()) + _sharedPath; }

    // Never shows the password.
    std::string description() const override { return "<CollaborationInfo " + shareAddress() + ">"; }

private:
    CollaborationInfo() = default;

    std::optional<net::URL> _sharedURL;
    std::string _sharedPath;
    std::string _sharedPassword;
    std::string _name;
    std::string _email;
};

}  // namespace orvix
