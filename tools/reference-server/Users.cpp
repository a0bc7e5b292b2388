/*
 * Keeps a table from user name to raw SHA-256 digest, filled from a text file or from one name and
 * password pair, and checks logins against it. Both factories return nullopt and set error on
 * failure. authenticate() only unpacks a Basic header; the password check itself is left to
 * verify().
 */
#include "Users.h"

#include "Crypto.h"

#include <fstream>

namespace refserver {

std::optional<Users> Users::fromFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the users file " + path;
        return std::nullopt;
    }
    Users users;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        // getline removes only the '\n', so a CRLF file would leave a '\r' after the hex digits.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t colon = line.find(':');
        std::optional<std::string> digest;
        // With an empty name the digest stays unset, so ":ab12" is refused below like a line
        // without a colon.
        if (colon != std::string::npos && colon > 0) {
            digest = fromHex(line.substr(colon + 1));
        }
        // 32 raw bytes are 64 hex digits; one bad line rejects the whole file.
        if (!digest || digest->size() != 32) {
            error = "users file line " + std::to_string(number) + " is not 'name:sha256-hex-of-password'";
            return std::nullopt;
        }
        // A name listed twice keeps the digest of its last line.
        users._digests[line.substr(0, colon)] = *digest;
    }
    if (users._digests.empty()) {
        error = "the users file names no user";
        return std::nullopt;
    }
    return users;
}

std::optional<Users> Users::fromPair(const std::string& namePassword, std::string& error) {
    // The first colon splits, as in authenticate(): "ann:b:c" is user "ann" with password "b:c".
    size_t colon = namePassword.find(':');
    if (colon == std::string::npos || colon == 0) {
        error = "the demo user needs the form NAME:PASSWORD";
        return std::nullopt;
    }
    Users users;
    users._digests[namePassword.substr(0, colon)] = sha256(namePassword.substr(colon + 1));
    return users;
}

std::optional<std::string> Users::authenticate(const std::string& header) const {
    static const std::string scheme = "Basic ";
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0) {
        return std::nullopt;
    }
    auto decoded = base64Decode(std::string_view(header).substr(scheme.size()));
    if (!decoded) {
        return std::nullopt;
    }
    size_t colon = decoded->find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    return verify(decoded->substr(0, colon), std::string_view(*decoded).substr(colon + 1));
}

std::optional<std::string> Users::verify(const std::string& name, std::string_view password) const {
    std::string digest = sha256(password);
    auto found = _digests.find(name);
    // Compare against something even for an unknown name, so the answer takes the same time.
    const std::string& expected = found != _digests.end() ? found->second : std::string(32, '\0');
    bool matches = constantTimeEquals(digest, expected);
    // An unknown name and a wrong password give the same empty result, so callers cannot tell them
    // apart.
    if (found == _digests.end() || !matches) {
        return std::nullopt;
    }
    return name;
}

} // namespace refserver
