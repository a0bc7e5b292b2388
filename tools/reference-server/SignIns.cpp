/*
 * Keeps a locked map from random cookie values to an optional user name, and reads and writes the
 * matching cookie field. A value enters through open() without a user or through signIn() with
 * one, and stays until end() or a signIn() that names it as previous erases it. Each method that
 * touches the map takes the non-recursive mutex itself, so none may be called with it held;
 * userOf() therefore leaves the locking to user().
 */
#include "SignIns.h"

#include "Crypto.h"

namespace refserver {

std::string SignIns::open() {
    std::string value = randomHex(16);
    std::lock_guard lock(_mutex);
    _sessions[value] = std::nullopt;
    return value;
}

std::string SignIns::signIn(const std::string& user, const std::optional<std::string>& previous) {
    std::string value = randomHex(16);
    std::lock_guard lock(_mutex);
    // Dropping the old value and storing the new one under one lock keeps other threads from
    // seeing the state in between.
    if (previous) {
        _sessions.erase(*previous);
    }
    _sessions[value] = user;
    return value;
}

void SignIns::end(const std::string& value) {
    std::lock_guard lock(_mutex);
    _sessions.erase(value);
}

bool SignIns::exists(const std::string& value) const {
    std::lock_guard lock(_mutex);
    return _sessions.count(value) != 0;
}

std::optional<std::string> SignIns::user(const std::string& value) const {
    std::lock_guard lock(_mutex);
    auto found = _sessions.find(value);
    // An unknown value and one still waiting for a sign-in both give nothing; exists() tells them
    // apart.
    return found != _sessions.end() ? found->second : std::nullopt;
}

size_t SignIns::signedInCount() const {
    std::lock_guard lock(_mutex);
    size_t count = 0;
    for (const auto& [value, user] : _sessions) {
        if (user) count++;
    }
    return count;
}

std::optional<std::string> SignIns::cookie(const httplib::Request& req) {
    return cookieNamed(req, kCookieName);
}

std::optional<std::string> SignIns::cookieNamed(const httplib::Request& req, std::string_view name) {
    // Every "Cookie" field, each "name=value" pairs separated by ";".
    const size_t fields = req.get_header_value_count("Cookie");
    for (size_t i = 0; i < fields; ++i) {
        std::string text = req.get_header_value("Cookie", i);
        size_t start = 0;
        // A start equal to the size is still a valid substr position and yields an empty pair, as
        // after the last ";" in "a=1;".
        while (start <= text.size()) {
            size_t end = text.find(';', start);
            if (end == std::string::npos) end = text.size();
            std::string pair = text.substr(start, end - start);
            size_t first = pair.find_first_not_of(' ');
            if (first != std::string::npos) pair.erase(0, first);
            size_t equals = pair.find('=');
            // Names must match exactly, and the first match wins. Only the first "=" splits, so
            // "n=a=b" gives "a=b".
            if (equals != std::string::npos && std::string_view(pair).substr(0, equals) == name) {
                return pair.substr(equals + 1);
            }
            start = end + 1;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SignIns::userOf(const httplib::Request& req) const {
    auto value = cookie(req);
    return value ? user(*value) : std::nullopt;
}

std::string SignIns::setCookieField(const std::string& value) {
    if (value.empty()) {
        return std::string(kCookieName) + "=; Path=/; Max-Age=0; HttpOnly";
    }
    return std::string(kCookieName) + "=" + value + "; Path=/; HttpOnly";
}

} // namespace refserver
