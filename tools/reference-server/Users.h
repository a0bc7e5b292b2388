#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace refserver {

// The users the server accepts with Basic authorization. Only SHA-256 digests of passwords are kept.
class Users {
public:
    // Lines "name:sha256-hex-of-password"; blank lines and lines starting with '#' are skipped.
    static std::optional<Users> fromFile(const std::string& path, std::string& error);
    // One user from "name:password" (the demo user setting).
    static std::optional<Users> fromPair(const std::string& namePassword, std::string& error);

    // The user name when the "Authorization" header value carries valid Basic credentials.
    std::optional<std::string> authenticate(const std::string& authorizationHeader) const;
    // The user name when the password is that user's (a form login, the identity provider's sign-in).
    std::optional<std::string> verify(const std::string& name, std::string_view password) const;

    size_t size() const { return _digests.size(); }

private:
    std::map<std::string, std::string> _digests; // name -> raw SHA-256 of the password
};

} // namespace refserver
