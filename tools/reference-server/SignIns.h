#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace refserver {

// The cookie sessions of the application's HTTP interface: "JSESSIONID" values the server handed out, each
// either waiting for a sign-in (an OAuth round trip under way) or signed in as a user. A sign-in always hands
// out a fresh value, so a value known before the sign-in never becomes a signed-in one.
//
// Thread-safe. Values are random and never logged.
class SignIns {
public:
    static constexpr const char* kCookieName = "JSESSIONID";

    // A new value that is not signed in.
    std::string open();
    // A new signed-in value for the user; `previous` (if any) is dropped.
    std::string signIn(const std::string& user, const std::optional<std::string>& previous);
    void end(const std::string& value);
    bool exists(const std::string& value) const;
    std::optional<std::string> user(const std::string& value) const;
    size_t signedInCount() const;

    // The request's "JSESSIONID" cookie, if it carries one.
    static std::optional<std::string> cookie(const httplib::Request& req);
    // The request's cookie of that name, if it carries one.
    static std::optional<std::string> cookieNamed(const httplib::Request& req, std::string_view name);
    // The user the request's cookie is signed in as.
    std::optional<std::string> userOf(const httplib::Request& req) const;
    // "JSESSIONID=VALUE; Path=/; HttpOnly", or the field that removes the cookie when the value is empty.
    static std::string setCookieField(const std::string& value);

private:
    mutable std::mutex _mutex;
    std::map<std::string, std::optional<std::string>> _sessions; // value -> signed-in user
};

} // namespace refserver
