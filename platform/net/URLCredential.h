#pragma once
// A user name and password for a server, and how long the platform may keep it.
//
// Immutable; safe to share between threads. Its description never shows the password.
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace net {

enum class URLCredentialPersistence {
    None,        // for one request
    ForSession,  // for the life of the application session, never written anywhere
    Permanent,
};

class URLCredential : public base::Object {
public:
    static std::shared_ptr<URLCredential> credentialWithUser(std::string user, std::string password,
                                                             URLCredentialPersistence persistence);

    const std::string& user() const { return _user; }
    const std::string& password() const { return _password; }
    URLCredentialPersistence persistence() const { return _persistence; }
    bool hasPassword() const { return !_password.empty(); }

    bool isEqual(const base::Object* other) const override;
    std::string description() const override;

private:
    URLCredential(std::string user, std::string password, URLCredentialPersistence persistence)
        : _user(std::move(user)), _password(std::move(password)), _persistence(persistence) {}

    const std::string _user;
    const std::string _password;
    const URLCredentialPersistence _persistence;
};

}  // namespace net
