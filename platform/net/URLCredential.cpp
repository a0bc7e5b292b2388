/*
 * Creates credentials through a factory, compares them by user, password and persistence, and
 * describes them by user name alone.
 */
#include "platform/net/URLCredential.h"

namespace net {

std::shared_ptr<URLCredential> URLCredential::credentialWithUser(std::string user, std::string password,
                                                                 URLCredentialPersistence persistence) {
    // make_shared could not reach the private constructor.
    return std::shared_ptr<URLCredential>(new URLCredential(std::move(user), std::move(password), persistence));
}

bool URLCredential::isEqual(const base::Object* other) const {
    // The cast gives null for a null pointer or another type, so both compare unequal.
    auto* credential = dynamic_cast<const URLCredential*>(other);
    return credential && credential->_user == _user && credential->_password == _password &&
           credential->_persistence == _persistence;
}

std::string URLCredential::description() const { return "<URLCredential user: " + _user + ">"; }

}  // namespace net
